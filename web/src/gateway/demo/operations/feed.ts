// The Town feed: posts, replies, reactions, polls, templates, media, emotes and the journal. Attachments
// and post types made here live in memory; processed video, bridges and emotes need the community host.

import type {
  FeedJournalPage,
  FeedPost,
  FeedTemplate,
  FileAttachment,
  MediaAsset,
  PostAudience,
  TownEmote,
} from "../../../community/records";
import type {
  FeedGateway,
  FeedMediaOptions,
  FeedPostInput,
  FeedTemplateInput,
  FeedThreadPage,
  UploadOptions,
} from "../../interface";
import { cloneState, type GatewayState } from "../../state";
import { type DemoContext } from "../core";
import { demoFeedTemplates } from "../../local/seed";
import type { FamilyTable } from "../../install";

export const feedSentences = {
  attachmentSize: "Attachments must be between 1 byte and 25 MB",
  attachmentGone: "This prototype attachment is no longer in memory",
  threadNotFound: "Thread not found",
  emotesNeedHost: "Town emotes require the community host",
  emoteNotFound: "Town emote not found",
  templateNotFound: "Post type not found",
  processedVideo: "Processed video is available on the live community host",
  bridges: "Community bridges are enabled after audience records are configured",
} as const;

const ATTACHMENT_LIMIT = 25 * 1024 * 1024;
const JOURNAL_PAGE = 40;
const THREAD_PAGE = 40;
const NEEDS_YOU_KINDS = new Set(["question", "poll", "lfg", "announcement"]);
const REMOVED_BODY = "This post was removed.";

/** A post type's slug: lower case, each run of other characters one "-", no "-" at either end. */
export function templateSlug(name: string): string {
  return (name ?? "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");
}

const instant = (text: string) => Date.parse(text);

// ---- the family's own helpers ----------------------------------------------------------------------------------
/** Commits a change of one post of the current Town; an unknown id still commits, unchanged. */
function changePost(
  gw: DemoContext,
  postId: string,
  change: (post: FeedPost, draft: GatewayState) => void,
): Promise<void> {
  return gw.commit((draft) => {
    const post = draft.town.feed.find((entry) => entry.id === postId);
    if (post) change(post, draft);
  });
}

/** The family as the demo installs it. */
export const feedOperations = {
  async uploadFeedAttachment(gw: DemoContext, file: File, _options?: UploadOptions): Promise<FileAttachment> {
    if (file.size < 1 || file.size > ATTACHMENT_LIMIT) throw new Error(feedSentences.attachmentSize);
    const metadata: FileAttachment = {
      id: gw.demoId("attachment"),
      fileName: file.name,
      contentType: file.type || "application/octet-stream",
      sizeBytes: file.size,
      createdAt: gw.iso(),
    };
    gw.memory.attachments.set(metadata.id, { metadata, file });
    return cloneState(metadata);
  },
  async discardFeedAttachment(gw: DemoContext, attachmentId: string): Promise<void> {
    gw.memory.attachments.delete(attachmentId);
  },
  async getFeedAttachment(gw: DemoContext, attachmentId: string): Promise<File> {
    const stored = gw.memory.attachments.get(attachmentId);
    if (!stored) throw new Error(feedSentences.attachmentGone);
    return stored.file;
  },
  async loadFeedJournal(gw: DemoContext, before?: string, memories = false): Promise<FeedJournalPage> {
    const feed = gw.state.town.feed;
    const matching = feed
      .filter((post) => !memories || post.kind === "recap" || post.kind === "moment" || post.saved)
      .filter((post) => before === undefined || instant(post.createdAt) < instant(before))
      .sort((a, b) => instant(b.createdAt) - instant(a.createdAt));
    const items = matching.slice(0, JOURNAL_PAGE);
    const hasMore = matching.length > JOURNAL_PAGE;
    return cloneState({
      items,
      needsYou: feed.filter((post) => NEEDS_YOU_KINDS.has(post.kind)).slice(0, 8),
      activeThreads: feed.filter((post) => post.following && !post.muted).slice(0, 6),
      templates: demoFeedTemplates,
      unreadAfter: gw.iso(-45 * 60_000),
      nextBefore: hasMore ? items[items.length - 1].createdAt : null,
      hasMore,
      quota: { usedBytes: 0, limitBytes: 25 * 1024 ** 3 },
      features: { journalV2: true, video: false, streamClips: false, bridges: false },
    });
  },
  async loadFeedThread(gw: DemoContext, postId: string, before?: string): Promise<FeedThreadPage> {
    const post = gw.state.town.feed.find((entry) => entry.id === postId);
    if (!post) throw new Error(feedSentences.threadNotFound);
    const replies = [...post.replies].sort((a, b) => instant(a.createdAt) - instant(b.createdAt));
    // The page ends at the reply made exactly at `before`; no such reply gives an empty page.
    const end =
      before === undefined
        ? replies.length
        : Math.max(
            0,
            replies.findIndex((reply) => reply.createdAt === before),
          );
    const start = Math.max(0, end - THREAD_PAGE);
    const page = replies.slice(start, end);
    const answer: FeedThreadPage = cloneState({ post, replies: page, hasMore: start > 0 });
    if (page.length) answer.nextBefore = page[0].createdAt;
    return answer;
  },
  async loadTownEmotes(_gw: DemoContext): Promise<TownEmote[]> {
    return [];
  },
  async uploadTownEmote(_gw: DemoContext, _name: string, _file: File): Promise<TownEmote> {
    throw new Error(feedSentences.emotesNeedHost);
  },
  async disableTownEmote(_gw: DemoContext, _emoteId: string): Promise<void> {},
  async getTownEmote(_gw: DemoContext, _emoteId: string): Promise<Blob> {
    throw new Error(feedSentences.emoteNotFound);
  },
  async loadFeedTemplates(_gw: DemoContext): Promise<FeedTemplate[]> {
    return cloneState(demoFeedTemplates);
  },
  async createFeedTemplate(gw: DemoContext, template: FeedTemplateInput): Promise<FeedTemplate> {
    const created: FeedTemplate = {
      id: gw.demoId("template"),
      slug: templateSlug(template.name),
      active: true,
      system: false,
      ...cloneState(template),
    };
    demoFeedTemplates.push(created);
    return cloneState(created);
  },
  async updateFeedTemplate(
    _gw: DemoContext,
    templateId: string,
    changes: Partial<FeedTemplateInput>,
  ): Promise<FeedTemplate> {
    const template = demoFeedTemplates.find((entry) => entry.id === templateId);
    if (!template) throw new Error(feedSentences.templateNotFound);
    Object.assign(template, cloneState(changes));
    return cloneState(template);
  },
  async createFeedPost(gw: DemoContext, input: FeedPostInput): Promise<FeedPost> {
    const template = demoFeedTemplates.find((entry) => entry.id === input.templateId) ?? demoFeedTemplates[0];
    const post = gw.newPost({
      body: (input.body ?? "").trim(),
      kind: template.archetype,
      template: cloneState(template),
      attachments: gw.heldAttachments(input.attachmentIds),
    });
    if (input.poll) {
      post.poll = {
        id: gw.demoId("poll"),
        multipleChoice: Boolean(input.poll.multipleChoice),
        closesAt: input.poll.closesAt ?? null,
        closedAt: null,
        options: input.poll.options.map((label, position) => ({
          id: gw.demoId("choice"),
          label,
          position,
          votes: 0,
        })),
        myOptionIds: [],
      };
    }
    await gw.commit((draft) => {
      draft.town.feed.unshift(cloneState(post));
    });
    return post;
  },
  editFeedPost(gw: DemoContext, postId: string, body: string): Promise<void> {
    const editedAt = gw.iso();
    return changePost(gw, postId, (post) => {
      post.body = (body ?? "").trim();
      post.editedAt = editedAt;
    });
  },
  deleteFeedPost(gw: DemoContext, postId: string): Promise<void> {
    const deletedAt = gw.iso();
    return changePost(gw, postId, (post) => {
      post.body = post.replies.length > 0 ? REMOVED_BODY : "";
      post.deletedAt = deletedAt;
    });
  },
  toggleSavedPost(gw: DemoContext, postId: string): Promise<void> {
    return changePost(gw, postId, (post) => {
      post.saved = !post.saved;
    });
  },
  async setFeedRead(_gw: DemoContext, _readAt: string): Promise<void> {},
  setFeedThread(gw: DemoContext, postId: string, flags: { following?: boolean; muted?: boolean }): Promise<void> {
    return changePost(gw, postId, (post) => {
      if (flags.following !== undefined) post.following = flags.following;
      if (flags.muted !== undefined) post.muted = flags.muted;
    });
  },
  resolveFeedPost(gw: DemoContext, postId: string, acceptedReplyId?: string | null): Promise<void> {
    const resolvedAt = gw.iso();
    return changePost(gw, postId, (post) => {
      post.resolvedAt = resolvedAt;
      post.acceptedReplyId = acceptedReplyId ?? null;
    });
  },
  voteFeedPoll(gw: DemoContext, postId: string, optionIds: string[]): Promise<void> {
    return changePost(gw, postId, (post) => {
      const poll = post.poll;
      if (!poll) return;
      const chosen = new Set(optionIds);
      const before = new Set(poll.myOptionIds);
      for (const option of poll.options) {
        if (chosen.has(option.id) && !before.has(option.id)) option.votes += 1;
        else if (!chosen.has(option.id) && before.has(option.id)) option.votes = Math.max(0, option.votes - 1);
      }
      poll.myOptionIds = [...optionIds];
    });
  },
  async togglePin(gw: DemoContext, postId: string): Promise<boolean> {
    if (!gw.isHost()) return false;
    await changePost(gw, postId, (post) => {
      post.pinned = !post.pinned;
    });
    return gw.state.town.feed.some((post) => post.id === postId);
  },
  async replyToPost(gw: DemoContext, postId: string, body: string): Promise<void> {
    const text = (body ?? "").trim();
    if (!text) return;
    const reply = {
      id: gw.demoId("reply"),
      authorId: gw.state.currentProfileId,
      body: text,
      createdAt: gw.iso(),
    };
    await changePost(gw, postId, (post) => {
      post.replies.push(reply);
      post.replyCount = post.replies.length;
    });
  },
  toggleReaction(gw: DemoContext, postId: string, emoji: string): Promise<void> {
    return changePost(gw, postId, (post, draft) => {
      const me = draft.currentProfileId;
      const people = post.reactions[emoji] ?? [];
      const next = people.includes(me) ? people.filter((id) => id !== me) : [...people, me];
      if (next.length) post.reactions[emoji] = next;
      else delete post.reactions[emoji];
    });
  },
  async uploadFeedMedia(gw: DemoContext, file: File, options: FeedMediaOptions = {}): Promise<MediaAsset> {
    options.onProgress?.({ phase: "hashing", fraction: 1 });
    options.onProgress?.({ phase: "uploading", fraction: 1 });
    return {
      id: gw.demoId("media"),
      state: "ready",
      source: "upload",
      fileName: file.name,
      contentType: file.type,
      sizeBytes: file.size,
      durationSeconds: 0,
      keepOriginal: Boolean(options.keepOriginal),
      altText: options.altText ?? "",
      caption: options.caption ?? "",
      errorMessage: null,
      createdAt: gw.iso(),
    };
  },
  async getFeedMediaStatus(_gw: DemoContext, _assetId: string): Promise<MediaAsset> {
    throw new Error(feedSentences.processedVideo);
  },
  async retryFeedMedia(_gw: DemoContext, _assetId: string): Promise<MediaAsset> {
    throw new Error(feedSentences.processedVideo);
  },
  async getFeedMedia(_gw: DemoContext, _assetId: string, _quality = "1080"): Promise<Blob> {
    throw new Error(feedSentences.processedVideo);
  },
  async discardFeedMedia(_gw: DemoContext, _assetId: string): Promise<void> {},
  async publishFeedBridge(
    _gw: DemoContext,
    _postId: string,
    _kind: string,
    _audienceId: string,
  ): Promise<PostAudience> {
    throw new Error(feedSentences.bridges);
  },
  async revokeFeedBridge(_gw: DemoContext, _postId: string, _audienceId: string): Promise<void> {},
  async reportPost(gw: DemoContext, postId: string, targetUserId: string, reason: string): Promise<boolean> {
    const text = (reason ?? "").trim();
    if (text.length < 3 || !gw.state.town.feed.some((post) => post.id === postId)) return false;
    const createdAt = gw.iso();
    const report = {
      id: gw.demoId("report"),
      reporterId: gw.state.currentProfileId,
      targetUserId,
      postId,
      reason: text,
      status: "open",
      createdAt,
    };
    const notice = {
      id: gw.demoId("report"),
      kind: "server",
      title: "A Town report needs review",
      body: `Private report about ${targetUserId}`,
      view: "members",
      createdAt,
      readAt: null,
      hostOnly: true,
    };
    await gw.commit((draft) => {
      draft.moderationReports.unshift(report);
      draft.notifications.unshift(notice);
    });
    return true;
  },
} satisfies FamilyTable<FeedGateway, DemoContext>;
