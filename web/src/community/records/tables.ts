// Campaign tables and game spaces: sessions, members, logs, resources, initiative, canary runs, memory.

import { type FileAttachment, type MediaAsset, mapFileAttachment, mapMediaAsset } from "./shared";
import { type Wire, fields, requiredList, requiredObject, setMapped, setPresent, mapList } from "./wire";

export interface TableSession {
  id: string;
  eventId: string;
  title: string;
  description: string;
  startsAt: string;
  durationMinutes: number;
  state: string;
  startedAt: string | null;
  wrappedAt: string | null;
  recapId: string | null;
  going: string[];
  maybe: string[];
}

export function mapTableSession(wire: Wire): TableSession {
  return fields(wire, [
    "id",
    "eventId",
    "title",
    "description",
    "startsAt",
    "durationMinutes",
    "state",
    "startedAt",
    "wrappedAt",
    "recapId",
    "going",
    "maybe",
  ] as const);
}

export interface GameSpace {
  id: string;
  townId: string;
  voiceRoomId: string;
  voiceRoomName: string;
  kind: string;
  name: string;
  description: string;
  gameSystem: string;
  state: string;
  currentScene: string;
  seatLimit: number;
  memberCount: number;
  unreadCount: number;
  nextSession?: TableSession;
  externalVttLabel: string;
  externalVttUrl: string;
  active: boolean;
  archivedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export function mapGameSpace(wire: Wire): GameSpace {
  const space: GameSpace = fields(wire, [
    "id",
    "townId",
    "voiceRoomId",
    "voiceRoomName",
    "kind",
    "name",
    "description",
    "gameSystem",
    "state",
    "currentScene",
    "seatLimit",
    "memberCount",
    "unreadCount",
    "externalVttLabel",
    "externalVttUrl",
    "active",
    "archivedAt",
    "createdAt",
    "updatedAt",
  ] as const);
  setMapped(space, "nextSession", wire.next_session, mapTableSession);
  return space;
}

export interface TableMember {
  id: string;
  userId: string;
  displayName: string;
  handle: string;
  accent: string;
  role: "gm" | "player" | "spectator" | string;
  characterName: string;
  characterSummary: string;
  joinedAt: string;
}

export function mapTableMember(wire: Wire): TableMember {
  return fields(wire, [
    "id",
    "userId",
    "displayName",
    "handle",
    "accent",
    "role",
    "characterName",
    "characterSummary",
    "joinedAt",
  ] as const);
}

export interface TableLogEntry {
  id: string;
  sessionId: string | null;
  authorId: string;
  authorName: string;
  kind: string;
  visibility: "public" | "self" | "gm" | string;
  body: string;
  payload: unknown;
  editedAt: string | null;
  deletedAt: string | null;
  createdAt: string;
}

export function mapTableLogEntry(wire: Wire): TableLogEntry {
  return fields(wire, [
    "id",
    "sessionId",
    "authorId",
    "authorName",
    "kind",
    "visibility",
    "body",
    "payload",
    "editedAt",
    "deletedAt",
    "createdAt",
  ] as const);
}

export interface TableLogPage {
  items: TableLogEntry[];
  nextBefore: string | null;
  hasMore: boolean;
}

export function mapTableLogPage(wire: Wire): TableLogPage {
  return {
    items: mapList(requiredList(wire, "items"), mapTableLogEntry),
    ...fields(wire, ["nextBefore", "hasMore"] as const),
  };
}

export interface TableResource {
  id: string;
  kind: string;
  label: string;
  url: string;
  body: string;
  visibility: string;
  position: number;
  createdAt: string;
}

export function mapTableResource(wire: Wire): TableResource {
  return fields(wire, ["id", "kind", "label", "url", "body", "visibility", "position", "createdAt"] as const);
}

export interface InitiativeEntry {
  id: string;
  ownerUserId: string;
  name: string;
  score: number;
  position: number;
  hidden: boolean;
  current: boolean;
}

export interface InitiativeTracker {
  id: string;
  label: string;
  roundNumber: number;
  currentPosition: number;
  active: boolean;
  entries: InitiativeEntry[];
}

export function mapInitiativeTracker(wire: Wire): InitiativeTracker {
  return {
    ...fields(wire, ["id", "label", "roundNumber", "currentPosition", "active"] as const),
    entries: mapList(requiredList(wire, "entries"), (entry: Wire) =>
      fields(entry, ["id", "ownerUserId", "name", "score", "position", "hidden", "current"] as const),
    ),
  };
}

export interface CanaryEvidence {
  id: string;
  sessionId: string;
  recordedBy: string;
  joinLatencyMs?: number;
  roomSwitchFailures: number;
  reconnectFailures: number;
  externalChatNeeded: boolean;
  externalDiceBotNeeded: boolean;
  externalInitiativeNeeded: boolean;
  contextUnderMinute: boolean;
  permissionDenials: number;
  unsafeLinkRejections: number;
  crashes: number;
  abandonedCreations: number;
  notes: string;
  recordedAt: string;
}

export interface CanaryRun {
  id: string;
  spaceId: string;
  targetSessions: number;
  status: string;
  createdAt: string;
  completedAt: string | null;
  sessions: CanaryEvidence[];
}

export function mapCanaryRun(wire: Wire): CanaryRun {
  return {
    ...fields(wire, ["id", "spaceId", "targetSessions", "status", "createdAt", "completedAt"] as const),
    sessions: mapList(requiredList(wire, "sessions"), (entry: Wire) => {
      const evidence: CanaryEvidence = fields(entry, [
        "id",
        "sessionId",
        "recordedBy",
        "roomSwitchFailures",
        "reconnectFailures",
        "externalChatNeeded",
        "externalDiceBotNeeded",
        "externalInitiativeNeeded",
        "contextUnderMinute",
        "permissionDenials",
        "unsafeLinkRejections",
        "crashes",
        "abandonedCreations",
        "notes",
        "recordedAt",
      ] as const);
      setPresent(evidence, "joinLatencyMs", entry.join_latency_ms);
      return evidence;
    }),
  };
}

export interface CampaignTable {
  tabletopEnabled: boolean;
  space: GameSpace;
  permissions: string[];
  members: TableMember[];
  resources: TableResource[];
  sessions: TableSession[];
  log: TableLogPage;
  initiative?: InitiativeTracker;
  canary?: CanaryRun;
  readAt: string | null;
  featureEnabled: boolean;
}

export function mapCampaignTable(wire: Wire): CampaignTable {
  const table: CampaignTable = {
    tabletopEnabled: wire.tabletop_enabled === true,
    space: mapGameSpace(requiredObject(wire, "space")),
    ...fields(wire, ["permissions", "readAt", "featureEnabled"] as const),
    members: mapList(requiredList(wire, "members"), mapTableMember),
    resources: mapList(requiredList(wire, "resources"), mapTableResource),
    sessions: mapList(requiredList(wire, "sessions"), mapTableSession),
    log: mapTableLogPage(requiredObject(wire, "log")),
  };
  setMapped(table, "initiative", wire.initiative, mapInitiativeTracker);
  setMapped(table, "canary", wire.canary, mapCanaryRun);
  return table;
}

export interface SessionMemoryDateOption {
  id: string;
  startsAt: string;
  label: string;
  position: number;
  votes: number;
  myVote: boolean;
}

export interface SessionMemory {
  id: string;
  sessionId: string;
  recapId: string;
  body: string;
  selectedLogEntries: TableLogEntry[];
  candidateLogEntries: TableLogEntry[];
  selectedResources: TableResource[];
  selectedAttachments: FileAttachment[];
  selectedMedia: MediaAsset[];
  dateOptions: SessionMemoryDateOption[];
  revision: number;
  editedBy: string;
  publishedPostId: string | null;
  publishedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export function mapSessionMemory(wire: Wire): SessionMemory {
  return {
    ...fields(wire, [
      "id",
      "sessionId",
      "recapId",
      "body",
      "revision",
      "editedBy",
      "publishedPostId",
      "publishedAt",
      "createdAt",
      "updatedAt",
    ] as const),
    selectedLogEntries: mapList(requiredList(wire, "selected_log_entries"), mapTableLogEntry),
    candidateLogEntries: mapList(requiredList(wire, "candidate_log_entries"), mapTableLogEntry),
    selectedResources: mapList(requiredList(wire, "selected_resources"), mapTableResource),
    selectedAttachments: mapList(requiredList(wire, "selected_attachments"), mapFileAttachment),
    selectedMedia: mapList(requiredList(wire, "selected_media"), mapMediaAsset),
    dateOptions: mapList(requiredList(wire, "date_options"), (option: Wire) =>
      fields(option, ["id", "startsAt", "label", "position", "votes", "myVote"] as const),
    ),
  };
}
