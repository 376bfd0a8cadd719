// Wire records (snake_case JSON of the community service) mapped to the page's client records (camelCase).
// Every wire record is turned into its client record here and only here.
//
// Conventions: a field's wire key is its name in snake_case unless noted; values are copied as sent
// (null stays null, a missing key stays missing); "absent when null" fields are left out entirely;
// required lists throw when missing; "default empty" lists become [] when missing or null.

import { communityApiBase } from "../config";
import { formatHostPort, type ClientPlatform } from "./api";

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Wire = Record<string, any>;

// ---- helpers ---------------------------------------------------------------------------------------------

export function snakeCase(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

/** Copies the named client fields from their snake_case wire keys, as sent; missing keys stay missing. */
function fields<K extends string>(wire: Wire, keys: readonly K[]): Record<K, any> {
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    const wireKey = snakeCase(key);
    if (wireKey in wire) out[key] = wire[wireKey];
  }
  return out as Record<K, any>;
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

/** Sets `key` only when the value is neither null nor undefined. */
function setPresent<T extends object>(target: T, key: keyof T & string, value: unknown): void {
  if (present(value)) (target as Record<string, unknown>)[key] = value;
}

/** Copies each named client field from its snake_case wire key, only when neither null nor undefined there. */
function setPresentFields<T extends object>(target: T, wire: Wire, keys: readonly (keyof T & string)[]): void {
  for (const key of keys) setPresent(target, key, wire[snakeCase(key)]);
}

/** Sets `key` to the mapped nested record only when the wire value is neither null nor undefined. */
function setMapped<T extends object, K extends keyof T>(target: T, key: K, value: unknown, map: (wire: Wire) => T[K]): void {
  if (present(value)) target[key] = map(value as Wire);
}

function requiredList(wire: Wire, key: string): any[] {
  const value = wire?.[key];
  if (!Array.isArray(value)) throw new TypeError(`Community record is missing its required list "${key}"`);
  return value;
}

function requiredObject(wire: Wire, key: string): Wire {
  const value = wire?.[key];
  if (value === null || typeof value !== "object") {
    throw new TypeError(`Community record is missing its required object "${key}"`);
  }
  return value;
}

function listOrEmpty(wire: Wire, key: string): any[] {
  return wire[key] ?? [];
}

/** Initials: first code point of each whitespace-separated word, the first two of those, upper-cased. */
export function initialsOf(name: string | null | undefined): string {
  const firsts = (name ?? "")
    .split(/\s+/)
    .filter((part) => part.length > 0)
    .map((part) => Array.from(part)[0]);
  return firsts.slice(0, 2).join("").toUpperCase();
}

/** Avatar URL: https kept; anything else is a path on the service; empty gives undefined. */
export function resolveAvatarUrl(url: string | null | undefined): string | undefined {
  if (!url) return undefined;
  if (/^https:\/\//i.test(url)) return url;
  return communityApiBase() + (url.startsWith("/") ? url : `/${url}`);
}

/** MiB to GiB with one decimal, halves upward. */
export function mibToGib(mib: number): number {
  return Math.round((mib / 1024) * 10) / 10;
}

/** Bytes to GiB with one decimal, halves upward. */
export function bytesToGib(bytes: number): number {
  return Math.round((bytes / 1024 ** 3) * 10) / 10;
}

// ---- shared small records ----------------------------------------------------------------------------------

export interface TownRef {
  id: string;
  name: string;
  accent: string;
}

export interface FileAttachment {
  id: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  createdAt: string;
}

const FILE_ATTACHMENT_FIELDS = ["id", "fileName", "contentType", "sizeBytes", "createdAt"] as const;

export function mapFileAttachment(wire: Wire): FileAttachment {
  return fields(wire, FILE_ATTACHMENT_FIELDS);
}

export interface MediaAsset {
  id: string;
  state: string;
  source: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  durationSeconds: number;
  keepOriginal: boolean;
  altText: string;
  caption: string;
  errorMessage: string | null;
  createdAt: string;
}

export function mapMediaAsset(wire: Wire): MediaAsset {
  return fields(wire, [
    "id",
    "state",
    "source",
    "fileName",
    "contentType",
    "sizeBytes",
    "durationSeconds",
    "keepOriginal",
    "altText",
    "caption",
    "errorMessage",
    "createdAt",
  ] as const);
}

// ---- Towns, members and Town state ---------------------------------------------------------------------------

export interface TownSummary {
  id: string;
  name: string;
  tagline: string;
  accent: string;
  role: string;
  isCapital: boolean;
  memberLimit: number;
  voiceLimit: number;
}

export function mapTownSummary(wire: Wire): TownSummary {
  return fields(wire, ["id", "name", "tagline", "accent", "role", "isCapital", "memberLimit", "voiceLimit"] as const);
}

export interface TownAppearance {
  scene: string;
  heroAttachmentId?: string;
  focalX: number;
  focalY: number;
  overlay: number;
  blur: number;
}

/** The Town's appearance from its wire entry; `baseScene` is the local base Town's scene. */
export function mapTownAppearance(wire: Wire, baseScene?: string): TownAppearance {
  const appearance: TownAppearance = {
    scene: wire.hero_scene ?? baseScene ?? "neutral",
    focalX: wire.hero_focal_x ?? 50,
    focalY: wire.hero_focal_y ?? 50,
    overlay: wire.hero_overlay ?? 70,
    blur: wire.hero_blur ?? 0,
  };
  setPresent(appearance, "heroAttachmentId", wire.hero_attachment_id);
  return appearance;
}

export interface TownInvite {
  id: string;
  expiresAt: string;
  maxUses: number;
  uses: number;
  revoked: boolean;
  createdAt: string;
}

export function mapTownInvite(wire: Wire): TownInvite {
  return fields(wire, ["id", "expiresAt", "maxUses", "uses", "revoked", "createdAt"] as const);
}

export interface TownRole {
  id: string;
  name: string;
  description: string;
  icon: string;
  accent: string;
  position: number;
  permissions: string[];
  isDefault: boolean;
  isSystem: boolean;
  memberCount: number;
}

export function mapTownRole(wire: Wire): TownRole {
  return fields(wire, [
    "id",
    "name",
    "description",
    "icon",
    "accent",
    "position",
    "permissions",
    "isDefault",
    "isSystem",
    "memberCount",
  ] as const);
}

export type ProfileStatus = "online" | "offline" | "away" | "playing" | string;

export interface Profile {
  id: string;
  handle: string;
  displayName: string;
  initials: string;
  accent: string;
  avatarUrl?: string;
  bio?: string;
  favoriteGames?: string;
  status: ProfileStatus;
  game?: string;
  activitySource?: "steam";
  steamAppId?: number;
}

/** A profile from a wire user object ({id, handle, display_name, accent, avatar_url, bio, favorite_games}). */
export function mapUserProfile(user: Wire, status: ProfileStatus): Profile {
  const profile: Profile = {
    ...fields(user, ["id", "handle", "displayName", "accent"] as const),
    initials: initialsOf(user.display_name),
    bio: user.bio ?? "",
    favoriteGames: user.favorite_games ?? "",
    status,
  };
  setPresent(profile, "avatarUrl", resolveAvatarUrl(user.avatar_url));
  return profile;
}

/** A member of GET /towns/{id}/members: the member's `user`, with the member's presence as status. */
export function mapMemberProfile(member: Wire): Profile {
  return mapUserProfile(requiredObject(member, "user"), member.presence);
}

/** A post or reply author who is not a member. */
export function mapAuthorProfile(author: Wire): Profile {
  return mapUserProfile(author, "offline");
}

/** Lays a Steam presence entry ({user_id, source, status, app_id, activity}) over a member profile. */
export function applySteamPresence(profile: Profile, presence: Wire | undefined): Profile {
  if (
    presence &&
    presence.source === "steam" &&
    presence.status === "playing" &&
    present(presence.app_id) &&
    present(presence.activity) &&
    presence.activity !== ""
  ) {
    return { ...profile, status: "playing", game: presence.activity, activitySource: "steam", steamAppId: presence.app_id };
  }
  return profile;
}

export interface Membership {
  profileId: string;
  role: string;
  joinedAt: string;
  lastSeenAt: string;
  roles: TownRole[];
  effectivePermissions: string[];
  highestRolePosition: number;
  manageableByRequester: boolean;
}

/** A member entry; `userOwnsTown` says whether the signed-in user owns this Town. */
export function mapMembership(member: Wire, userOwnsTown: boolean): Membership {
  const owner = member.role === "owner";
  return {
    profileId: requiredObject(member, "user").id,
    ...fields(member, ["role", "joinedAt", "lastSeenAt"] as const),
    roles: listOrEmpty(member, "roles").map(mapTownRole),
    effectivePermissions: listOrEmpty(member, "effective_permissions"),
    highestRolePosition: member.highest_role_position ?? (owner ? 10000 : 0),
    manageableByRequester: member.manageable_by_requester ?? (userOwnsTown && !owner),
  };
}

export interface TownEvent {
  id: string;
  title: string;
  startsAt: string;
  durationMinutes: number;
  description: string;
  hostId: string;
  creatorId: string;
  going: string[];
  maybe: string[];
  kind: "scheduled" | "rally" | string;
  status: string;
  endedAt: string | null;
}

export function mapTownEvent(wire: Wire): TownEvent {
  const event = fields(wire, [
    "id",
    "title",
    "startsAt",
    "durationMinutes",
    "description",
    "going",
    "maybe",
    "kind",
    "status",
    "endedAt",
  ] as const) as TownEvent;
  if ("creator_id" in wire) {
    event.hostId = wire.creator_id;
    event.creatorId = wire.creator_id;
  }
  return event;
}

export interface VoiceParticipant {
  profileId: string;
  muted: boolean;
  deafened: boolean;
  speaking: boolean;
  latencyMs: number;
  volume: number;
  connectionQuality: string;
}

export interface VoiceParticipantContext {
  /** The same profile's participant entry in the state before the refresh. */
  previous?: VoiceParticipant;
  /** The user's stored volume for that profile. */
  storedVolume?: number;
}

export function mapVoiceParticipant(wire: Wire, context: VoiceParticipantContext = {}): VoiceParticipant {
  return {
    profileId: wire.user_id,
    ...fields(wire, ["muted", "deafened"] as const),
    speaking: false,
    latencyMs: context.previous?.latencyMs ?? 0,
    volume: context.storedVolume ?? context.previous?.volume ?? 1,
    connectionQuality: context.previous?.connectionQuality ?? "unknown",
  };
}

export interface VoiceRoom {
  id: string;
  name: string;
  kind: string;
  participants: VoiceParticipant[];
}

export interface VoiceRoomContext {
  previousParticipants?: Map<string, VoiceParticipant>;
  volumes?: Record<string, number>;
}

export function mapVoiceRoom(wire: Wire, context: VoiceRoomContext = {}): VoiceRoom {
  return {
    ...fields(wire, ["id", "name", "kind"] as const),
    participants: requiredList(wire, "participants").map((entry) =>
      mapVoiceParticipant(entry, {
        previous: context.previousParticipants?.get(entry.user_id),
        storedVolume: context.volumes?.[entry.user_id],
      }),
    ),
  };
}

export interface LiveStreamBeacon {
  leaseId: string;
  townId: string;
  townName: string;
  roomId: string;
  roomName: string;
  publisherId: string;
  publisherName: string;
  expiresAt: string;
  audience: "town" | "capital" | string;
}

export function mapLiveStreamBeacon(wire: Wire): LiveStreamBeacon {
  return {
    ...fields(wire, ["leaseId", "townId", "townName", "roomId", "roomName", "expiresAt", "audience"] as const),
    publisherId: wire.holder_user_id,
    publisherName: wire.holder_display_name,
  };
}

export type StreamStatus = "idle" | "starting" | "live" | "paused" | "failed";

/** What the page keeps of a stream it shows or sends, besides its status. */
export interface StreamPlayback {
  local: boolean;
  hasAudio: boolean;
  encrypted: boolean;
  audioVolume: number;
  audioMuted: boolean;
  quality: string;
  senderProfile?: unknown;
  diagnostics?: unknown;
}

export interface GameStream extends StreamPlayback {
  id: string;
  leaseId: string;
  townId: string;
  townName: string;
  roomId: string;
  roomName: string;
  publisherId: string;
  publisherProfileId: string;
  publisherName: string;
  startedAt: string;
  audience: string;
  publisherMode: "legacy_web" | "native_studio" | string;
  compositionMode: string;
  cameraIncluded: boolean;
  microphoneIncluded: boolean;
  outputWidth: number;
  outputHeight: number;
  outputFps: number;
  status: StreamStatus | string;
  error: string;
}

export interface GameStreamContext {
  /** The entry with the same lease id before the refresh. */
  previous?: GameStream;
  /** The user's own screen share, when its publisher id is this stream's. */
  screenShare?: { publisherId: string | null; status: string; hasAudio: boolean; encrypted: boolean };
  currentUserId: string;
  voiceRooms?: Array<{ id: string; name: string }>;
  profiles?: Array<{ id: string; displayName: string }>;
  now: string;
}

/** A `GameStream` from a beacon's wire entry and the state before the refresh. */
export function mapGameStream(wire: Wire, context: GameStreamContext): GameStream {
  const publisherId = wire.participant_identity ?? wire.holder_user_id;
  const own = context.screenShare && context.screenShare.publisherId === publisherId ? context.screenShare : undefined;
  const previous = context.previous;
  const roomName =
    wire.room_name ||
    context.voiceRooms?.find((room) => room.id === wire.room_id)?.name ||
    "Voice room";
  const publisherName =
    wire.holder_display_name ||
    context.profiles?.find((profile) => profile.id === wire.holder_user_id)?.displayName ||
    "Town member";
  const priorStatus = own ? own.status : previous?.status;
  const stream: GameStream = {
    id: wire.lease_id,
    leaseId: wire.lease_id,
    townId: wire.town_id,
    townName: wire.town_name,
    roomId: wire.room_id,
    roomName,
    publisherId,
    publisherProfileId: wire.holder_user_id,
    publisherName,
    startedAt: previous?.startedAt ?? context.now,
    audience: wire.audience,
    publisherMode: wire.publisher_mode ?? "legacy_web",
    compositionMode: wire.composition_mode ?? "screen",
    cameraIncluded: wire.camera_included ?? false,
    microphoneIncluded: wire.microphone_included ?? false,
    outputWidth: wire.output_width ?? 1280,
    outputHeight: wire.output_height ?? 720,
    outputFps: wire.output_fps ?? 30,
    status: priorStatus === "paused" ? "paused" : "live",
    local: wire.holder_user_id === context.currentUserId,
    hasAudio: own ? own.hasAudio : previous?.hasAudio ?? true,
    encrypted: own ? own.encrypted : previous?.encrypted ?? true,
    audioVolume: previous?.audioVolume ?? 1,
    audioMuted: previous?.audioMuted ?? true,
    quality: previous?.quality ?? "balanced",
    error: previous?.error ?? "",
  };
  if (previous?.senderProfile !== undefined) stream.senderProfile = previous.senderProfile;
  if (previous?.diagnostics !== undefined) stream.diagnostics = previous.diagnostics;
  return stream;
}

export interface Recap {
  id: string;
  eventId: string;
  title: string;
  startedAt: string;
  endedAt: string;
  participantIds: string[];
  durationMinutes: number;
  worldSaved: boolean;
  highlight: string;
  createdAt: string;
}

export function mapRecap(wire: Wire): Recap {
  return fields(wire, [
    "id",
    "eventId",
    "title",
    "startedAt",
    "endedAt",
    "participantIds",
    "durationMinutes",
    "worldSaved",
    "highlight",
    "createdAt",
  ] as const);
}

export interface WorldSnapshot {
  id: string;
  label: string;
  createdAt: string;
  reason: "pre-change" | "automatic" | "manual";
  sizeGb: number;
  gameVersion: string;
  modCount: number;
  health: "healthy" | "warning";
  changes: string[];
  locked: boolean;
}

/** A Town snapshot from a managed snapshot; `observedVersion` is the game instance's. */
export function mapWorldSnapshot(wire: Wire, observedVersion?: string | null): WorldSnapshot {
  const reasonText = typeof wire.reason === "string" ? wire.reason : "";
  const protectedCopy = wire.state === "protected";
  return {
    id: wire.id,
    label: wire.reason,
    createdAt: wire.created_at,
    reason: reasonText.toLowerCase().startsWith("before") ? "pre-change" : "automatic",
    sizeGb: bytesToGib(wire.size_bytes),
    gameVersion: wire.game_version || observedVersion || "Unknown",
    modCount: 0,
    health: wire.state === "failed" ? "warning" : "healthy",
    changes: [
      protectedCopy ? "Verified immutable off-site copy" : "Verified local recovery point",
      wire.world_time ? `World time ${wire.world_time}` : "World metadata captured",
    ],
    locked: protectedCopy,
  };
}

export interface AppNotification {
  id: string;
  kind: string;
  title: string;
  body: string;
  view: string;
  eventId?: string | null;
  createdAt: string;
  readAt: string | null;
  /** Offline demo only: shown to the Town's host only. */
  hostOnly?: boolean;
}

export function mapAppNotification(wire: Wire): AppNotification {
  return fields(wire, ["id", "kind", "title", "body", "view", "eventId", "createdAt", "readAt"] as const);
}

export interface AccountSession {
  id: string;
  deviceName: string;
  createdAt: string;
  lastSeenAt: string;
  expiresAt: string;
  current: boolean;
}

export function mapAccountSession(wire: Wire): AccountSession {
  return fields(wire, ["id", "deviceName", "createdAt", "lastSeenAt", "expiresAt", "current"] as const);
}

export interface ModerationReport {
  id: string;
  reporterId: string;
  targetUserId: string;
  postId: string;
  reason: string;
  status: string;
  createdAt: string;
}

export function mapModerationReport(wire: Wire): ModerationReport {
  return fields(wire, ["id", "reporterId", "targetUserId", "postId", "reason", "status", "createdAt"] as const);
}

export interface TownBan {
  id: string;
  userId: string;
  bannedBy: string;
  reason: string;
  createdAt: string;
  revokedAt: string | null;
}

export function mapTownBan(wire: Wire): TownBan {
  return fields(wire, ["id", "userId", "bannedBy", "reason", "createdAt", "revokedAt"] as const);
}

export interface AuditEvent {
  id: string;
  actorId: string;
  action: string;
  targetId: string;
  detail: unknown;
  createdAt: string;
}

export function mapAuditEvent(wire: Wire): AuditEvent {
  return fields(wire, ["id", "actorId", "action", "targetId", "detail", "createdAt"] as const);
}

export interface ClientCapabilities {
  platform: ClientPlatform | string;
  roadsV2: boolean;
  eventsV2: boolean;
  publicRegistration: boolean;
  androidCompanion: boolean;
  mobileVoice: boolean;
  pushNotifications: boolean;
  studioNative: boolean;
  studioWebcam: boolean;
  studioRecording: boolean;
  studioExternalRtmp: boolean;
  studioBrowserSources: boolean;
  canPublishStream: boolean;
  canReceiveStream: boolean;
  canUseBackgroundVoice: boolean;
  canManageServers: boolean;
  canLaunchSteam: boolean;
  canUseSecureRefresh: boolean;
}

/** The page offers no Studio controls: the five Studio flags are false whatever the service says. */
export function mapClientCapabilities(wire: Wire): ClientCapabilities {
  return {
    ...fields(wire, [
      "platform",
      "roadsV2",
      "eventsV2",
      "publicRegistration",
      "androidCompanion",
      "mobileVoice",
      "pushNotifications",
      "canPublishStream",
      "canReceiveStream",
      "canUseBackgroundVoice",
      "canManageServers",
      "canLaunchSteam",
      "canUseSecureRefresh",
    ] as const),
    studioNative: false,
    studioWebcam: false,
    studioRecording: false,
    studioExternalRtmp: false,
    studioBrowserSources: false,
  };
}

/** The wire record used in place of a failed capabilities request. */
export function clientCapabilitiesFallback(platform: ClientPlatform): Wire {
  return {
    platform,
    roads_v2: false,
    events_v2: false,
    public_registration: false,
    android_companion: false,
    mobile_voice: false,
    push_notifications: false,
    can_publish_stream: platform === "windows",
    can_receive_stream: true,
    can_use_background_voice: false,
    can_manage_servers: platform !== "android",
    can_launch_steam: platform === "windows",
    can_use_secure_refresh: platform !== "browser",
  };
}

// ---- feed ------------------------------------------------------------------------------------------------------

export interface FeedReply {
  id: string;
  authorId: string;
  body: string;
  createdAt: string;
}

export function mapFeedReply(wire: Wire): FeedReply {
  return fields(wire, ["id", "authorId", "body", "createdAt"] as const);
}

export interface FeedPollOption {
  id: string;
  label: string;
  position: number;
  votes: number;
}

export interface FeedPoll {
  id: string;
  multipleChoice: boolean;
  closesAt: string | null;
  closedAt: string | null;
  options: FeedPollOption[];
  myOptionIds: string[];
}

export function mapFeedPoll(wire: Wire): FeedPoll {
  return fields(wire, ["id", "multipleChoice", "closesAt", "closedAt", "options", "myOptionIds"] as const);
}

export interface PostAudience {
  id: string;
  kind: "capital" | "highway" | "city" | string;
  audienceId: string;
  revoked: boolean;
}

export function mapPostAudience(wire: Wire): PostAudience {
  return fields(wire, ["id", "kind", "audienceId", "revoked"] as const);
}

export interface FeedTemplate {
  id: string;
  name: string;
  slug: string;
  icon: string;
  accent: string;
  description: string;
  archetype: string;
  defaultExpiryMinutes: number | null;
  allowedAuthors: "members" | "owner" | string;
  permittedBridgeAudiences: string[];
  active: boolean;
  system: boolean;
}

export function mapFeedTemplate(wire: Wire): FeedTemplate {
  return fields(wire, [
    "id",
    "name",
    "slug",
    "icon",
    "accent",
    "description",
    "archetype",
    "defaultExpiryMinutes",
    "allowedAuthors",
    "permittedBridgeAudiences",
    "active",
    "system",
  ] as const);
}

export interface FeedPost {
  id: string;
  authorId: string;
  body: string;
  kind: string;
  pinned: boolean;
  saved: boolean;
  following: boolean;
  muted: boolean;
  template?: FeedTemplate;
  expiresAt: string | null;
  resolvedAt: string | null;
  editedAt: string | null;
  deletedAt: string | null;
  acceptedReplyId: string | null;
  gameInstanceId: string | null;
  eventId: string | null;
  recapId: string | null;
  sourceGameSpaceId: string | null;
  createdAt: string;
  reactions: Record<string, string[]>;
  replies: FeedReply[];
  replyCount: number;
  attachments: FileAttachment[];
  media: MediaAsset[];
  poll?: FeedPoll;
  audiences: PostAudience[];
}

export function mapFeedPost(wire: Wire): FeedPost {
  const replies = requiredList(wire, "replies").map(mapFeedReply);
  const post = {
    ...fields(wire, [
      "id",
      "authorId",
      "body",
      "kind",
      "pinned",
      "saved",
      "following",
      "muted",
      "expiresAt",
      "resolvedAt",
      "editedAt",
      "deletedAt",
      "acceptedReplyId",
      "gameInstanceId",
      "eventId",
      "recapId",
      "sourceGameSpaceId",
      "createdAt",
      "reactions",
    ] as const),
    replies,
    replyCount: wire.reply_count ?? replies.length,
    attachments: listOrEmpty(wire, "attachments").map(mapFileAttachment),
    media: listOrEmpty(wire, "media").map(mapMediaAsset),
    audiences: listOrEmpty(wire, "audiences").map(mapPostAudience),
  } as FeedPost;
  setMapped(post, "template", wire.template, mapFeedTemplate);
  setMapped(post, "poll", wire.poll, mapFeedPoll);
  return post;
}

export interface TownEmote {
  id: string;
  townId: string;
  name: string;
  contentType: string;
  sizeBytes: number;
  animated: boolean;
  active: boolean;
  createdAt: string;
}

export function mapTownEmote(townId: string, wire: Wire): TownEmote {
  return {
    ...fields(wire, ["id", "name", "contentType", "sizeBytes", "animated", "active", "createdAt"] as const),
    townId,
  };
}

export interface StreamClip {
  id: string;
  townId: string;
  roomId: string;
  leaseId: string;
  streamerId: string;
  requesterId: string;
  durationSeconds: number;
  status: string;
  micIncluded: boolean;
  expiresAt: string;
  mediaAssetId: string;
  createdAt: string;
}

export function mapStreamClip(wire: Wire): StreamClip {
  return fields(wire, [
    "id",
    "townId",
    "roomId",
    "leaseId",
    "streamerId",
    "requesterId",
    "durationSeconds",
    "status",
    "micIncluded",
    "expiresAt",
    "mediaAssetId",
    "createdAt",
  ] as const);
}

export interface FeedJournalPage {
  items: FeedPost[];
  needsYou: FeedPost[];
  activeThreads: FeedPost[];
  templates: FeedTemplate[];
  unreadAfter: string | null;
  nextBefore: string | null;
  hasMore: boolean;
  quota: { usedBytes: number; limitBytes: number };
  features: { journalV2: boolean; video: boolean; streamClips: boolean; bridges: boolean };
}

export function mapFeedJournalPage(wire: Wire): FeedJournalPage {
  const features = wire.features ?? {};
  return {
    items: listOrEmpty(wire, "items").map(mapFeedPost),
    needsYou: listOrEmpty(wire, "needs_you").map(mapFeedPost),
    activeThreads: listOrEmpty(wire, "active_threads").map(mapFeedPost),
    templates: listOrEmpty(wire, "templates").map(mapFeedTemplate),
    unreadAfter: wire.unread_after ?? null,
    nextBefore: wire.next_before ?? null,
    hasMore: wire.has_more === true,
    quota: { usedBytes: wire.quota?.used_bytes, limitBytes: wire.quota?.limit_bytes },
    features: {
      journalV2: true,
      video: features.video === true,
      streamClips: features.stream_clips === true,
      bridges: features.bridges === true,
    },
  };
}

// ---- calendar ----------------------------------------------------------------------------------------------------

export interface EventDestination {
  kind: "voice_room" | "stream" | "campaign_table" | "hosted_game" | "external" | string;
  destinationId?: string;
  label: string;
  url?: string;
}

export function mapEventDestination(wire: Wire): EventDestination {
  const destination: EventDestination = fields(wire, ["kind", "label"] as const);
  setPresent(destination, "destinationId", wire.destination_id);
  setPresent(destination, "url", wire.url);
  return destination;
}

export interface EventAudience {
  id: string;
  kind: string;
  audienceId: string;
  revokedAt?: string;
}

export function mapEventAudience(wire: Wire): EventAudience {
  const audience: EventAudience = fields(wire, ["id", "kind", "audienceId"] as const);
  setPresent(audience, "revokedAt", wire.revoked_at);
  return audience;
}

export interface CrossroadsEvent {
  id: string;
  townId: string;
  seriesId?: string;
  occurrenceSequence?: number;
  title: string;
  description: string;
  startsAt: string;
  durationMinutes: number;
  timezone: string;
  allDay: boolean;
  category: string;
  capacity?: number;
  coverAttachmentId?: string;
  gameId?: string;
  destination?: EventDestination;
  creatorId: string;
  status: string;
  cancelledAt?: string;
  cancellationReason: string;
  checkInOpensAt?: string;
  going: string[];
  maybe: string[];
  declined: string[];
  waitlisted: string[];
  checkedIn: string[];
  currentUserResponse?: string;
  currentUserWaitlistPosition?: number;
  reminderMinutes: number[];
  audiences: EventAudience[];
  createdAt: string;
  updatedAt: string;
}

const CROSSROADS_ABSENT_WHEN_NULL = [
  "seriesId",
  "occurrenceSequence",
  "capacity",
  "coverAttachmentId",
  "gameId",
  "cancelledAt",
  "checkInOpensAt",
  "currentUserResponse",
  "currentUserWaitlistPosition",
] as const;

export function mapCrossroadsEvent(wire: Wire): CrossroadsEvent {
  const event = {
    ...fields(wire, [
      "id",
      "townId",
      "title",
      "description",
      "startsAt",
      "durationMinutes",
      "timezone",
      "allDay",
      "category",
      "creatorId",
      "status",
      "cancellationReason",
      "going",
      "maybe",
      "declined",
      "waitlisted",
      "checkedIn",
      "reminderMinutes",
      "createdAt",
      "updatedAt",
    ] as const),
    audiences: requiredList(wire, "audiences").map(mapEventAudience),
  } as CrossroadsEvent;
  setPresentFields(event, wire, CROSSROADS_ABSENT_WHEN_NULL);
  setMapped(event, "destination", wire.destination, mapEventDestination);
  return event;
}

export interface CalendarPage {
  items: CrossroadsEvent[];
  nextCursor?: string;
}

export function mapCalendarPage(wire: Wire): CalendarPage {
  const page: CalendarPage = { items: listOrEmpty(wire, "items").map(mapCrossroadsEvent) };
  setPresent(page, "nextCursor", wire.next_cursor);
  return page;
}

export interface AudiencePreview {
  allowed: Array<{ kind: string; audienceId: string }>;
  denied: Array<Wire & { reason: string }>;
  estimatedTowns: number;
}

export function mapAudiencePreview(wire: Wire): AudiencePreview {
  return {
    allowed: listOrEmpty(wire, "allowed").map((entry: Wire) => fields(entry, ["kind", "audienceId"] as const)),
    denied: listOrEmpty(wire, "denied").map((entry: Wire) => ({ ...entry, reason: entry.reason || "Not available" })),
    estimatedTowns: wire.estimated_towns,
  };
}

export interface CalendarFeed {
  id: string;
  feedUrl: string;
  tokenPrefix: string;
  createdAt: string;
}

export function mapCalendarFeed(wire: Wire): CalendarFeed {
  return fields(wire, ["id", "feedUrl", "tokenPrefix", "createdAt"] as const);
}

export interface EventRecurrence {
  frequency: "daily" | "weekly" | "monthly";
  interval: number;
  byWeekdays: number[];
  endsAt?: string;
  occurrenceCount?: number;
}

export interface CrossroadsEventDraft {
  title?: string;
  description?: string;
  startsAt?: string;
  durationMinutes?: number;
  timezone?: string;
  allDay?: boolean;
  category?: string;
  capacity?: number | null;
  coverAttachmentId?: string | null;
  gameId?: string | null;
  destination?: EventDestination;
  recurrence?: EventRecurrence;
  audiences?: Array<{ kind: string; audienceId: string }>;
  reminderMinutes?: number[];
}

export function toWireEventDestination(destination: EventDestination | null | undefined): Wire | undefined {
  if (!destination) return undefined;
  return {
    kind: destination.kind,
    destination_id: destination.destinationId,
    label: destination.label,
    url: destination.url,
  };
}

export function toWireAudiences(audiences: Array<{ kind: string; audienceId: string }>): Wire[] {
  return audiences.map((audience) => ({ kind: audience.kind, audience_id: audience.audienceId }));
}

/** The body of a new event; values the draft lacks are left out. */
export function toWireCrossroadsEvent(draft: CrossroadsEventDraft): Wire {
  const body: Wire = {};
  const put = (key: string, value: unknown) => {
    if (value !== undefined) body[key] = value;
  };
  put("title", draft.title);
  put("description", draft.description);
  put("starts_at", draft.startsAt);
  put("duration_minutes", draft.durationMinutes);
  put("timezone", draft.timezone);
  put("all_day", draft.allDay);
  put("category", draft.category);
  put("capacity", draft.capacity);
  put("cover_attachment_id", draft.coverAttachmentId);
  put("game_id", draft.gameId);
  put("destination", toWireEventDestination(draft.destination));
  if (draft.recurrence) {
    body.recurrence = {
      frequency: draft.recurrence.frequency,
      interval: draft.recurrence.interval,
      by_weekdays: draft.recurrence.byWeekdays,
      ends_at: draft.recurrence.endsAt,
      occurrence_count: draft.recurrence.occurrenceCount,
    };
  }
  put("audiences", draft.audiences === undefined ? undefined : toWireAudiences(draft.audiences));
  put("reminder_minutes", draft.reminderMinutes);
  return body;
}

// ---- Capital -----------------------------------------------------------------------------------------------------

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
    ...fields(wire, ["endsAt", "seatsTaken", "seatsRemaining", "waitlistCount", "destinationReady", "canJoin"] as const),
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
    pulse: fields(wire.pulse ?? {}, ["activeNow", "voiceNow", "streamsNow", "openTablesNow", "startingSoon"] as const),
    capabilities: fields(wire.capabilities ?? {}, [
      "featureEnabled",
      "canHostOpenTable",
      "hostBlockReason",
      "maxTableMinutes",
      "maxTableSeats",
    ] as const),
    openTables: requiredList(wire, "open_tables").map(mapOpenTable),
    voiceRooms: requiredList(wire, "voice_rooms").map((room: Wire) =>
      fields(room, ["id", "name", "kind", "memberIds"] as const),
    ),
    streams: requiredList(wire, "streams").map((stream: Wire) => ({
      ...fields(stream, ["id", "townId", "townName", "roomId", "roomName", "startedAt", "expiresAt"] as const),
      publisher: mapPublicProfile(requiredObject(stream, "publisher")),
    })),
    startingSoon: requiredList(wire, "starting_soon").map(mapCrossroadsEvent),
    anchorProgramming: requiredList(wire, "anchor_programming").map(mapCrossroadsEvent),
    bridgedMoments: requiredList(wire, "bridged_moments").map((moment: Wire) =>
      fields(moment, ["id", "body", "authorId", "createdAt"] as const),
    ),
    connectedTowns: requiredList(wire, "connected_towns").map(mapTownCard),
    people: requiredList(wire, "people").map(mapPublicProfile),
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

// ---- Roads and Cities --------------------------------------------------------------------------------------------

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
    approvalTownIds: requiredList(wire, "approvals").map((approval: Wire) => approval.town_id),
    policies: requiredList(wire, "policies").map(mapHighwayPolicy),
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
    nearbyNow: requiredList(wire, "nearby_now").map((entry: Wire) =>
      fields(entry, ["townId", "townName", "roomId", "roomName", "memberIds", "streamIds"] as const),
    ),
    sharedEvents: requiredList(wire, "shared_events").map(mapCrossroadsEvent),
    places: requiredList(wire, "places").map(mapVisitorPlace),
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
  const invite: HighwayInvite = fields(wire, ["id", "sourceTownId", "sourceTownName", "tokenPrefix", "expiresAt"] as const);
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
    towns: requiredList(wire, "towns").map((entry: Wire) =>
      fields(entry, ["town", "state", "ratifiedAt", "joinedAt"] as const),
    ),
    council: requiredList(wire, "council").map((entry: Wire) =>
      fields(entry, ["townId", "representativeUserId"] as const),
    ),
    offices: requiredList(wire, "offices").map((entry: Wire) =>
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

// ---- direct messages ---------------------------------------------------------------------------------------------

export interface DirectContact {
  id: string;
  handle: string;
  displayName: string;
  initials: string;
  accent: string;
  avatarUrl?: string;
  bio: string;
  favoriteGames: string;
  sharedTownNames: string[];
  canMessage: boolean;
}

export function mapDirectContact(wire: Wire): DirectContact {
  const contact: DirectContact = {
    ...fields(wire, ["id", "handle", "displayName", "accent", "canMessage"] as const),
    initials: initialsOf(wire.display_name),
    bio: wire.bio ?? "",
    favoriteGames: wire.favorite_games ?? "",
    sharedTownNames: wire.shared_towns,
  };
  setPresent(contact, "avatarUrl", resolveAvatarUrl(wire.avatar_url));
  return contact;
}

export interface DirectMessage {
  id: string;
  conversationId: string;
  senderId: string;
  body: string;
  attachments: FileAttachment[];
  createdAt: string;
}

export function mapDirectMessage(wire: Wire): DirectMessage {
  return {
    ...fields(wire, ["id", "conversationId", "senderId", "body", "createdAt"] as const),
    attachments: listOrEmpty(wire, "attachments").map(mapFileAttachment),
  };
}

export interface DirectConversation {
  id: string;
  participant: DirectContact;
  lastMessage?: DirectMessage;
  unreadCount: number;
  createdAt: string;
  updatedAt: string;
  canMessage: boolean;
}

export function mapDirectConversation(wire: Wire): DirectConversation {
  const conversation: DirectConversation = {
    ...fields(wire, ["id", "unreadCount", "createdAt", "updatedAt", "canMessage"] as const),
    participant: mapDirectContact(requiredObject(wire, "participant")),
  };
  setMapped(conversation, "lastMessage", wire.last_message, mapDirectMessage);
  return conversation;
}

export interface DirectMessagePage {
  items: DirectMessage[];
  nextBefore?: string;
  hasMore: boolean;
}

export function mapDirectMessagePage(wire: Wire): DirectMessagePage {
  const page: DirectMessagePage = {
    items: listOrEmpty(wire, "items").map(mapDirectMessage),
    hasMore: wire.has_more === true,
  };
  setPresent(page, "nextBefore", wire.next_before);
  return page;
}

// ---- campaign tables -------------------------------------------------------------------------------------------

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
    items: requiredList(wire, "items").map(mapTableLogEntry),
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
    entries: requiredList(wire, "entries").map((entry: Wire) =>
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
    sessions: requiredList(wire, "sessions").map((entry: Wire) => {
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
    members: requiredList(wire, "members").map(mapTableMember),
    resources: requiredList(wire, "resources").map(mapTableResource),
    sessions: requiredList(wire, "sessions").map(mapTableSession),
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
    selectedLogEntries: requiredList(wire, "selected_log_entries").map(mapTableLogEntry),
    candidateLogEntries: requiredList(wire, "candidate_log_entries").map(mapTableLogEntry),
    selectedResources: requiredList(wire, "selected_resources").map(mapTableResource),
    selectedAttachments: requiredList(wire, "selected_attachments").map(mapFileAttachment),
    selectedMedia: requiredList(wire, "selected_media").map(mapMediaAsset),
    dateOptions: requiredList(wire, "date_options").map((option: Wire) =>
      fields(option, ["id", "startsAt", "label", "position", "votes", "myVote"] as const),
    ),
  };
}

// ---- game server -------------------------------------------------------------------------------------------------

export interface GameOperation {
  id: string;
  action: string;
  state: string;
  progress: number;
  result: unknown;
  errorCode: string | null;
  errorDetail: string | null;
  createdAt: string;
  updatedAt: string;
  completedAt: string | null;
}

export function mapGameOperation(wire: Wire): GameOperation {
  return fields(wire, [
    "id",
    "action",
    "state",
    "progress",
    "result",
    "errorCode",
    "errorDetail",
    "createdAt",
    "updatedAt",
    "completedAt",
  ] as const);
}

export interface ManagedSnapshot {
  id: string;
  reason: string;
  state: string;
  checksumSha256: string;
  sizeBytes: number;
  gameVersion: string;
  settingsRevision: number;
  worldTime: string;
  playersOnline: number;
  protectedUntil: string | null;
  createdAt: string;
}

export function mapManagedSnapshot(wire: Wire): ManagedSnapshot {
  return fields(wire, [
    "id",
    "reason",
    "state",
    "checksumSha256",
    "sizeBytes",
    "gameVersion",
    "settingsRevision",
    "worldTime",
    "playersOnline",
    "protectedUntil",
    "createdAt",
  ] as const);
}

export interface GameCatalogEntry {
  slug: string;
  displayName: string;
  appId?: number;
  available: boolean;
  joinStrategy: string;
  capabilities: Record<string, unknown>;
}

export function mapGameCatalogEntry(wire: Wire): GameCatalogEntry {
  const entry: GameCatalogEntry = {
    ...fields(wire, ["slug", "displayName", "available"] as const),
    joinStrategy: wire.join_strategy ?? "manual",
    capabilities: wire.capabilities ?? {},
  };
  setPresent(entry, "appId", wire.app_id);
  return entry;
}

export interface GamePlayer {
  id: string;
  externalId: string;
  displayName: string;
  online: boolean;
  latencyMs: number | null;
  banned: boolean;
  lastSeenAt: string | null;
}

export function mapGamePlayer(wire: Wire): GamePlayer {
  return fields(wire, ["id", "externalId", "displayName", "online", "latencyMs", "banned", "lastSeenAt"] as const);
}

export interface GameSettingsPlan {
  values: unknown;
  impact: unknown;
  snapshotRequired: boolean;
  estimatedDowntimeSeconds: number;
}

export function mapGameSettingsPlan(wire: Wire): GameSettingsPlan {
  return fields(wire, ["values", "impact", "snapshotRequired", "estimatedDowntimeSeconds"] as const);
}

export interface GameConsoleLine {
  id: string;
  level: string;
  source: string;
  message: string;
  createdAt: string;
}

export function mapGameConsoleLine(wire: Wire): GameConsoleLine {
  return fields(wire, ["id", "level", "source", "message", "createdAt"] as const);
}

export interface GameServer {
  id: string;
  name: string;
  game: "steam" | "minecraft";
  address: string;
  steamTarget?: { appId: number; connectStrategy: string };
  region: string;
  state: string;
  playersOnline: number;
  maxPlayers: number;
  cpuPercent: number;
  memoryGb: number;
  memoryLimitGb: number;
  diskGb: number;
  diskLimitGb: number;
  uptimeSeconds: number;
  version: string;
  loader: string;
  lastBackupAt: string;
  integration: "connected" | "unconfigured" | "demo";
  templateSlug?: string;
  nodeHealth?: string;
  nodeVersion?: string | null;
  nodeLastSeenAt?: string | null;
  statusObservedAt?: string | null;
  lastHealthyAt?: string | null;
  recoveryLevel?: string;
  recoveryVerifiedAt?: string | null;
  operationLockReason?: string | null;
  restoreValidated?: boolean;
  worldSafe?: boolean;
  accessConfigured?: boolean;
  worldName?: string | null;
  worldTime?: string | null;
  availableVersion?: string | null;
  settings?: unknown;
  settingsSchema?: unknown;
  settingsRevision?: number;
  activeOperation?: GameOperation;
  players?: GamePlayer[];
  managedSnapshots?: ManagedSnapshot[];
  catalog?: GameCatalogEntry[];
}

/** The Town's server from a managed game instance, its template's catalogue entry and its snapshots. */
export function mapGameServer(
  instance: Wire,
  catalogEntry: Wire | null | undefined,
  managedSnapshots: Wire[],
  catalog?: Wire[],
): GameServer {
  const node = requiredObject(instance, "node");
  const players = requiredList(instance, "players").map(mapGamePlayer);
  const server: GameServer = {
    id: instance.id,
    name: instance.name,
    game: "steam",
    address: formatHostPort(instance.public_host, instance.public_port),
    region: node.name,
    state: instance.state,
    playersOnline: instance.players_online,
    maxPlayers: instance.max_players,
    cpuPercent: instance.cpu_percent,
    memoryGb: mibToGib(instance.memory_mb),
    memoryLimitGb: mibToGib(instance.memory_limit_mb),
    diskGb: mibToGib(instance.disk_mb),
    diskLimitGb: 100,
    uptimeSeconds: instance.uptime_seconds,
    version: instance.observed_version ?? "Awaiting node report",
    loader: `Quillora node ${node.agent_version ?? "pending"}`,
    lastBackupAt: instance.latest_snapshot?.created_at ?? managedSnapshots[0]?.created_at ?? "",
    integration: "connected",
    templateSlug: instance.template_slug,
    nodeHealth: node.health,
    nodeVersion: node.agent_version,
    nodeLastSeenAt: node.last_seen_at,
    ...fields(instance, [
      "statusObservedAt",
      "lastHealthyAt",
      "recoveryLevel",
      "recoveryVerifiedAt",
      "operationLockReason",
      "restoreValidated",
      "worldSafe",
      "accessConfigured",
      "worldName",
      "worldTime",
      "availableVersion",
      "settings",
      "settingsRevision",
    ] as const),
    players,
    managedSnapshots: managedSnapshots.map(mapManagedSnapshot),
    catalog: (catalog ?? (catalogEntry ? [catalogEntry] : [])).map(mapGameCatalogEntry),
  };
  if (instance.template_slug !== "beammp") {
    server.steamTarget = { appId: catalogEntry?.app_id ?? 251570, connectStrategy: "steam_connect" };
  }
  if (catalogEntry) server.settingsSchema = catalogEntry.settings_schema;
  setMapped(server, "activeOperation", instance.active_operation, mapGameOperation);
  return server;
}

/** The state and figures of a server with no managed game instance behind it: stopped, all zero. */
export const UNCONFIGURED_SERVER_FIGURES = Object.freeze({
  state: "stopped",
  playersOnline: 0,
  maxPlayers: 0,
  cpuPercent: 0,
  memoryGb: 0,
  memoryLimitGb: 0,
  diskGb: 0,
  diskLimitGb: 0,
  uptimeSeconds: 0,
  lastBackupAt: "",
  integration: "unconfigured" as const,
});

/** The placeholder server of a Town without a managed game instance. */
export function unconfiguredServer(townName: string, target?: Wire | null): GameServer {
  const base = { id: "community-server-unconfigured", ...UNCONFIGURED_SERVER_FIGURES };
  if (target) {
    return {
      ...base,
      name: target.game_name ?? `${townName} game server`,
      game: "steam",
      address: formatHostPort(target.host, target.port),
      steamTarget: { appId: target.app_id, connectStrategy: target.adapter },
      region: "Town-approved launch route",
      version: `Steam AppID ${target.app_id}`,
      loader: "Steam connect",
    };
  }
  return {
    ...base,
    name: `${townName} game server`,
    game: "minecraft",
    address: "",
    region: "Not connected",
    version: "Not connected",
    loader: "Not connected",
  };
}

// ---- the Town ----------------------------------------------------------------------------------------------------

/** The offline demo's mod records (the signed-in state keeps this list empty). */
export interface TownMod {
  id: string;
  name: string;
  icon: string;
  installedVersion: string;
  availableVersion?: string;
  gameVersion: string;
  status: string;
  dependencies: string[];
  downloads: string;
  loader: string;
  description: string;
}

/** The offline demo's activity lines (the signed-in state keeps this list empty). */
export interface TownActivity {
  id: string;
  icon: string;
  text: string;
  createdAt: string;
}

export interface Town {
  id: string;
  name: string;
  tagline: string;
  accent: string;
  isCapital: boolean;
  appearance: TownAppearance;
  inviteCode: string;
  invites: TownInvite[];
  memberLimit: number;
  voiceLimit: number;
  server: GameServer;
  roles: TownRole[];
  profiles: Profile[];
  memberships: Membership[];
  feed: FeedPost[];
  events: TownEvent[];
  voiceRooms: VoiceRoom[];
  gameSpaces: GameSpace[];
  liveStreams: LiveStreamBeacon[];
  recaps: Recap[];
  mods: TownMod[];
  snapshots: WorldSnapshot[];
  activity: TownActivity[];
}
