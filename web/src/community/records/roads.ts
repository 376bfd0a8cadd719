// Roads and Cities: highways, visitor places, invitations, Cities and their proposals.

import { type CrossroadsEvent, mapCrossroadsEvent } from "./events";
import type { TownRef } from "./shared";
import { type Wire, fields, requiredList, requiredObject, setPresentFields, mapList, text } from "./wire";

export interface HighwayPolicy {
  destinationTownId: string;
  allowSharedPosts: boolean;
  allowEvents: boolean;
  allowVoice: boolean;
  allowStreams: boolean;
  allowGames: boolean;
  allowDirectory: boolean;
  voiceRoomIds: string[];
  gameInstanceIds: string[];
  updatedAt: string;
}

export function mapHighwayPolicy(wire: Wire): HighwayPolicy {
  return fields(wire, [
    "destinationTownId",
    "allowSharedPosts",
    "allowEvents",
    "allowVoice",
    "allowStreams",
    "allowGames",
    "allowDirectory",
    "voiceRoomIds",
    "gameInstanceIds",
    "updatedAt",
  ] as const);
}

export interface Highway {
  id: string;
  townA: TownRef;
  townB: TownRef;
  state: "proposed" | "active" | "paused" | "revoked" | string;
  proposedByTownId: string;
  approvalRound: number;
  approvalTownIds: string[];
  policies: HighwayPolicy[];
  activatedAt: string | null;
  pausedAt: string | null;
  revokedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export function mapHighway(wire: Wire): Highway {
  return {
    ...fields(wire, [
      "id",
      "townA",
      "townB",
      "state",
      "proposedByTownId",
      "approvalRound",
      "activatedAt",
      "pausedAt",
      "revokedAt",
      "createdAt",
      "updatedAt",
    ] as const),
    approvalTownIds: mapList(requiredList(wire, "approvals"), (approval: Wire) => text(approval.town_id) ?? ""),
    policies: mapList(requiredList(wire, "policies"), mapHighwayPolicy),
  };
}

export interface VisitorPlace {
  highwayId: string;
  townId: string;
  townName: string;
  accent: string;
  allowDirectory: boolean;
  allowedRoomIds: string[];
  allowedGameIds: string[];
  allowStreams: boolean;
}

export function mapVisitorPlace(wire: Wire): VisitorPlace {
  return fields(wire, [
    "highwayId",
    "townId",
    "townName",
    "accent",
    "allowDirectory",
    "allowedRoomIds",
    "allowedGameIds",
    "allowStreams",
  ] as const);
}

export interface RoadsOverview {
  routes: unknown;
  nearbyNow: Array<{
    townId: string;
    townName: string;
    roomId: string;
    roomName: string;
    memberIds: string[];
    streamIds: string[];
  }>;
  sharedEvents: CrossroadsEvent[];
  places: VisitorPlace[];
  cities: unknown;
  pendingActions: unknown;
}

export function mapRoadsOverview(wire: Wire): RoadsOverview {
  return {
    ...fields(wire, ["routes", "cities", "pendingActions"] as const),
    nearbyNow: mapList(requiredList(wire, "nearby_now"), (entry: Wire) =>
      fields(entry, ["townId", "townName", "roomId", "roomName", "memberIds", "streamIds"] as const),
    ),
    sharedEvents: mapList(requiredList(wire, "shared_events"), mapCrossroadsEvent),
    places: mapList(requiredList(wire, "places"), mapVisitorPlace),
  };
}

export interface HighwayInvite {
  id: string;
  sourceTownId: string;
  sourceTownName: string;
  tokenPrefix: string;
  expiresAt: string;
  inviteUrl?: string;
  redeemedByTownId?: string;
  redeemedAt?: string;
  revokedAt?: string;
}

export function mapHighwayInvite(wire: Wire): HighwayInvite {
  const invite: HighwayInvite = fields(wire, [
    "id",
    "sourceTownId",
    "sourceTownName",
    "tokenPrefix",
    "expiresAt",
  ] as const);
  setPresentFields(invite, wire, ["inviteUrl", "redeemedByTownId", "redeemedAt", "revokedAt"]);
  return invite;
}

export interface City {
  id: string;
  name: string;
  state: string;
  tier: string;
  charter: { version: number; body: string; ratificationDeadline: string; ratifiedAt: string | null };
  towns: Array<{ town: TownRef; state: string; ratifiedAt: string | null; joinedAt: string | null }>;
  council: Array<{ townId: string; representativeUserId: string }>;
  offices: Array<{ office: string; holderUserId: string; holderTownId: string }>;
  graphRepairDeadline: string | null;
  provisionalUntil: string | null;
  createdAt: string;
  updatedAt: string;
}

export function mapCity(wire: Wire): City {
  return {
    ...fields(wire, [
      "id",
      "name",
      "state",
      "tier",
      "graphRepairDeadline",
      "provisionalUntil",
      "createdAt",
      "updatedAt",
    ] as const),
    charter: fields(requiredObject(wire, "current_charter"), [
      "version",
      "body",
      "ratificationDeadline",
      "ratifiedAt",
    ] as const),
    towns: mapList(requiredList(wire, "towns"), (entry: Wire) =>
      fields(entry, ["town", "state", "ratifiedAt", "joinedAt"] as const),
    ),
    council: mapList(requiredList(wire, "council"), (entry: Wire) =>
      fields(entry, ["townId", "representativeUserId"] as const),
    ),
    offices: mapList(requiredList(wire, "offices"), (entry: Wire) =>
      fields(entry, ["office", "holderUserId", "holderTownId"] as const),
    ),
  };
}

export interface CityProposal {
  id: string;
  cityId: string;
  kind: string;
  title: string;
  body: string;
  creatorTownId: string;
  creatorUserId: string;
  subjectTownId: string | null;
  payload: unknown;
  state: string;
  opensAt: string;
  closesAt: string;
  resolvedAt: string | null;
  tally: {
    eligibleTowns: number;
    votesCast: number;
    yes: number;
    no: number;
    abstain: number;
    quorumRequired: number;
    yesRequired: number;
  };
}

export function mapCityProposal(wire: Wire): CityProposal {
  return {
    ...fields(wire, [
      "id",
      "cityId",
      "kind",
      "title",
      "body",
      "creatorTownId",
      "creatorUserId",
      "subjectTownId",
      "payload",
      "state",
      "opensAt",
      "closesAt",
      "resolvedAt",
    ] as const),
    tally: fields(requiredObject(wire, "tally"), [
      "eligibleTowns",
      "votesCast",
      "yes",
      "no",
      "abstain",
      "quorumRequired",
      "yesRequired",
    ] as const),
  };
}
