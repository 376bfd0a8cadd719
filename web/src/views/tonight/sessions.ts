// What Tonight shows at a given moment: the effective phase of connected sessions, open plans and the
// Town's streams for the preview.
import type { GameStream, TownEvent } from "../../community/records";
import { streamFromBeacon, type ConnectedSession, type GatewayState, type SessionPage } from "../../gateway";

const GATHERING_WINDOW_MS = 30 * 60_000;

const PHASE_RANK: Record<string, number> = {
  live: 0,
  gathering: 1,
  scheduled: 2,
  finished: 3,
  expired: 4,
  cancelled: 5,
};

/**
 * The phase a session has at `now`. A session whose end is unknown or past is expired whatever the
 * service said. A scheduled session whose start is unknown counts as gathering: its end is still ahead,
 * so it stays joinable rather than hidden.
 */
export function sessionPhase(item: Pick<ConnectedSession, "phase" | "starts_at" | "ends_at">, now: number): string {
  if (item.phase === "finished" || item.phase === "cancelled" || item.phase === "expired") return item.phase;
  const ends = Date.parse(item.ends_at);
  if (!Number.isFinite(ends) || ends <= now) return "expired";
  if (item.phase === "scheduled") {
    const starts = Date.parse(item.starts_at);
    if (!(starts - GATHERING_WINDOW_MS > now)) return "gathering";
  }
  return item.phase;
}

export function isEventOpen(
  event: Pick<TownEvent, "status" | "startsAt" | "durationMinutes">,
  now: number = Date.now(),
): boolean {
  if (event.status === "ended") return false;
  const starts = Date.parse(event.startsAt);
  if (!Number.isFinite(starts)) return false;
  return starts + event.durationMinutes * 60_000 > now;
}

export function sessionPageOf(state: Pick<GatewayState, "sessionPage">): SessionPage | undefined {
  return state.sessionPage as SessionPage | undefined;
}

export function hasSessionsFeature(state: Pick<GatewayState, "sessionPage">): boolean {
  return sessionPageOf(state)?.connected_sessions === true;
}

function textOrder(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The Town's sessions with their effective phase: live, gathering and scheduled, in Tonight's order. */
export function tonightSessions(state: Pick<GatewayState, "sessionPage" | "town">, now: number): ConnectedSession[] {
  const page = sessionPageOf(state);
  if (page?.connected_sessions !== true) return [];
  return (page.items ?? [])
    .filter((item) => item.town_id === state.town.id)
    .map((item) => ({ ...item, phase: sessionPhase(item, now) }))
    .filter((item) => item.phase === "live" || item.phase === "gathering" || item.phase === "scheduled")
    .sort(
      (a, b) =>
        PHASE_RANK[a.phase] - PHASE_RANK[b.phase] || textOrder(a.starts_at, b.starts_at) || textOrder(a.id, b.id),
    );
}

const PREVIEW_STATUSES = new Set(["live", "paused", "starting"]);
const PREVIEW_LIMIT = 4;

/** Up to four streams of the current Town: the ones being received, then unexpired beacons of others. */
export function tonightStreams(
  state: Pick<GatewayState, "town" | "voice" | "currentProfileId">,
  now: number,
): GameStream[] {
  const townId = state.town.id;
  const streams = (state.voice.streams ?? []).filter(
    (stream) => stream.townId === townId && PREVIEW_STATUSES.has(stream.status),
  );
  const leases = new Set(streams.map((stream) => stream.leaseId));
  for (const beacon of state.town.liveStreams ?? []) {
    if (beacon.townId !== townId || leases.has(beacon.leaseId)) continue;
    const expires = Date.parse(beacon.expiresAt);
    if (!Number.isFinite(expires) || expires <= now) continue;
    leases.add(beacon.leaseId);
    streams.push(streamFromBeacon(state, beacon, new Date(now).toISOString()));
  }
  return streams.slice(0, PREVIEW_LIMIT);
}

/** The offset of the service's clock from the local clock when the page arrived; 0 when unknown. */
export function serverOffset(serverNow: string | undefined, localAtArrival: number): number {
  if (!serverNow) return 0;
  const server = Date.parse(serverNow);
  return Number.isFinite(server) ? server - localAtArrival : 0;
}
