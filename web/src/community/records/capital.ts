// The Capital: public profiles, Town cards, open tables and the overview.

import { type CrossroadsEvent, mapCrossroadsEvent } from "./events";
import {
  type Wire,
  fields,
  recordOrEmpty,
  requiredList,
  requiredObject,
  resolveAvatarUrl,
  setMapped,
  setPresent,
  mapList,
} from "./wire";

export interface PublicProfile {
  id: string;
  handle: string;
  displayName: string;
  avatarUrl?: string;
  accent: string;
}

export function mapPublicProfile(wire: Wire): PublicProfile {
  const profile: PublicProfile = fields(wire, ["id", "handle", "displayName", "accent"] as const);
  setPresent(profile, "avatarUrl", resolveAvatarUrl(wire.avatar_url));
  return profile;
}

export interface TownCard {
  id: string;
  name: string;
  tagline: string;
  accent: string;
  activeMembers: number;
}

export function mapTownCard(wire: Wire): TownCard {
  return fields(wire, ["id", "name", "tagline", "accent", "activeMembers"] as const);
}

export interface OpenTable {
  event: CrossroadsEvent;
  host: PublicProfile;
  sourceTown: TownCard;
  endsAt: string;
  seatsTaken: number;
  seatsRemaining: number;
  waitlistCount: number;
  destinationReady: boolean;
  canJoin: boolean;
}

export function mapOpenTable(wire: Wire): OpenTable {
  return {
    event: mapCrossroadsEvent(requiredObject(wire, "event")),
    host: mapPublicProfile(requiredObject(wire, "host")),
    sourceTown: mapTownCard(requiredObject(wire, "source_town")),
    ...fields(wire, [
      "endsAt",
      "seatsTaken",
      "seatsRemaining",
      "waitlistCount",
      "destinationReady",
      "canJoin",
    ] as const),
  };
}

export interface CapitalStream {
  id: string;
  townId: string;
  townName: string;
  roomId: string;
  roomName: string;
  publisher: PublicProfile;
  startedAt: string;
  expiresAt: string;
}

export interface CapitalOverview {
  generatedAt: string;
  timezone: string;
  pulse: { activeNow: number; voiceNow: number; streamsNow: number; openTablesNow: number; startingSoon: number };
  capabilities: {
    featureEnabled: boolean;
    canHostOpenTable: boolean;
    hostBlockReason: string;
    maxTableMinutes: number;
    maxTableSeats: number;
  };
  openTables: OpenTable[];
  voiceRooms: Array<{ id: string; name: string; kind: string; memberIds: string[] }>;
  streams: CapitalStream[];
  startingSoon: CrossroadsEvent[];
  anchorProgramming: CrossroadsEvent[];
  bridgedMoments: Array<{ id: string; body: string; authorId: string; createdAt: string }>;
  connectedTowns: TownCard[];
  people: PublicProfile[];
  nextAnchor?: CrossroadsEvent;
  emptyState?: string;
}

export function mapCapitalOverview(wire: Wire): CapitalOverview {
  const overview: CapitalOverview = {
    ...fields(wire, ["generatedAt", "timezone"] as const),
    pulse: fields(recordOrEmpty(wire.pulse), [
      "activeNow",
      "voiceNow",
      "streamsNow",
      "openTablesNow",
      "startingSoon",
    ] as const),
    capabilities: fields(recordOrEmpty(wire.capabilities), [
      "featureEnabled",
      "canHostOpenTable",
      "hostBlockReason",
      "maxTableMinutes",
      "maxTableSeats",
    ] as const),
    openTables: mapList(requiredList(wire, "open_tables"), mapOpenTable),
    voiceRooms: mapList(requiredList(wire, "voice_rooms"), (room: Wire) =>
      fields(room, ["id", "name", "kind", "memberIds"] as const),
    ),
    streams: mapList(requiredList(wire, "streams"), (stream: Wire) => ({
      ...fields(stream, ["id", "townId", "townName", "roomId", "roomName", "startedAt", "expiresAt"] as const),
      publisher: mapPublicProfile(requiredObject(stream, "publisher")),
    })),
    startingSoon: mapList(requiredList(wire, "starting_soon"), mapCrossroadsEvent),
    anchorProgramming: mapList(requiredList(wire, "anchor_programming"), mapCrossroadsEvent),
    bridgedMoments: mapList(requiredList(wire, "bridged_moments"), (moment: Wire) =>
      fields(moment, ["id", "body", "authorId", "createdAt"] as const),
    ),
    connectedTowns: mapList(requiredList(wire, "connected_towns"), mapTownCard),
    people: mapList(requiredList(wire, "people"), mapPublicProfile),
  };
  setMapped(overview, "nextAnchor", wire.next_anchor, mapCrossroadsEvent);
  setPresent(overview, "emptyState", wire.empty_state);
  return overview;
}

export interface OpenTableJoinResult {
  eventId: string;
  outcome: string;
  waitlistPosition?: number;
  action?: { kind: string; destinationId: string; label: string; requiresVoiceConfirmation: boolean };
}

export function mapOpenTableJoinResult(wire: Wire): OpenTableJoinResult {
  const result: OpenTableJoinResult = fields(wire, ["eventId", "outcome"] as const);
  setPresent(result, "waitlistPosition", wire.waitlist_position);
  setMapped(result, "action", wire.action, (action) =>
    fields(action, ["kind", "destinationId", "label", "requiresVoiceConfirmation"] as const),
  );
  return result;
}
