// Game Spaces' pure rules: the log's commands, roll results, the seat button, roles, the session dialog's
// default start, free voice rooms, canary progress and how an outside link is opened.
import type { CampaignTable, GameSpace, TableSession } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { SYSTEM_NAME } from "../../platform/system";

export const COMMANDS = ["scene", "remind", "choose", "coin", "recap"] as const;

export const spaceSentences = {
  unknownCommand: "Try /roll, /scene, /remind, /choose, /coin, or /recap",
  linkBlocked: `${SYSTEM_NAME} blocked the external Table link`,
  httpsOnly: "Only HTTPS links open outside the Quillora app",
} as const;

export type ParsedEntry =
  | { kind: "text"; body: string }
  | { kind: "roll"; argument: string }
  | { kind: "command"; command: string; argument: string }
  | { kind: "unknown" };

/** A trimmed composer text: a "/" command (its word lower-cased, the rest joined by single spaces) or a note. */
export function parseTableEntry(text: string): ParsedEntry {
  const trimmed = text.trim();
  if (!trimmed.startsWith("/")) return { kind: "text", body: trimmed };
  const [word = "", ...rest] = trimmed.slice(1).split(/\s+/);
  const command = word.toLowerCase();
  const argument = rest.filter(Boolean).join(" ");
  if (command === "roll") return { kind: "roll", argument };
  if ((COMMANDS as readonly string[]).includes(command)) return { kind: "command", command, argument };
  return { kind: "unknown" };
}

/** The dice of a roll entry: "4 + 2", then " + 3" or " − 2" (U+2212) for a non-zero modifier. */
export function rollResultText(payload: unknown): string | null {
  if (!payload || typeof payload !== "object" || !Array.isArray((payload as { results?: unknown }).results))
    return null;
  const { results, modifier } = payload as { results: unknown[]; modifier?: unknown };
  let text = results.join(" + ");
  if (typeof modifier === "number" && Number.isFinite(modifier) && modifier !== 0) {
    text += ` ${modifier > 0 ? "+" : "\u2212"} ${Math.abs(modifier)}`;
  }
  return text;
}

export function roleLabel(role: string): string {
  return role.replace("_", " ");
}

/** In the table's voice room now (in this Town, or with no voice Town). */
export function isConnected(
  state: Pick<GatewayState, "voice" | "town">,
  space: Pick<GameSpace, "voiceRoomId">,
): boolean {
  const voice = state.voice;
  return (
    voice.connection !== "disconnected" &&
    (!voice.townId || voice.townId === state.town.id) &&
    voice.roomId === space.voiceRoomId
  );
}

export function isSeated(table: Pick<CampaignTable, "members">, profileId: string): boolean {
  return table.members.some((member) => member.userId === profileId);
}

export function seatButtonLabel(connected: boolean, seated: boolean): string {
  return connected ? "At the Table" : seated ? "Join Table" : "Take a seat";
}

/** The session dialog's start: 24 hours from now, on the hour, as a local date-and-time field value. */
export function defaultSessionStart(now: Date = new Date()): string {
  const start = new Date(now.getTime() + 24 * 60 * 60_000);
  start.setMinutes(0, 0, 0);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${start.getFullYear()}-${pad(start.getMonth() + 1)}-${pad(start.getDate())}T${pad(start.getHours())}:00`;
}

export function freeVoiceRooms(state: Pick<GatewayState, "town">, spaces: Pick<GameSpace, "voiceRoomId">[]) {
  const used = new Set(spaces.map((space) => space.voiceRoomId));
  return state.town.voiceRooms.filter((room) => !used.has(room.id));
}

/** Filled share of the canary bar; a target of 0 shows 0 %. */
export function canaryPercent(recorded: number, target: number): number {
  if (!(target > 0)) return 0;
  return Math.min(100, (recorded / target) * 100);
}

export function sessionsLatestFirst(sessions: TableSession[]): TableSession[] {
  return [...sessions].sort((a, b) => (a.startsAt < b.startsAt ? 1 : a.startsAt > b.startsAt ? -1 : 0));
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function monthShort(date: Date): string {
  return MONTHS[date.getMonth()];
}

export interface LinkOpeners {
  /** The desktop host's opener; answers false outside the host. */
  openExternal(url: string): Promise<boolean>;
  openWindow(url: string): Window | null;
}

/**
 * Opens a member-supplied link: through the desktop host's opener when there is one, else in a new window
 * with no way back to this page. Outside the host only https links open. Answers false when the window
 * was refused.
 */
export async function openOutsideLink(url: string, openers: LinkOpeners): Promise<boolean> {
  if (await openers.openExternal(url)) return true;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(spaceSentences.httpsOnly);
  }
  if (parsed.protocol !== "https:") throw new Error(spaceSentences.httpsOnly);
  const opened = openers.openWindow(parsed.href);
  if (!opened) return false;
  opened.opener = null;
  return true;
}
