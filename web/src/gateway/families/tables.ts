// The tables family's contract: campaign tables: members, log, resources, sessions, memories, dice,
// initiative and the tabletop. Both gateways implement it.

import type {
  CampaignTable,
  CanaryEvidence,
  CanaryRun,
  GameSpace,
  InitiativeTracker,
  SessionMemory,
  TableLogEntry,
  TableLogPage,
  TableMember,
  TableResource,
  TableSession,
  TabletopAsset,
  TabletopBoard,
  TabletopOperation,
} from "../../community/records";
import type { UploadOptions } from "./feed";

export interface CampaignTableInput {
  name: string;
  voiceRoomId: string;
  description?: string;
  gameSystem?: string;
  seatLimit?: number;
  externalVttLabel?: string;
  externalVttUrl?: string;
}

export type CampaignTableChanges = Partial<
  Pick<
    GameSpace,
    | "name"
    | "description"
    | "gameSystem"
    | "currentScene"
    | "externalVttLabel"
    | "externalVttUrl"
    | "state"
    | "seatLimit"
    | "voiceRoomId"
  >
>;

export interface TableMemberChanges {
  role: string;
  characterName?: string;
  characterSummary?: string;
}

export interface TableLogInput {
  body: string;
  kind?: string;
  visibility?: string;
}

export interface TableResourceInput {
  kind: string;
  label: string;
  url?: string;
  body?: string;
  visibility?: string;
}

export interface TableSessionInput {
  title: string;
  description?: string;
  startsAt: string;
  durationMinutes?: number;
}

export interface SessionMemoryChanges {
  expectedRevision: number;
  body?: string;
  selectedLogEntryIds?: string[];
  selectedResourceIds?: string[];
  selectedAttachmentIds?: string[];
  selectedMediaAssetIds?: string[];
}

export interface InitiativeEntryInput {
  ownerUserId: string;
  name: string;
  score: number;
  hidden?: boolean;
}

export interface TablesGateway {
  listGameSpaces(includeArchived?: boolean): Promise<GameSpace[]>;
  getCampaignTable(spaceId: string): Promise<CampaignTable>;
  createCampaignTable(input: CampaignTableInput): Promise<CampaignTable>;
  updateCampaignTable(spaceId: string, changes: CampaignTableChanges): Promise<CampaignTable>;
  archiveGameSpace(spaceId: string): Promise<void>;
  joinGameSpace(spaceId: string): Promise<TableMember[]>;
  updateGameSpaceMember(spaceId: string, userId: string, changes: TableMemberChanges): Promise<TableMember[]>;
  loadGameSpaceLog(spaceId: string, before?: string): Promise<TableLogPage>;
  postGameSpaceLog(spaceId: string, input: TableLogInput): Promise<TableLogEntry>;
  setGameSpaceRead(spaceId: string, readAt: string): Promise<void>;
  addGameSpaceResource(spaceId: string, input: TableResourceInput): Promise<TableResource>;
  deleteGameSpaceResource(spaceId: string, resourceId: string): Promise<void>;
  createGameSpaceSession(spaceId: string, input: TableSessionInput): Promise<TableSession>;
  rsvpGameSpaceSession(spaceId: string, sessionId: string, response: "going" | "maybe" | string): Promise<TableSession>;
  startGameSpaceSession(spaceId: string, sessionId: string): Promise<TableSession>;
  wrapGameSpaceSession(spaceId: string, sessionId: string, highlight?: string): Promise<TableSession>;
  loadGameSpaceSessionMemory(spaceId: string, sessionId: string): Promise<SessionMemory>;
  updateGameSpaceSessionMemory(
    spaceId: string,
    sessionId: string,
    changes: SessionMemoryChanges,
  ): Promise<SessionMemory>;
  voteGameSpaceSessionDate(spaceId: string, sessionId: string, optionId: string): Promise<SessionMemory>;
  publishGameSpaceSessionMemory(spaceId: string, sessionId: string): Promise<SessionMemory>;
  startGameSpaceCanary(spaceId: string): Promise<CanaryRun>;
  recordGameSpaceCanarySession(
    spaceId: string,
    evidence: Partial<CanaryEvidence> & { sessionId: string },
  ): Promise<CanaryRun>;
  rollGameSpaceDice(spaceId: string, expression: string, visibility?: string, label?: string): Promise<TableLogEntry>;
  runGameSpaceCommand(spaceId: string, command: string, argument?: string, visibility?: string): Promise<TableLogEntry>;
  startGameSpaceInitiative(spaceId: string, label: string): Promise<InitiativeTracker>;
  addGameSpaceInitiativeEntry(spaceId: string, input: InitiativeEntryInput): Promise<InitiativeTracker>;
  advanceGameSpaceInitiative(spaceId: string): Promise<InitiativeTracker>;
  getTabletop(townId: string, spaceId: string): Promise<TabletopBoard>;
  changeTabletop(townId: string, spaceId: string, operation: TabletopOperation): Promise<TabletopBoard>;
  uploadTabletopImage(townId: string, spaceId: string, file: File, options?: UploadOptions): Promise<TabletopAsset>;
  loadTabletopImage(townId: string, spaceId: string, assetId: string): Promise<Blob>;
  listTabletopImages(townId: string, spaceId: string): Promise<TabletopAsset[]>;
  removeTabletopImage(townId: string, spaceId: string, assetId: string): Promise<void>;
  exportTabletop(townId: string, spaceId: string): Promise<Blob>;
}
