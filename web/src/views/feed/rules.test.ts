import { describe, expect, it } from "vitest";
import type { FeedPost } from "../../community/records";
import {
  dividerBefore,
  emoteName,
  feedDigest,
  formatBytes,
  oversizeError,
  pollChoices,
  pollVote,
  postKindLabel,
  postMenu,
  quickReactions,
  reactionSummary,
  timeLeftLabel,
  uploadBatch,
  withDraftSuffix,
  type MenuContext,
} from "./rules";

const post = (id: string, createdAt: string, extra: Partial<FeedPost> = {}) =>
  ({ id, createdAt, replyCount: 0, pinned: false, ...extra }) as FeedPost;

describe("upload batch", () => {
  it.each([
    [6, 0, 0, 4],
    [6, 3, 0, 1],
    [2, 2, 1, 1],
    [3, 4, 0, 0],
    [3, 3, 2, 0],
  ])("%i chosen with %i attached and %i videos → %i", (chosen, attached, videos, count) => {
    const files = Array.from({ length: chosen }, (_, i) => `f${i}`);
    expect(uploadBatch(files, attached, videos)).toEqual(files.slice(0, count));
  });

  it.each([
    [{ name: "clip.mp4", size: 40_000_000, type: "video/mp4" }, true, null],
    [
      { name: "clip.mp4", size: 40_000_000, type: "video/mp4" },
      false,
      "clip.mp4 is larger than the 25 MB Feed attachment limit",
    ],
    [
      { name: "big.png", size: 26_214_401, type: "image/png" },
      true,
      "big.png is larger than the 25 MB Feed attachment limit",
    ],
    [{ name: "edge.png", size: 26_214_400, type: "image/png" }, true, null],
  ])("the 25 MiB check of %o (video on: %s)", (file, videoOn, error) => {
    expect(oversizeError(file, videoOn)).toBe(error);
  });
});

it.each([
  ["Quillora could not post that yet", "Quillora could not post that yet. Your draft is still here."],
  [
    "This part of the Quillora demo is not available yet.",
    "This part of the Quillora demo is not available yet. Your draft is still here.",
  ],
])("composer error %s", (error, shown) => {
  expect(withDraftSuffix(error)).toBe(shown);
});

describe("unread divider", () => {
  const posts = [
    post("c", "2026-01-03T00:00:00Z"),
    post("b", "2026-01-02T00:00:00+00:00"),
    post("a", "2026-01-01T00:00:00Z"),
  ];
  it.each([
    ["2026-01-02T00:00:00.000Z", [false, true, false]],
    ["2026-01-02T01:00:00+01:00", [false, true, false]],
    ["2026-01-04T00:00:00Z", [false, false, false]],
    ["2025-12-01T00:00:00Z", [false, false, false]],
    [null, [false, false, false]],
  ])("unread after %s", (mark, expected) => {
    expect(posts.map((_, i) => dividerBefore(posts, i, mark))).toEqual(expected);
  });
});

describe("journal digest", () => {
  it("is equal for a fresh copy and changes with a post's content", () => {
    const items = [post("a", "2026-01-01T00:00:00Z"), post("b", "2026-01-02T00:00:00Z")];
    const copy = JSON.parse(JSON.stringify(items)) as FeedPost[];
    expect(feedDigest(copy)).toBe(feedDigest(items));
    for (const change of [
      { editedAt: "2026-01-05T00:00:00Z" },
      { replyCount: 1 },
      { deletedAt: "x" },
      { resolvedAt: "x" },
      { pinned: true },
    ]) {
      expect(feedDigest([{ ...items[0], ...change }, items[1]])).not.toBe(feedDigest(items));
    }
    expect(feedDigest([...items, post("c", "2026-01-03T00:00:00Z")])).not.toBe(feedDigest(items));
  });

  // Everything a card draws that another member can change while the Feed is open.
  const drawn = post("a", "2026-01-01T00:00:00Z", {
    body: "Raid tonight?",
    reactions: { "👍": ["u-owner"] },
    replies: [{ id: "r1", authorId: "u-friend", body: "In", createdAt: "2026-01-01T01:00:00Z" }],
    poll: {
      id: "p",
      multipleChoice: false,
      closesAt: null,
      closedAt: null,
      options: [{ id: "o1", label: "Yes", position: 0, votes: 1 }],
      myOptionIds: [],
    },
    media: [{ id: "m1", state: "processing" } as FeedPost["media"][number]],
    audiences: [{ id: "b1", kind: "capital", audienceId: "c", revoked: false }],
    attachments: [],
  });
  it.each<[string, (p: FeedPost) => FeedPost]>([
    ["another member's reaction", (p) => ({ ...p, reactions: { "👍": ["u-owner", "u-friend"] } })],
    ["a new reaction key", (p) => ({ ...p, reactions: { ...p.reactions, "🔥": ["u-friend"] } })],
    ["a reaction taken back", (p) => ({ ...p, reactions: {} })],
    ["an edited body", (p) => ({ ...p, body: "Raid tomorrow?" })],
    ["a poll vote", (p) => ({ ...p, poll: { ...p.poll!, options: [{ ...p.poll!.options[0], votes: 2 }] } })],
    ["a closed poll", (p) => ({ ...p, poll: { ...p.poll!, closedAt: "2026-01-02T00:00:00Z" } })],
    ["an edited reply", (p) => ({ ...p, replies: [{ ...p.replies[0], body: "Out" }] })],
    ["an accepted answer", (p) => ({ ...p, acceptedReplyId: "r1" })],
    ["a video that is ready", (p) => ({ ...p, media: [{ ...p.media[0], state: "ready" }] })],
    ["a bridge closed", (p) => ({ ...p, audiences: [{ ...p.audiences[0], revoked: true }] })],
    [
      "an attachment",
      (p) => ({ ...p, attachments: [{ id: "f", fileName: "map.png" } as FeedPost["attachments"][number]] }),
    ],
    ["saved", (p) => ({ ...p, saved: true })],
  ])("changes with %s", (_case, change) => {
    expect(feedDigest([change(drawn)])).not.toBe(feedDigest([drawn]));
    expect(feedDigest([structuredClone(drawn)])).toBe(feedDigest([drawn]));
  });
});

describe("formatters", () => {
  const now = Date.parse("2026-01-01T12:00:00Z");
  it.each([
    [90, "2h left"],
    [59, "59m left"],
    [60, "1h left"],
    [0.4, "Archived"],
    [-5, "Archived"],
  ])("%s minutes ahead → %s", (minutes, label) => {
    expect(timeLeftLabel(new Date(now + minutes * 60_000).toISOString(), now)).toBe(label);
  });

  it.each([
    [1023, "1023 B"],
    [1536, "2 KB"],
    [1_572_864, "1.5 MB"],
    [26_843_545_600, "25 GB"],
  ])("formatBytes(%i) = %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it.each([
    ["standard", "POST"],
    ["message", "POST"],
    ["event", "PLAN"],
    ["recap", "RECAP"],
    ["discovery", "DISCOVERY"],
  ])("postKindLabel(%s) = %s", (kind, label) => {
    expect(postKindLabel(kind)).toBe(label);
  });

  it.each([
    ["My Emote!!.png", "my_emote"],
    ["___.gif", "town_emote"],
    ["a".repeat(40) + ".webp", "a".repeat(32)],
    ["party.time.gif", "party_time"],
    [".png", "town_emote"],
  ])("emote name of %s is %s", (file, name) => {
    expect(emoteName(file)).toBe(name);
  });

  it("keeps the heart's variation selector and sixteen quick reactions", () => {
    expect(quickReactions).toHaveLength(16);
    expect(quickReactions[1]).toBe("\u2764\uFE0F");
  });
});

describe("polls and reactions", () => {
  it.each([
    [["a"], "b", false, ["b"]],
    [["a"], "a", false, ["a"]],
    [["a"], "b", true, ["a", "b"]],
    [["a", "b"], "a", true, ["b"]],
  ])("choices %o pressing %s (multiple %s) → %o", (current, option, multiple, sent) => {
    expect(pollVote(current, option, multiple)).toEqual(sent);
  });

  it("drops blank choices before counting", () => {
    expect(pollChoices(["  Tacos ", "", "   "])).toEqual(["Tacos"]);
  });

  it("shows the first four reaction keys in map order and +n", () => {
    const reactions = Object.fromEntries(["👍", "❤️", "emote:7", "🔥", "🎮", "🚗"].map((key) => [key, ["p1"]]));
    expect(reactionSummary(reactions)).toEqual({ shown: ["👍", "❤️", "emote:7", "🔥"], more: 2 });
  });
});

describe("post menu", () => {
  const base: MenuContext = {
    journalV2: true,
    own: false,
    moderate: false,
    deleted: false,
    kind: "standard",
    resolved: false,
    mayBridge: false,
    openBridge: false,
    following: false,
    muted: false,
    pinned: false,
  };
  const labels = (change: Partial<MenuContext>) => postMenu({ ...base, ...change }).map((entry) => entry.label);
  it.each<[Partial<MenuContext>, string[]]>([
    [{}, ["Follow thread", "Mute thread", "Report privately"]],
    [{ journalV2: false }, ["Report privately"]],
    [{ own: true }, ["Follow thread", "Mute thread", "Edit post", "Delete"]],
    [{ own: true, deleted: true }, ["Follow thread", "Mute thread"]],
    [
      { moderate: true, kind: "question", following: true, pinned: true },
      ["Stop following", "Mute thread", "Unpin", "Resolve", "Report privately", "Delete"],
    ],
    [{ own: true, kind: "poll", resolved: true }, ["Follow thread", "Mute thread", "Edit post", "Delete"]],
    [
      { mayBridge: true, openBridge: true, muted: true },
      ["Follow thread", "Unmute thread", "Close Capital bridge", "Report privately"],
    ],
    [{ journalV2: false, moderate: true, mayBridge: true }, ["Pin", "Share outward", "Report privately"]],
  ])("%o", (change, expected) => {
    expect(labels(change)).toEqual(expected);
  });
});
