// The fake community service's accounts and Towns, as the service would store them (snake_case wire
// records). Four accounts:
//   owner      owns Ember Hollow, is a member of Lantern Reach (listed first) and of the Capital
//   moderator  a member of Ember Hollow holding view_audit, manage_invites and review_reports
//   friend     a member of Ember Hollow without any permission
//   newcomer   belongs to the Capital only
// Lantern Reach belongs to "u-keeper", who has no account here; it has a hosted game server.
// The owner's account-session list starts empty, so the first refresh of an owner asks for a session upgrade.

export interface FakeUser {
  id: string;
  email: string;
  password: string;
  handle: string;
  display_name: string;
  accent: string;
  avatar_url?: string | null;
  bio: string;
  favorite_games: string;
}

export interface FakeMember {
  user_id: string;
  role: "owner" | "member";
  presence: string;
  effective_permissions: string[];
  joined_at: string;
  last_seen_at: string;
}

export interface FakeTown {
  id: string;
  name: string;
  tagline: string;
  accent: string;
  is_capital: boolean;
  member_limit: number;
  voice_limit: number;
  hero_scene?: string;
  members: FakeMember[];
  roles: Record<string, unknown>[];
  feed: Record<string, unknown>[];
  events: Record<string, unknown>[];
  voice: Record<string, unknown>[];
  beacons: Record<string, unknown>[];
  recaps: Record<string, unknown>[];
  invites: Array<Record<string, unknown> & { token: string }>;
  reports: Record<string, unknown>[];
  bans: Record<string, unknown>[];
  audit: Record<string, unknown>[];
  steam_presence: Record<string, unknown>[];
  game_target: Record<string, unknown> | null;
  game: Record<string, unknown> | null;
  snapshots: Record<string, unknown>[];
  highways: Record<string, unknown>[];
  cities: Record<string, unknown>[];
  game_spaces: Record<string, unknown>[];
}

export interface FakeAccountSession {
  id: string;
  user_id: string;
  token: string;
  device_name: string;
  created_at: string;
  last_seen_at: string;
  expires_at: string;
}

export interface FixtureData {
  users: FakeUser[];
  towns: FakeTown[];
  /** Per user id: the user's notifications, blocks and direct conversations. */
  notifications: Record<string, Record<string, unknown>[]>;
  blocks: Record<string, Array<{ blocked_id: string }>>;
  conversations: Record<string, Record<string, unknown>[]>;
  sessions: FakeAccountSession[];
}

export const ACCOUNTS = {
  owner: { id: "u-owner", email: "owner@quillora.test", password: "ember-hollow-owner" },
  moderator: { id: "u-moderator", email: "moderator@quillora.test", password: "ember-hollow-moderator" },
  friend: { id: "u-friend", email: "friend@quillora.test", password: "ember-hollow-friend" },
  newcomer: { id: "u-newcomer", email: "newcomer@quillora.test", password: "capital-newcomer" },
} as const;

/** The owner of Lantern Reach: a profile without an account. */
export const KEEPER_ID = "u-keeper";

export const TOWNS = {
  ember: "town-ember",
  lantern: "town-lantern",
  capital: "town-capital",
} as const;

/** Tokens that exist from the start, so tests can skip the sign-in. */
export const FIXED_TOKENS: Record<keyof typeof ACCOUNTS, string> = {
  owner: "token-owner",
  moderator: "token-moderator",
  friend: "token-friend",
  newcomer: "token-newcomer",
};

const user = (key: keyof typeof ACCOUNTS, handle: string, name: string, accent: string, games: string): FakeUser => ({
  ...ACCOUNTS[key],
  handle,
  display_name: name,
  accent,
  avatar_url: null,
  bio: `${name} of the fixture Towns.`,
  favorite_games: games,
});

/** A Town with no content yet. */
export const emptyTown = (
  id: string,
  name: string,
  tagline: string,
  accent: string,
  members: FakeMember[],
  capital = false,
): FakeTown => ({
  id,
  name,
  tagline,
  accent,
  is_capital: capital,
  member_limit: capital ? 100000 : 50,
  voice_limit: capital ? 500 : 20,
  members,
  roles: [],
  feed: [],
  events: [],
  voice: [],
  beacons: [],
  recaps: [],
  invites: [],
  reports: [],
  bans: [],
  audit: [],
  steam_presence: [],
  game_target: null,
  game: null,
  snapshots: [],
  highways: [],
  cities: [],
  game_spaces: [],
});

/** A fresh copy of the fixture data; times are relative to `now`. */
export function createFixtureData(now: number = Date.now()): FixtureData {
  const at = (minutes: number) => new Date(now + minutes * 60_000).toISOString();
  const member = (
    user_id: string,
    role: "owner" | "member",
    presence: string,
    effective_permissions: string[] = [],
  ): FakeMember => ({
    user_id,
    role,
    presence,
    effective_permissions,
    joined_at: at(-60 * 24 * 30),
    last_seen_at: at(-5),
  });
  const users = [
    user("owner", "corin", "Corin Vale", "#40c4c8", "7 Days to Die"),
    user("moderator", "tamber", "Tamber Reed", "#e0a458", "Valheim"),
    user("friend", "wick", "Wick Ashford", "#8fb8de", "Factorio"),
    user("newcomer", "oki", "Oki Lark", "#c792ea", ""),
    {
      id: KEEPER_ID,
      email: "",
      password: "",
      handle: "keeper",
      display_name: "Harbour Keeper",
      accent: "#f2c14e",
      avatar_url: null,
      bio: "",
      favorite_games: "",
    },
  ];
  const { owner, moderator, friend, newcomer } = ACCOUNTS;

  const ember = emptyTown(TOWNS.ember, "Ember Hollow", "Survivors after dark", "#40c4c8", [
    member(owner.id, "owner", "online"),
    member(moderator.id, "member", "online", ["view_audit", "manage_invites", "review_reports"]),
    member(friend.id, "member", "away"),
  ]);
  ember.hero_scene = "gathering";
  ember.roles = [
    {
      id: "role-ember-warden",
      name: "Warden",
      description: "Keeps the peace",
      icon: "shield",
      accent: "#e0a458",
      position: 10,
      permissions: ["view_audit", "manage_invites", "review_reports"],
      is_default: false,
      is_system: false,
      member_count: 1,
    },
  ];
  ember.feed = [
    {
      id: "post-ember-welcome",
      author_id: owner.id,
      author: { id: owner.id, handle: "corin", display_name: "Corin Vale", accent: "#40c4c8" },
      body: "Horde night at eight. Bring torches.",
      kind: "moment",
      pinned: true,
      saved: false,
      following: true,
      muted: false,
      created_at: at(-90),
      reactions: { "🔥": [friend.id] },
      replies: [
        {
          id: "reply-ember-visitor",
          author_id: "u-visitor",
          author: { id: "u-visitor", handle: "dace", display_name: "Dace Morrow", accent: "#9ccc65" },
          body: "Count me in from Lantern Reach.",
          created_at: at(-80),
        },
      ],
    },
  ];
  ember.events = [
    {
      id: "event-ember-horde",
      title: "Horde night",
      starts_at: at(120),
      duration_minutes: 120,
      description: "Day 7 defence",
      creator_id: owner.id,
      going: [owner.id, friend.id],
      maybe: [],
      kind: "scheduled",
      status: "upcoming",
      ended_at: null,
    },
  ];
  ember.voice = [
    {
      id: "room-ember-lounge",
      name: "Lounge",
      kind: "lounge",
      participants: [{ user_id: friend.id, muted: false, deafened: false }],
    },
    { id: "room-ember-game", name: "Game night", kind: "game", participants: [] },
  ];
  ember.beacons = [
    {
      lease_id: "lease-ember-friend",
      town_id: TOWNS.ember,
      town_name: "Ember Hollow",
      room_id: "room-ember-lounge",
      room_name: "Lounge",
      holder_user_id: friend.id,
      holder_display_name: "Wick Ashford",
      expires_at: at(30),
      audience: "town",
    },
  ];
  ember.recaps = [
    {
      id: "recap-ember-1",
      event_id: "event-ember-old",
      title: "Blood moon",
      started_at: at(-60 * 24 * 7),
      ended_at: at(-60 * 24 * 7 + 150),
      participant_ids: [owner.id, friend.id],
      duration_minutes: 150,
      world_saved: true,
      highlight: "Nobody fell.",
      created_at: at(-60 * 24 * 7 + 155),
    },
  ];
  ember.invites = [
    {
      id: "invite-ember-1",
      token: "EMBER-JOIN-1",
      expires_at: at(60 * 24),
      max_uses: 5,
      uses: 1,
      revoked: false,
      created_at: at(-60),
    },
  ];
  ember.reports = [
    {
      id: "report-ember-1",
      reporter_id: friend.id,
      target_user_id: "u-visitor",
      post_id: "post-ember-welcome",
      reason: "Spam link",
      status: "open",
      created_at: at(-30),
    },
  ];
  ember.bans = [
    {
      id: "ban-ember-1",
      user_id: "u-banned",
      banned_by: owner.id,
      reason: "Griefing",
      created_at: at(-600),
      revoked_at: null,
    },
  ];
  ember.audit = [
    {
      id: "audit-ember-1",
      actor_id: owner.id,
      action: "invite.created",
      target_id: "invite-ember-1",
      detail: {},
      created_at: at(-60),
    },
  ];
  ember.steam_presence = [
    { user_id: friend.id, source: "steam", status: "playing", app_id: 427520, activity: "Factorio" },
  ];
  ember.highways = [
    {
      id: "highway-ember-lantern",
      town_a: { id: TOWNS.ember, name: "Ember Hollow", accent: "#40c4c8" },
      town_b: { id: TOWNS.lantern, name: "Lantern Reach", accent: "#e0a458" },
      state: "active",
      proposed_by_town_id: TOWNS.ember,
      approval_round: 1,
      approvals: [{ town_id: TOWNS.ember }, { town_id: TOWNS.lantern }],
      policies: [],
      activated_at: at(-60 * 24),
      paused_at: null,
      revoked_at: null,
      created_at: at(-60 * 48),
      updated_at: at(-60 * 24),
    },
  ];
  ember.game_spaces = [
    {
      id: "space-ember-table",
      town_id: TOWNS.ember,
      voice_room_id: "room-ember-game",
      voice_room_name: "Game night",
      kind: "campaign",
      name: "Ashfall campaign",
      description: "",
      game_system: "Open",
      state: "active",
      current_scene: "",
      seat_limit: 6,
      member_count: 2,
      unread_count: 0,
      external_vtt_label: "",
      external_vtt_url: "",
      active: true,
      archived_at: null,
      created_at: at(-60 * 24 * 3),
      updated_at: at(-60),
    },
  ];

  const lantern = emptyTown(TOWNS.lantern, "Lantern Reach", "Harbour lights", "#e0a458", [
    member(KEEPER_ID, "owner", "online"),
    member(owner.id, "member", "online", ["manage_events"]),
  ]);
  lantern.game = {
    id: "game-lantern",
    name: "Lantern Reach server",
    template_slug: "7-days-to-die",
    public_host: "203.0.113.7",
    public_port: 26900,
    state: "running",
    players_online: 2,
    max_players: 8,
    cpu_percent: 31,
    memory_mb: 6144,
    memory_limit_mb: 16384,
    disk_mb: 20480,
    uptime_seconds: 7200,
    observed_version: "V 1.2",
    node: { name: "Node Aurora", health: "online", agent_version: "2.1.0", last_seen_at: at(-1) },
    players: [],
  };
  lantern.snapshots = [
    {
      id: "snapshot-lantern-1",
      reason: "Before mod change",
      state: "protected",
      checksum_sha256: "0".repeat(64),
      size_bytes: 1610612736,
      game_version: "V 1.2",
      settings_revision: 3,
      world_time: "Day 12",
      players_online: 0,
      protected_until: null,
      created_at: at(-60 * 5),
    },
  ];

  const capital = emptyTown(
    TOWNS.capital,
    "The Capital",
    "Where every Town meets",
    "#f2c14e",
    [owner.id, moderator.id, friend.id, newcomer.id].map((id) => member(id, "member", "online")),
    true,
  );
  capital.hero_scene = "live";

  // The service lists the Towns in this order; the owner's first owned Town comes after a Town it only joined.
  const towns = [lantern, ember, capital];

  const conversation = (id: string, other: FakeUser, unread: number) => ({
    id,
    unread_count: unread,
    created_at: at(-600),
    updated_at: at(-10),
    can_message: true,
    participant: {
      id: other.id,
      handle: other.handle,
      display_name: other.display_name,
      accent: other.accent,
      shared_towns: ["Ember Hollow"],
      can_message: true,
    },
  });

  return {
    users,
    towns,
    notifications: {
      [owner.id]: [
        {
          id: "note-owner-1",
          kind: "event",
          title: "Horde night tonight",
          body: "Starts at eight",
          view: "events",
          created_at: at(-20),
          read_at: null,
        },
        {
          id: "note-owner-2",
          kind: "post",
          title: "New reply",
          body: "Dace replied",
          view: "feed",
          created_at: at(-80),
          read_at: at(-70),
        },
      ],
      [friend.id]: [],
      [moderator.id]: [],
      [newcomer.id]: [],
    },
    blocks: {
      [owner.id]: [{ blocked_id: "u-banned" }],
      [friend.id]: [],
      [moderator.id]: [],
      [newcomer.id]: [],
    },
    conversations: {
      [owner.id]: [conversation("dm-owner-friend", users[2], 2), conversation("dm-owner-moderator", users[1], 1)],
      [friend.id]: [conversation("dm-owner-friend", users[0], 0)],
      [moderator.id]: [],
      [newcomer.id]: [],
    },
    sessions: (["moderator", "friend", "newcomer"] as const).map((key) => ({
      id: `session-${key}`,
      user_id: ACCOUNTS[key].id,
      token: FIXED_TOKENS[key],
      device_name: "Quillora on Windows",
      created_at: at(-60 * 24),
      last_seen_at: at(-1),
      expires_at: at(60 * 24 * 30),
    })),
  };
}

/** Tokens of the fixture accounts that hold no account session (the owner's). */
export const SESSIONLESS_TOKENS = new Map<string, string>([[FIXED_TOKENS.owner, ACCOUNTS.owner.id]]);
