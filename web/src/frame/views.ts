// The page's destinations, one entry each, in rail order: each view's module, whether it reports through
// `notice`, and its entries on a Town's rail and on the Capital's. Keyed by the gateway's `ViewId` (plus
// Watch, which opens the overlay rather than a view), so a view without an entry fails the type check.
import {
  CalendarDays,
  Dices,
  Gamepad2,
  House,
  Landmark,
  MessageSquareText,
  MicVocal,
  MonitorPlay,
  Route,
  type LucideIcon,
} from "lucide-react";
import type { ComponentType } from "react";
import type { ViewId } from "../gateway";
import type { ViewProps } from "../views/shared/types";

export interface RailEntry {
  label: string;
  icon: LucideIcon;
}

export interface DestinationEntry {
  /** The view's module; none for Tonight (drawn at once), Studio (a boundary) and Watch (the overlay). */
  load?: () => Promise<{ default: ComponentType<ViewProps> }>;
  /** The view also receives `notice`. */
  notice?: true;
  /** Its entry on the rail of a Town and of the Capital; none where the rail does not show it. */
  town?: RailEntry;
  capital?: RailEntry;
}

/** Watch: a rail entry that opens the overlay (or the empty sheet), not a view. */
export const WATCH = "watch";

export type DestinationId = ViewId | typeof WATCH;

const capitalViews = () => import("../views/capital/CapitalViews");

export const DESTINATIONS: { readonly [id in DestinationId]: DestinationEntry } = {
  tonight: { notice: true, town: { label: "Tonight", icon: House } },
  "capital-home": {
    load: () => capitalViews().then((module) => ({ default: module.CapitalHomeView })),
    capital: { label: "Capital Home", icon: Landmark },
  },
  voice: {
    load: () => import("../views/voice/VoiceView"),
    town: { label: "Voice", icon: MicVocal },
    capital: { label: "Voice Plaza", icon: MicVocal },
  },
  feed: {
    load: () => import("../views/feed/FeedView"),
    town: { label: "Feed", icon: MessageSquareText },
    capital: { label: "Commons", icon: MessageSquareText },
  },
  watch: { town: { label: "Watch", icon: MonitorPlay }, capital: { label: "Watch", icon: MonitorPlay } },
  "capital-live": {
    load: () => capitalViews().then((module) => ({ default: module.CapitalLiveView })),
    capital: { label: "Live", icon: MonitorPlay },
  },
  spaces: {
    load: () => import("../views/spaces/GameSpacesView"),
    notice: true,
    town: { label: "Game Spaces", icon: Dices },
  },
  events: {
    load: () => import("../views/events/EventsView"),
    notice: true,
    town: { label: "Events", icon: CalendarDays },
    capital: { label: "Events", icon: CalendarDays },
  },
  messages: {
    load: () => import("../views/chats/MessagesView"),
    town: { label: "Chats", icon: MessageSquareText },
    capital: { label: "Chats", icon: MessageSquareText },
  },
  roads: { load: () => import("../views/roads/RoadsView"), notice: true, town: { label: "Roads", icon: Route } },
  "capital-directory": {
    load: () => capitalViews().then((module) => ({ default: module.CapitalDirectoryView })),
    capital: { label: "Town Gates", icon: Route },
  },
  server: { load: () => import("../views/server/ServerView"), notice: true, town: { label: "Server", icon: Gamepad2 } },
  mods: { load: () => import("../views/server/ModsView") },
  timeline: { load: () => import("../views/server/TimelineView"), notice: true },
  members: { load: () => import("../views/members/MembersView") },
  settings: { load: () => import("../views/settings/SettingsView"), notice: true },
  studio: {},
};

export function destinationEntry(id: string): DestinationEntry | undefined {
  return Object.prototype.hasOwnProperty.call(DESTINATIONS, id) ? DESTINATIONS[id as DestinationId] : undefined;
}
