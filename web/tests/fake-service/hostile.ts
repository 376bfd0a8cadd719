// Hostile answers of the fake community service, laid over the fixture world for robustness checks:
//   "large"      Ember Hollow with a 1 MB name and 10,000 entries in every list the page reads of it
//   "wrong-types" a few fields of the wrong type (a number as a display name, a text as a list, ...)
//   "truncated"  the Town list cut off mid-record
// The program takes one with --hostile <variant>; tests call `makeHostile` on their world.

import { ACCOUNTS, TOWNS, type FakeTown } from "./fixtures";
import type { CommunityWorld } from "./world";

export const HOSTILE_VARIANTS = ["large", "wrong-types", "truncated"] as const;
export type HostileVariant = (typeof HOSTILE_VARIANTS)[number];

export const HOSTILE_LIST_LENGTH = 10_000;
export const HOSTILE_NAME_BYTES = 1_000_000;

const many = <T>(make: (index: number) => T): T[] =>
  Array.from({ length: HOSTILE_LIST_LENGTH }, (_, index) => make(index));

function large(world: CommunityWorld, ember: FakeTown): void {
  const at = new Date().toISOString();
  const longText = (word: string) =>
    `${word} `.repeat(Math.ceil(HOSTILE_NAME_BYTES / (word.length + 1))).slice(0, HOSTILE_NAME_BYTES);
  ember.name = longText("Ember");
  ember.tagline = longText("Hollow");
  for (let index = 0; index < HOSTILE_LIST_LENGTH; index++) {
    world.data.users.push({
      id: `u-crowd-${index}`,
      email: "",
      password: "",
      handle: `crowd${index}`,
      display_name: `Crowd member ${index}`,
      accent: "#8fb8de",
      avatar_url: null,
      bio: "",
      favorite_games: "",
    });
  }
  ember.members.push(
    ...many((index) => ({
      user_id: `u-crowd-${index}`,
      role: "member" as const,
      presence: "online",
      effective_permissions: [],
      joined_at: at,
      last_seen_at: at,
    })),
  );
  const author = { id: ACCOUNTS.owner.id, handle: "corin", display_name: "Corin Vale", accent: "#40c4c8" };
  ember.feed = many((index) => ({
    id: `post-crowd-${index}`,
    author_id: author.id,
    author,
    body: `Post ${index}`,
    kind: "moment",
    created_at: at,
    reactions: {},
    replies: [],
  }));
  ember.events = many((index) => ({
    id: `event-crowd-${index}`,
    title: `Event ${index}`,
    starts_at: at,
    duration_minutes: 60,
    description: "",
    creator_id: author.id,
    going: [],
    maybe: [],
    kind: "scheduled",
    status: "upcoming",
    ended_at: null,
  }));
  ember.roles = many((index) => ({
    id: `role-crowd-${index}`,
    name: `Role ${index}`,
    position: index,
    permissions: [],
  }));
  ember.voice = many((index) => ({
    id: `room-crowd-${index}`,
    name: `Room ${index}`,
    kind: "lounge",
    participants: [],
  }));
  ember.recaps = many((index) => ({
    id: `recap-crowd-${index}`,
    title: `Recap ${index}`,
    participant_ids: [],
    created_at: at,
  }));
  ember.invites = many((index) => ({
    id: `invite-crowd-${index}`,
    token: `CROWD-${index}`,
    uses: 0,
    max_uses: 1,
    revoked: false,
    created_at: at,
  }));
  ember.audit = many((index) => ({
    id: `audit-crowd-${index}`,
    actor_id: author.id,
    action: "member.joined",
    detail: {},
    created_at: at,
  }));
  ember.reports = many((index) => ({
    id: `report-crowd-${index}`,
    reporter_id: author.id,
    reason: "Spam",
    status: "open",
    created_at: at,
  }));
  ember.bans = many((index) => ({
    id: `ban-crowd-${index}`,
    user_id: `u-gone-${index}`,
    reason: "Spam",
    created_at: at,
  }));
  for (const account of Object.values(ACCOUNTS)) {
    world.data.notifications[account.id] = many((index) => ({
      id: `note-crowd-${index}`,
      kind: "post",
      title: `Note ${index}`,
      body: "",
      view: "feed",
      created_at: at,
      read_at: null,
    }));
    world.data.blocks[account.id] = many((index) => ({ blocked_id: `u-gone-${index}` }));
  }
}

function wrongTypes(world: CommunityWorld, ember: FakeTown): void {
  const owner = world.user(ACCOUNTS.owner.id);
  owner.display_name = 42 as unknown as string;
  owner.bio = { text: "not a text" } as unknown as string;
  ember.tagline = 7 as unknown as string;
  ember.member_limit = "fifty" as unknown as number;
  const post = ember.feed[0];
  post.body = ["not", "a", "text"];
  post.replies = { broken: true };
  post.author = { ...(post.author as object), display_name: 12345 };
  ember.feed.push(null as unknown as Record<string, unknown>, "garbage" as unknown as Record<string, unknown>);
  ember.events[0].title = 99;
  ember.events[0].going = "everyone";
  ember.voice[0].participants = "nobody";
  ember.voice.push({ id: "room-ember-odd", name: { en: "Odd" }, kind: 3 });
  ember.roles[0].permissions = "all";
  world.data.notifications[ACCOUNTS.owner.id].push({ id: 5, title: null, body: 3 });
}

/** Lays one hostile variant over the world's fixture data (Ember Hollow, the owner's Town). */
export function makeHostile(world: CommunityWorld, variant: HostileVariant): void {
  const ember = world.town(TOWNS.ember);
  if (variant === "large") large(world, ember);
  else if (variant === "wrong-types") wrongTypes(world, ember);
  else {
    world.service.on("GET", "/towns", (request) => {
      const text = JSON.stringify(world.answer(request).body);
      return { rawBody: text.slice(0, Math.floor(text.length / 2)), headers: { "Content-Type": "application/json" } };
    });
  }
}
