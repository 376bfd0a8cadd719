// The Roads view's rules: visitor policies, place lines, pending actions and the City forms.
import type { City, CrossroadsEvent, Highway, HighwayPolicy, TownRef, VisitorPlace } from "../../community/records";
import { homeTown, type GatewayState, type HighwayPolicyInput } from "../../gateway";
import { countOf } from "../../kit/count";

/** The Town at the other end of a Road from the current Town. */
export function otherEnd(highway: Highway, townId: string): TownRef {
  return highway.townA.id === townId ? highway.townB : highway.townA;
}

/** What visitors from the other Town may use here; a Road without a policy starts at shared posts and events. */
export function visitorPolicy(highway: Highway, townId: string): HighwayPolicyInput {
  const policy: HighwayPolicy | undefined = highway.policies.find((entry) => entry.destinationTownId === townId);
  if (!policy) {
    return {
      allowSharedPosts: true,
      allowEvents: true,
      allowVoice: false,
      allowStreams: false,
      allowGames: false,
      allowDirectory: false,
      voiceRoomIds: [],
      gameInstanceIds: [],
    };
  }
  const { destinationTownId: _town, updatedAt: _at, ...input } = policy;
  return { ...input, voiceRoomIds: [...input.voiceRoomIds], gameInstanceIds: [...input.gameInstanceIds] };
}

/** The Road actions a card offers in its state. */
export function highwayActions(
  highway: Highway,
  townId: string,
): { approve: boolean; pause: boolean; reopen: boolean; revoke: boolean } {
  return {
    approve: highway.state === "proposed" && !highway.approvalTownIds.includes(townId),
    pause: highway.state === "active",
    reopen: highway.state === "paused",
    revoke: highway.state !== "revoked",
  };
}

export function placeLine(place: VisitorPlace): string {
  const parts: string[] = [];
  if (place.allowedRoomIds.length) parts.push(countOf(place.allowedRoomIds.length, "room"));
  if (place.allowStreams) parts.push("streams");
  if (place.allowedGameIds.length) parts.push(countOf(place.allowedGameIds.length, "game"));
  return parts.length ? parts.join(" · ") : "Calendar and shared posts";
}

export interface PendingAction {
  kind?: string;
  title?: string;
}

/** The pending band's count and list, or null when nothing waits. */
export function pendingBand(actions: unknown): { count: string; titles: string } | null {
  const list = Array.isArray(actions) ? (actions as PendingAction[]) : [];
  if (list.length === 0) return null;
  return {
    count: `${countOf(list.length, "Road action")} waiting`,
    titles: list
      .map((action) => action?.title || action?.kind || "")
      .filter(Boolean)
      .join(" · "),
  };
}

/** The home Town's name, else the current Town's. */
export function homeTownName(state: GatewayState): string {
  return homeTown(state)?.name ?? state.town.name;
}

export function voiceLine(state: GatewayState): string {
  const voice = state.voice;
  if (voice.connection === "disconnected") return "Not connected";
  return `${voice.townName || state.town.name} · ${voice.roomName || "Voice"}`;
}

export const initials = (name: string) => name.slice(0, 2).toUpperCase();

export function charterReady(name: string, charter: string): boolean {
  return name.trim().length >= 3 && charter.trim().length >= 20;
}

export const PROPOSAL_KINDS: Array<[string, string]> = [
  ["routine", "Routine matter"],
  ["charter", "Charter change"],
  ["office", "City office"],
  ["city_moderation", "City moderation"],
  ["admission", "Admit a Town"],
  ["forced_removal", "Remove a Town"],
];

export const CITY_OFFICES: Array<[string, string]> = [
  ["speaker", "Speaker"],
  ["event_coordinator", "Event Coordinator"],
  ["road_marshal", "Road Marshal"],
  ["archivist", "Archivist"],
];

export interface ProposalForm {
  kind: string;
  title: string;
  body: string;
  subjectTownId: string;
  office: string;
  holderTownId: string;
}

const needsSubject = (kind: string) => kind === "admission" || kind === "forced_removal";

/** The council seats that have a representative. */
export const seatedCouncil = (city: City) => city.council.filter((seat) => seat.representativeUserId);

export function proposalReady(form: ProposalForm, city: City): boolean {
  if (form.title.trim().length < 3) return false;
  if (needsSubject(form.kind) && !form.subjectTownId) return false;
  if (form.kind === "office" && seatedCouncil(city).length === 0) return false;
  return true;
}

/** The proposal as sent: the subject Town for admission or removal, the office holder for an office. */
export function proposalInput(form: ProposalForm, city: City) {
  const input: {
    kind: string;
    title: string;
    body: string;
    subjectTownId?: string;
    payload?: unknown;
    votingHours: number;
  } = {
    kind: form.kind,
    title: form.title.trim(),
    body: form.body.trim(),
    votingHours: 168,
  };
  if (needsSubject(form.kind)) input.subjectTownId = form.subjectTownId;
  if (form.kind === "office") {
    const seats = seatedCouncil(city);
    const seat = seats.find((entry) => entry.townId === form.holderTownId) ?? seats[0];
    input.payload = { office: form.office, holder_town_id: seat?.townId, holder_user_id: seat?.representativeUserId };
  }
  return input;
}

/** The shared calendar in date order, soonest first; events with the same start keep their order. */
export function calendarOrder(events: CrossroadsEvent[]): CrossroadsEvent[] {
  const at = (event: CrossroadsEvent) => Date.parse(event.startsAt) || 0;
  return [...events].sort((a, b) => at(a) - at(b));
}

/** A City summary's line: its active Towns, and its state unless the tier above already says it. */
export function cityLine(city: Pick<City, "towns" | "state" | "tier">): string {
  const towns = countOf(city.towns.filter((entry) => entry.state === "active").length, "Town");
  return city.state === city.tier ? towns : `${towns} · ${city.state}`;
}

/** Whether a shelf hides cards before or after what it shows; a pixel of rounding is no hidden card. */
export function shelfEdges(scrollLeft: number, clientWidth: number, scrollWidth: number) {
  return { before: scrollLeft > 1, after: scrollLeft + clientWidth < scrollWidth - 1 };
}
