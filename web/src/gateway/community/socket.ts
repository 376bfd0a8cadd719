// The realtime socket of the current Town: authenticates first, lets the tracker judge every message,
// applies a few events directly, folds every other signal into one debounced refresh, reconnects every
// 1.5 s after a loss, and obeys the service's two verdicts (4401: sign in again; 4403: not this Town).
// A socket's handlers act only while it is current: still the gateway's socket, of its Town and epoch.

import { apiPath } from "../../community/api";
import { REAUTH_EVENT } from "../../community/errors";
import { mapList, mapTownEvent } from "../../community/records";
import { communityApiBase } from "../../config";
import type { CommunityContext, RealtimeSocket } from "./context";

export type { RealtimeSocket, RealtimeSocketConstructor } from "./context";

/** The part of a WebSocket the gateway uses (the page's own, or `ws` in tests). */
export const DEBOUNCE_MS = 180;
export const RECONNECT_MS = 1500;
/** A message longer than this is not read; like unreadable text, it only asks for a refresh. */
export const MAX_MESSAGE_CHARS = 256 * 1024;
const CONNECTING = 0;
const OPEN = 1;

interface SocketContext {
  townId: string;
  epoch: number;
}

const contexts = new WeakMap<RealtimeSocket, SocketContext>();

/** "wss:" for an https base, else "ws:"; the Town id as the query. The base is https or loopback only. */
export function realtimeUrl(townId: string): string {
  const url = new URL(`${communityApiBase()}/ws`);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  url.searchParams.set("town_id", townId);
  return url.toString();
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

function clearTimer(gw: CommunityContext, name: "refreshTimer" | "reconnectTimer" | "eventsReloadTimer"): void {
  const timer = gw[name];
  if (timer !== null) clearTimeout(timer);
  gw[name] = null;
}

function detach(socket: RealtimeSocket): void {
  socket.onopen = null;
  socket.onmessage = null;
  socket.onerror = null;
  socket.onclose = null;
}

export function connectSocket(gw: CommunityContext): void {
  const townId = gw.townId;
  if (gw.reauthRequired || townId === null || gw.deniedRealtimeTowns.has(townId)) return;
  // After a lost connection only the reconnect timer opens the next socket, so a refresh that ends
  // meanwhile cannot cut the 1.5 s wait short.
  if (gw.reconnectTimer !== null) return;
  const existing = gw.socket;
  if (existing && (existing.readyState === OPEN || existing.readyState === CONNECTING)) {
    const context = contexts.get(existing);
    if (context && context.townId === townId && context.epoch === gw.contextEpoch) return;
    // A socket left over from another Town or context would keep the current Town from its own.
    detach(existing);
    existing.close(1000, "Town changed");
  }

  let url: string;
  try {
    url = realtimeUrl(townId);
  } catch {
    return;
  }
  const epoch = gw.contextEpoch;
  const tracker = gw.realtimeTracker;
  const socket = new gw.WebSocketImpl(url);
  contexts.set(socket, { townId, epoch });
  gw.socket = socket;
  gw.socketsMade++;
  let counted = 0;
  const current = () => gw.socket === socket && gw.townId === townId && gw.contextEpoch === epoch;
  const count = () => ++counted;
  const markRecovery = () => {
    gw.pendingRecovery = { townId, epoch };
  };

  // A burst of "event." messages folds into one reload of the events list 180 ms after its first message;
  // messages while it runs ask for one follow-up, folded the same way once it ends. A refresh that is
  // waiting or running reads the events anyway: it takes the reload's place.
  let eventsInFlight = false;
  let eventsAgain = false;
  const scheduleEventsReload = () => {
    if (gw.refreshFlight) {
      gw.refreshAgain = true;
      return;
    }
    if (gw.refreshTimer !== null || gw.eventsReloadTimer !== null) return;
    if (eventsInFlight) {
      eventsAgain = true;
      return;
    }
    gw.eventsReloadTimer = setTimeout(() => {
      gw.eventsReloadTimer = null;
      if (current()) reloadEvents();
    }, DEBOUNCE_MS);
  };
  const reloadEvents = () => {
    if (gw.refreshFlight) {
      gw.refreshAgain = true;
      return;
    }
    if (gw.refreshTimer !== null) return;
    eventsInFlight = true;
    const mine = counted;
    gw.api
      .request<unknown>(apiPath`/towns/${townId}/events`)
      .then((answer) => {
        if (!current() || counted !== mine) return;
        const mapped = mapList(answer, mapTownEvent);
        gw.mutate((draft) => {
          draft.town.events = mapped;
        });
      })
      .catch(() => undefined)
      .finally(() => {
        eventsInFlight = false;
        if (!eventsAgain) return;
        eventsAgain = false;
        if (current()) scheduleEventsReload();
      });
  };

  socket.onopen = () => {
    if (!current()) return;
    clearTimer(gw, "reconnectTimer");
    socket.send(JSON.stringify({ type: "authenticate", token: gw.session.token }));
    gw.mutate((draft) => {
      draft.communityConnection = "reconnecting";
    });
  };

  socket.onerror = () => {
    if (!current()) return;
    socket.close();
  };

  socket.onmessage = (event) => {
    if (!current()) return;
    let message: unknown;
    try {
      const text = String(event.data);
      message = text.length <= MAX_MESSAGE_CHARS ? JSON.parse(text) : null;
    } catch {
      message = null;
    }
    // Unreadable text and JSON null carry nothing to judge: they only ask for a refresh (below).
    const verdict = message === null ? null : tracker.decide(message);
    const record = isObject(message) ? message : {};
    const name = typeof record.event === "string" ? record.event : "";
    const data = isObject(record.data) ? record.data : {};

    if (name === "authenticated") {
      count();
      gw.mutate((draft) => {
        draft.communityConnection = "connected";
      });
      markRecovery();
      gw.scheduleRealtimeRefresh();
      return;
    }
    if (name === "realtime.resync_required" || verdict === "resync") {
      count();
      markRecovery();
      gw.scheduleRealtimeRefresh();
      return;
    }
    if (verdict === "drop") return;
    if (name === "tabletop.changed") {
      gw.raise("quillora:tabletop-changed", { ...data, townId });
      return;
    }
    if (name.startsWith("event.")) {
      count();
      gw.raise("quillora:sessions-changed");
      scheduleEventsReload();
      return;
    }
    if (name === "presence.changed" && nonEmptyText(data.user_id) && nonEmptyText(data.status)) {
      if (gw.page.hidden()) return;
      applyPresence(gw, data);
      return;
    }
    if (name === "voice.stream.stopped" && nonEmptyText(data.lease_id)) {
      const leaseId = data.lease_id;
      gw.mutate((draft) => {
        draft.town.liveStreams = draft.town.liveStreams.filter((stream) => stream.leaseId !== leaseId);
        draft.voice.streams = draft.voice.streams.filter((stream) => stream.leaseId !== leaseId);
      });
    }
    count();
    gw.scheduleRealtimeRefresh();
  };

  socket.onclose = (event) => {
    if (!current()) return;
    gw.socket = null;
    clearTimer(gw, "reconnectTimer");
    if (event.code === 4401) {
      gw.reauthRequired = true;
      gw.raise(REAUTH_EVENT);
      return;
    }
    if (event.code === 4403) {
      clearTimer(gw, "refreshTimer");
      gw.deniedRealtimeTowns.add(townId);
      gw.contextEpoch++;
      gw.townId = null;
      gw.mutate((draft) => {
        draft.communityConnection = "reconnecting";
      });
      gw.scheduleRealtimeRefresh();
      return;
    }
    gw.mutate((draft) => {
      draft.communityConnection = "reconnecting";
    });
    if (gw.backgroundSuspended && (gw.state?.voice.connection ?? "disconnected") === "disconnected") return;
    const made = gw.socketsMade;
    gw.reconnectTimer = setTimeout(() => {
      gw.reconnectTimer = null;
      if (gw.townId === townId && gw.contextEpoch === epoch && gw.socketsMade === made) gw.connectSocket();
    }, RECONNECT_MS);
  };
}

function applyPresence(gw: CommunityContext, data: Record<string, unknown>): void {
  if (!gw.state?.town.profiles.some((entry) => entry.id === data.user_id)) return;
  const steam = data.source === "steam";
  gw.mutate((draft) => {
    const profile = draft.town.profiles.find((entry) => entry.id === data.user_id);
    if (!profile) return;
    profile.status = data.status as string;
    if (nonEmptyText(data.activity)) profile.game = data.activity;
    else delete profile.game;
    if (steam) profile.activitySource = "steam";
    else delete profile.activitySource;
    if (steam && Number.isSafeInteger(data.app_id)) profile.steamAppId = data.app_id as number;
    else delete profile.steamAppId;
  });
}

/** One refresh 180 ms after the first signal; later signals fold into it. Waits while hidden with no call. */
export function scheduleRealtimeRefresh(gw: CommunityContext): void {
  if (gw.waitsInBackground()) {
    gw.pendingBackgroundRefresh = true;
    return;
  }
  if (gw.refreshTimer !== null) return;
  const epoch = gw.contextEpoch;
  gw.refreshTimer = setTimeout(() => {
    gw.refreshTimer = null;
    if (gw.contextEpoch !== epoch || gw.reauthRequired) return;
    if (gw.waitsInBackground()) {
      gw.pendingBackgroundRefresh = true;
      return;
    }
    gw.refresh().catch(() => {
      if (gw.contextEpoch !== epoch) return;
      gw.mutate((draft) => {
        draft.communityConnection = "offline";
      });
    });
  }, DEBOUNCE_MS);
}

/** The page's own close: timers cancelled, handlers detached first, then code 1000 "Town changed". */
export function disconnectSocket(gw: CommunityContext): void {
  clearTimer(gw, "refreshTimer");
  clearTimer(gw, "reconnectTimer");
  clearTimer(gw, "eventsReloadTimer");
  const socket = gw.socket;
  if (!socket) return;
  detach(socket);
  socket.close(1000, "Town changed");
  gw.socket = null;
}
