// The realtime socket with a scripted WebSocket and fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeSocket } from "../../../tests/gateway/fakeSocket";
import { unitGateway } from "../../../tests/gateway/harness";
import { REAUTH_EVENT } from "../../community/errors";
import { setCommunityOriginForTests } from "../../config";
import { DEBOUNCE_MS, RECONNECT_MS, realtimeUrl } from "./socket";

beforeEach(() => {
  vi.useFakeTimers();
  setCommunityOriginForTests("http://127.0.0.1:9");
});
afterEach(() => {
  vi.useRealTimers();
  setCommunityOriginForTests(null);
});

let envelopeSerial = 0;
const envelope = (event: string, revision: number, extra: Record<string, unknown> = {}) => ({
  event,
  data: {},
  contract_version: 2,
  event_id: `e-${++envelopeSerial}`,
  scope_type: "town",
  scope_id: "t1",
  revision,
  ...extra,
});

/** A gateway whose socket is open and authenticated, with the refresh that asked for done. */
async function liveSocket(options: { hidden?: boolean } = {}) {
  const harness = unitGateway(options);
  harness.gateway.connectSocket();
  const socket = FakeSocket.last;
  socket.open();
  socket.deliver({ event: "authenticated", data: {} });
  await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
  expect(harness.passes).toBe(1);
  // A real pass, shown, would have raised the recovery events and cleared the mark.
  harness.gateway.pendingRecovery = null;
  return { harness, gateway: harness.gateway, socket };
}

function recordEvents(...names: string[]) {
  const seen: Array<[string, unknown]> = [];
  const listener = (event: Event) => seen.push([event.type, (event as CustomEvent).detail]);
  for (const name of names) window.addEventListener(name, listener);
  return {
    seen,
    stop: () => names.forEach((name) => window.removeEventListener(name, listener)),
  };
}

describe("opening", () => {
  it("addresses the Town over ws: on loopback and wss: for https, with the id encoded", () => {
    expect(realtimeUrl("t 1/x")).toBe("ws://127.0.0.1:9/api/v1/community/ws?town_id=t+1%2Fx");
    setCommunityOriginForTests("https://community.example");
    expect(realtimeUrl("t1")).toBe("wss://community.example/api/v1/community/ws?town_id=t1");
    // A plain-http origin that is not loopback would carry the token in clear: no socket at all.
    setCommunityOriginForTests("http://community.example");
    const { gateway } = unitGateway();
    gateway.connectSocket();
    expect(FakeSocket.made).toHaveLength(0);
  });

  it("sends the current token first and says reconnecting until the service confirms", () => {
    const { gateway } = unitGateway();
    gateway.connectSocket();
    gateway.connectSocket();
    expect(FakeSocket.made).toHaveLength(1);
    gateway.session.token = "renewed";
    const socket = FakeSocket.last;
    socket.open();
    expect(socket.sent).toEqual([{ type: "authenticate", token: "renewed" }]);
    expect(gateway.state?.communityConnection).toBe("reconnecting");
    socket.deliver({ event: "authenticated", data: {} });
    expect(gateway.state?.communityConnection).toBe("connected");
  });

  it.each([
    ["after a 4401", (gw: ReturnType<typeof unitGateway>["gateway"]) => (gw.reauthRequired = true)],
    ["without a Town", (gw: ReturnType<typeof unitGateway>["gateway"]) => (gw.townId = null)],
    ["for a denied Town", (gw: ReturnType<typeof unitGateway>["gateway"]) => gw.deniedRealtimeTowns.add("t1")],
  ])("opens nothing %s", (_case, block) => {
    const { gateway } = unitGateway();
    block(gateway);
    gateway.connectSocket();
    expect(FakeSocket.made).toHaveLength(0);
  });

  it("replaces a socket left open for another Town instead of keeping it; a closing one never blocks", () => {
    const { gateway } = unitGateway();
    gateway.connectSocket();
    const old = FakeSocket.last;
    old.open();
    gateway.townId = "t2";
    gateway.connectSocket();
    expect(old.closedBy).toEqual({ code: 1000, reason: "Town changed", handlersAttached: false });
    expect(FakeSocket.last.url).toContain("town_id=t2");
    FakeSocket.last.readyState = 2;
    gateway.connectSocket();
    expect(FakeSocket.made).toHaveLength(3);
  });
});

describe("messages", () => {
  it("fold into one refresh 180 ms after the first signal; later signals do not restart the wait", async () => {
    const { harness, socket } = await liveSocket();
    socket.deliver(envelope("member.updated", 1));
    await vi.advanceTimersByTimeAsync(100);
    socket.deliver(envelope("member.updated", 2));
    await vi.advanceTimersByTimeAsync(79);
    socket.deliver({ event: "legacy.thing", data: {} });
    expect(harness.passes).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(harness.passes).toBe(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(harness.passes).toBe(2);
  });

  it("drop a repeated envelope, but act on a repeated authenticated or resync message", async () => {
    const { harness, gateway, socket } = await liveSocket();
    const first = envelope("member.updated", 1);
    socket.deliver(first);
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);
    socket.deliver(first);
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);

    const authenticated = envelope("authenticated", 2);
    socket.deliver(authenticated);
    gateway.mutate((draft) => {
      draft.communityConnection = "reconnecting";
    });
    gateway.pendingRecovery = null;
    socket.deliver(authenticated);
    expect(gateway.state?.communityConnection).toBe("connected");
    expect(gateway.pendingRecovery).toEqual({ townId: "t1", epoch: 0 });
    const resync = envelope("realtime.resync_required", 3);
    socket.deliver(resync);
    socket.deliver(resync);
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(3);
  });

  it.each([
    ["a revision gap", [envelope("member.updated", 7), envelope("member.updated", 9)], true],
    ["a JSON number", [42], true],
    ["unreadable text", ["{not json"], false],
    ["JSON null", ["null"], false],
    ["an envelope in sequence", [envelope("member.updated", 20), envelope("member.updated", 21)], false],
  ])("%s refreshes; only a resync marks the recovery", async (_case, messages, recovery) => {
    const { harness, gateway, socket } = await liveSocket();
    gateway.pendingRecovery = null;
    for (const message of messages) socket.deliver(message);
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);
    expect(gateway.pendingRecovery !== null).toBe(recovery);
  });

  it("tabletop.changed goes to the views with the socket's Town, without a refresh", async () => {
    const { harness, socket } = await liveSocket();
    const events = recordEvents("quillora:tabletop-changed");
    socket.deliver({ event: "tabletop.changed", data: { space_id: "s1", townId: "other" } });
    events.stop();
    expect(events.seen).toEqual([["quillora:tabletop-changed", { space_id: "s1", townId: "t1" }]]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(harness.passes).toBe(1);
  });

  it.each([
    [
      "Steam with a whole AppID",
      { source: "steam", app_id: 252490, activity: "Rust" },
      { game: "Rust", activitySource: "steam", steamAppId: 252490 },
    ],
    [
      "Steam with a fractional AppID",
      { source: "steam", app_id: 1.5, activity: "Rust" },
      { game: "Rust", activitySource: "steam" },
    ],
    ["another source", { source: "manual", app_id: 7, activity: "Chess" }, { game: "Chess" }],
    ["no activity", { source: "steam", app_id: "7", activity: "" }, { activitySource: "steam" }],
  ])("presence.changed: %s", async (_case, data, expected) => {
    const { harness, gateway, socket } = await liveSocket();
    const id = gateway.state!.town.profiles[1].id;
    gateway.mutate((draft) => {
      Object.assign(draft.town.profiles[1], { game: "Old", activitySource: "steam", steamAppId: 1 });
    });
    socket.deliver({ event: "presence.changed", data: { user_id: id, status: "playing", ...data } });
    const profile = gateway.state!.town.profiles[1];
    const { game, activitySource, steamAppId, status } = profile;
    expect({ game, activitySource, steamAppId }).toEqual({
      game: undefined,
      activitySource: undefined,
      steamAppId: undefined,
      ...expected,
    });
    expect(status).toBe("playing");
    await vi.advanceTimersByTimeAsync(1000);
    expect(harness.passes).toBe(1);
  });

  it("presence is ignored while hidden; without its keys it only refreshes", async () => {
    const { harness, gateway, socket } = await liveSocket();
    gateway.mutate((draft) => {
      draft.voice.connection = "connected";
    });
    harness.page.set(true);
    const before = gateway.state!.town.profiles[1].status;
    socket.deliver({
      event: "presence.changed",
      data: { user_id: gateway.state!.town.profiles[1].id, status: "away" },
    });
    expect(gateway.state!.town.profiles[1].status).toBe(before);
    socket.deliver({ event: "presence.changed", data: { user_id: "x" } });
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);
  });

  it("voice.stream.stopped removes the stream at once and refreshes 180 ms later", async () => {
    const { harness, gateway, socket } = await liveSocket();
    gateway.mutate((draft) => {
      draft.town.liveStreams = [{ leaseId: "L1" }, { leaseId: "L2" }] as never;
      draft.voice.streams = [
        { id: "L1", leaseId: "L1" },
        { id: "L2", leaseId: "L2" },
      ] as never;
    });
    socket.deliver({ event: "voice.stream.stopped", data: { lease_id: "L1" } });
    expect(gateway.state!.town.liveStreams.map((stream) => stream.leaseId)).toEqual(["L2"]);
    expect(gateway.state!.voice.streams.map((stream) => stream.leaseId)).toEqual(["L2"]);
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);
  });

  it("event. messages reload the events list 180 ms later, which loses to any later counted message", async () => {
    const { harness, gateway, socket } = await liveSocket();
    const answers: Array<(value: unknown) => void> = [];
    const request = vi
      .spyOn(gateway.api, "request")
      .mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    const wire = { id: "ev9", title: "New", starts_at: "2026-06-10T20:00:00Z", creator_id: "u1" };
    const sessions = recordEvents("quillora:sessions-changed");

    socket.deliver(envelope("event.created", 30));
    expect(request).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(request).toHaveBeenLastCalledWith("/towns/t1/events");
    answers[0]([wire]);
    await vi.advanceTimersByTimeAsync(0);
    expect(gateway.state!.town.events.map((event) => event.id)).toEqual(["ev9"]);

    socket.deliver(envelope("event.updated", 31));
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    socket.deliver(envelope("voice.stream.started", 32));
    answers[1]([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(gateway.state!.town.events.map((event) => event.id)).toEqual(["ev9"]);
    sessions.stop();
    expect(sessions.seen).toHaveLength(2);

    // During a running flight the flight makes one more pass instead.
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    gateway.refreshFlight = Promise.resolve();
    socket.deliver(envelope("event.cancelled", 33));
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(gateway.refreshAgain).toBe(true);
    expect(request).toHaveBeenCalledTimes(2);
    expect(harness.passes).toBe(2);
  });

  it("a burst of 10,000 event. messages costs a handful of reloads, the last one shown", async () => {
    const { gateway, socket } = await liveSocket();
    let requests = 0;
    vi.spyOn(gateway.api, "request").mockImplementation(async () => {
      requests++;
      await new Promise((resolve) => setTimeout(resolve, 40));
      return [{ id: `ev${requests}`, title: "Event", creator_id: "u1" }];
    });
    // 25 messages a millisecond for 400 ms: reloads start in the middle of the burst.
    for (let tick = 0; tick < 400; tick++) {
      for (let index = 0; index < 25; index++) socket.deliver({ event: "event.updated", data: {} });
      await vi.advanceTimersByTimeAsync(1);
    }
    await vi.advanceTimersByTimeAsync(2000);
    expect(requests).toBeLessThanOrEqual(3);
    expect(gateway.state!.town.events.map((event) => event.id)).toEqual([`ev${requests}`]);
  });

  it("a socket that is no longer current changes nothing", async () => {
    const { harness, gateway, socket } = await liveSocket();
    const before = structuredClone(gateway.state);
    gateway.contextEpoch++;
    socket.deliver({
      event: "presence.changed",
      data: { user_id: gateway.state!.town.profiles[1].id, status: "away" },
    });
    socket.deliver(envelope("member.updated", 40));
    socket.end(4403);
    await vi.advanceTimersByTimeAsync(5000);
    expect(gateway.state).toEqual(before);
    expect(harness.passes).toBe(1);
    expect(gateway.deniedRealtimeTowns.size).toBe(0);
  });
});

describe("closing", () => {
  it("a lost connection reconnects every 1.5 s, without limit", async () => {
    const { gateway, socket } = await liveSocket();
    socket.end(1006);
    expect(gateway.state?.communityConnection).toBe("reconnecting");
    for (let attempt = 2; attempt <= 4; attempt++) {
      await vi.advanceTimersByTimeAsync(RECONNECT_MS - 1);
      expect(FakeSocket.made).toHaveLength(attempt - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeSocket.made).toHaveLength(attempt);
      FakeSocket.last.fail();
      expect(FakeSocket.last.closedBy).not.toBeNull();
      FakeSocket.last.end(1006);
    }
  });

  it("a storm of lost connections opens one socket per reconnect delay, whatever the refreshes do", async () => {
    // Every socket authenticates and is lost 50 ms later; each refresh ends by asking for the socket, as a
    // real pass does.
    const harness = unitGateway({ pass: async (gateway) => gateway.connectSocket() });
    harness.gateway.connectSocket();
    const lose = async () => {
      const socket = FakeSocket.last;
      socket.open();
      socket.deliver({ event: "authenticated", data: {} });
      await vi.advanceTimersByTimeAsync(50);
      if (socket.readyState === 1) socket.end(1006);
    };
    const opened: number[] = [];
    let seen = 0;
    for (let elapsed = 0; elapsed < 24_000; elapsed += 10) {
      if (FakeSocket.made.length > seen) {
        seen = FakeSocket.made.length;
        opened.push(elapsed);
        await lose();
        elapsed += 50;
      }
      await vi.advanceTimersByTimeAsync(10);
    }
    const gaps = opened.slice(1).map((at, index) => at - opened[index]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(RECONNECT_MS);
    expect(FakeSocket.made.length).toBeLessThanOrEqual(24_000 / RECONNECT_MS + 1);
    expect(harness.passes).toBeGreaterThan(10);
  });

  it("4401 latches: the re-auth event, no reconnect ever, the connection state kept", async () => {
    const { gateway, socket } = await liveSocket();
    const events = recordEvents(REAUTH_EVENT);
    socket.end(4401);
    events.stop();
    expect(events.seen).toHaveLength(1);
    expect(gateway.reauthRequired).toBe(true);
    expect(gateway.state?.communityConnection).toBe("connected");
    await vi.advanceTimersByTimeAsync(10_000);
    gateway.connectSocket();
    expect(FakeSocket.made).toHaveLength(1);
    expect(await gateway.retryCommunityConnection()).toBe(false);
  });

  it("4403 denies the Town, starts a new context and refreshes under it", async () => {
    const { harness, gateway, socket } = await liveSocket();
    socket.deliver(envelope("member.updated", 50));
    socket.end(4403);
    expect(gateway.deniedRealtimeTowns.has("t1")).toBe(true);
    expect(gateway.contextEpoch).toBe(1);
    expect(gateway.townId).toBeNull();
    expect(gateway.state?.communityConnection).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);
    await vi.advanceTimersByTimeAsync(RECONNECT_MS);
    expect(FakeSocket.made).toHaveLength(1);
  });

  it("a close while suspended in the background waits for the page instead of reconnecting", async () => {
    const { harness, gateway, socket } = await liveSocket();
    gateway.backgroundSuspended = true;
    socket.end(1006);
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 3);
    expect(FakeSocket.made).toHaveLength(1);
    harness.page.set(false);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it("the page's own close detaches the handlers first and cancels both timers", async () => {
    const { harness, gateway, socket } = await liveSocket();
    socket.deliver(envelope("member.updated", 60));
    gateway.disconnectSocket();
    expect(socket.closedBy).toEqual({ code: 1000, reason: "Town changed", handlersAttached: false });
    expect(gateway.socket).toBeNull();
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 2);
    expect(harness.passes).toBe(1);
    expect(FakeSocket.made).toHaveLength(1);
  });
});

describe("page visibility", () => {
  it("hidden with no call closes the socket and holds signals; shown again, the held refresh runs", async () => {
    const { harness, gateway, socket } = await liveSocket();
    socket.deliver(envelope("member.updated", 70));
    harness.page.set(true);
    expect(socket.closedBy?.code).toBe(1000);
    expect(gateway.pendingBackgroundRefresh).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(harness.passes).toBe(1);
    gateway.scheduleRealtimeRefresh();
    expect(gateway.refreshTimer).toBeNull();
    harness.page.set(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(harness.passes).toBe(2);
    expect(gateway.pendingBackgroundRefresh).toBe(false);
  });

  it("hidden during a call keeps the socket and its refreshes", async () => {
    const { harness, gateway, socket } = await liveSocket();
    gateway.mutate((draft) => {
      draft.voice.connection = "connected";
    });
    harness.page.set(true);
    expect(socket.closedBy).toBeNull();
    socket.deliver(envelope("member.updated", 80));
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(harness.passes).toBe(2);
  });

  it("a debounced refresh that fails in its own context marks the connection offline", async () => {
    const { gateway, socket } = await liveSocket();
    vi.spyOn(gateway, "refreshSnapshot").mockRejectedValue(new Error("down"));
    socket.deliver(envelope("member.updated", 90));
    await vi.advanceTimersByTimeAsync(DEBOUNCE_MS);
    expect(gateway.state?.communityConnection).toBe("offline");
  });
});
