// The Capital views' rules: countdowns and times, the overview's change key, the headline, the road map's
// placement and what the home view derives from the gateway state.
import type { CapitalOverview, GameStream, OpenTableJoinResult } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { localDateText } from "../../kit/time";

/** Whole minutes from now to `iso`, rounded, never below 0: "<n>m" under an hour, else "<h>h <m>m". */
export function formatCountdown(iso: string, now: number = Date.now()): string {
  const minutes = Math.max(0, Math.round((Date.parse(iso) - now) / 60_000));
  if (!Number.isFinite(minutes)) return "0m";
  return minutes < 60 ? `${minutes}m` : `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

export function formatCapitalTime(iso: string): string {
  return localDateText(new Date(iso), {
    weekday: "short",
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

/** Changes whenever an event's status or turnout, a stream's status or a room's occupancy changes. */
export function overviewKey(state: GatewayState): string {
  return [
    ...state.town.events.map((event) => `${event.id}:${event.status}:${event.going.length}`),
    ...state.voice.streams.map((stream) => `${stream.id}:${stream.status}`),
    ...state.town.voiceRooms.map((room) => `${room.id}:${room.participants.length}`),
  ].join("|");
}

/** Where Town `a` of `n` sits on the map, in percent; at least three places are spaced out. */
export function mapPoint(a: number, n: number): { x: number; y: number } {
  const angle = (2 * Math.PI * a) / Math.max(3, n) - Math.PI / 2;
  return { x: 50 + 34 * Math.cos(angle), y: 50 + 32 * Math.sin(angle) };
}

/** Seats of an open table: 2 to 32; an empty or unreadable field gives 2. */
export function clampSeats(value: string | number): number {
  const seats = Math.round(Number(value));
  if (!Number.isFinite(seats) || value === "") return 2;
  return Math.min(32, Math.max(2, seats));
}

export const capitalStreams = (state: GatewayState): GameStream[] =>
  state.voice.streams.filter((stream) => stream.audience === "capital").slice(0, 4);

export const upcomingEvents = (state: GatewayState) =>
  state.town.events
    .filter((event) => event.status !== "ended")
    .sort((a, b) => Date.parse(a.startsAt) - Date.parse(b.startsAt))
    .slice(0, 3);

export function headline(overview: CapitalOverview | null, state: GatewayState): string {
  const table = overview?.openTables[0];
  if (table) return `${table.event.title} has seats right now.`;
  const streams = capitalStreams(state).length;
  if (streams > 0) return `${streams} ${streams === 1 ? "signal is" : "signals are"} live across the network.`;
  const next = upcomingEvents(state)[0];
  if (next) return `${next.title} is on the board.`;
  return "Bring a Town. Leave with a party.";
}

export { homeTown } from "../../gateway";

export function plazaRoom(state: GatewayState) {
  return state.town.voiceRooms.find((room) => room.id === "capital-commons") ?? state.town.voiceRooms[0];
}

/** The first letters of a name's first two words. */
export function townInitials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join("");
}

export type JoinStep =
  | { notice: string; action: "none" }
  | { notice: string; action: "voice"; id: string; label: string; confirm: boolean }
  | { notice: string; action: "stream"; id: string }
  | { notice: string; action: "navigate"; view: string };

/** What joining a table says and does next. */
export function joinStep(result: OpenTableJoinResult): JoinStep {
  if (result.outcome === "waitlisted")
    return { notice: `You’re #${result.waitlistPosition ?? "?"} on the waitlist.`, action: "none" };
  const notice = result.outcome === "already_joined" ? "Your seat is already reserved." : "Seat reserved. You’re in.";
  const action = result.action;
  if (!action) return { notice, action: "none" };
  if (action.kind === "voice_room")
    return {
      notice,
      action: "voice",
      id: action.destinationId,
      label: action.label,
      confirm: action.requiresVoiceConfirmation,
    };
  if (action.kind === "stream") return { notice, action: "stream", id: action.destinationId };
  return { notice, action: "navigate", view: action.kind === "campaign_table" ? "spaces" : "server" };
}
