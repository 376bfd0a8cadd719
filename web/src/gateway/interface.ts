// The interface both gateways implement: the signed-in community gateway (`community/`) and the offline
// demo (`demo/`). Views and the app root hold a `Gateway` and never know which one they have. The
// operation families below mirror the files under `community/operations/` and `demo/operations/`.

import type { CommunitySession } from "../community/session";
import type {
  AudiencePreview,
  CalendarFeed,
  CalendarPage,
  CampaignTable,
  CanaryEvidence,
  CanaryRun,
  CapitalOverview,
  City,
  CityProposal,
  CrossroadsEvent,
  CrossroadsEventDraft,
  DirectContact,
  DirectConversation,
  DirectMessage,
  DirectMessagePage,
  EventDestination,
  FeedJournalPage,
  FeedPost,
  FeedReply,
  FeedTemplate,
  FileAttachment,
  GameCatalogEntry,
  GameConsoleLine,
  GameOperation,
  GameSettingsPlan,
  GameSpace,
  Highway,
  HighwayInvite,
  HighwayPolicy,
  InitiativeTracker,
  MediaAsset,
  OpenTable,
  OpenTableJoinResult,
  PostAudience,
  Profile,
  RoadsOverview,
  SessionMemory,
  StreamClip,
  TableLogEntry,
  TableLogPage,
  TableMember,
  TableResource,
  TableSession,
  TabletopAsset,
  TabletopBoard,
  TabletopOperation,
  TownAppearance,
  TownEmote,
  TownRole,
  VisitorPlace,
} from "../community/records";
import type {
  ProfileInput,
  SessionJoinAction,
  SessionGame,
  SessionJoinResult,
  SessionPage,
  SessionRally,
  SessionRecapDraft,
} from "./operations";
import type { GatewayState, ViewId } from "./state";

// ---- argument records --------------------------------------------------------------------------------------

export interface UploadOptions {
  /** The Town the file is for, when not the current one. */
  townId?: string;
  signal?: AbortSignal;
  /** Whole percentages. */
  onProgress?: (percent: number) => void;
}

export interface FeedMediaOptions {
  keepOriginal?: boolean;
  altText?: string;
  caption?: string;
  onProgress?: (progress: { phase: "hashing" | "uploading"; fraction: number }) => void;
}

export interface FeedPostInput {
  requestId?: string;
  body: string;
  templateId?: string;
  attachmentIds?: string[];
  mediaAssetIds?: string[];
  poll?: { options: string[]; multipleChoice?: boolean; closesAt?: string | null };
}

export type FeedTemplateInput = Pick<
  FeedTemplate,
  "name" | "icon" | "accent" | "description" | "archetype" | "defaultExpiryMinutes" | "allowedAuthors" | "permittedBridgeAudiences"
> & { active?: boolean };

export interface FeedThreadPage {
  post: FeedPost;
  replies: FeedReply[];
  nextBefore?: string;
  hasMore: boolean;
}

export interface CrossroadsEventChanges {
  scope?: string;
  title?: string;
  description?: string;
  startsAt?: string;
  durationMinutes?: number;
  allDay?: boolean;
  category?: string;
  capacity?: number;
  clearCapacity?: boolean;
  coverAttachmentId?: string;
  clearCover?: boolean;
  gameId?: string;
  clearGame?: boolean;
  destination?: EventDestination;
  clearDestination?: boolean;
}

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
  Pick<GameSpace, "name" | "description" | "gameSystem" | "currentScene" | "externalVttLabel" | "externalVttUrl" | "state" | "seatLimit" | "voiceRoomId">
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

/** What `joinGame` did: launched and copied, joined directly, opened Steam, or only copied the address. */
export type GameJoinOutcome = "opened_manual" | "opened_direct" | "opened" | "copied";

export interface SteamGameTargetInput {
  appId: number;
  gameName: string;
  host: string;
  port: number;
  adapter?: string;
}

export type TownAppearanceInput = Pick<TownAppearance, "scene" | "focalX" | "focalY" | "overlay" | "blur"> & {
  heroAttachmentId?: string | null;
};

export type TownRoleInput = Pick<TownRole, "name" | "description" | "icon" | "accent" | "position" | "permissions" | "isDefault">;

export type HighwayPolicyInput = Omit<HighwayPolicy, "destinationTownId" | "updatedAt">;

export interface CityProposalInput {
  kind: string;
  title: string;
  body: string;
  subjectTownId?: string | null;
  payload?: unknown;
  votingHours?: number;
}

export interface OpenTableInput {
  title: string;
  description: string;
  durationMinutes?: number;
  capacity?: number;
  sourceTownId?: string;
  gameId?: string;
  destination?: EventDestination;
}

export interface StudioEngineInfo {
  available: boolean;
  version: string;
  protocolVersion: number;
  backend: string;
  capabilities: string[];
  error?: string;
}

export interface StudioVideoDevice {
  id: string;
  label: string;
}

export interface StudioCaptureTarget {
  id: string;
  label: string;
  kind: "display" | "window" | string;
}

export interface StudioRecoverableRecording {
  id: string;
  sizeBytes: number;
  modifiedUnixSeconds: number;
}

export interface StudioBroadcastOptions {
  mode: string;
  senderProfile?: string;
  captureTargetKind?: string;
  captureTargetId?: string;
  cameraDeviceId?: string;
  cameraCorner?: string;
  cameraWidthPercent?: number;
  cameraShape?: string;
  cameraMirrored?: boolean;
  includeSystemAudio?: boolean;
  includeMicrophone?: boolean;
}

// ---- the operation families --------------------------------------------------------------------------------

export interface FeedGateway {
  uploadFeedAttachment(file: File, options?: UploadOptions): Promise<FileAttachment>;
  discardFeedAttachment(attachmentId: string): Promise<void>;
  getFeedAttachment(attachmentId: string): Promise<Blob>;
  loadFeedJournal(before?: string, memories?: boolean): Promise<FeedJournalPage>;
  loadFeedThread(postId: string, before?: string): Promise<FeedThreadPage>;
  loadTownEmotes(): Promise<TownEmote[]>;
  uploadTownEmote(name: string, file: File): Promise<TownEmote>;
  disableTownEmote(emoteId: string): Promise<void>;
  getTownEmote(emoteId: string): Promise<Blob>;
  loadFeedTemplates(): Promise<FeedTemplate[]>;
  createFeedTemplate(template: FeedTemplateInput): Promise<FeedTemplate>;
  updateFeedTemplate(templateId: string, changes: Partial<FeedTemplateInput>): Promise<FeedTemplate>;
  createFeedPost(input: FeedPostInput): Promise<FeedPost | undefined>;
  editFeedPost(postId: string, body: string): Promise<void>;
  deleteFeedPost(postId: string): Promise<void>;
  toggleSavedPost(postId: string): Promise<void>;
  setFeedRead(readAt: string): Promise<void>;
  setFeedThread(postId: string, flags: { following?: boolean; muted?: boolean }): Promise<void>;
  resolveFeedPost(postId: string, acceptedReplyId?: string | null): Promise<void>;
  voteFeedPoll(postId: string, optionIds: string[]): Promise<void>;
  togglePin(postId: string): Promise<boolean>;
  replyToPost(postId: string, body: string): Promise<void>;
  toggleReaction(postId: string, reaction: string): Promise<void>;
  uploadFeedMedia(file: File, options?: FeedMediaOptions): Promise<MediaAsset>;
  getFeedMediaStatus(assetId: string): Promise<MediaAsset>;
  retryFeedMedia(assetId: string): Promise<MediaAsset>;
  getFeedMedia(assetId: string, quality?: string): Promise<Blob>;
  discardFeedMedia(assetId: string): Promise<void>;
  publishFeedBridge(postId: string, audienceKind: string, audienceId: string): Promise<PostAudience>;
  revokeFeedBridge(postId: string, bridgeId: string): Promise<void>;
  reportPost(postId: string, targetUserId: string, reason: string): Promise<boolean>;
}

export interface MessagesGateway {
  postMessage(body: string, kind?: string, attachmentIds?: string[], requestId?: string): Promise<void>;
  listDirectContacts(query?: string): Promise<DirectContact[]>;
  listDirectConversations(): Promise<DirectConversation[]>;
  openDirectConversation(userId: string): Promise<DirectConversation>;
  loadDirectMessages(conversationId: string, before?: string): Promise<DirectMessagePage>;
  sendDirectMessage(conversationId: string, body: string, attachmentIds?: string[], requestId?: string): Promise<DirectMessage>;
  uploadDirectAttachment(conversationId: string, file: File, uploadOptions?: UploadOptions): Promise<FileAttachment>;
  discardDirectAttachment(conversationId: string, attachmentId: string): Promise<void>;
  getDirectAttachment(conversationId: string, attachmentId: string): Promise<Blob>;
  markDirectConversationRead(conversationId: string): Promise<void>;
}

export interface AccountGateway {
  setPresence(status: string, activity?: string): Promise<void>;
  blockProfile(profileId: string): Promise<boolean>;
  unblockProfile(profileId: string): Promise<boolean>;
  updateProfile(input: ProfileInput): Promise<Profile>;
  uploadProfileAvatar(file: File): Promise<Profile>;
  deleteProfileAvatar(): Promise<Profile>;
  revokeAccountSession(sessionId: string): Promise<boolean>;
  markNotificationRead(notificationId: string): Promise<void>;
  markAllNotificationsRead(): Promise<void>;
  openNotification(notificationId: string): Promise<void>;
  setNotifications(enabled: boolean): Promise<void>;
  setRunAtStartup(enabled: boolean): Promise<void>;
  setUiScale(scale: number): Promise<void>;
  setUiDensity(density: string): Promise<void>;
  setSidebarPreference(preference: string): Promise<void>;
}

export interface CapitalGateway {
  /** Nothing when the service has the Capital switched off. */
  loadCapitalOverview(timezone?: string): Promise<CapitalOverview | undefined>;
  createCapitalOpenTable(input: OpenTableInput): Promise<OpenTable>;
  joinCapitalOpenTable(tableId: string): Promise<OpenTableJoinResult>;
  endCapitalOpenTable(tableId: string): Promise<void>;
}

export interface AdminGateway {
  updateTownIdentity(name: string, tagline: string, accent: string): Promise<void>;
  updateTownAppearance(input: TownAppearanceInput): Promise<void>;
  createTownRole(role: TownRoleInput): Promise<TownRole>;
  updateTownRole(roleId: string, changes: Partial<TownRoleInput>): Promise<TownRole>;
  deleteTownRole(roleId: string): Promise<void>;
  assignTownRoles(profileId: string, roleIds: string[]): Promise<void>;
  removeMember(profileId: string): Promise<boolean>;
  banMember(profileId: string, reason: string): Promise<boolean>;
  resolveModerationReport(reportId: string): Promise<boolean>;
  revokeTownBan(banId: string): Promise<boolean>;
  /** The new invitation's link; "" without the right to invite. */
  createInvite(options?: { expiresHours?: number; maxUses?: number }): Promise<string>;
  revokeInvite(inviteId: string): Promise<void>;
  openInviteModal(open: boolean): Promise<void>;
}

export interface EventsGateway {
  createEvent(input: { title: string; startsAt: string; description: string }): Promise<void>;
  rsvp(eventId: string, response: "going" | "maybe" | string): Promise<void>;
  loadCalendar(start: string, end: string, cursor?: string): Promise<CalendarPage>;
  createCrossroadsEvent(draft: CrossroadsEventDraft): Promise<CrossroadsEvent[]>;
  updateCrossroadsEvent(eventId: string, changes: CrossroadsEventChanges): Promise<CrossroadsEvent[]>;
  cancelCrossroadsEvent(eventId: string, scope: string, reason?: string): Promise<CrossroadsEvent[]>;
  rsvpCrossroadsEvent(eventId: string, response: string, townId?: string): Promise<CrossroadsEvent>;
  checkInCrossroadsEvent(eventId: string, townId?: string): Promise<CrossroadsEvent>;
  setEventReminders(eventId: string, minutesBefore: number[], townId?: string): Promise<CrossroadsEvent>;
  previewEventAudiences(audiences: Array<{ kind: string; audienceId: string }>): Promise<AudiencePreview>;
  setCrossroadsEventAudiences(eventId: string, audiences: Array<{ kind: string; audienceId: string }>): Promise<CrossroadsEvent>;
  issueCalendarFeed(): Promise<CalendarFeed>;
  revokeCalendarFeed(feedId: string): Promise<void>;
}

export interface RalliesGateway {
  /** The rally's event id ("" when no rally was made). */
  createRally(when: "now" | "30m" | "tonight" | string): Promise<string>;
  endRally(eventId: string): Promise<boolean>;
}

/** Connected sessions: only the signed-in gateway has them; screens test for each before calling it. */
export interface ConnectedSessionsGateway {
  loadSessions(): Promise<SessionPage>;
  createSessionRally(rally: SessionRally): Promise<void>;
  prepareSessionJoin(sessionId: string, action?: SessionJoinAction): Promise<unknown>;
  commitSessionJoin(sessionId: string, requestId: string, action?: SessionJoinAction): Promise<SessionJoinResult>;
  launchSessionGame(game: SessionGame): Promise<string>;
  extendSession(sessionId: string): Promise<void>;
  readSessionRecap(sessionId: string): Promise<SessionRecapDraft>;
  publishSessionRecap(sessionId: string, body: string, revision: number): Promise<void>;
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
  updateGameSpaceSessionMemory(spaceId: string, sessionId: string, changes: SessionMemoryChanges): Promise<SessionMemory>;
  voteGameSpaceSessionDate(spaceId: string, sessionId: string, optionId: string): Promise<SessionMemory>;
  publishGameSpaceSessionMemory(spaceId: string, sessionId: string): Promise<SessionMemory>;
  startGameSpaceCanary(spaceId: string): Promise<CanaryRun>;
  recordGameSpaceCanarySession(spaceId: string, evidence: Partial<CanaryEvidence> & { sessionId: string }): Promise<CanaryRun>;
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

export interface ServerGateway {
  powerServer(action: "start" | "restart" | "stop" | string): Promise<unknown>;
  refreshGameServer(): Promise<void>;
  loadGameCatalog(): Promise<GameCatalogEntry[]>;
  requestAdditionalGame(slotNumber: number, templateSlug: string, displayName: string): Promise<void>;
  planGameSettings(values: Record<string, unknown>): Promise<GameSettingsPlan>;
  applyGameSettings(values: Record<string, unknown>): Promise<GameOperation>;
  createGameSnapshot(label: string): Promise<GameOperation>;
  checkGameUpdate(): Promise<GameOperation>;
  applyGameUpdate(): Promise<GameOperation>;
  resetGameWorld(townConfirmation: string, settings: Record<string, unknown>): Promise<GameOperation>;
  revealGamePassword(): Promise<string>;
  rotateGamePassword(password?: string | null): Promise<GameOperation>;
  loadGameConsole(): Promise<GameConsoleLine[]>;
  sendGameConsole(command: string, confirmed?: boolean): Promise<GameOperation>;
  gamePlayerAction(action: string, externalId: string, reason: string): Promise<GameOperation>;
  joinGame(): Promise<GameJoinOutcome>;
  setSteamGameTarget(target: SteamGameTargetInput): Promise<void>;
  clearSteamGameTarget(): Promise<void>;
  beginModChange(modIds: string[]): Promise<void>;
  runModChange(): Promise<void>;
  dismissModChange(): Promise<void>;
  restoreSnapshot(snapshotId: string): Promise<void>;
}

export interface RoadsGateway {
  refreshRoads(): Promise<unknown>;
  loadRoadsOverview(): Promise<RoadsOverview>;
  listHighwayInvites(): Promise<HighwayInvite[]>;
  createHighwayInvite(expiresInHours?: number): Promise<HighwayInvite>;
  revokeHighwayInvite(inviteId: string): Promise<void>;
  redeemHighwayInvite(code: string, townId: string): Promise<Highway>;
  loadVisitorPlace(townId: string): Promise<VisitorPlace>;
  joinRoadVoice(townId: string, townName: string, roomId: string, roomName: string): Promise<void>;
  proposeHighway(townId: string): Promise<Highway>;
  approveHighway(highwayId: string): Promise<Highway>;
  setHighwayState(highwayId: string, action: "pause" | "reopen" | "revoke" | string): Promise<Highway>;
  updateHighwayPolicy(highwayId: string, destinationTownId: string, policy: HighwayPolicyInput): Promise<Highway>;
  createCity(name: string, charter: string): Promise<City>;
  ratifyCity(cityId: string): Promise<City>;
  leaveCity(cityId: string): Promise<City>;
  appointCityRepresentative(cityId: string, userId: string): Promise<City>;
  listCityProposals(cityId: string): Promise<CityProposal[]>;
  createCityProposal(cityId: string, input: CityProposalInput): Promise<CityProposal>;
  voteCityProposal(cityId: string, proposalId: string, choice: string): Promise<CityProposal>;
  resolveCityProposal(cityId: string, proposalId: string): Promise<CityProposal>;
}

export interface VoiceGateway {
  joinVoice(roomId: string): Promise<void>;
  leaveVoice(): Promise<void>;
  setMuted(muted: boolean): Promise<void>;
  setDeafened(deafened: boolean): Promise<void>;
  setPushToTalk(enabled: boolean): Promise<void>;
  setDevices(inputDevice: string, outputDevice: string): Promise<void>;
  setParticipantVolume(profileId: string, volume: number): Promise<void>;
  setVoiceQuality(qualityProfile: string, dspProfile: string): Promise<void>;
  setVoiceEventSounds(enabled: boolean, volume: number): Promise<void>;
  setVoiceInputSensitivity(sensitivity: string): Promise<void>;
  startMicrophoneTest(listenback: boolean): Promise<void>;
  stopMicrophoneTest(): Promise<void>;
  createVoiceRoom(name: string): Promise<void>;
  renameVoiceRoom(roomId: string, name: string): Promise<void>;
}

export interface StreamsGateway {
  startScreenShare(includeAudio: boolean, senderProfile?: string): Promise<void>;
  stopScreenShare(): Promise<void>;
  setScreenShareQuality(quality: string): Promise<void>;
  setScreenShareAudioVolume(volume: number): Promise<void>;
  setScreenShareAudioMuted(muted: boolean): Promise<void>;
  attachScreenShareVideo(element: HTMLVideoElement | null): Promise<void>;
  openScreenSharePopout(): Promise<boolean>;
  attachStreamVideo(streamId: string, element: HTMLVideoElement | null): Promise<void>;
  detachStreamVideo(streamId: string, element: HTMLVideoElement | null): Promise<void>;
  setStreamQuality(streamId: string, quality: string): Promise<void>;
  setStreamAudio(streamId: string, volume: number, muted: boolean): Promise<void>;
  setStreamAudience(streamId: string, audience: string): Promise<void>;
  openStreamViewer(streamId?: string): Promise<void>;
  closeStreamViewer(): Promise<void>;
  setStreamViewerLayout(layout: string): Promise<void>;
  requestStreamClip(leaseId: string, durationSeconds: number): Promise<StreamClip>;
  decideStreamClip(clipId: string, approve: boolean, micIncluded: boolean): Promise<StreamClip>;
  finalizeStreamClip(clipId: string, mediaAssetId: string, caption: string): Promise<FeedPost>;
  probeStudioEngine(): Promise<StudioEngineInfo>;
  listStudioVideoDevices(): Promise<StudioVideoDevice[]>;
  listStudioCaptureTargets(): Promise<StudioCaptureTarget[]>;
  startStudioBroadcast(options: StudioBroadcastOptions): Promise<void>;
  setStudioRecording(active: boolean, remuxMp4?: boolean): Promise<void>;
  saveStudioReplay(seconds: number): Promise<void>;
  saveStudioExternalOutput(serverUrl: string, streamKey: string): Promise<void>;
  clearStudioExternalOutput(): Promise<void>;
  setStudioExternalOutput(active: boolean): Promise<void>;
  addStudioBrowserSource(url: string): Promise<string>;
  removeStudioBrowserSource(id: string): Promise<void>;
  recoverStudioRecording(id: string, finishAsMp4: boolean): Promise<void>;
  isStudioExternalOutputConfigured(): Promise<boolean>;
  listRecoverableStudioRecordings(): Promise<StudioRecoverableRecording[]>;
}

/** The Town's domain operations, one family per operations file of each gateway. */
export interface GatewayOperations
  extends FeedGateway,
    MessagesGateway,
    AccountGateway,
    CapitalGateway,
    AdminGateway,
    EventsGateway,
    RalliesGateway,
    TablesGateway,
    ServerGateway,
    RoadsGateway,
    VoiceGateway,
    StreamsGateway {}

/** The name of every family operation, for code that must list them at run time (checked against the type). */
export const GATEWAY_OPERATION_NAMES = [
  "uploadFeedAttachment", "discardFeedAttachment", "getFeedAttachment", "loadFeedJournal", "loadFeedThread",
  "loadTownEmotes", "uploadTownEmote", "disableTownEmote", "getTownEmote", "loadFeedTemplates", "createFeedTemplate",
  "updateFeedTemplate", "createFeedPost", "editFeedPost", "deleteFeedPost", "toggleSavedPost", "setFeedRead",
  "setFeedThread", "resolveFeedPost", "voteFeedPoll", "togglePin", "replyToPost", "toggleReaction",
  "uploadFeedMedia", "getFeedMediaStatus", "retryFeedMedia", "getFeedMedia", "discardFeedMedia", "publishFeedBridge",
  "revokeFeedBridge", "reportPost", "postMessage", "listDirectContacts", "listDirectConversations",
  "openDirectConversation", "loadDirectMessages", "sendDirectMessage", "uploadDirectAttachment",
  "discardDirectAttachment", "getDirectAttachment", "markDirectConversationRead", "setPresence", "blockProfile",
  "unblockProfile", "updateProfile", "uploadProfileAvatar", "deleteProfileAvatar", "revokeAccountSession",
  "markNotificationRead", "markAllNotificationsRead", "openNotification", "setNotifications", "setRunAtStartup",
  "setUiScale", "setUiDensity", "setSidebarPreference", "loadCapitalOverview", "createCapitalOpenTable",
  "joinCapitalOpenTable", "endCapitalOpenTable",
  "updateTownIdentity", "updateTownAppearance", "createTownRole", "updateTownRole", "deleteTownRole",
  "assignTownRoles", "removeMember", "banMember", "resolveModerationReport", "revokeTownBan", "createInvite",
  "revokeInvite", "openInviteModal", "createEvent", "rsvp",
  "loadCalendar", "createCrossroadsEvent", "updateCrossroadsEvent", "cancelCrossroadsEvent", "rsvpCrossroadsEvent",
  "checkInCrossroadsEvent", "setEventReminders", "previewEventAudiences", "setCrossroadsEventAudiences",
  "issueCalendarFeed", "revokeCalendarFeed", "createRally", "endRally", "listGameSpaces", "getCampaignTable",
  "createCampaignTable", "updateCampaignTable", "archiveGameSpace", "joinGameSpace", "updateGameSpaceMember",
  "loadGameSpaceLog", "postGameSpaceLog", "setGameSpaceRead", "addGameSpaceResource", "deleteGameSpaceResource",
  "createGameSpaceSession", "rsvpGameSpaceSession", "startGameSpaceSession", "wrapGameSpaceSession",
  "loadGameSpaceSessionMemory", "updateGameSpaceSessionMemory", "voteGameSpaceSessionDate",
  "publishGameSpaceSessionMemory", "startGameSpaceCanary", "recordGameSpaceCanarySession", "rollGameSpaceDice",
  "runGameSpaceCommand", "startGameSpaceInitiative", "addGameSpaceInitiativeEntry", "advanceGameSpaceInitiative",
  "getTabletop", "changeTabletop", "uploadTabletopImage", "loadTabletopImage", "listTabletopImages",
  "removeTabletopImage", "exportTabletop", "powerServer", "refreshGameServer", "loadGameCatalog",
  "requestAdditionalGame", "planGameSettings", "applyGameSettings", "createGameSnapshot", "checkGameUpdate",
  "applyGameUpdate", "resetGameWorld", "revealGamePassword", "rotateGamePassword", "loadGameConsole",
  "sendGameConsole", "gamePlayerAction", "joinGame", "setSteamGameTarget", "clearSteamGameTarget", "beginModChange",
  "runModChange", "dismissModChange", "restoreSnapshot", "refreshRoads", "loadRoadsOverview", "listHighwayInvites",
  "createHighwayInvite", "revokeHighwayInvite", "redeemHighwayInvite", "loadVisitorPlace", "joinRoadVoice",
  "proposeHighway", "approveHighway", "setHighwayState", "updateHighwayPolicy", "createCity", "ratifyCity",
  "leaveCity", "appointCityRepresentative", "listCityProposals", "createCityProposal", "voteCityProposal",
  "resolveCityProposal", "joinVoice", "leaveVoice", "setMuted", "setDeafened", "setPushToTalk", "setDevices",
  "setParticipantVolume", "setVoiceQuality", "setVoiceEventSounds", "setVoiceInputSensitivity",
  "startMicrophoneTest", "stopMicrophoneTest", "createVoiceRoom", "renameVoiceRoom", "startScreenShare",
  "stopScreenShare", "setScreenShareQuality", "setScreenShareAudioVolume", "setScreenShareAudioMuted",
  "attachScreenShareVideo", "openScreenSharePopout", "attachStreamVideo", "detachStreamVideo", "setStreamQuality",
  "setStreamAudio", "setStreamAudience", "openStreamViewer", "closeStreamViewer", "setStreamViewerLayout",
  "requestStreamClip", "decideStreamClip", "finalizeStreamClip", "probeStudioEngine", "listStudioVideoDevices",
  "listStudioCaptureTargets", "startStudioBroadcast", "setStudioRecording", "saveStudioReplay",
  "saveStudioExternalOutput", "clearStudioExternalOutput", "setStudioExternalOutput", "addStudioBrowserSource",
  "removeStudioBrowserSource", "recoverStudioRecording", "isStudioExternalOutputConfigured",
  "listRecoverableStudioRecordings",
] as const;

type Listed<Missing extends never> = Missing;
/** A family operation's name; does not compile while an operation is missing from the list above. */
export type GatewayOperationName =
  | Listed<Exclude<keyof GatewayOperations, (typeof GATEWAY_OPERATION_NAMES)[number]>>
  | (typeof GATEWAY_OPERATION_NAMES)[number];

/** The operations both gateways offer: the core the app root, the bridge and onboarding rely on, and the families. */
export interface Gateway<S = GatewayState> extends GatewayOperations {
  load(): Promise<S>;
  subscribe(listener: (state: S) => void): () => void;
  navigate(view: ViewId | string): Promise<void>;
  switchTown(townId: string): Promise<boolean>;
  completeOnboarding(displayName: string, townName: string): Promise<void>;
  retryCommunityConnection(): Promise<boolean>;
  resetPrototype(): Promise<void>;
  switchRole(role: "host" | "friend"): Promise<void>;
  setScenario(scenario: string): Promise<void>;
  /** The mood of the shell's scene art; not kept across starts. */
  setDemoMoment(moment: string): Promise<void>;
  acceptInvite(code: string): Promise<boolean>;
  leaveVoice(): Promise<void>;
}

/** Makes the signed-in gateway for a stored session. */
export type CommunityGatewayFactory<G = Gateway> = (session: CommunitySession) => G;

/** What only the signed-in gateway offers: connected sessions and the generic server action. */
export interface CommunityOnlyOperations extends ConnectedSessionsGateway {
  gameOperation(action: string, payload?: unknown, confirmed?: boolean): Promise<GameOperation>;
}
