import { describe, expect, it } from "vitest";
import type { FeedPost } from "../../../community/records";
import { createPrototypeState, demoPost } from "../../local/seed";
import { NOW, demoHarness } from "../testHarness";
import { feedSentences, templateSlug } from "./feed";

const at = (minutes: number) => new Date(NOW + minutes * 60_000).toISOString();

async function withFeed(feed: FeedPost[]) {
  const record = createPrototypeState(NOW);
  record.onboardingComplete = true;
  record.town.feed = feed;
  return demoHarness({ record, onboard: false });
}

describe("the journal and threads", () => {
  it("pages by 40, newest first, with the 40th post's time as the cursor", async () => {
    const posts = Array.from({ length: 45 }, (_, i) =>
      demoPost({
        id: `p${i}`,
        authorId: "wick",
        body: `${i}`,
        createdAt: at(-i),
        kind: i === 44 ? "question" : "message",
      }),
    );
    const { gateway } = await withFeed([...posts].reverse());
    const page = await gateway.loadFeedJournal();
    expect(page.items).toHaveLength(40);
    expect(page.items[0].id).toBe("p0");
    expect(page).toMatchObject({ hasMore: true, nextBefore: at(-39), features: { journalV2: true, video: false } });
    expect(page.needsYou.map((post) => post.id)).toEqual(["p44"]);
    const rest = await gateway.loadFeedJournal(page.nextBefore!);
    expect(rest.items.map((post) => post.id)).toEqual(["p40", "p41", "p42", "p43", "p44"]);
    expect(rest).toMatchObject({ hasMore: false, nextBefore: null });
  });

  it("a thread page ends at the reply made exactly at the cursor", async () => {
    const replies = [1, 2, 3, 4].map((n) => ({ id: `r${n}`, authorId: "oki", body: `${n}`, createdAt: at(n) }));
    const { gateway } = await withFeed([
      demoPost({
        id: "p",
        authorId: "wick",
        body: "?",
        createdAt: at(0),
        kind: "question",
        replies: [...replies].reverse(),
      }),
    ]);
    expect(await gateway.loadFeedThread("p", at(3))).toMatchObject({
      replies: [{ id: "r1" }, { id: "r2" }],
      hasMore: false,
      nextBefore: at(1),
    });
    expect((await gateway.loadFeedThread("p", at(2.5))).replies).toEqual([]);
    expect((await gateway.loadFeedThread("p")).replies).toHaveLength(4);
    await expect(gateway.loadFeedThread("gone")).rejects.toThrow(feedSentences.threadNotFound);
  });
});

describe("posts", () => {
  it("creates a post of a post type with held attachments and a poll; votes move between options", async () => {
    const { gateway, state } = await demoHarness();
    await expect(gateway.uploadFeedAttachment(new File([], "empty.txt"))).rejects.toThrow(feedSentences.attachmentSize);
    const attachment = await gateway.uploadFeedAttachment(new File(["hello"], "notes.txt"));
    expect(attachment.contentType).toBe("application/octet-stream");
    const post = await gateway.createFeedPost({
      body: "  Which night?  ",
      templateId: "template-poll",
      attachmentIds: [attachment.id, "unknown"],
      poll: { options: ["Friday", "Saturday"] },
    });
    expect(post).toMatchObject({
      body: "Which night?",
      kind: "poll",
      authorId: "corin",
      attachments: [{ id: attachment.id }],
    });
    const [friday, saturday] = post.poll!.options.map((option) => option.id);
    await gateway.voteFeedPoll(post.id, [friday]);
    await gateway.voteFeedPoll(post.id, [saturday]);
    const stored = (await state()).town.feed[0];
    expect(stored.poll!.options.map((option) => option.votes)).toEqual([0, 1]);
    expect(stored.poll!.myOptionIds).toEqual([saturday]);
  });

  it("deleting keeps a tombstone where replies exist; replies, reactions and pins", async () => {
    const { gateway, state } = await demoHarness();
    await gateway.deleteFeedPost("post-update");
    await gateway.deleteFeedPost("post-system");
    await gateway.replyToPost("post-event", "   ");
    await gateway.replyToPost("post-event", " I'm in ");
    await gateway.toggleReaction("post-event", "✅");
    await gateway.toggleReaction("post-system", "🔥");
    expect(await gateway.togglePin("post-event")).toBe(true);
    const feed = Object.fromEntries((await state()).town.feed.map((post) => [post.id, post]));
    expect(feed["post-update"].body).toBe("This post was removed.");
    expect(feed["post-system"].body).toBe("");
    expect(feed["post-event"]).toMatchObject({
      replyCount: 1,
      replies: [{ body: "I'm in", authorId: "corin" }],
      pinned: true,
    });
    expect(feed["post-event"].reactions["✅"]).toEqual(["wick", "oki", "tamber", "corin"]);
    expect(feed["post-system"].reactions).toEqual({ "🔥": ["corin"] });
    await gateway.switchRole("friend");
    expect(await gateway.togglePin("post-event")).toBe(false);
  });

  it("post types: the slug comes from the name; features of the community host answer their sentences", async () => {
    expect(templateSlug("Raid Night!")).toBe("raid-night");
    expect(templateSlug("  --Ünïcode  & more-- ")).toBe("n-code-more");
    const { gateway } = await demoHarness();
    const made = await gateway.createFeedTemplate({
      name: "Raid Night!",
      icon: "swords",
      accent: "#f00",
      description: "",
      archetype: "lfg",
      defaultExpiryMinutes: 240,
      allowedAuthors: "members",
      permittedBridgeAudiences: [],
    });
    expect(made).toMatchObject({ slug: "raid-night", active: true, system: false });
    expect((await gateway.loadFeedTemplates()).some((template) => template.id === made.id)).toBe(true);
    await expect(gateway.updateFeedTemplate("nope", { name: "x" })).rejects.toThrow(feedSentences.templateNotFound);
    await expect(gateway.getFeedMedia("m")).rejects.toThrow(feedSentences.processedVideo);
    await expect(gateway.publishFeedBridge("post-update", "capital", "c")).rejects.toThrow(feedSentences.bridges);
    await expect(gateway.uploadTownEmote("wave", new File(["x"], "w.png"))).rejects.toThrow(
      feedSentences.emotesNeedHost,
    );
  });

  it("postMessage ignores an empty post and otherwise posts first", async () => {
    const { gateway, store, state } = await demoHarness();
    const saves = store.saves;
    await gateway.postMessage("   ");
    expect(store.saves).toBe(saves);
    await gateway.postMessage(" gg ", "message");
    expect((await state()).town.feed[0]).toMatchObject({ body: "gg", kind: "message", pinned: false });
  });
});
