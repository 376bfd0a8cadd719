// The interface both gateways implement: the signed-in community gateway (`community/`) and the offline
// demo (`demo/`). Views and the app root hold a `Gateway` and never know which one they have.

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
  FeedTemplate,
  FeedThreadPage,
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
  TabletopBoard,
  TabletopImage,
  TabletopOperation,
  TownEmote,
  TownRole,
  VisitorPlace,
} from "../community/records";
import type { CommunitySession } from "../community/session";
import type { GatewayState, ViewId } from "./state";

/** The operations shared by both gateways that the app root, the bridge and onboarding rely on. */
export interface Gateway<S = GatewayState> {
  load(): Promise<S>;
  subscribe(listener: (state: S) => void): () => void;
  navigate(view: ViewId | string): Promise<void>;
  switchTown(townId: string): Promise<boolean>;
  completeOnboarding(displayName: string, townName: string): Promise<void>;
  retryCommunityConnection(): Promise<boolean>;
  resetPrototype(): Promise<void>;
  switchRole(role: "host" | "friend"): Promise<void>;
  setScenario(scenario: string): Promise<void>;
  acceptInvite(code: string): Promise<boolean>;
  leaveVoice(): Promise<void>;
}

/** Makes the signed-in gateway for a stored session. */
export type CommunityGatewayFactory<G = Gateway> = (session: CommunitySession) => G;

// ---- operation families shared by both gateways ---------------------------------------------------------
// Each family's operations, named as in operations/<family>.ts of both gateways. A view holds a `Gateway`
// and calls these; the signed-in gateway sends them to the community service, the demo acts on local data.

/** Progress and cancellation of an upload; `townId` (feed attachments) replaces the current Town. */
export interface UploadOptions {
  townId?: string;
  signal?: AbortSignal;
  /** Whole percent sent, at most 99 until the service has answered. */
  onProgress?: (percent: number) => void;
}

export interface MediaUploadProgress {
  phase: "hashing" | "uploading";
  /** 0 to 1. */
  fraction: number;
}

export interface MediaUploadOptions {
  keepOriginal: boolean;
  altText: string;
  caption: string;
  onProgress?: (progress: MediaUploadProgress) => void;
}

export interface FeedPostInput {
  requestId: string;
  body: string;
  templateId?: string;
  attachmentIds?: string[];
  mediaAssetIds?: string[];
  poll?: { options: string[]; multipleChoice: boolean; closesAt?: string | null };
}

export interface FeedTemplateInput {
  name: string;
  icon: string;
  accent: string;
  description: string;
  archetype: string;
  defaultExpiryMinutes: number | null;
  allowedAuthors: string;
  permittedBridgeAudiences: string[];
}

/** The archetype of a post type cannot change. */
export type FeedTemplateChanges = Partial<Omit<FeedTemplateInput, "archetype"> & { active: boolean }>;

export type FeedThreadState = { following: boolean } | { muted: boolean };

export interface FeedOperations {
  loadFeedJournal(before?: string, memories?: boolean): Promise<FeedJournalPage>;
  loadFeedThread(postId: string, before?: string): Promise<FeedThreadPage>;
  createFeedPost(input: FeedPostInput): Promise<FeedPost | undefined>;
  editFeedPost(postId: string, body: string): Promise<void>;
  deleteFeedPost(postId: string): Promise<void>;
  replyToPost(postId: string, body: string): Promise<void>;
  toggleReaction(postId: string, reaction: string): Promise<void>;
  togglePin(postId: string): Promise<boolean>;
  toggleSavedPost(postId: string): Promise<void>;
  setFeedRead(readAt: string): Promise<void>;
  setFeedThread(postId: string, threadState: FeedThreadState): Promise<void>;
  resolveFeedPost(postId: string, acceptedReplyId?: string): Promise<void>;
  voteFeedPoll(postId: string, optionIds: string[]): Promise<void>;
  reportPost(postId: string, targetUserId: string, reason: string): Promise<boolean>;
  loadFeedTemplates(): Promise<FeedTemplate[]>;
  createFeedTemplate(template: FeedTemplateInput): Promise<FeedTemplate>;
  updateFeedTemplate(templateId: string, changes: FeedTemplateChanges): Promise<FeedTemplate>;
  loadTownEmotes(): Promise<TownEmote[]>;
  uploadTownEmote(name: string, file: File): Promise<TownEmote>;
  getTownEmote(emoteId: string): Promise<Blob>;
  disableTownEmote(emoteId: string): Promise<void>;
  uploadFeedAttachment(file: File, options?: UploadOptions): Promise<FileAttachment>;
  discardFeedAttachment(attachmentId: string): Promise<void>;
  getFeedAttachment(attachmentId: string): Promise<Blob>;
  uploadFeedMedia(file: File, options: MediaUploadOptions): Promise<MediaAsset>;
  getFeedMediaStatus(assetId: string): Promise<MediaAsset>;
  retryFeedMedia(assetId: string): Promise<MediaAsset>;
  getFeedMedia(assetId: string, quality?: string): Promise<Blob>;
  discardFeedMedia(assetId: string): Promise<void>;
  publishFeedBridge(postId: string, audienceKind: string, audienceId: string): Promise<PostAudience>;
  revokeFeedBridge(postId: string, bridgeId: string): Promise<void>;
  requestStreamClip(leaseId: string, durationSeconds: number): Promise<StreamClip>;
  decideStreamClip(clipId: string, approve: boolean, micIncluded: boolean): Promise<StreamClip>;
  finalizeStreamClip(clipId: string, mediaAssetId: string, caption: string): Promise<FeedPost>;
}

/** A role as the service takes it: the role without what the service keeps itself. */
export type TownRoleInput = Omit<TownRole, "id" | "isSystem" | "memberCount">;

export interface TownAppearanceInput {
  heroAttachmentId?: string;
  scene: string;
  focalX: number;
  focalY: number;
  overlay: number;
  blur: number;
}

export interface AdminOperations {
  createVoiceRoom(name: string): Promise<void>;
  renameVoiceRoom(roomId: string, name: string): Promise<void>;
  updateTownIdentity(name: string, tagline: string, accent: string): Promise<void>;
  updateTownAppearance(appearance: TownAppearanceInput): Promise<void>;
  createTownRole(role: TownRoleInput): Promise<TownRole>;
  updateTownRole(roleId: string, changes: Partial<TownRoleInput>): Promise<TownRole>;
  deleteTownRole(roleId: string): Promise<void>;
  assignTownRoles(userId: string, roleIds: string[]): Promise<void>;
  removeMember(userId: string): Promise<boolean>;
  banMember(userId: string, reason: string): Promise<boolean>;
  resolveModerationReport(reportId: string): Promise<boolean>;
  revokeTownBan(banId: string): Promise<boolean>;
  createInvite(options?: { expiresHours?: number; maxUses?: number }): Promise<string>;
  revokeInvite(inviteId: string): Promise<void>;
  openInviteModal(open: boolean): Promise<void>;
  setDemoMoment(moment: string): Promise<void>;
}

export interface ProfileInput {
  displayName: string;
  bio: string;
  favoriteGames: string;
  accent: string;
}

export interface AccountOperations {
  updateProfile(input: ProfileInput): Promise<Profile>;
  uploadProfileAvatar(file: File): Promise<Profile>;
  deleteProfileAvatar(): Promise<Profile>;
  revokeAccountSession(sessionId: string): Promise<boolean>;
  acceptInvite(token: string): Promise<boolean>;
  blockProfile(userId: string): Promise<boolean>;
  unblockProfile(userId: string): Promise<boolean>;
  markNotificationRead(notificationId: string): Promise<void>;
  markAllNotificationsRead(): Promise<void>;
  openNotification(notificationId: string): Promise<void>;
  setNotifications(enabled: boolean): Promise<void>;
  setRunAtStartup(enabled: boolean): Promise<void>;
  setUiScale(scale: number): Promise<void>;
  setUiDensity(density: string): Promise<void>;
  setSidebarPreference(preference: string): Promise<void>;
}

export interface MessagesOperations {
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

export interface OpenTableInput {
  title: string;
  description: string;
  durationMinutes?: number;
  capacity?: number;
  sourceTownId?: string;
  gameId?: string;
  destination?: EventDestination;
}

export interface CapitalOperations {
  /** Nothing when the service has the Capital switched off. */
  loadCapitalOverview(timezone?: string): Promise<CapitalOverview | undefined>;
  createCapitalOpenTable(input: OpenTableInput): Promise<OpenTable>;
  joinCapitalOpenTable(tableId: string): Promise<OpenTableJoinResult>;
  endCapitalOpenTable(tableId: string): Promise<void>;
}

export interface EventChanges {
  scope: "occurrence" | "future" | "series";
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

export interface EventAudienceInput {
  kind: "town" | "highway" | "city" | "capital" | string;
  audienceId: string;
}

export interface EventsOperations {
  createEvent(input: { title: string; startsAt: string; description: string }): Promise<void>;
  rsvp(eventId: string, response: string): Promise<void>;
  loadCalendar(start: string, end: string, cursor?: string): Promise<CalendarPage>;
  createCrossroadsEvent(draft: CrossroadsEventDraft): Promise<CrossroadsEvent[]>;
  updateCrossroadsEvent(eventId: string, changes: EventChanges): Promise<CrossroadsEvent[]>;
  cancelCrossroadsEvent(eventId: string, scope: EventChanges["scope"], reason?: string): Promise<CrossroadsEvent[]>;
  rsvpCrossroadsEvent(eventId: string, response: string, townId?: string): Promise<CrossroadsEvent>;
  checkInCrossroadsEvent(eventId: string, townId?: string): Promise<CrossroadsEvent>;
  setEventReminders(eventId: string, minutesBefore: number[], townId?: string): Promise<CrossroadsEvent>;
  previewEventAudiences(audiences: EventAudienceInput[]): Promise<AudiencePreview>;
  setCrossroadsEventAudiences(eventId: string, audiences: EventAudienceInput[]): Promise<CrossroadsEvent>;
  issueCalendarFeed(): Promise<CalendarFeed>;
  revokeCalendarFeed(tokenId: string): Promise<void>;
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

export type CampaignTableChanges = Partial<CampaignTableInput & { state: string; currentScene: string }>;

export interface TableMemberChanges {
  role: string;
  characterName: string;
  characterSummary: string;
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
  description: string;
  startsAt: string;
  durationMinutes?: number;
}

export interface SessionMemoryChanges {
  body: string;
  selectedLogEntryIds: string[];
  selectedResourceIds: string[];
  selectedAttachmentIds?: string[];
  selectedMediaAssetIds?: string[];
  expectedRevision: number;
}

/** One session's canary evidence as the table sends it. */
export type CanaryEvidenceInput = Omit<CanaryEvidence, "id" | "recordedBy" | "recordedAt">;

export interface InitiativeEntryInput {
  name: string;
  score: number;
  ownerUserId: string;
  hidden?: boolean;
}

export interface TablesOperations {
  listGameSpaces(includeArchived?: boolean): Promise<GameSpace[]>;
  getCampaignTable(spaceId: string): Promise<CampaignTable>;
  createCampaignTable(input: CampaignTableInput): Promise<CampaignTable>;
  updateCampaignTable(spaceId: string, changes: CampaignTableChanges): Promise<CampaignTable>;
  archiveGameSpace(spaceId: string): Promise<void>;
  joinGameSpace(spaceId: string): Promise<TableMember[]>;
  updateGameSpaceMember(spaceId: string, userId: string, changes: TableMemberChanges): Promise<TableMember[]>;
  loadGameSpaceLog(spaceId: string, before?: string): Promise<TableLogPage>;
  postGameSpaceLog(spaceId: string, entry: TableLogInput): Promise<TableLogEntry>;
  setGameSpaceRead(spaceId: string, readAt: string): Promise<void>;
  addGameSpaceResource(spaceId: string, resource: TableResourceInput): Promise<TableResource>;
  deleteGameSpaceResource(spaceId: string, resourceId: string): Promise<void>;
  rollGameSpaceDice(spaceId: string, expression: string, visibility?: string, label?: string): Promise<TableLogEntry>;
  runGameSpaceCommand(spaceId: string, command: string, argument?: string, visibility?: string): Promise<TableLogEntry>;
  createGameSpaceSession(spaceId: string, session: TableSessionInput): Promise<TableSession>;
  rsvpGameSpaceSession(spaceId: string, sessionId: string, response: string): Promise<TableSession>;
  startGameSpaceSession(spaceId: string, sessionId: string): Promise<TableSession>;
  wrapGameSpaceSession(spaceId: string, sessionId: string, highlight?: string): Promise<TableSession>;
  loadGameSpaceSessionMemory(spaceId: string, sessionId: string): Promise<SessionMemory>;
  updateGameSpaceSessionMemory(spaceId: string, sessionId: string, changes: SessionMemoryChanges): Promise<SessionMemory>;
  voteGameSpaceSessionDate(spaceId: string, sessionId: string, optionId: string): Promise<SessionMemory>;
  publishGameSpaceSessionMemory(spaceId: string, sessionId: string): Promise<SessionMemory>;
  startGameSpaceCanary(spaceId: string): Promise<CanaryRun>;
  recordGameSpaceCanarySession(spaceId: string, evidence: CanaryEvidenceInput): Promise<CanaryRun>;
  startGameSpaceInitiative(spaceId: string, label: string): Promise<InitiativeTracker>;
  addGameSpaceInitiativeEntry(spaceId: string, entry: InitiativeEntryInput): Promise<InitiativeTracker>;
  advanceGameSpaceInitiative(spaceId: string): Promise<InitiativeTracker>;
  getTabletop(townId: string, spaceId: string): Promise<TabletopBoard>;
  changeTabletop(townId: string, spaceId: string, operation: TabletopOperation): Promise<TabletopBoard>;
  uploadTabletopImage(townId: string, spaceId: string, file: File, options?: UploadOptions): Promise<TabletopImage>;
  listTabletopImages(townId: string, spaceId: string): Promise<TabletopImage[]>;
  loadTabletopImage(townId: string, spaceId: string, assetId: string): Promise<Blob>;
  removeTabletopImage(townId: string, spaceId: string, assetId: string): Promise<void>;
  exportTabletop(townId: string, spaceId: string): Promise<Blob>;
}

/** How a join handed the player over: launched and copied, joined directly, Steam asked to join, or only copied. */
export type GameJoinOutcome = "opened_manual" | "opened_direct" | "opened" | "copied";

export interface SteamGameTargetInput {
  appId: number;
  gameName: string;
  host: string;
  port: number;
}

export interface ServerOperations {
  powerServer(action: string): Promise<void>;
  checkGameUpdate(): Promise<GameOperation>;
  applyGameUpdate(): Promise<GameOperation>;
  resetGameWorld(townConfirmation: string, settings: unknown): Promise<GameOperation>;
  createGameSnapshot(reason: string): Promise<GameOperation>;
  restoreSnapshot(snapshotId: string): Promise<void>;
  planGameSettings(values: unknown): Promise<GameSettingsPlan>;
  applyGameSettings(values: unknown): Promise<GameOperation>;
  rotateGamePassword(password?: string): Promise<GameOperation>;
  loadGameConsole(): Promise<GameConsoleLine[]>;
  sendGameConsole(command: string, confirmed?: boolean): Promise<GameOperation>;
  gamePlayerAction(action: string, externalId: string, reason: string): Promise<GameOperation>;
  requestAdditionalGame(slotNumber: number, templateSlug: string, displayName: string): Promise<void>;
  revealGamePassword(): Promise<string>;
  loadGameCatalog(): Promise<GameCatalogEntry[]>;
  refreshGameServer(): Promise<void>;
  joinGame(): Promise<GameJoinOutcome>;
  setSteamGameTarget(target: SteamGameTargetInput): Promise<void>;
  clearSteamGameTarget(): Promise<void>;
  beginModChange(changeKind: string): Promise<void>;
  runModChange(): Promise<void>;
  dismissModChange(): Promise<void>;
}

export type RallyWhen = "now" | "30m" | "tonight";

export interface RalliesOperations {
  /** The new event's id; "" without a Town. */
  createRally(when: RallyWhen): Promise<string>;
  endRally(eventId: string): Promise<boolean>;
}

/** The service's page of connected sessions, kept in its own snake_case form. */
export interface SessionPage {
  server_now: string;
  connected_sessions: boolean;
  presence_v2: boolean;
  items: Array<Record<string, unknown>>;
}

/** The service's answer to a session join, unmapped. */
export interface SessionJoinAnswer {
  response?: string;
  waitlist_position?: number | null;
  space_id?: string | null;
  voice?: { room_id: string } | null;
  game?: SessionGame | null;
}

export interface SessionGame {
  host: string;
  port: number;
  app_id?: number | null;
}

/** The service's recap of a session, unmapped. */
export interface SessionRecapDraft {
  body: string;
  revision: number;
  checked_in_count: number;
  save_verification: unknown;
}

/** Connected sessions: only the signed-in gateway has them; screens test for each before calling it. */
export interface ConnectedSessionOperations {
  loadSessions(): Promise<SessionPage>;
  createSessionRally(rally: Record<string, unknown>): Promise<void>;
  prepareSessionJoin(sessionId: string, action?: string): Promise<unknown>;
  commitSessionJoin(sessionId: string, requestId: string, action?: string): Promise<SessionJoinAnswer>;
  launchSessionGame(game: SessionGame): Promise<string>;
  extendSession(sessionId: string): Promise<void>;
  readSessionRecap(sessionId: string): Promise<SessionRecapDraft>;
  publishSessionRecap(sessionId: string, body: string, revision: number): Promise<void>;
}

/** A Town's visitor policy on a Highway as its owner sends it. */
export type HighwayPolicyInput = Omit<HighwayPolicy, "destinationTownId" | "updatedAt">;

export interface CityProposalInput {
  kind: string;
  title: string;
  body: string;
  subjectTownId?: string;
  payload?: Record<string, unknown>;
  votingHours?: number;
}

export interface RoadsOperations {
  refreshRoads(): Promise<{ highways: Highway[]; cities: City[] }>;
  loadRoadsOverview(): Promise<RoadsOverview>;
  listHighwayInvites(): Promise<HighwayInvite[]>;
  createHighwayInvite(expiresInHours?: number): Promise<HighwayInvite>;
  revokeHighwayInvite(inviteId: string): Promise<void>;
  redeemHighwayInvite(token: string, destinationTownId: string): Promise<Highway>;
  loadVisitorPlace(townId: string): Promise<VisitorPlace>;
  proposeHighway(destinationTownId: string): Promise<Highway>;
  approveHighway(highwayId: string): Promise<Highway>;
  setHighwayState(highwayId: string, action: string): Promise<Highway>;
  updateHighwayPolicy(highwayId: string, townId: string, policy: HighwayPolicyInput): Promise<Highway>;
  createCity(name: string, charter: string): Promise<City>;
  ratifyCity(cityId: string): Promise<City>;
  leaveCity(cityId: string): Promise<City>;
  appointCityRepresentative(cityId: string, userId: string): Promise<City>;
  listCityProposals(cityId: string): Promise<CityProposal[]>;
  createCityProposal(cityId: string, proposal: CityProposalInput): Promise<CityProposal>;
  voteCityProposal(cityId: string, proposalId: string, choice: string): Promise<CityProposal>;
  resolveCityProposal(cityId: string, proposalId: string): Promise<CityProposal>;
}

/** Every operation family both gateways offer. */
export interface GatewayOperations
  extends FeedOperations,
    AdminOperations,
    AccountOperations,
    MessagesOperations,
    CapitalOperations,
    EventsOperations,
    TablesOperations,
    ServerOperations,
    RalliesOperations,
    RoadsOperations {}

/** What only the signed-in gateway offers: connected sessions and the generic server action. */
export interface CommunityOnlyOperations extends ConnectedSessionOperations {
  gameOperation(action: string, payload?: unknown, confirmed?: boolean): Promise<GameOperation>;
}
