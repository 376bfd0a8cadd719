// The offline demo's seed: a Town of six friends with a running game server, the Capital, devices,
// notifications and one account session. Every call builds a new seed with times relative to now.

import { allTownPermissions } from "../../community/permissions";
import { SYSTEM_NAME } from "../../platform/system";
import {
  UNCONFIGURED_SERVER_FIGURES,
  type City,
  type CrossroadsEvent,
  type FeedPost,
  type FeedTemplate,
  type GameServer,
  type Highway,
  type Membership,
  type Profile,
  type Town,
  type TownEvent,
  type TownRole,
  type TownSummary,
  type VoiceParticipant,
} from "../../community/records";
import {
  LOCAL_PREFERENCE_DEFAULTS,
  SCREEN_SHARE_DEFAULTS,
  type ChangeStep,
  type GatewayState,
  type VoiceState,
} from "../state";

export { rallyStartTime, rallyTitle } from "../../community/rally";

export const HOST_PERSONA = "corin";
export const FRIEND_PERSONA = "wick";
export const DEMO_TOWN_ID = "town-sunday-survivors";
export const CAPITAL_TOWN_ID = "00000000-0000-4000-8000-000000000001";
export const CAPITAL_PROFILE_ID = "00000000-0000-4000-8000-000000000002";
export const DEMO_INVITE_CODE = "SURVIVE-7QW5";
/** The demo server's access password: a visibly fake placeholder, never a real credential. */
export const DEMO_SERVER_PASSWORD = "demo-only-not-a-real-password";

/** A demo seed's clock: the current time plus n minutes, as ISO text. */
export function minutesFrom(now: number, minutes: number): string {
  return new Date(now + minutes * 60_000).toISOString();
}

/** "<prefix>-<milliseconds since the epoch>-<five random base-36 characters>". */
export function demoId(prefix: string, now: number = Date.now(), random: () => number = Math.random): string {
  let suffix = "";
  for (let i = 0; i < 5; i++) suffix += Math.floor(random() * 36).toString(36);
  return `${prefix}-${now}-${suffix}`;
}

export function createDemoRoles(prefix: string): TownRole[] {
  return [
    {
      id: `${prefix}-steward`,
      name: "Town Steward",
      description: "Trusted caretakers who can keep the Town safe and welcoming.",
      icon: "shield",
      accent: "#70e7b5",
      position: 70,
      permissions: [
        "manage_invites",
        "manage_members",
        "kick_members",
        "ban_members",
        "moderate_posts",
        "review_reports",
        "view_audit",
        "manage_events",
        "manage_voice",
      ],
      isDefault: false,
      isSystem: true,
      memberCount: 1,
    },
    {
      id: `${prefix}-builder`,
      name: "Town Builder",
      description: "People trusted to shape events, post types, media, and connections.",
      icon: "sparkles",
      accent: "#7dd3fc",
      position: 40,
      permissions: ["manage_feed_templates", "manage_events", "manage_voice", "manage_bridges", "manage_media"],
      isDefault: false,
      isSystem: true,
      memberCount: 1,
    },
    {
      id: `${prefix}-neighbor`,
      name: "Neighbor",
      description: "The warm default role for everyone who belongs here.",
      icon: "home",
      accent: "#a7b6b0",
      position: 10,
      permissions: [],
      isDefault: true,
      isSystem: true,
      memberCount: 3,
    },
  ];
}

interface PersonaSeed {
  id: string;
  handle: string;
  displayName: string;
  initials: string;
  accent: string;
  status: string;
  game?: string;
  townRole: "steward" | "builder" | "neighbor" | null;
  joined: number;
  lastSeen: number;
}

const PERSONAS: PersonaSeed[] = [
  {
    id: "corin",
    handle: "corinash",
    displayName: "Corin Ashdown",
    initials: "CA",
    accent: "#70e7b5",
    status: "playing",
    game: "7 Days to Die",
    townRole: null,
    joined: -80000,
    lastSeen: 0,
  },
  {
    id: "wick",
    handle: "wick_4",
    displayName: "Wick",
    initials: "W",
    accent: "#7dd3fc",
    status: "playing",
    game: "7 Days to Die",
    townRole: "neighbor",
    joined: -40000,
    lastSeen: -1,
  },
  {
    id: "tamber",
    handle: "tamberworks",
    displayName: "Tamber",
    initials: "T",
    accent: "#c4b5fd",
    status: "online",
    townRole: "steward",
    joined: -35000,
    lastSeen: -4,
  },
  {
    id: "oki",
    handle: "okiko_runs",
    displayName: "Oki",
    initials: "O",
    accent: "#f6c86b",
    status: "online",
    townRole: "neighbor",
    joined: -30000,
    lastSeen: -9,
  },
  {
    id: "lune",
    handle: "lune-v",
    displayName: "Lune",
    initials: "L",
    accent: "#fb7185",
    status: "away",
    townRole: "neighbor",
    joined: -20000,
    lastSeen: -42,
  },
  {
    id: "dace",
    handle: "dace-builds",
    displayName: "Dace",
    initials: "D",
    accent: "#a3e635",
    status: "offline",
    townRole: "builder",
    joined: -10000,
    lastSeen: -1340,
  },
];

function personaProfile(persona: PersonaSeed): Profile {
  const profile: Profile = {
    id: persona.id,
    handle: persona.handle,
    displayName: persona.displayName,
    initials: persona.initials,
    accent: persona.accent,
    status: persona.status,
  };
  if (persona.game) profile.game = persona.game;
  return profile;
}

/** A feed post with every flag off and every list empty, under the given fields. */
export function demoPost(
  fields: Partial<FeedPost> & Pick<FeedPost, "id" | "authorId" | "body" | "createdAt" | "kind">,
): FeedPost {
  const replies = fields.replies ?? [];
  return {
    pinned: false,
    saved: false,
    following: false,
    muted: false,
    expiresAt: null,
    resolvedAt: null,
    editedAt: null,
    deletedAt: null,
    acceptedReplyId: null,
    gameInstanceId: null,
    eventId: null,
    recapId: null,
    sourceGameSpaceId: null,
    reactions: {},
    replyCount: replies.length,
    attachments: [],
    media: [],
    audiences: [],
    ...fields,
    replies,
  };
}

function demoEvent(fields: Omit<TownEvent, "creatorId" | "kind" | "status" | "endedAt">): TownEvent {
  return { ...fields, creatorId: fields.hostId, kind: "scheduled", status: "upcoming", endedAt: null };
}

function participant(profileId: string, latencyMs: number, extra: Partial<VoiceParticipant> = {}): VoiceParticipant {
  return {
    profileId,
    muted: false,
    deafened: false,
    speaking: false,
    latencyMs,
    volume: 1,
    connectionQuality: "good",
    ...extra,
  };
}

function demoServer(now: number): GameServer {
  return {
    id: "demo-seven-days",
    name: "Sunday Survivors 7DTD",
    game: "steam",
    address: "sunday-survivors.demo.invalid:26900",
    region: "Office beta host",
    state: "running",
    playersOnline: 2,
    maxPlayers: 6,
    cpuPercent: 31.8,
    memoryGb: 4.9,
    memoryLimitGb: 8,
    diskGb: 8.5,
    diskLimitGb: 100,
    uptimeSeconds: 192840,
    version: "V3.1.0 b14",
    loader: "EAC protected",
    lastBackupAt: minutesFrom(now, -660),
    integration: "demo",
    templateSlug: "7-days-to-die",
    nodeHealth: "online",
    nodeLastSeenAt: minutesFrom(now, 0),
    statusObservedAt: minutesFrom(now, 0),
    lastHealthyAt: minutesFrom(now, 0),
    recoveryLevel: "immutable",
    recoveryVerifiedAt: minutesFrom(now, -11),
    restoreValidated: true,
    worldSafe: true,
    worldName: "Cinder Hollow",
    accessConfigured: true,
    catalog: [
      {
        slug: "7-days-to-die",
        displayName: "7 Days to Die",
        appId: 251570,
        available: true,
        joinStrategy: "steam_launch_manual_connect",
        capabilities: {},
      },
      {
        slug: "beammp",
        displayName: "BeamNG.drive (BeamMP)",
        appId: 284160,
        available: false,
        joinStrategy: "beammp_direct",
        capabilities: { deployment_ready: false, requires_node: "xeon" },
      },
      { slug: "minecraft", displayName: "Minecraft", available: false, joinStrategy: "address", capabilities: {} },
      {
        slug: "valheim",
        displayName: "Valheim",
        appId: 892970,
        available: false,
        joinStrategy: "steam_connect",
        capabilities: {},
      },
    ],
  };
}

/** The demo's world night falls about a day ahead: its name says the weekday it really falls on. */
const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
export const WORLD_NIGHT_MINUTES = 1420;
export function worldNightName(now: number): string {
  return `${WEEKDAYS[new Date(minutesFrom(now, WORLD_NIGHT_MINUTES)).getDay()]} world night`;
}

export function createDemoTown(now: number = Date.now()): Town {
  const at = (minutes: number) => minutesFrom(now, minutes);
  const roles = createDemoRoles("sunday");
  const roleByKey = { steward: roles[0], builder: roles[1], neighbor: roles[2] };
  const memberships: Membership[] = PERSONAS.map((persona) => {
    if (persona.townRole === null) {
      return {
        profileId: persona.id,
        role: "owner",
        joinedAt: at(persona.joined),
        lastSeenAt: at(persona.lastSeen),
        roles: [],
        effectivePermissions: [...allTownPermissions],
        highestRolePosition: 10000,
        manageableByRequester: false,
      };
    }
    const role = roleByKey[persona.townRole];
    return {
      profileId: persona.id,
      role: "member",
      joinedAt: at(persona.joined),
      lastSeenAt: at(persona.lastSeen),
      roles: [structuredClone(role)],
      effectivePermissions: [...role.permissions],
      highestRolePosition: role.position,
      manageableByRequester: true,
    };
  });

  return {
    id: DEMO_TOWN_ID,
    name: "Sunday Survivors",
    tagline: "Build reckless. The world is safe.",
    accent: "#70e7b5",
    isCapital: false,
    appearance: { scene: "gathering", focalX: 50, focalY: 50, overlay: 68, blur: 0 },
    inviteCode: DEMO_INVITE_CODE,
    invites: [],
    memberLimit: 32,
    voiceLimit: 20,
    server: demoServer(now),
    roles,
    profiles: PERSONAS.map(personaProfile),
    memberships,
    feed: [
      demoPost({
        id: "post-update",
        authorId: "wick",
        body: "Nether rail is finally connected to the new town. Bring rockets — the ice section is fast.",
        createdAt: at(-36),
        kind: "message",
        replies: [
          {
            id: "reply-1",
            authorId: "tamber",
            body: "Testing it tonight. No promises about surviving.",
            createdAt: at(-24),
          },
        ],
        reactions: { "🔥": ["corin", "tamber"], "🛤️": ["oki"] },
      }),
      demoPost({
        id: "post-event",
        authorId: "corin",
        body: `${worldNightName(now)} is locked in. Better Adventures update is staged, not live, until we all vote.`,
        createdAt: at(-180),
        kind: "event",
        eventId: "event-sunday",
        reactions: { "✅": ["wick", "oki", "tamber"] },
      }),
      demoPost({
        id: "post-system",
        authorId: "corin",
        body: "Quillora created an automatic restore point after the 3:00 AM world save.",
        createdAt: at(-480),
        kind: "system",
      }),
      demoPost({
        id: "post-recap",
        authorId: "corin",
        body: "Last Sunday in the Nether · 4 friends · 2h 45m · world saved safely.",
        createdAt: at(-10150),
        kind: "recap",
        recapId: "recap-last-sunday",
        reactions: { "✨": ["wick", "tamber"] },
      }),
    ],
    events: [
      demoEvent({
        id: "event-sunday",
        title: worldNightName(now),
        startsAt: at(WORLD_NIGHT_MINUTES),
        durationMinutes: 180,
        description: "Finish the Nether rail, then explore the new structures east of spawn.",
        hostId: "corin",
        going: ["corin", "wick", "tamber", "oki"],
        maybe: ["lune"],
      }),
      demoEvent({
        id: "event-build",
        title: "Quiet build hour",
        startsAt: at(4320),
        durationMinutes: 60,
        description: "No agenda. Low-key building and music.",
        hostId: "wick",
        going: ["wick", "dace"],
        maybe: ["corin"],
      }),
    ],
    voiceRooms: [
      {
        id: "lounge",
        name: "The Lounge",
        kind: "lounge",
        participants: [participant("wick", 31, { speaking: true }), participant("tamber", 42)],
      },
      { id: "in-game", name: "In Game", kind: "game", participants: [participant("oki", 27, { muted: true })] },
      { id: "quiet", name: "Quiet Build", kind: "quiet", participants: [] },
    ],
    gameSpaces: [],
    liveStreams: [],
    recaps: [
      {
        id: "recap-last-sunday",
        eventId: "event-last-sunday",
        title: "Last Sunday in the Nether",
        startedAt: at(-10320),
        endedAt: at(-10155),
        participantIds: ["corin", "wick", "tamber", "oki"],
        durationMinutes: 165,
        worldSaved: true,
        highlight: "The Nether rail reached the new town—and everyone survived the first ride.",
        createdAt: at(-10150),
      },
    ],
    mods: [
      {
        id: "fabric-api",
        name: "Fabric API",
        icon: "FA",
        installedVersion: "0.115.1",
        availableVersion: "0.116.0",
        gameVersion: "1.21.4",
        status: "update",
        dependencies: [],
        downloads: "92M",
        loader: "Fabric",
        description: "Core hooks and interoperability for Fabric mods.",
      },
      {
        id: "better-adventures",
        name: "Better Adventures+",
        icon: "BA",
        installedVersion: "2.8.1",
        availableVersion: "3.0.0",
        gameVersion: "1.21.4",
        status: "update",
        dependencies: ["fabric-api", "cloth-config"],
        downloads: "3.4M",
        loader: "Fabric",
        description: "Structures, biomes, and exploration without changing the vanilla feel.",
      },
      {
        id: "sodium",
        name: "Sodium",
        icon: "SO",
        installedVersion: "0.6.5",
        gameVersion: "1.21.4",
        status: "current",
        dependencies: ["fabric-api"],
        downloads: "168M",
        loader: "Fabric",
        description: "Modern rendering engine for higher performance.",
      },
      {
        id: "voice-chat",
        name: "Simple Voice Chat",
        icon: "VC",
        installedVersion: "2.5.27",
        availableVersion: "2.5.28",
        gameVersion: "1.21.4",
        status: "update",
        dependencies: ["fabric-api"],
        downloads: "49M",
        loader: "Fabric",
        description: "Proximity voice inside the Minecraft world.",
      },
      {
        id: "cloth-config",
        name: "Cloth Config",
        icon: "CC",
        installedVersion: "17.0.144",
        gameVersion: "1.21.4",
        status: "current",
        dependencies: [],
        downloads: "127M",
        loader: "Fabric",
        description: "Shared configuration screens and serialization.",
      },
      {
        id: "old-map",
        name: "Atlas Legacy",
        icon: "AL",
        installedVersion: "1.4.2",
        gameVersion: "1.20.1",
        status: "abandoned",
        dependencies: [],
        downloads: "712K",
        loader: "Fabric",
        description: "No longer maintained for current Minecraft versions.",
      },
    ],
    snapshots: [
      {
        id: "snap-latest",
        label: "Daily 4:00 AM recovery point",
        createdAt: at(-660),
        reason: "automatic",
        sizeGb: 8.4,
        gameVersion: "V3.1.0 b14",
        modCount: 0,
        health: "healthy",
        changes: ["World save completed", "Protected copy verified"],
        locked: false,
      },
      {
        id: "snap-adventures",
        label: "Before difficulty settings revision",
        createdAt: at(-4620),
        reason: "pre-change",
        sizeGb: 8.1,
        gameVersion: "V3.1.0 b14",
        modCount: 0,
        health: "healthy",
        changes: ["Settings revision 2", "Save-aware restart", "Health check passed"],
        locked: true,
      },
      {
        id: "snap-fabric",
        label: "Before stable 7DTD update",
        createdAt: at(-14400),
        reason: "pre-change",
        sizeGb: 7.7,
        gameVersion: "V3.1.0 b13",
        modCount: 0,
        health: "healthy",
        changes: ["Server build b13 → b14", "World and profiles preserved"],
        locked: true,
      },
      {
        id: "snap-manual",
        label: "First external survivor session",
        createdAt: at(-28800),
        reason: "manual",
        sizeGb: 7.2,
        gameVersion: "V3.1.0 b13",
        modCount: 0,
        health: "warning",
        changes: ["Manual recovery point", "Off-host verification pending"],
        locked: false,
      },
    ],
    activity: [
      { id: "activity-1", icon: "join", text: "Wick joined the world", createdAt: at(-8) },
      { id: "activity-2", icon: "voice", text: "Tamber joined The Lounge", createdAt: at(-14) },
      { id: "activity-3", icon: "save", text: "World save completed in 418 ms", createdAt: at(-29) },
      { id: "activity-4", icon: "mod", text: "Better Adventures 3.0.0 became available", createdAt: at(-92) },
    ],
  };
}

export function createDemoCapital(demoTown: Town, now: number = Date.now()): Town {
  const at = (minutes: number) => minutesFrom(now, minutes);
  const roles = createDemoRoles("capital");
  const neighbor = roles[2];
  const official: Profile = {
    id: CAPITAL_PROFILE_ID,
    handle: "quillora",
    displayName: "Quillora",
    initials: "QV",
    accent: "#72e6bd",
    status: "online",
  };
  const personas = demoTown.profiles.map((profile) => structuredClone(profile));
  const [first, second, third, fourth] = personas.map((profile) => profile.id);
  return {
    id: CAPITAL_TOWN_ID,
    name: "Quillora",
    tagline: "The capital city where every Town meets.",
    accent: "#72e6bd",
    isCapital: true,
    appearance: { scene: "neutral", focalX: 50, focalY: 44, overlay: 72, blur: 0 },
    inviteCode: "",
    invites: [],
    memberLimit: 100000,
    voiceLimit: 512,
    server: {
      ...structuredClone(demoTown.server),
      id: "capital-game-directory",
      name: "Network game directory",
      address: "",
      region: "Quillora network",
      ...UNCONFIGURED_SERVER_FIGURES,
      version: "Community Highways",
      loader: "Network capital",
    },
    roles,
    profiles: [official, ...personas],
    memberships: [
      {
        profileId: CAPITAL_PROFILE_ID,
        role: "owner",
        joinedAt: at(-100000),
        lastSeenAt: at(0),
        roles: [],
        effectivePermissions: [...allTownPermissions],
        highestRolePosition: 10000,
        manageableByRequester: false,
      },
      ...personas.map((profile): Membership => ({
        profileId: profile.id,
        role: "member",
        joinedAt: at(-80000),
        lastSeenAt: at(profile.status === "offline" ? -1340 : -4),
        roles: [structuredClone(neighbor)],
        effectivePermissions: [],
        highestRolePosition: 10,
        manageableByRequester: true,
      })),
    ],
    feed: [
      demoPost({
        id: "capital-welcome",
        authorId: CAPITAL_PROFILE_ID,
        body: "Welcome to Quillora, the capital of the private network. Meet players from other Towns, find a game, and bring new routes home.",
        createdAt: at(-90),
        kind: "system",
        pinned: true,
        reactions: { "🏛️": [first, second, third] },
      }),
      demoPost({
        id: "capital-highways",
        authorId: CAPITAL_PROFILE_ID,
        body: "Community Highways are opening soon: linked Towns will be able to rally, share events, and travel to each other's game servers with a visitor pass.",
        createdAt: at(-42),
        kind: "discovery",
        reactions: { "🛤️": [first, second, third, fourth] },
      }),
    ],
    events: [
      demoEvent({
        id: "capital-welcome-night",
        title: "Capital welcome night",
        startsAt: at(1800),
        durationMinutes: 120,
        description: "Meet other Towns, find a server, and start the first Community Highways.",
        hostId: CAPITAL_PROFILE_ID,
        going: [first, second, third],
        maybe: [],
      }),
    ],
    voiceRooms: [
      { id: "capital-commons", name: "Capital Commons", kind: "lounge", participants: [] },
      { id: "capital-lfg", name: "Looking for Group", kind: "game", participants: [] },
      { id: "capital-events", name: "City Events", kind: "custom", participants: [] },
      { id: "capital-after-hours", name: "After Hours", kind: "quiet", participants: [] },
    ],
    gameSpaces: [],
    liveStreams: [],
    recaps: [],
    mods: [],
    snapshots: [],
    activity: [
      { id: "capital-activity-1", icon: "join", text: `${demoTown.name} arrived in the capital`, createdAt: at(-12) },
      { id: "capital-activity-2", icon: "event", text: "Capital welcome night was announced", createdAt: at(-42) },
    ],
  };
}

const NEIGHBOUR = { id: "demo-town-riverside", name: "Riverside Guild", accent: "#6fbcff" };

/** The demo's one Road: an active route to a neighbouring Town, so a newcomer can open Roads. */
function demoRoad(town: Town, at: (minutes: number) => string): Highway {
  return {
    id: "demo-road-riverside",
    townA: { id: town.id, name: town.name, accent: town.accent },
    townB: NEIGHBOUR,
    state: "active",
    proposedByTownId: NEIGHBOUR.id,
    approvalRound: 1,
    approvalTownIds: [town.id, NEIGHBOUR.id],
    policies: [],
    activatedAt: at(-20160),
    pausedAt: null,
    revokedAt: null,
    createdAt: at(-20160),
    updatedAt: at(-20160),
  };
}

/** The demo's one City, still forming around its charter. */
function demoCity(town: Town, at: (minutes: number) => string): City {
  return {
    id: "demo-city-lakeshore",
    name: "Lakeshore",
    state: "forming",
    tier: "forming",
    charter: {
      version: 1,
      body: "Every Town keeps its own voice and shares the roads in good faith.",
      ratificationDeadline: at(43200),
      ratifiedAt: null,
    },
    towns: [
      {
        town: { id: town.id, name: town.name, accent: town.accent },
        state: "active",
        ratifiedAt: null,
        joinedAt: null,
      },
      { town: NEIGHBOUR, state: "active", ratifiedAt: null, joinedAt: null },
    ],
    council: [],
    offices: [],
    graphRepairDeadline: null,
    provisionalUntil: null,
    createdAt: at(-10080),
    updatedAt: at(-10080),
  };
}

function townSummary(town: Town, role: string): TownSummary {
  return {
    id: town.id,
    name: town.name,
    tagline: town.tagline,
    accent: town.accent,
    role,
    isCapital: town.isCapital,
    memberLimit: town.memberLimit,
    voiceLimit: town.voiceLimit,
  };
}

export function createDemoVoice(): VoiceState {
  const devices = (labels: string[]) => labels.map((label) => ({ id: label, label }));
  return {
    roomId: null,
    townId: null,
    townName: "",
    roomName: "",
    connection: "disconnected",
    mediaStatus: "ready",
    mediaError: "",
    encrypted: false,
    muted: false,
    deafened: false,
    ...structuredClone(LOCAL_PREFERENCE_DEFAULTS.voice),
    inputDevice: "Default microphone",
    outputDevice: "Default speakers",
    inputDevices: devices(["Default microphone", "SteelSeries Sonar - Microphone", "USB Audio Device"]),
    outputDevices: devices(["Default speakers", "Arctis Nova Pro Wireless", "Realtek Digital Output"]),
    diagnostics: { bitrateKbps: 96, roundTripMs: 34, jitterMs: 3, packetLossPercent: 0, codec: "Opus" },
    microphoneTestActive: false,
    microphoneTestLevel: 0,
    microphoneListenback: false,
    screenShare: { ...SCREEN_SHARE_DEFAULTS },
    streams: [],
    selectedStreamId: null,
    audibleStreamId: null,
    streamViewerOpen: false,
  };
}

/** A new seed `GatewayState`: the demo gateway's start and the signed-in gateway's local base. */
export function createPrototypeState(now: number = Date.now()): GatewayState {
  const at = (minutes: number) => minutesFrom(now, minutes);
  const town = createDemoTown(now);
  const capital = createDemoCapital(town, now);
  const { voice: _voicePreferences, ...topLevelPreferences } = LOCAL_PREFERENCE_DEFAULTS;
  return {
    version: 1,
    experienceMode: "prototype",
    communityConnection: "local",
    emailDeliveryAvailable: false,
    clientCapabilities: {
      platform: "windows",
      roadsV2: true,
      eventsV2: true,
      publicRegistration: false,
      androidCompanion: false,
      mobileVoice: false,
      pushNotifications: false,
      studioNative: true,
      studioWebcam: true,
      studioRecording: true,
      studioExternalRtmp: true,
      studioBrowserSources: true,
      canPublishStream: true,
      canReceiveStream: true,
      canUseBackgroundVoice: false,
      canManageServers: true,
      canLaunchSteam: true,
      canUseSecureRefresh: true,
    },
    onboardingComplete: false,
    role: "host",
    currentPermissions: [...allTownPermissions],
    currentProfileId: HOST_PERSONA,
    currentView: "tonight",
    town: structuredClone(town),
    townDirectory: [townSummary(town, "owner"), townSummary(capital, "member")],
    townCache: { [town.id]: structuredClone(town), [capital.id]: capital },
    highways: [demoRoad(town, at)],
    cities: [demoCity(town, at)],
    voice: createDemoVoice(),
    changeScenario: "success",
    activeChange: null,
    notifications: [
      {
        id: "notice-event",
        kind: "event",
        title: `${worldNightName(now)} is set`,
        body: "Four friends are going. It starts tomorrow.",
        view: "events",
        createdAt: at(-18),
        readAt: null,
        hostOnly: false,
      },
      {
        id: "notice-update",
        kind: "update",
        title: "Three safe updates are ready",
        body: "Review them whenever the Town is quiet.",
        view: "mods",
        createdAt: at(-92),
        readAt: at(-80),
        hostOnly: true,
      },
      {
        id: "notice-snapshot",
        kind: "snapshot",
        title: "World save verified",
        body: "The latest restore point passed its health check.",
        view: "timeline",
        createdAt: at(-660),
        readAt: at(-640),
        hostOnly: true,
      },
    ],
    accountSessions: [
      {
        id: "prototype-session",
        deviceName: `This ${SYSTEM_NAME} PC`,
        createdAt: at(-60),
        lastSeenAt: at(0),
        expiresAt: at(10080),
        current: true,
      },
    ],
    moderationReports: [],
    townBans: [],
    auditEvents: [],
    blockedProfileIds: [],
    directUnreadCount: 1,
    inviteModalOpen: false,
    demoMoment: "gathering",
    ...topLevelPreferences,
  };
}

/** The six demo post types; one list for the page's lifetime, changed by the demo's post-type operations. */
export const demoFeedTemplates: FeedTemplate[] = [
  {
    id: "template-note",
    name: "Note",
    slug: "note",
    icon: "message",
    accent: "#72e6bd",
    archetype: "standard",
    description: "Share an update with the Town.",
    defaultExpiryMinutes: null,
    allowedAuthors: "members",
    permittedBridgeAudiences: ["capital", "highway", "city"],
    active: true,
    system: false,
  },
  {
    id: "template-question",
    name: "Question",
    slug: "question",
    icon: "help",
    accent: "#7db7ff",
    archetype: "question",
    description: "Ask, solve, and accept an answer.",
    defaultExpiryMinutes: null,
    allowedAuthors: "members",
    permittedBridgeAudiences: ["capital", "highway", "city"],
    active: true,
    system: false,
  },
  {
    id: "template-poll",
    name: "Poll",
    slug: "poll",
    icon: "poll",
    accent: "#c7a8ff",
    archetype: "poll",
    description: "Make a practical Town decision.",
    defaultExpiryMinutes: null,
    allowedAuthors: "members",
    permittedBridgeAudiences: ["capital", "highway", "city"],
    active: true,
    system: false,
  },
  {
    id: "template-lfg",
    name: "Looking to play",
    slug: "lfg",
    icon: "gamepad",
    accent: "#f0c875",
    archetype: "lfg",
    description: "Gather players around tonight's game.",
    defaultExpiryMinutes: 360,
    allowedAuthors: "members",
    permittedBridgeAudiences: ["capital", "highway", "city"],
    active: true,
    system: false,
  },
  {
    id: "template-moment",
    name: "Moment",
    slug: "moment",
    icon: "film",
    accent: "#f09b8f",
    archetype: "moment",
    description: "Save a clip or screenshot as a memory.",
    defaultExpiryMinutes: null,
    allowedAuthors: "members",
    permittedBridgeAudiences: ["capital", "highway", "city"],
    active: true,
    system: false,
  },
  {
    id: "template-announcement",
    name: "Announcement",
    slug: "announcement",
    icon: "megaphone",
    accent: "#72e6bd",
    archetype: "announcement",
    description: "An important owner update.",
    defaultExpiryMinutes: null,
    allowedAuthors: "owner",
    permittedBridgeAudiences: ["capital", "highway", "city"],
    active: true,
    system: false,
  },
];

/** The five checks of the staged mod change, each pending; the scenario changes three details. */
export function demoChangeSteps(scenario: string): ChangeStep[] {
  return [
    { id: "snapshot", label: "Create restore point", detail: "A complete world and config snapshot", state: "pending" },
    {
      id: "scan",
      label: "Check compatibility",
      detail:
        scenario === "dependency"
          ? "One required dependency is incompatible"
          : "Dependencies, loader, and game version",
      state: "pending",
    },
    {
      id: "sandbox",
      label: "Boot a safe copy",
      detail:
        scenario === "failed_boot"
          ? "Sandbox will encounter a startup crash"
          : "Start the updated server away from players",
      state: "pending",
    },
    {
      id: "health",
      label: "Verify world health",
      detail:
        scenario === "corrupt_world"
          ? "World database warning will trigger rollback"
          : "World load, chunks, mods, and tick rate",
      state: "pending",
    },
    { id: "publish", label: "Publish safely", detail: "Only after every check passes", state: "pending" },
  ];
}

function systemTimeZone(): string | undefined {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || undefined;
  } catch {
    return undefined;
  }
}

/** The calendar view of a stored demo event. */
/** A stored event as the calendar shows it; with `me`, carrying that member's answer. */
export function toDemoCrossroadsEvent(event: TownEvent, townId: string, me?: string): CrossroadsEvent {
  const answer: CrossroadsEvent = {
    id: event.id,
    townId,
    title: event.title,
    description: event.description,
    startsAt: event.startsAt,
    durationMinutes: event.durationMinutes,
    timezone: systemTimeZone() ?? "UTC",
    allDay: false,
    category: event.kind === "rally" ? "game_night" : "community",
    creatorId: event.creatorId,
    status: event.status,
    cancellationReason: "",
    going: [...event.going],
    maybe: [...event.maybe],
    declined: [],
    waitlisted: [],
    checkedIn: [],
    reminderMinutes: [],
    audiences: [{ id: `town-${event.id}`, kind: "town", audienceId: townId }],
    createdAt: event.startsAt,
    updatedAt: event.startsAt,
  };
  if (me && event.going.includes(me)) answer.currentUserResponse = "going";
  else if (me && event.maybe.includes(me)) answer.currentUserResponse = "maybe";
  return answer;
}

export { systemTimeZone };
