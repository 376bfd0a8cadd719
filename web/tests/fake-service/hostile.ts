// Hostile answers of the fake community service, laid over the fixture world for robustness checks:
//   "large"      Ember Hollow with a 1 MB name and 10,000 entries in every list the page reads of it
//   "wrong-types" a few fields of the wrong type (a number as a display name, a text as a list, ...)
//   "nested-types" nested fields of the wrong type on posts, direct messages and members (reactions as a
//                list of numbers, attachments as a text, a role as a number, ...)
//   "truncated"  the Town list cut off mid-record
// The program takes one with --hostile <variant>; tests call `makeHostile` on their world.

import { ACCOUNTS, TOWNS, type FakeTown } from "./fixtures";
import type { CommunityWorld } from "./world";

export const HOSTILE_VARIANTS = ["large", "wrong-types", "nested-types", "truncated"] as const;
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

function nestedTypes(world: CommunityWorld, ember: FakeTown): void {
  const { owner, friend, moderator } = ACCOUNTS;
  const at = new Date().toISOString();
  const post = ember.feed[0];
  post.reactions = { "🔥": [1, 2, 3], "👍": "everyone", "🎉": null };
  post.attachments = "photo.png";
  post.media = [{ id: 7, state: ["ready"], size_bytes: "big" }, 3];
  post.audiences = { kind: "capital" };
  post.replies = [{ id: 9, author_id: { id: friend.id }, body: 12 }, "nonsense"];
  post.template = { name: 42, permitted_bridge_audiences: "all", allowed_authors: [1] };
  post.poll = { id: "poll-odd", options: [{ id: 1, label: { en: "Yes" }, votes: "many" }, 5], my_option_ids: "opt" };
  ember.feed.push({
    id: "post-ember-odd",
    author_id: friend.id,
    author: { id: friend.id, handle: ["wick"], display_name: { name: "Wick" }, accent: 3 },
    body: "Odd shapes",
    kind: "moment",
    created_at: at,
    reactions: [1, 2, 3],
    replies: [],
    attachments: [{ id: 1, file_name: ["a"], size_bytes: "10" }],
  });
  const member = ember.members.find((entry) => entry.user_id === moderator.id)!;
  Object.assign(member, { roles: 5, effective_permissions: { manage: true }, presence: ["online"] });
  const friendMember = ember.members.find((entry) => entry.user_id === friend.id)!;
  Object.assign(friendMember, { roles: [{ id: 3, name: { en: "Odd" }, permissions: "all" }, "warden"] });
  ember.roles[0].permissions = [1, { id: "x" }];
  ember.events[0].going = [1, null, { id: friend.id }];
  ember.events[0].maybe = { [friend.id]: true };
  const conversations = world.data.conversations[owner.id] as Record<string, unknown>[];
  conversations[0].participant = { id: friend.id, display_name: ["Wick"], shared_towns: "Ember Hollow" };
  conversations[0].last_message = { id: 4, body: { text: "hi" }, attachments: "none" };
  world.ops.messages.set(String(conversations[0].id), [
    {
      id: "message-odd-1",
      conversation_id: conversations[0].id,
      sender_id: friend.id,
      body: 5,
      attachments: 3,
      created_at: at,
    },
    { id: "message-odd-2", conversation_id: conversations[0].id, sender_id: [friend.id], body: "Hello", created_at: 7 },
    {
      id: "message-odd-3",
      conversation_id: conversations[0].id,
      sender_id: friend.id,
      body: "Files",
      attachments: [{ id: 2, file_name: 9 }, "x"],
      created_at: at,
    },
  ]);
}

/** Lays one hostile variant over the world's fixture data (Ember Hollow, the owner's Town). */
export function makeHostile(world: CommunityWorld, variant: HostileVariant): void {
  const ember = world.town(TOWNS.ember);
  if (variant === "large") large(world, ember);
  else if (variant === "wrong-types") wrongTypes(world, ember);
  else if (variant === "nested-types") nestedTypes(world, ember);
  else {
    world.service.on("GET", "/towns", (request) => {
      const text = JSON.stringify(world.answer(request).body);
      return { rawBody: text.slice(0, Math.floor(text.length / 2)), headers: { "Content-Type": "application/json" } };
    });
  }
}
