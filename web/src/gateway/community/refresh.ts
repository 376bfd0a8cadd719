// One snapshot pass: lists the user's Towns, chooses the current one, reads its members and then, in one
// parallel batch, everything the views show about it, and merges the answers with what only the page
// knows (the call, the watched streams, the local preferences). Runs only inside the gateway's single
// refresh flight; a Town switch or a socket denial during the pass drops its result.

import { apiPath, detectPlatform } from "../../community/api";
import { unreadableAnswer } from "../../community/errors";
import { allTownPermissions } from "../../community/permissions";
import {
  applySteamPresence,
  clientCapabilitiesFallback,
  initialsOf,
  mapAccountSession,
  mapAppNotification,
  mapAuditEvent,
  mapAuthorProfile,
  mapCity,
  mapClientCapabilities,
  mapFeedPost,
  mapGameServer,
  mapGameSpace,
  mapGameStream,
  mapHighway,
  mapLiveStreamBeacon,
  mapMemberProfile,
  mapMembership,
  mapModerationReport,
  mapRecap,
  mapTownAppearance,
  mapTownBan,
  mapTownEvent,
  mapTownInvite,
  mapTownRole,
  mapTownSummary,
  mapVoiceRoom,
  mapList,
  mapWorldSnapshot,
  mappingDiagnostics,
  unconfiguredServer,
  windowed,
  type Profile,
  type Town,
  type VoiceParticipant,
  type VoiceRoom,
  type Wire,
} from "../../community/records";
import {
  DESKTOP_DEVICE_NAME,
  emailDeliveryReady,
  storeSession,
  type AuthResponse,
  type HostCapabilities,
} from "../../community/session";
import type { GatewayState, VoiceState } from "../state";
import { roleViewRule } from "../viewRules";
import type { CommunityContext } from "./context";

export const VOICE_NOT_CONFIGURED = "Encrypted voice is not configured on this host";

const CALL_STATES = new Set(["connecting", "connected", "reconnecting"]);

/**
 * The most entries the state keeps of each list the service sends: the views show no more, and a Town
 * that sends more must not take the page's memory with it.
 */
export const LIST_WINDOWS = {
  towns: 200,
  members: 500,
  roles: 250,
  feed: 200,
  events: 500,
  voice: 100,
  beacons: 100,
  recaps: 200,
  notifications: 200,
  invites: 200,
  sessions: 100,
  reports: 200,
  bans: 500,
  audit: 500,
  blocks: 2000,
  steamPresence: 500,
  catalog: 500,
  snapshots: 200,
  highways: 200,
  cities: 200,
  gameSpaces: 200,
  conversations: 500,
} as const;

const isRecord = (value: unknown): value is Wire =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** The batch of one pass, in the order its requests start; rows the user may not read answer their fallback unsent. */
interface Batch {
  roles: Wire[];
  feed: Wire[];
  events: Wire[];
  voice: Wire[];
  beacons: Wire[];
  recaps: Wire[];
  notifications: Wire[];
  invites: Wire[];
  sessions: Wire[];
  capabilities: HostCapabilities;
  clientCapabilities: Wire;
  reports: Wire[];
  bans: Wire[];
  audit: Wire[];
  blocks: Wire[];
  steamPresence: Wire[];
  gameTarget: Wire | null;
  game: Wire | null;
  catalog: Wire[];
  snapshots: Wire[];
  highways: Wire[];
  cities: Wire[];
  gameSpaces: Wire[];
}

async function readBatch(gw: CommunityContext, town: Wire, holds: (permission: string) => boolean): Promise<Batch> {
  const id = String(town.id);
  const ordinary = town.is_capital !== true;
  const required = <T>(path: string) => gw.api.request<T>(path);
  const optional = <T>(path: string, fallback: T) => gw.api.optionalRequest<T>(path, fallback);
  const when = <T>(condition: boolean, read: () => Promise<T>, fallback: T) =>
    condition ? read() : Promise.resolve(fallback);
  const platform = detectPlatform();

  const rows = [
    ["roles", optional(apiPath`/towns/${id}/roles`, [])],
    ["feed", required(apiPath`/towns/${id}/feed`)],
    ["events", required(apiPath`/towns/${id}/events`)],
    ["voice", required(apiPath`/towns/${id}/voice`)],
    ["beacons", optional(apiPath`/towns/${id}/voice/screen-share-beacons`, [])],
    ["recaps", required(apiPath`/towns/${id}/recaps`)],
    ["notifications", required("/notifications")],
    ["invites", when(holds("manage_invites"), () => optional(apiPath`/towns/${id}/invites`, []), [])],
    ["sessions", optional("/auth/sessions", [])],
    ["capabilities", optional("/auth/capabilities", { email_delivery: false, live_voice: false })],
    ["clientCapabilities", optional(`/client-capabilities?platform=${platform}`, clientCapabilitiesFallback(platform))],
    ["reports", when(holds("review_reports"), () => optional(apiPath`/towns/${id}/reports`, []), [])],
    ["bans", when(holds("ban_members"), () => optional(apiPath`/towns/${id}/bans`, []), [])],
    ["audit", when(holds("view_audit"), () => optional(apiPath`/towns/${id}/audit`, []), [])],
    ["blocks", optional(apiPath`/towns/${id}/blocks`, [])],
    ["steamPresence", optional(apiPath`/account/steam/presence/${id}/members`, [])],
    ["gameTarget", optional(apiPath`/account/steam/towns/${id}/game-target`, null)],
    ["game", when(ordinary, () => optional(apiPath`/towns/${id}/game`, null), null)],
    ["catalog", optional("/games/catalog", [])],
    ["snapshots", when(ordinary, () => optional(apiPath`/towns/${id}/game/snapshots`, []), [])],
    ["highways", when(ordinary, () => optional(apiPath`/towns/${id}/highways`, []), [])],
    ["cities", when(ordinary, () => optional(apiPath`/towns/${id}/cities`, []), [])],
    ["gameSpaces", when(ordinary, () => optional(apiPath`/towns/${id}/game-spaces`, []), [])],
  ] as const;
  const answers = await Promise.all(rows.map(([, answer]) => answer as Promise<unknown>));
  const batch = Object.fromEntries(rows.map(([name], index) => [name, answers[index]])) as unknown as Batch;
  // A list the service answered with anything else counts as empty; so does a record answered otherwise.
  for (const name of Object.keys(batch) as Array<keyof Batch>) {
    const value = batch[name];
    if (name === "capabilities" || name === "clientCapabilities" || name === "gameTarget" || name === "game") {
      if (value !== null && !isRecord(value)) (batch as unknown as Record<string, unknown>)[name] = null;
    } else if (!Array.isArray(value)) {
      if (value !== null && value !== undefined) mappingDiagnostics.skippedRecords++;
      (batch as unknown as Record<string, unknown>)[name] = [];
    } else {
      (batch as unknown as Record<string, unknown>)[name] = windowed(
        value,
        name in LIST_WINDOWS ? LIST_WINDOWS[name as keyof typeof LIST_WINDOWS] : 500,
      );
    }
  }
  return batch;
}

/** An empty account-session list asks the service for a session of this device, once per such pass. */
async function upgradeSession(gw: CommunityContext): Promise<Wire[]> {
  try {
    const answer = await gw.api.request<AuthResponse>("/auth/session/upgrade", {
      method: "POST",
      body: JSON.stringify({ device_name: DESKTOP_DEVICE_NAME }),
    });
    const stored = storeSession(answer);
    gw.session.token = stored.token;
    gw.session.expiresAt = stored.expiresAt;
    gw.session.user = stored.user;
    const sessions = await gw.api.request<Wire[]>("/auth/sessions");
    return windowed(sessions, LIST_WINDOWS.sessions);
  } catch {
    return [];
  }
}

/** Members first (with Steam presence), then post and reply authors who are not members, each once. */
function buildProfiles(members: Wire[], presence: Wire[], feed: Wire[]): Profile[] {
  const profiles: Profile[] = [];
  const listed = new Map<string, number>();
  const add = (profile: Profile) => {
    if (typeof profile.id !== "string" || listed.has(profile.id)) return;
    listed.set(profile.id, profiles.length);
    profiles.push(profile);
  };
  for (const profile of mapList(members, mapMemberProfile, members.length)) add(profile);
  for (const entry of presence) {
    const index = isRecord(entry) && typeof entry.user_id === "string" ? listed.get(entry.user_id) : undefined;
    if (index !== undefined) profiles[index] = applySteamPresence(profiles[index], entry);
  }
  for (const post of feed) {
    if (!isRecord(post)) continue;
    const replies = windowed<Wire>(post.replies).filter(isRecord);
    const authors = [post.author, ...replies.map((reply) => reply.author)].filter(isRecord);
    for (const author of authors) {
      if (typeof author.id === "string") add(mapList([author], mapAuthorProfile)[0]);
    }
  }
  return profiles;
}

function previousParticipants(state: GatewayState | null): Map<string, VoiceParticipant> {
  const participants = new Map<string, VoiceParticipant>();
  for (const room of state?.town?.voiceRooms ?? []) {
    for (const participant of room.participants) participants.set(participant.profileId, participant);
  }
  return participants;
}

/** What the voice merge needs besides the two voice records. */
export interface VoiceMergeInput {
  base: VoiceState;
  earlier: VoiceState | null;
  gw: Pick<
    CommunityContext,
    | "voiceTownId"
    | "voiceRoomId"
    | "voiceTownName"
    | "voiceRoomName"
    | "liveVoiceEnabled"
    | "streamViewerOpenIntent"
    | "streamViewerLayoutIntent"
  >;
  connected: boolean;
  userId: string;
  town: { id: string; name: string };
  rooms: VoiceRoom[];
  beacons: Wire[];
  profiles: Profile[];
  now: string;
}

const firstText = (...values: Array<string | null | undefined>) =>
  values.find((value) => typeof value === "string" && value !== "") ?? "";

/** The voice record of a Town state: the call, the engine's status, the streams, and the voice preferences. */
export function mergeVoiceSnapshot(input: VoiceMergeInput): VoiceState {
  const { base, earlier, gw, connected, town, rooms, beacons } = input;
  const inCall =
    !!gw.voiceTownId &&
    !!gw.voiceRoomId &&
    (connected || CALL_STATES.has(earlier?.connection ?? "") || CALL_STATES.has(earlier?.mediaStatus ?? ""));
  const callRoom =
    inCall && gw.voiceTownId === town.id
      ? (rooms.find((room) => room.id === gw.voiceRoomId) ??
        rooms.find((room) => room.participants.some((participant) => participant.profileId === input.userId)))
      : undefined;
  const ownEntry = callRoom?.participants.find((participant) => participant.profileId === input.userId);
  const live = gw.liveVoiceEnabled;
  const earlierStatus = earlier?.mediaStatus;

  const voice: VoiceState = structuredClone(base);
  voice.roomId = inCall ? gw.voiceRoomId : null;
  voice.townId = inCall ? gw.voiceTownId : null;
  voice.townName = inCall ? firstText(gw.voiceTownName, earlier?.townName, town.name) : "";
  voice.roomName = inCall ? firstText(gw.voiceRoomName, callRoom?.name, earlier?.roomName) || "Voice" : "";
  voice.connection = connected
    ? "connected"
    : earlierStatus === "connecting" || earlierStatus === "reconnecting"
      ? earlierStatus
      : "disconnected";
  voice.muted = ownEntry?.muted ?? earlier?.muted ?? false;
  voice.deafened = ownEntry?.deafened ?? earlier?.deafened ?? false;
  voice.mediaStatus = !live
    ? "unavailable"
    : connected
      ? "connected"
      : earlierStatus === "connecting" || earlierStatus === "reconnecting" || earlierStatus === "failed"
        ? earlierStatus
        : "ready";
  voice.mediaError = !live ? VOICE_NOT_CONFIGURED : (earlier?.mediaError ?? "");
  voice.encrypted = connected && earlier?.encrypted === true;
  voice.inputDevices = earlier?.inputDevices ?? [{ id: "default", label: "Default microphone" }];
  voice.outputDevices = earlier?.outputDevices ?? [{ id: "default", label: "Default speakers" }];
  if (earlier?.diagnostics !== undefined) voice.diagnostics = earlier.diagnostics;
  else delete voice.diagnostics;
  voice.microphoneTestActive = earlier?.microphoneTestActive ?? false;
  voice.microphoneTestLevel = earlier?.microphoneTestLevel ?? 0;
  voice.microphoneListenback = earlier?.microphoneListenback ?? false;
  if (earlier) {
    // The six engine preferences of a page's first Town state come from the local base.
    for (const key of [
      "pushToTalk",
      "inputDevice",
      "outputDevice",
      "qualityProfile",
      "dspProfile",
      "inputSensitivity",
    ] as const) {
      (voice as unknown as Record<string, unknown>)[key] = earlier[key];
    }
    voice.eventSoundsEnabled = earlier.eventSoundsEnabled;
    voice.eventSoundsVolume = earlier.eventSoundsVolume;
    voice.participantVolumes = structuredClone(earlier.participantVolumes);
    voice.screenShare = structuredClone(earlier.screenShare);
  }
  voice.streams = beacons.map((beacon) =>
    mapGameStream(beacon, {
      previous: earlier?.streams.find((stream) => stream.leaseId === beacon.lease_id),
      screenShare: earlier?.screenShare,
      currentUserId: input.userId,
      voiceRooms: rooms,
      profiles: input.profiles,
      now: input.now,
    }),
  );
  const listed = (id: string | null | undefined) => !!id && beacons.some((beacon) => beacon.lease_id === id);
  voice.selectedStreamId = listed(earlier?.selectedStreamId)
    ? earlier!.selectedStreamId
    : (beacons[0]?.lease_id ?? null);
  voice.audibleStreamId = listed(earlier?.audibleStreamId) ? earlier!.audibleStreamId : null;
  voice.streamViewerOpen = gw.streamViewerOpenIntent && beacons.length > 0;
  voice.streamViewerLayout = gw.streamViewerLayoutIntent ?? base.streamViewerLayout;
  return voice;
}

/** The state of a user who belongs to no ordinary Town: onboarding, with the Town list kept. */
function noTownState(gw: CommunityContext, base: GatewayState, towns: Wire[]): GatewayState {
  const user = gw.session.user;
  const town: Town = {
    ...base.town,
    roles: [],
    memberships: [],
    feed: [],
    events: [],
    mods: [],
    snapshots: [],
    activity: [],
    recaps: [],
    profiles: [
      {
        id: user.id,
        handle: user.handle,
        displayName: user.displayName,
        initials: initialsOf(user.displayName),
        accent: user.accent,
        status: "online",
      },
    ],
    server: unconfiguredServer("Your Town"),
  };
  return {
    ...base,
    experienceMode: "community",
    communityConnection: "connected",
    onboardingComplete: false,
    role: "host",
    currentPermissions: [...allTownPermissions],
    currentProfileId: user.id,
    demoMoment: "quiet",
    notifications: [],
    townDirectory: mapList(towns, mapTownSummary, towns.length),
    townCache: {},
    directUnreadCount: 0,
    voice: structuredClone(gw.state?.voice ?? base.voice),
    town,
  };
}

export async function refreshSnapshot(gw: CommunityContext): Promise<void> {
  // 1. The epoch, the local base and what the page alone knows.
  const epoch = gw.contextEpoch;
  const base = await gw.loadLocalBase();
  if (gw.streamViewerLayoutIntent === null) gw.streamViewerLayoutIntent = base.voice.streamViewerLayout;
  const participants = previousParticipants(gw.state);

  // 2. The Town list, less the Towns whose socket was denied.
  const listed = await gw.api.request<unknown>("/towns");
  // Without a readable Town list the page cannot tell which Towns are the user's.
  if (!Array.isArray(listed)) throw unreadableAnswer(200);
  const towns = windowed<unknown>(listed, LIST_WINDOWS.towns)
    .filter((entry): entry is Wire => isRecord(entry) && typeof entry.id === "string" && entry.id !== "")
    .filter((entry) => !gw.deniedRealtimeTowns.has(entry.id));
  if (gw.contextEpoch !== epoch) return;

  // 3. No ordinary Town: onboarding.
  const ordinary = towns.filter((entry) => entry.is_capital !== true);
  if (ordinary.length === 0) {
    gw.townId = null;
    gw.state = noTownState(gw, base, towns);
    gw.emit();
    return;
  }

  // 4. The current Town, remembered at once.
  const chosen =
    towns.find((entry) => entry.id === gw.townId) ?? ordinary.find((entry) => entry.role === "owner") ?? ordinary[0];
  const townId = String(chosen.id);
  gw.townId = townId;

  // 5. Members and the user's permissions.
  const answeredMembers = await gw.api.request<unknown>(apiPath`/towns/${townId}/members`);
  const userId = gw.session.user.id;
  const owner = chosen.role === "owner";
  const everyMember = Array.isArray(answeredMembers) ? answeredMembers.filter(isRecord) : [];
  const ownIndex = everyMember.findIndex((member) => isRecord(member.user) && member.user.id === userId);
  const own = ownIndex >= 0 ? everyMember[ownIndex] : undefined;
  // The window keeps the user's own entry wherever the service lists it.
  const members = windowed<Wire>(everyMember, LIST_WINDOWS.members);
  if (ownIndex >= LIST_WINDOWS.members) members.push(everyMember[ownIndex]);
  const ownPermissions = own && Array.isArray(own.effective_permissions) ? own.effective_permissions : [];
  const permissions: string[] = owner
    ? [...allTownPermissions]
    : windowed<unknown>(ownPermissions).filter((entry): entry is string => typeof entry === "string");
  const holds = (permission: string) => owner || permissions.includes(permission);

  // 6. The batch, then the direct conversations.
  const batch = await readBatch(gw, chosen, holds);
  const answeredConversations = await gw.api.optionalRequest<unknown>("/direct/conversations", []);
  const conversations = windowed<unknown>(answeredConversations, LIST_WINDOWS.conversations).filter(isRecord);

  // 7. A device without an account session asks for one.
  let sessions = Array.isArray(batch.sessions) ? batch.sessions : [];
  if (sessions.length === 0) sessions = await upgradeSession(gw);

  // 8. Live voice.
  gw.liveVoiceEnabled = batch.capabilities?.live_voice === true;

  // 9. Profiles.
  const profiles = buildProfiles(members, batch.steamPresence, batch.feed);

  // 10. A switch or a denial meanwhile drops the pass.
  if (gw.contextEpoch !== epoch || gw.townId !== townId) return;

  // 11-12. The new state.
  const earlier = gw.state;
  const previousVoice = earlier?.voice ?? null;
  const volumes = previousVoice?.participantVolumes ?? base.voice.participantVolumes;
  const rooms = mapList(batch.voice, (room) => mapVoiceRoom(room, { previousParticipants: participants, volumes }));
  const catalogEntry = batch.game
    ? batch.catalog.find((entry) => isRecord(entry) && entry.slug === batch.game?.template_slug)
    : undefined;
  // A game answer that cannot be read leaves the Town without a configured server.
  const server = batch.game
    ? mapList([batch.game], (game) => mapGameServer(game, catalogEntry, batch.snapshots, batch.catalog))[0]
    : undefined;
  const game = server ? batch.game : null;
  const { role: _role, ...summary } = mapTownSummary(chosen);
  const town: Town = {
    ...summary,
    appearance: mapTownAppearance(chosen, base.town.appearance?.scene),
    inviteCode: gw.lastInviteToken,
    invites: mapList(batch.invites, mapTownInvite),
    server: server ?? unconfiguredServer(summary.name ?? "", batch.gameTarget),
    roles: mapList(batch.roles, mapTownRole),
    profiles,
    memberships: mapList(members, (member) => mapMembership(member, owner), members.length),
    feed: mapList(batch.feed, mapFeedPost),
    events: mapList(batch.events, mapTownEvent),
    voiceRooms: rooms,
    gameSpaces: mapList(batch.gameSpaces, mapGameSpace),
    liveStreams: mapList(batch.beacons, mapLiveStreamBeacon),
    recaps: mapList(batch.recaps, mapRecap),
    mods: [],
    activity: [],
    snapshots: mapList(batch.snapshots, (snapshot) => mapWorldSnapshot(snapshot, game?.observed_version)),
  };

  const voice = mergeVoiceSnapshot({
    base: base.voice,
    earlier: previousVoice,
    gw,
    connected: gw.voiceConnected(),
    userId,
    town: { id: townId, name: summary.name ?? "" },
    rooms,
    beacons: batch.beacons.filter((beacon) => isRecord(beacon) && typeof beacon.lease_id === "string"),
    profiles,
    now: new Date(gw.now()).toISOString(),
  });

  const carried = earlier ?? base;
  gw.state = {
    ...structuredClone(carried),
    experienceMode: "community",
    communityConnection: "connected",
    emailDeliveryAvailable: emailDeliveryReady(batch.capabilities),
    clientCapabilities: mapClientCapabilities(batch.clientCapabilities ?? clientCapabilitiesFallback(detectPlatform())),
    onboardingComplete: true,
    role: owner ? "host" : "friend",
    currentPermissions: permissions,
    currentProfileId: userId,
    currentView: roleViewRule(String(carried.currentView ?? "tonight"), owner, permissions),
    townDirectory: mapList(towns, mapTownSummary, towns.length),
    townCache: {},
    highways: mapList(batch.highways, mapHighway),
    cities: mapList(batch.cities, mapCity),
    town,
    voice,
    notifications: mapList(batch.notifications, mapAppNotification),
    accountSessions: mapList(sessions, mapAccountSession),
    moderationReports: mapList(batch.reports, mapModerationReport),
    townBans: mapList(batch.bans, mapTownBan),
    auditEvents: mapList(batch.audit, mapAuditEvent),
    blockedProfileIds: batch.blocks
      .map((entry) => entry?.blocked_id)
      .filter((id): id is string => typeof id === "string"),
    directUnreadCount: conversations.reduce((sum, conversation) => sum + (Number(conversation?.unread_count) || 0), 0),
  };

  // 13. The realtime socket, while the page is shown or a call is on.
  if (!gw.page.hidden() || voice.connection !== "disconnected") gw.connectSocket();

  // 14.
  gw.emit();

  // 15. Recovery events after a resynchronising refresh.
  const mark = gw.pendingRecovery;
  if (mark && !gw.page.hidden() && !gw.reauthRequired) {
    gw.pendingRecovery = null;
    if (mark.epoch === gw.contextEpoch && mark.townId === gw.townId) {
      gw.raise("quillora:sessions-changed");
      gw.raise("quillora:tabletop-changed", { townId: mark.townId, resync: true });
    }
  }
}
