// The offline demo gateway: the same operations as the signed-in gateway, on local data. Every change
// goes through `commit` (copy, replace, wait for the save, then hand each listener its own copy).

import { allTownPermissions, hasPermission, memberToolPermissions } from "../community/permissions";
import { initialsOf } from "../community/records";
import type {
  CapitalOverview,
  CrossroadsEvent,
  DirectContact,
  DirectConversation,
  DirectMessage,
  DirectMessagePage,
  FeedPost,
  FileAttachment,
  OpenTable,
  OpenTableJoinResult,
  Profile,
  PublicProfile,
  Town,
  TownCard,
  TownEvent,
  TownInvite,
  TownSummary,
} from "../community/records";
import { cloneState, type GatewayListener, type GatewayState, type ViewId } from "../gateway/state";
import { completePrototypeRecord, createPreferencesStore, withoutPageLocalUrls, type PrototypeStore } from "./persistence";
import {
  FRIEND_PERSONA,
  HOST_PERSONA,
  createPrototypeState,
  demoId as makeDemoId,
  systemTimeZone,
  toDemoCrossroadsEvent,
} from "./seed";

export const demoSentences = {
  avatar: "Choose an image up to 5 MB",
  chatUnavailable: "Private chat is unavailable for this member",
  conversationNotFound: "Conversation not found",
  emptyMessage: "Write a message or attach an image",
  chatImage: "Choose a PNG, JPEG, WebP, or GIF up to 8 MB",
  chatImageNotFound: "Chat image not found",
  openTableGone: "Open Table is no longer available",
  notYetInDemo: "This part of the Quillora demo is not available yet.",
} as const;

const AVATAR_LIMIT = 5 * 1024 * 1024;
const CHAT_IMAGE_LIMIT = 8 * 1024 * 1024;
const CHAT_IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif"]);
const DIRECT_PAGE = 50;
const OPEN_TABLE_SEATS = 8;

export type DemoMoment = "quiet" | "gathering" | "live" | "warning" | "recap";

const MOMENT_STATUSES: Record<string, Record<string, string>> = {
  quiet: { corin: "online", wick: "offline", tamber: "offline", oki: "away", lune: "offline", dace: "offline" },
  live: { corin: "playing", wick: "playing", tamber: "playing", oki: "playing", lune: "online", dace: "offline" },
  warning: { corin: "online", wick: "online", tamber: "away", oki: "offline", lune: "offline", dace: "offline" },
  other: { corin: "playing", wick: "playing", tamber: "online", oki: "online", lune: "away", dace: "offline" },
};

interface StoredAttachment {
  metadata: FileAttachment;
  file: File;
}

export interface PrototypeGatewayOptions {
  persistence?: PrototypeStore;
  /** Clock in milliseconds since the epoch. */
  now?: () => number;
  random?: () => number;
}

/** Operations of the signed-in gateway whose demo forms come with later work; each fails with a sentence. */
export const DEMO_OPERATIONS_NOT_YET_AVAILABLE = [
  "addGameSpaceInitiativeEntry", "addGameSpaceResource", "addStudioBrowserSource", "advanceGameSpaceInitiative",
  "applyGameSettings", "applyGameUpdate", "appointCityRepresentative", "approveHighway", "archiveGameSpace",
  "assignTownRoles", "attachScreenShareVideo", "attachStreamVideo", "banMember", "beginModChange", "blockProfile",
  "cancelCrossroadsEvent", "changeTabletop", "checkGameUpdate", "checkInCrossroadsEvent", "clearSteamGameTarget",
  "clearStudioExternalOutput", "closeStreamViewer", "createCampaignTable", "createCity", "createCityProposal",
  "createCrossroadsEvent", "createEvent", "createFeedPost", "createFeedTemplate", "createGameSnapshot",
  "createGameSpaceSession", "createHighwayInvite", "createRally", "createTownRole", "createVoiceRoom",
  "deleteFeedPost", "deleteGameSpaceResource", "deleteTownRole", "detachStreamVideo", "disableTownEmote",
  "discardFeedAttachment", "discardFeedMedia", "dismissModChange", "editFeedPost", "endRally", "exportTabletop",
  "gamePlayerAction", "getCampaignTable", "getFeedAttachment", "getFeedMedia", "getFeedMediaStatus", "getTabletop",
  "getTownEmote", "isStudioExternalOutputConfigured", "issueCalendarFeed", "joinGame", "joinGameSpace",
  "joinRoadVoice", "joinVoice", "leaveCity", "leaveVoice", "listCityProposals", "listGameSpaces",
  "listHighwayInvites", "listRecoverableStudioRecordings", "listStudioCaptureTargets", "listStudioVideoDevices",
  "listTabletopImages", "loadCalendar", "loadFeedJournal", "loadFeedTemplates", "loadFeedThread", "loadGameCatalog",
  "loadGameConsole", "loadGameSpaceLog", "loadGameSpaceSessionMemory", "loadRoadsOverview", "loadTabletopImage",
  "loadTownEmotes", "loadVisitorPlace", "openScreenSharePopout", "openStreamViewer", "planGameSettings",
  "postGameSpaceLog", "postMessage", "powerServer", "previewEventAudiences", "probeStudioEngine", "proposeHighway",
  "publishFeedBridge", "publishGameSpaceSessionMemory", "ratifyCity", "recordGameSpaceCanarySession",
  "recoverStudioRecording", "redeemHighwayInvite", "refreshGameServer", "refreshRoads", "removeMember",
  "removeStudioBrowserSource", "removeTabletopImage", "renameVoiceRoom", "replyToPost", "reportPost",
  "requestAdditionalGame", "requestStreamClip", "resetGameWorld", "resolveCityProposal", "resolveFeedPost",
  "resolveModerationReport", "restoreSnapshot", "retryFeedMedia", "revealGamePassword", "revokeCalendarFeed",
  "revokeFeedBridge", "revokeHighwayInvite", "revokeTownBan", "rollGameSpaceDice", "rotateGamePassword", "rsvp",
  "rsvpCrossroadsEvent", "rsvpGameSpaceSession", "runGameSpaceCommand", "runModChange", "saveStudioExternalOutput",
  "saveStudioReplay", "sendGameConsole", "setCrossroadsEventAudiences", "setDeafened", "setDevices",
  "setEventReminders", "setFeedRead", "setFeedThread", "setGameSpaceRead", "setHighwayState", "setMuted",
  "setParticipantVolume", "setPresence", "setPushToTalk", "setScreenShareAudioMuted", "setScreenShareAudioVolume",
  "setScreenShareQuality", "setSteamGameTarget", "setStreamAudience", "setStreamAudio", "setStreamQuality",
  "setStreamViewerLayout", "setStudioExternalOutput", "setStudioRecording", "setVoiceEventSounds",
  "setVoiceInputSensitivity", "setVoiceQuality", "startGameSpaceCanary", "startGameSpaceInitiative",
  "startGameSpaceSession", "startMicrophoneTest", "startScreenShare", "startStudioBroadcast", "stopMicrophoneTest",
  "stopScreenShare", "togglePin", "toggleReaction", "toggleSavedPost", "unblockProfile", "updateCampaignTable",
  "updateCrossroadsEvent", "updateFeedTemplate", "updateGameSpaceMember", "updateGameSpaceSessionMemory",
  "updateHighwayPolicy", "updateTownAppearance", "updateTownIdentity", "updateTownRole", "uploadFeedAttachment",
  "uploadFeedMedia", "uploadTabletopImage", "uploadTownEmote", "voteCityProposal", "voteFeedPoll",
  "voteGameSpaceSessionDate", "wrapGameSpaceSession",
] as const;

export type PendingDemoOperation = (...args: unknown[]) => Promise<never>;

/** The error of a demo operation that is not built yet; never a silent success. */
export class DemoOperationUnavailableError extends Error {
  readonly operation: string;
  constructor(operation: string) {
    super(demoSentences.notYetInDemo);
    this.name = "DemoOperationUnavailableError";
    this.operation = operation;
  }
}

/** The view a persona may stay on: a friend leaves "mods", "timeline" and, without member tools, "members". */
export function demoViewRule(state: Pick<GatewayState, "role" | "currentPermissions">, view: string): string {
  if (state.role !== "friend") return view;
  if (view === "mods" || view === "timeline") return "tonight";
  if (view === "members" && !memberToolPermissions.some((permission) => state.currentPermissions.includes(permission))) {
    return "tonight";
  }
  return view;
}

/** The Town whose rooms hold the user's voice presence. */
export function activeVoiceTown(state: GatewayState): Town | undefined {
  const voiceTownId = state.voice.townId;
  if (!voiceTownId || voiceTownId === state.town.id) return state.town;
  return state.townCache[voiceTownId];
}

function membershipPermissions(town: Town, profileId: string): string[] {
  return [...(town.memberships.find((membership) => membership.profileId === profileId)?.effectivePermissions ?? [])];
}

function townCard(summary: TownSummary): TownCard {
  return { id: summary.id, name: summary.name, tagline: summary.tagline, accent: summary.accent, activeMembers: 0 };
}

function publicProfile(profile: Profile): PublicProfile {
  const result: PublicProfile = { id: profile.id, handle: profile.handle, displayName: profile.displayName, accent: profile.accent };
  if (profile.avatarUrl !== undefined) result.avatarUrl = profile.avatarUrl;
  return result;
}

export interface PrototypeGateway extends Record<(typeof DEMO_OPERATIONS_NOT_YET_AVAILABLE)[number], PendingDemoOperation> {}

export class PrototypeGateway {
  private readonly persistence: PrototypeStore;
  private readonly now: () => number;
  private readonly random: () => number;
  private state: GatewayState;
  private readonly listeners = new Set<GatewayListener>();
  private loaded = false;
  private loading: Promise<void> | null = null;

  // In memory only, for the page's lifetime; not cleared by a reset.
  private readonly prototypeAttachments = new Map<string, StoredAttachment>();
  private readonly prototypeDirectAttachments = new Map<string, StoredAttachment>();
  private readonly prototypeDirectPairs = new Map<string, [string, string]>();
  private readonly prototypeDirectMessages: DirectMessage[] = [];
  private readonly prototypeDirectReads = new Map<string, string>();

  constructor(options: PrototypeGatewayOptions = {}) {
    this.persistence = options.persistence ?? createPreferencesStore();
    this.now = options.now ?? (() => Date.now());
    this.random = options.random ?? Math.random;
    this.state = createPrototypeState(this.now());
    this.prototypeDirectPairs.set("direct-corin-wick", [HOST_PERSONA, FRIEND_PERSONA]);
    this.prototypeDirectMessages.push({
      id: "direct-message-welcome",
      conversationId: "direct-corin-wick",
      senderId: FRIEND_PERSONA,
      body: "Want me to save you a spot in voice tonight?",
      attachments: [],
      createdAt: new Date(this.now() - 14 * 60_000).toISOString(),
    });
  }

  // ---- core ----------------------------------------------------------------------------------------

  async load(): Promise<GatewayState> {
    if (!this.loaded) {
      this.loading ??= (async () => {
        try {
          const stored = await this.persistence.load();
          this.state = completePrototypeRecord(stored, createPrototypeState(this.now()));
          this.loaded = true;
        } finally {
          this.loading = null;
        }
      })();
      await this.loading;
    }
    return cloneState(this.state);
  }

  subscribe(listener: GatewayListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private emit(): void {
    for (const listener of [...this.listeners]) listener(cloneState(this.state));
  }

  /** Copy, change, replace, wait for the save, then tell every listener. A failed save tells nobody. */
  private async commit(recipe: (draft: GatewayState) => void): Promise<void> {
    const draft = cloneState(this.state);
    recipe(draft);
    this.state = draft;
    await this.persistence.save(withoutPageLocalUrls(cloneState(draft)));
    this.emit();
  }

  private iso(offsetMs = 0): string {
    return new Date(this.now() + offsetMs).toISOString();
  }

  private demoId(prefix: string): string {
    return makeDemoId(prefix, this.now(), this.random);
  }

  async retryCommunityConnection(): Promise<boolean> {
    return true;
  }

  async navigate(view: ViewId | string): Promise<void> {
    await this.commit((draft) => {
      draft.currentView = demoViewRule(draft, view);
    });
  }

  async setScenario(scenario: string): Promise<void> {
    await this.commit((draft) => {
      draft.changeScenario = scenario;
    });
  }

  async completeOnboarding(displayName: string, townName: string): Promise<void> {
    const name = (displayName ?? "").trim();
    const town = (townName ?? "").trim();
    await this.commit((draft) => {
      const host = draft.town.profiles.find((profile) => profile.id === HOST_PERSONA);
      if (host) {
        if (name) host.displayName = name;
        host.initials = initialsOf(host.displayName);
      }
      if (town) {
        draft.town.name = town;
        draft.town.server.name = town;
      }
      const summary = draft.townDirectory.find((entry) => entry.id === draft.town.id);
      if (summary) summary.name = draft.town.name;
      draft.townCache[draft.town.id] = cloneState(draft.town);
      const capital = Object.values(draft.townCache).find((cached) => cached.isCapital);
      const capitalHost = capital?.profiles.find((profile) => profile.id === HOST_PERSONA);
      if (capitalHost && host) {
        capitalHost.displayName = host.displayName;
        capitalHost.initials = host.initials;
      }
      draft.onboardingComplete = true;
      draft.currentView = "tonight";
    });
  }

  async resetPrototype(): Promise<void> {
    await this.persistence.clear();
    this.state = createPrototypeState(this.now());
    this.loaded = true;
    this.emit();
  }

  async switchTown(townId: string): Promise<boolean> {
    if (!this.state.townDirectory.some((entry) => entry.id === townId)) return false;
    await this.commit((draft) => {
      const target = draft.townCache[townId];
      if (!target) return;
      draft.townCache[draft.town.id] = cloneState(draft.town);
      draft.town = cloneState(target);
      const membership = draft.town.memberships.find((entry) => entry.profileId === draft.currentProfileId);
      draft.role = !draft.town.isCapital && membership?.role === "owner" ? "host" : "friend";
      draft.currentPermissions =
        draft.role === "host" ? [...allTownPermissions] : [...(membership?.effectivePermissions ?? [])];
      if (draft.town.isCapital) draft.currentView = "capital-home";
      else if (String(draft.currentView).startsWith("capital-")) draft.currentView = "tonight";
      draft.currentView = demoViewRule(draft, draft.currentView);
    });
    return this.state.town.id === townId;
  }

  async switchRole(role: "host" | "friend"): Promise<void> {
    await this.commit((draft) => {
      if (draft.voice.connection !== "disconnected") {
        const voiceTown = activeVoiceTown(draft);
        for (const room of voiceTown?.voiceRooms ?? []) {
          room.participants = room.participants.filter((entry) => entry.profileId !== draft.currentProfileId);
        }
      }
      draft.role = draft.town.isCapital ? "friend" : role;
      draft.currentProfileId = role === "host" ? HOST_PERSONA : FRIEND_PERSONA;
      draft.currentPermissions =
        draft.role === "host" ? [...allTownPermissions] : membershipPermissions(draft.town, draft.currentProfileId);
      if (draft.role === "friend" && (draft.currentView === "mods" || draft.currentView === "timeline")) {
        draft.currentView = "tonight";
      }
      const share = draft.voice.screenShare;
      draft.voice.roomId = null;
      draft.voice.townId = null;
      draft.voice.townName = "";
      draft.voice.roomName = "";
      draft.voice.connection = "disconnected";
      draft.voice.screenShare = {
        status: "idle",
        publisherId: null,
        local: false,
        hasAudio: false,
        encrypted: false,
        audioVolume: share?.audioVolume ?? 1,
        audioMuted: share?.audioMuted ?? false,
        quality: share?.quality ?? "balanced",
      };
    });
  }

  async setDemoMoment(moment: DemoMoment | string): Promise<void> {
    const now = this.now();
    const at = (minutes: number) => new Date(now + minutes * 60_000).toISOString();
    await this.commit((draft) => {
      const town = draft.town;
      draft.demoMoment = moment;
      const isDemoItem = (item: { id: string }) => item.id.startsWith("demo-");
      town.events = town.events.filter((item) => !isDemoItem(item));
      town.feed = town.feed.filter((item) => !isDemoItem(item));
      town.recaps = town.recaps.filter((item) => !isDemoItem(item));
      draft.notifications = draft.notifications.filter((item) => !isDemoItem(item));

      for (const event of town.events) {
        if (event.kind === "rally" && event.status !== "ended") {
          event.status = "ended";
          event.endedAt = at(0);
        }
      }

      const statuses = MOMENT_STATUSES[moment] ?? MOMENT_STATUSES.other;
      const game = town.server.templateSlug === "7-days-to-die" ? "7 Days to Die" : town.server.name;
      for (const profile of town.profiles) {
        profile.status = statuses[profile.id] ?? "offline";
        if (profile.status === "playing") profile.game = game;
        else delete profile.game;
      }

      town.server.state = moment === "warning" ? "error" : "running";
      town.server.playersOnline =
        moment === "quiet" || moment === "warning" || moment === "recap"
          ? 0
          : Math.min(town.server.maxPlayers, moment === "live" ? 6 : 4);
      const latest = town.snapshots.find((snapshot) => snapshot.id === "snap-latest");
      if (latest) latest.health = moment === "warning" ? "warning" : "healthy";

      const four = ["corin", "wick", "tamber", "oki"];
      const post = (fields: Partial<FeedPost> & Pick<FeedPost, "id" | "authorId" | "body" | "createdAt" | "kind">): FeedPost => ({
        pinned: false, saved: false, following: false, muted: false, expiresAt: null, resolvedAt: null, editedAt: null,
        deletedAt: null, acceptedReplyId: null, gameInstanceId: null, eventId: null, recapId: null, sourceGameSpaceId: null,
        reactions: {}, replies: [], replyCount: 0, attachments: [], media: [], audiences: [], ...fields,
      });

      if (moment === "live") {
        const rally: TownEvent = {
          id: "demo-rally-live", title: "The Town is playing now", startsAt: at(-32), durationMinutes: 120,
          description: "Wick pulled everyone into the world.", hostId: "wick", creatorId: "wick",
          going: [...four], maybe: ["lune"], kind: "rally", status: "live", endedAt: null,
        };
        town.events.unshift(rally);
        town.feed.unshift(post({
          id: "demo-post-live", authorId: "wick", body: "We’re in now — join when you’re ready.", createdAt: at(-32),
          kind: "event", eventId: rally.id, reactions: { "⚔️": ["tamber", "oki"] },
        }));
        draft.notifications.unshift({
          id: "demo-notice-live", kind: "rally", title: "The Town is playing now", body: "Four friends are already in the world.",
          view: "tonight", eventId: rally.id, createdAt: at(-30), readAt: null, hostOnly: false,
        });
      } else if (moment === "warning") {
        draft.notifications.unshift({
          id: "demo-notice-warning", kind: "server", title: "World safety needs attention",
          body: "The latest health check found a save warning. Players stayed out.", view: "timeline",
          createdAt: at(0), readAt: null, hostOnly: true,
        });
      } else if (moment === "recap") {
        const rally: TownEvent = {
          id: "demo-rally-recap", title: "Friday cave run", startsAt: at(-126), durationMinutes: 122,
          description: "A spontaneous trip under the mountain.", hostId: "tamber", creatorId: "tamber",
          going: [...four], maybe: [], kind: "rally", status: "ended", endedAt: at(0),
        };
        town.events.unshift(rally);
        town.recaps.unshift({
          id: "demo-recap-latest", eventId: rally.id, title: rally.title, startedAt: rally.startsAt, endedAt: at(0),
          participantIds: [...four], durationMinutes: 122, worldSaved: true,
          highlight: "Oki found the ancient city, and the whole group made it home.", createdAt: at(0),
        });
        town.feed.unshift(post({
          id: "demo-post-recap", authorId: "tamber", body: "Friday cave run wrapped up · 4 friends · world saved safely.",
          createdAt: at(0), kind: "recap", recapId: "demo-recap-latest", reactions: { "✨": ["corin", "wick"] },
        }));
        draft.notifications.unshift({
          id: "demo-notice-recap", kind: "snapshot", title: "Tonight’s world is safely tucked away",
          body: "The session recap and verified save are ready.", view: "feed", createdAt: at(0), readAt: null, hostOnly: false,
        });
      }
    });
  }

  // ---- invitations and account sessions ---------------------------------------------------------------

  async createInvite(options: { expiresHours?: number; maxUses?: number } = {}): Promise<string> {
    if (this.state.role !== "host") return "";
    const expiresHours = options.expiresHours ?? 168;
    const maxUses = options.maxUses ?? 1;
    const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    let code = "SURVIVE-";
    for (let i = 0; i < 4; i++) code += alphabet[Math.floor(this.random() * alphabet.length)];
    const invite: TownInvite = {
      id: this.demoId("invite"),
      expiresAt: this.iso(expiresHours * 3_600_000),
      maxUses,
      uses: 0,
      revoked: false,
      createdAt: this.iso(),
    };
    await this.commit((draft) => {
      draft.town.inviteCode = code;
      draft.town.invites.unshift(invite);
      draft.inviteModalOpen = true;
    });
    return `quillora://invite/${code}`;
  }

  async revokeInvite(inviteId: string): Promise<void> {
    if (this.state.role !== "host") return;
    await this.commit((draft) => {
      const invite = draft.town.invites.find((entry) => entry.id === inviteId);
      if (invite) invite.revoked = true;
    });
  }

  async acceptInvite(code: string): Promise<boolean> {
    const expected = this.state.town.inviteCode;
    if (!expected || (code ?? "").trim().toUpperCase() !== expected) return false;
    await this.commit((draft) => {
      draft.onboardingComplete = true;
      draft.role = "friend";
      draft.currentProfileId = FRIEND_PERSONA;
      // The friend persona holds its own membership's permissions, not the host's.
      draft.currentPermissions = membershipPermissions(draft.town, FRIEND_PERSONA);
    });
    return true;
  }

  async revokeAccountSession(sessionId: string): Promise<boolean> {
    const session = this.state.accountSessions.find((entry) => entry.id === sessionId);
    if (!session || session.current) return false;
    await this.commit((draft) => {
      draft.accountSessions = draft.accountSessions.filter((entry) => entry.id !== sessionId);
    });
    return true;
  }

  // ---- profile ---------------------------------------------------------------------------------------------

  private async changeOwnProfile(change: (profile: Profile) => void): Promise<Profile> {
    let result: Profile | undefined;
    await this.commit((draft) => {
      const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
      if (!profile) return;
      change(profile);
      result = cloneState(profile);
    });
    if (!result) throw new Error("Your Quillora profile is not part of this Town.");
    return result;
  }

  updateProfile(input: { displayName: string; bio: string; favoriteGames: string; accent: string }): Promise<Profile> {
    return this.changeOwnProfile((profile) => {
      profile.displayName = (input.displayName ?? "").trim();
      profile.initials = initialsOf(profile.displayName);
      profile.bio = (input.bio ?? "").trim();
      profile.favoriteGames = (input.favoriteGames ?? "").trim();
      profile.accent = input.accent;
    });
  }

  async uploadProfileAvatar(file: File): Promise<Profile> {
    if (!file.type.startsWith("image/") || file.size > AVATAR_LIMIT) throw new Error(demoSentences.avatar);
    const url = URL.createObjectURL(file);
    return this.changeOwnProfile((profile) => {
      profile.avatarUrl = url;
    });
  }

  deleteProfileAvatar(): Promise<Profile> {
    return this.changeOwnProfile((profile) => {
      delete profile.avatarUrl;
    });
  }

  // ---- private messages ----------------------------------------------------------------------------------

  private contactFor(profileId: string): DirectContact | undefined {
    const state = this.state;
    if (profileId === state.currentProfileId) return undefined;
    const profile =
      state.town.profiles.find((entry) => entry.id === profileId) ??
      Object.values(state.townCache)
        .flatMap((town) => town.profiles)
        .find((entry) => entry.id === profileId);
    if (!profile) return undefined;
    const contact: DirectContact = {
      id: profile.id,
      handle: profile.handle,
      displayName: profile.displayName,
      initials: profile.initials,
      accent: profile.accent,
      bio: profile.bio ?? "",
      favoriteGames: profile.favoriteGames ?? "",
      sharedTownNames: [state.town.name],
      canMessage: !state.blockedProfileIds.includes(profile.id),
    };
    if (profile.avatarUrl !== undefined) contact.avatarUrl = profile.avatarUrl;
    return contact;
  }

  private conversationPair(conversationId: string): [string, string] {
    const pair = this.prototypeDirectPairs.get(conversationId);
    if (!pair || !pair.includes(this.state.currentProfileId)) throw new Error(demoSentences.conversationNotFound);
    return pair;
  }

  private otherOf(pair: [string, string]): string {
    return pair[0] === this.state.currentProfileId ? pair[1] : pair[0];
  }

  private buildConversation(id: string, pair: [string, string]): DirectConversation | undefined {
    const me = this.state.currentProfileId;
    const contact = this.contactFor(this.otherOf(pair));
    if (!contact) return undefined;
    const messages = this.prototypeDirectMessages.filter((message) => message.conversationId === id);
    const readAt = this.prototypeDirectReads.get(`${id}:${me}`);
    const now = this.iso();
    const conversation: DirectConversation = {
      id,
      participant: contact,
      unreadCount: messages.filter((message) => message.senderId !== me && (readAt === undefined || message.createdAt > readAt)).length,
      createdAt: messages[0]?.createdAt ?? now,
      updatedAt: messages[messages.length - 1]?.createdAt ?? now,
      canMessage: contact.canMessage,
    };
    const last = messages[messages.length - 1];
    if (last) conversation.lastMessage = cloneState(last);
    return conversation;
  }

  async listDirectContacts(query = ""): Promise<DirectContact[]> {
    const needle = query.trim().toLowerCase();
    return this.state.town.profiles
      .filter((profile) => profile.id !== this.state.currentProfileId)
      .map((profile) => this.contactFor(profile.id))
      .filter((contact): contact is DirectContact => contact !== undefined)
      .filter(
        (contact) =>
          !needle || contact.displayName.toLowerCase().includes(needle) || contact.handle.toLowerCase().includes(needle),
      )
      .sort((a, b) => a.displayName.localeCompare(b.displayName));
  }

  async listDirectConversations(): Promise<DirectConversation[]> {
    const me = this.state.currentProfileId;
    const conversations: DirectConversation[] = [];
    for (const [id, pair] of this.prototypeDirectPairs) {
      if (!pair.includes(me)) continue;
      const conversation = this.buildConversation(id, pair);
      if (conversation) conversations.push(conversation);
    }
    return conversations.sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
  }

  async openDirectConversation(profileId: string): Promise<DirectConversation> {
    const contact = this.contactFor(profileId);
    if (!contact || !contact.canMessage) throw new Error(demoSentences.chatUnavailable);
    const me = this.state.currentProfileId;
    let id = [...this.prototypeDirectPairs].find(([, pair]) => pair.includes(me) && pair.includes(profileId))?.[0];
    if (!id) {
      id = this.demoId("direct");
      this.prototypeDirectPairs.set(id, [me, profileId].sort() as [string, string]);
    }
    return this.buildConversation(id, this.prototypeDirectPairs.get(id)!)!;
  }

  async loadDirectMessages(conversationId: string, before?: string): Promise<DirectMessagePage> {
    this.conversationPair(conversationId);
    const older = this.prototypeDirectMessages.filter(
      (message) => message.conversationId === conversationId && (before === undefined || message.createdAt < before),
    );
    const items = older.slice(-DIRECT_PAGE).map((message) => cloneState(message));
    const page: DirectMessagePage = { items, hasMore: older.length > DIRECT_PAGE };
    if (page.hasMore) page.nextBefore = items[0].createdAt;
    return page;
  }

  async sendDirectMessage(conversationId: string, body: string, attachmentIds: string[] = []): Promise<DirectMessage> {
    const pair = this.conversationPair(conversationId);
    const other = this.contactFor(this.otherOf(pair));
    if (!other || !other.canMessage) throw new Error(demoSentences.chatUnavailable);
    const attachments = attachmentIds
      .map((id) => this.prototypeDirectAttachments.get(id)?.metadata)
      .filter((metadata): metadata is FileAttachment => metadata !== undefined)
      .map((metadata) => cloneState(metadata));
    const text = (body ?? "").trim();
    if (!text && attachments.length === 0) throw new Error(demoSentences.emptyMessage);
    const message: DirectMessage = {
      id: this.demoId("direct-message"),
      conversationId,
      senderId: this.state.currentProfileId,
      body: text,
      attachments,
      createdAt: this.iso(),
    };
    this.prototypeDirectMessages.push(message);
    this.prototypeDirectReads.set(`${conversationId}:${this.state.currentProfileId}`, message.createdAt);
    return cloneState(message);
  }

  async uploadDirectAttachment(conversationId: string, file: File): Promise<FileAttachment> {
    this.conversationPair(conversationId);
    if (file.size === 0 || file.size > CHAT_IMAGE_LIMIT || !CHAT_IMAGE_TYPES.has(file.type)) {
      throw new Error(demoSentences.chatImage);
    }
    const metadata: FileAttachment = {
      id: this.demoId("direct-media"),
      fileName: file.name,
      contentType: file.type,
      sizeBytes: file.size,
      createdAt: this.iso(),
    };
    this.prototypeDirectAttachments.set(metadata.id, { metadata, file });
    return cloneState(metadata);
  }

  async discardDirectAttachment(_conversationId: string, attachmentId: string): Promise<void> {
    this.prototypeDirectAttachments.delete(attachmentId);
  }

  async getDirectAttachment(_conversationId: string, attachmentId: string): Promise<File> {
    const stored = this.prototypeDirectAttachments.get(attachmentId);
    if (!stored) throw new Error(demoSentences.chatImageNotFound);
    return stored.file;
  }

  async markDirectConversationRead(conversationId: string): Promise<void> {
    this.prototypeDirectReads.set(`${conversationId}:${this.state.currentProfileId}`, this.iso());
    const unread = (await this.listDirectConversations()).reduce((sum, conversation) => sum + conversation.unreadCount, 0);
    await this.commit((draft) => {
      draft.directUnreadCount = unread;
    });
  }

  // ---- the Capital -------------------------------------------------------------------------------------------

  async loadCapitalOverview(_timezone?: string): Promise<CapitalOverview> {
    const state = this.state;
    const town = state.town;
    const now = this.now();
    const me = state.currentProfileId;
    const pending = town.events.filter((event) => event.status !== "ended");
    const events = pending.map((event) => toDemoCrossroadsEvent(event, town.id));
    const people = town.profiles.filter((profile) => profile.status !== "offline");
    const source = state.townDirectory.find((entry) => !entry.isCapital) ?? state.townDirectory[0];
    const openTables: OpenTable[] = pending
      .filter((event) => event.status === "live")
      .map((event) => {
        const host = town.profiles.find((profile) => profile.id === event.creatorId) ?? town.profiles[0];
        return {
          event: toDemoCrossroadsEvent(event, town.id),
          host: publicProfile(host),
          sourceTown: townCard(source),
          endsAt: new Date(Date.parse(event.startsAt) + event.durationMinutes * 60_000).toISOString(),
          seatsTaken: event.going.length,
          seatsRemaining: Math.max(0, OPEN_TABLE_SEATS - event.going.length),
          waitlistCount: 0,
          destinationReady: false,
          canJoin: !event.going.includes(me),
        };
      });
    const anchors = events.filter((event) => event.seriesId !== undefined).slice(0, 6);
    const streams = state.voice.streams
      .filter((stream) => stream.audience === "capital")
      .map((stream) => ({
        id: stream.id,
        townId: stream.townId,
        townName: stream.townName,
        roomId: stream.roomId,
        roomName: stream.roomName,
        publisher: { id: stream.publisherId, handle: stream.publisherName, displayName: stream.publisherName, accent: "#72e6bd" },
        startedAt: stream.startedAt,
        expiresAt: new Date(now + 60_000).toISOString(),
      }));
    const overview: CapitalOverview = {
      generatedAt: new Date(now).toISOString(),
      timezone: systemTimeZone() ?? "America/Chicago",
      pulse: {
        activeNow: people.length,
        voiceNow: town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0),
        streamsNow: streams.length,
        openTablesNow: openTables.length,
        startingSoon: events.filter((event) => Date.parse(event.startsAt) < now + 90 * 60_000).length,
      },
      capabilities: { featureEnabled: true, canHostOpenTable: true, hostBlockReason: "", maxTableMinutes: 240, maxTableSeats: 32 },
      openTables,
      voiceRooms: town.voiceRooms.map((room) => ({
        id: room.id,
        name: room.name,
        kind: room.kind,
        memberIds: room.participants.map((entry) => entry.profileId),
      })),
      streams,
      startingSoon: events.slice(0, 6),
      anchorProgramming: anchors,
      bridgedMoments: [],
      connectedTowns: state.townDirectory.filter((entry) => !entry.isCapital).map(townCard),
      people: people.map(publicProfile),
    };
    const nextAnchor: CrossroadsEvent | undefined = anchors[0] ?? events[0];
    if (nextAnchor) overview.nextAnchor = nextAnchor;
    if (openTables.length === 0 && streams.length === 0) {
      overview.emptyState = "The concourse is quiet. Open a Table or meet at the next anchor night.";
    }
    return overview;
  }

  async createCapitalOpenTable(input: {
    title: string;
    description: string;
    durationMinutes?: number;
    capacity?: number;
    sourceTownId?: string;
    destination?: CrossroadsEvent["destination"];
  }): Promise<OpenTable> {
    const me = this.state.currentProfileId;
    const startsAt = this.iso();
    const event: TownEvent = {
      id: this.demoId("event"),
      title: input.title,
      startsAt,
      durationMinutes: 120,
      description: input.description,
      hostId: me,
      creatorId: me,
      going: [me],
      maybe: [],
      kind: "scheduled",
      status: "upcoming",
      endedAt: null,
    };
    const post: FeedPost = {
      id: this.demoId("post"), authorId: me, body: `New event: ${input.title}`, createdAt: startsAt, kind: "event",
      pinned: false, saved: false, following: false, muted: false, expiresAt: null, resolvedAt: null, editedAt: null,
      deletedAt: null, acceptedReplyId: null, gameInstanceId: null, eventId: event.id, recapId: null,
      sourceGameSpaceId: null, reactions: {}, replies: [], replyCount: 0, attachments: [], media: [], audiences: [],
    };
    await this.commit((draft) => {
      draft.town.events.push(cloneState(event));
      draft.town.feed.unshift(post);
    });
    const duration = input.durationMinutes ?? event.durationMinutes;
    await this.commit((draft) => {
      const stored = draft.town.events.find((entry) => entry.id === event.id);
      if (!stored) return;
      stored.status = "live";
      stored.kind = "rally";
      stored.durationMinutes = duration;
    });
    const capacity = Number.isFinite(input.capacity) ? (input.capacity as number) : OPEN_TABLE_SEATS;
    const town = this.state.town;
    const host = town.profiles.find((profile) => profile.id === me) ?? town.profiles[0];
    const source =
      this.state.townDirectory.find((entry) => entry.id === input.sourceTownId) ??
      this.state.townDirectory.find((entry) => !entry.isCapital) ??
      this.state.townDirectory[0];
    const crossroads: CrossroadsEvent = {
      ...toDemoCrossroadsEvent({ ...event, kind: "rally", durationMinutes: duration }, town.id),
      status: "live",
      capacity,
    };
    if (input.destination) crossroads.destination = cloneState(input.destination);
    return {
      event: crossroads,
      host: publicProfile(host),
      sourceTown: townCard(source),
      endsAt: new Date(Date.parse(startsAt) + duration * 60_000).toISOString(),
      seatsTaken: 1,
      seatsRemaining: capacity - 1,
      waitlistCount: 0,
      destinationReady: true,
      canJoin: false,
    };
  }

  async joinCapitalOpenTable(eventId: string): Promise<OpenTableJoinResult> {
    const overview = await this.loadCapitalOverview();
    const table = overview.openTables.find((entry) => entry.event.id === eventId);
    if (!table) throw new Error(demoSentences.openTableGone);
    if (table.seatsRemaining > 0) {
      const result: OpenTableJoinResult = { eventId, outcome: "joined" };
      const destination = table.event.destination;
      if (destination?.destinationId) {
        result.action = {
          kind: destination.kind,
          destinationId: destination.destinationId,
          label: destination.label,
          requiresVoiceConfirmation: false,
        };
      }
      return result;
    }
    return { eventId, outcome: "waitlisted", waitlistPosition: table.waitlistCount + 1 };
  }

  async endCapitalOpenTable(eventId: string): Promise<void> {
    await this.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (event) event.status = "ended";
    });
  }

  // ---- notifications ------------------------------------------------------------------------------------------

  private mayRead(state: GatewayState, hostOnly: boolean | undefined): boolean {
    return !hostOnly || state.role === "host";
  }

  async markNotificationRead(notificationId: string): Promise<void> {
    const readAt = this.iso();
    await this.commit((draft) => {
      const notification = draft.notifications.find((entry) => entry.id === notificationId);
      if (notification && this.mayRead(draft, notification.hostOnly)) notification.readAt = readAt;
    });
  }

  async markAllNotificationsRead(): Promise<void> {
    const readAt = this.iso();
    await this.commit((draft) => {
      for (const notification of draft.notifications) {
        if (this.mayRead(draft, notification.hostOnly)) notification.readAt = readAt;
      }
    });
  }

  async openNotification(notificationId: string): Promise<void> {
    const notification = this.state.notifications.find((entry) => entry.id === notificationId);
    if (!notification || !this.mayRead(this.state, notification.hostOnly)) return;
    await this.markNotificationRead(notificationId);
    await this.navigate(notification.view);
  }

  // ---- Town settings and device preferences ------------------------------------------------------------------

  async openInviteModal(open: boolean): Promise<void> {
    if (open && !hasPermission(this.state, "manage_invites")) return;
    await this.commit((draft) => {
      draft.inviteModalOpen = open;
    });
  }

  setNotifications(enabled: boolean): Promise<void> {
    return this.commit((draft) => {
      draft.notificationsEnabled = enabled;
    });
  }

  setRunAtStartup(enabled: boolean): Promise<void> {
    return this.commit((draft) => {
      draft.runAtStartup = enabled;
    });
  }

  setUiScale(scale: number): Promise<void> {
    return this.commit((draft) => {
      draft.uiScale = scale;
    });
  }

  setUiDensity(density: string): Promise<void> {
    return this.commit((draft) => {
      draft.uiDensity = density;
    });
  }

  setSidebarPreference(preference: string): Promise<void> {
    return this.commit((draft) => {
      draft.sidebarPreference = preference;
    });
  }
}

for (const operation of DEMO_OPERATIONS_NOT_YET_AVAILABLE) {
  Object.defineProperty(PrototypeGateway.prototype, operation, {
    configurable: true,
    writable: true,
    value: function pendingDemoOperation(): Promise<never> {
      return Promise.reject(new DemoOperationUnavailableError(operation));
    },
  });
}
