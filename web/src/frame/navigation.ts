// Destinations, the rules behind the navigation surfaces, and the one-handed preference.
import { Grid2x2, House, MessagesSquare, MicVocal, type LucideIcon } from "lucide-react";
import type { AppNotification } from "../community/records";
import { capitalTown, homeTown, type GatewayState } from "../gateway";
import { DESTINATIONS, type DestinationId } from "./views";

export interface Destination {
  id: string;
  label: string;
  icon: LucideIcon;
}

/** One rail's entries, in the registry's order. */
function rail(place: "town" | "capital"): readonly Destination[] {
  return (Object.keys(DESTINATIONS) as DestinationId[]).flatMap((id) => {
    const entry = DESTINATIONS[id][place];
    return entry ? [{ id, ...entry }] : [];
  });
}

export const townDestinations = rail("town");

export const capitalDestinations = rail("capital");

export type Hand = "left" | "right";

export function destinationsFor(isCapital: boolean): readonly Destination[] {
  return isCapital ? capitalDestinations : townDestinations;
}

export function phoneDestinations(isCapital: boolean, hand: Hand): Destination[] {
  const list: Destination[] = [
    isCapital
      ? { id: "capital-home", label: "Capital", icon: House }
      : { id: "tonight", label: "Tonight", icon: House },
    { id: "messages", label: "Chats", icon: MessagesSquare },
    { id: "voice", label: "Voice", icon: MicVocal },
    { id: "more", label: "More", icon: Grid2x2 },
  ];
  return hand === "left" ? list.reverse() : list;
}

const MORE_OMITS = new Set(["tonight", "capital-home", "messages", "voice"]);

/** The entries of the "More" sheet's menu. */
export function moreDestinations(isCapital: boolean): Destination[] {
  return destinationsFor(isCapital).filter((entry) => !MORE_OMITS.has(entry.id));
}

/** The crest of a Town: the first character of each word (split at every whitespace character), at most two. */
export function townCrest(name: string): string {
  const letters: string[] = [];
  for (const word of name.split(/\s/)) {
    if (!word) continue;
    letters.push(Array.from(word)[0]);
    if (letters.length === 2) break;
  }
  return letters.join("");
}

/** Whether "Watch" opens the overlay (something to watch) rather than the empty sheet. */
export function hasSomethingToWatch(state: Pick<GatewayState, "voice" | "town">, now: number): boolean {
  if ((state.voice.streams ?? []).some((stream) => stream.status !== "idle")) return true;
  return (state.town.liveStreams ?? []).some((stream) => {
    const expires = Date.parse(stream.expiresAt);
    return Number.isFinite(expires) && expires > now;
  });
}

export function visibleNotifications(state: Pick<GatewayState, "notifications" | "role">): AppNotification[] {
  return (state.notifications ?? []).filter((entry) => !entry.hostOnly || state.role === "host");
}

export function unreadNotificationCount(state: Pick<GatewayState, "notifications" | "role">): number {
  return visibleNotifications(state).filter((entry) => !entry.readAt).length;
}

/** " (n)" after "Notifications", "99+" above 99, nothing without unread ones. */
export function unreadSuffix(count: number): string {
  if (count <= 0) return "";
  return ` (${count > 99 ? "99+" : count})`;
}

/** The user's home Town and the Capital, from the directory. */
export function homeAndCapital(state: Pick<GatewayState, "townDirectory">) {
  return { home: homeTown(state), capital: capitalTown(state) };
}

export const HAND_KEY = "quillora.phone-hand";

export function readHand(storage: Pick<Storage, "getItem"> | undefined = safeLocalStorage()): Hand {
  try {
    return storage?.getItem(HAND_KEY) === "left" ? "left" : "right";
  } catch {
    return "right";
  }
}

export function writeHand(hand: Hand, storage: Pick<Storage, "setItem"> | undefined = safeLocalStorage()): void {
  try {
    storage?.setItem(HAND_KEY, hand);
  } catch {
    // Not saved on this device; the choice still holds for this page.
  }
}

function safeLocalStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

/** Whether a dialog (a modal or a sheet) is open, in which case Ctrl+K opens nothing. */
export function dialogOpen(doc: Document = document): boolean {
  return doc.querySelector("dialog[open], [aria-modal=true]") !== null;
}

export const ACTION_FALLBACK = "This action needs attention";
export const TRAVEL_FALLBACK = "Travel is unavailable. Your voice has not been moved.";
