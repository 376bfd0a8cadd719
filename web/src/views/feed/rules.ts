// The Feed's rules that do not need React: draft keys, upload batches, the request-id payload, the
// unread divider, the journal's content digest, and the small formatters the post cards share.

import type { FeedJournalPage, FeedPost, FeedTemplate, Profile } from "../../community/records";
import type { GatewayState } from "../../gateway";

export const FEED_FILE_LIMIT = 26_214_400;
export const FEED_QUOTA_BYTES = 26_843_545_600;
export const FEED_MAX_ITEMS = 4;
export const FEED_VIDEO_TYPES = new Set(["video/mp4", "video/webm"]);
export const FEED_ACCEPT = "image/png,image/jpeg,image/webp,image/gif,application/pdf,text/plain";
export const DRAFT_SUFFIX = ". Your draft is still here.";
/** The plain-message path cannot carry videos; refusing keeps them instead of dropping them. */
export const VIDEOS_NEED_POST_TYPE = "Videos need a post type. Choose one, or remove the videos";

/** A composer error with the draft reminder; a sentence's own closing period is not doubled. */
export function withDraftSuffix(error: string): string {
  return `${error.replace(/\.$/, "")}${DRAFT_SUFFIX}`;
}

export function feedDraftKey(profileId: string, townId: string): string {
  return `quillora.feed-draft.${profileId}.${townId}`;
}

/** The page shown before the first answer, and after a failed first page (then every feature is off). */
export function classicPage(state: GatewayState, failed: boolean): FeedJournalPage {
  return {
    items: state.town.feed,
    needsYou: [],
    activeThreads: [],
    templates: [],
    unreadAfter: null,
    nextBefore: null,
    hasMore: false,
    quota: { usedBytes: 0, limitBytes: FEED_QUOTA_BYTES },
    features: {
      journalV2: !failed && state.experienceMode !== "community",
      video: false,
      streamClips: false,
      bridges: false,
    },
  };
}

/** The files of a batch: as many as still fit beside what is attached. */
export function uploadBatch<T>(files: T[], attached: number, videos: number): T[] {
  return files.slice(0, Math.max(0, FEED_MAX_ITEMS - attached - videos));
}

export function isFeedVideo(file: { type: string }, videoOn: boolean): boolean {
  return videoOn && FEED_VIDEO_TYPES.has(file.type);
}

export function oversizeError(file: { name: string; size: number; type: string }, videoOn: boolean): string | null {
  if (isFeedVideo(file, videoOn)) return null;
  return file.size > FEED_FILE_LIMIT ? `${file.name} is larger than the 25 MB Feed attachment limit` : null;
}

export function pollChoices(inputs: string[]): string[] {
  return inputs.map((choice) => choice.trim()).filter((choice) => choice !== "");
}

/** The request id's payload, in this order. */
export function postPayload(
  text: string,
  templateId: string,
  choices: string[],
  multipleChoice: boolean,
  attachmentIds: string[],
  videoIds: string[],
): unknown[] {
  return [text, templateId, choices, multipleChoice, attachmentIds, videoIds];
}

/** Whether the unread divider stands before the shown post at `index`. */
export function dividerBefore(posts: FeedPost[], index: number, unreadAfter?: string | null): boolean {
  if (index < 1 || !unreadAfter) return false;
  const mark = Date.parse(unreadAfter);
  if (Number.isNaN(mark)) return false;
  return Date.parse(posts[index - 1].createdAt) > mark && Date.parse(posts[index].createdAt) <= mark;
}

/**
 * What the journal's first page depends on in a snapshot: every post's whole record, since a card draws
 * nearly all of it (reactions, poll votes, replies, pins, edits, media states...). Every snapshot is a fresh
 * copy, so the reload keys on this, not on identity.
 */
export function feedDigest(posts: FeedPost[]): string {
  return JSON.stringify(posts);
}

export function matchesSearch(post: FeedPost, query: string): boolean {
  const needle = query.trim().toLowerCase();
  return !needle || post.body.toLowerCase().includes(needle);
}

export function composerTemplates(templates: FeedTemplate[], canManage: boolean): FeedTemplate[] {
  return templates.filter((template) => canManage || template.allowedAuthors === "members");
}

// ---- shared formatters --------------------------------------------------------------------------------------

const KIND_LABELS: Record<string, string> = {
  standard: "POST",
  message: "POST",
  question: "QUESTION",
  poll: "POLL",
  lfg: "LFG",
  moment: "MOMENT",
  announcement: "ANNOUNCEMENT",
  recap: "RECAP",
  event: "PLAN",
};

export function postKindLabel(kind: string): string {
  return KIND_LABELS[kind] ?? kind.toUpperCase();
}

export function timeLeftLabel(instant: string, now: number = Date.now()): string {
  const minutes = Math.round((Date.parse(instant) - now) / 60_000);
  if (minutes <= 0) return "Archived";
  if (minutes < 60) return `${minutes}m left`;
  return `${Math.ceil(minutes / 60)}h left`;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1024 ** 2) return `${Math.round(n / 1024)} KB`;
  if (n < 1024 ** 3) return `${Math.round((n / 1024 ** 2) * 10) / 10} MB`;
  return `${Math.round((n / 1024 ** 3) * 10) / 10} GB`;
}

export function profileFor(state: GatewayState, profileId: string): Profile {
  return (
    state.town.profiles.find((profile) => profile.id === profileId) ??
    ({
      id: profileId,
      handle: "neighbor",
      displayName: "Neighbor Town member",
      initials: "NT",
      accent: state.town.accent,
      status: "offline",
    } as Profile)
  );
}

export const quickReactions = [
  "👍",
  "❤️",
  "😂",
  "🔥",
  "🎮",
  "👏",
  "🤔",
  "👀",
  "✅",
  "🎉",
  "💀",
  "🫡",
  "✨",
  "🍕",
  "🧟",
  "🚗",
] as const;

/** The emote name for an uploaded file. */
export function emoteName(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const stem = dot > 0 ? fileName.slice(0, dot) : dot === 0 ? "" : fileName;
  const name = stem
    .toLowerCase()
    .replace(/[^a-z0-9_]+/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 32);
  return name || "town_emote";
}

/** The options sent when the member presses `optionId`. */
export function pollVote(current: string[], optionId: string, multipleChoice: boolean): string[] {
  if (!multipleChoice) return [optionId];
  return current.includes(optionId) ? current.filter((id) => id !== optionId) : [...current, optionId];
}

export function reactionSummary(reactions: Record<string, string[]>): { shown: string[]; more: number } {
  const keys = Object.keys(reactions);
  return { shown: keys.slice(0, 4), more: Math.max(0, keys.length - 4) };
}

export interface MenuContext {
  journalV2: boolean;
  own: boolean;
  moderate: boolean;
  deleted: boolean;
  kind: string;
  resolved: boolean;
  mayBridge: boolean;
  openBridge: boolean;
  following: boolean;
  muted: boolean;
  pinned: boolean;
}

export type MenuItem = "follow" | "mute" | "pin" | "edit" | "resolve" | "bridge" | "report" | "delete";

/** The post menu's items, in order, with their labels. */
export function postMenu(c: MenuContext): Array<{ item: MenuItem; label: string }> {
  const items: Array<{ item: MenuItem; label: string }> = [];
  if (c.journalV2) {
    items.push({ item: "follow", label: c.following ? "Stop following" : "Follow thread" });
    items.push({ item: "mute", label: c.muted ? "Unmute thread" : "Mute thread" });
  }
  if (c.moderate) items.push({ item: "pin", label: c.pinned ? "Unpin" : "Pin" });
  if (c.journalV2 && c.own && !c.deleted) items.push({ item: "edit", label: "Edit post" });
  if (c.journalV2 && ["question", "poll", "lfg"].includes(c.kind) && !c.resolved && (c.own || c.moderate)) {
    items.push({ item: "resolve", label: "Resolve" });
  }
  if (c.mayBridge) items.push({ item: "bridge", label: c.openBridge ? "Close Capital bridge" : "Share outward" });
  if (!c.own) items.push({ item: "report", label: "Report privately" });
  if (c.journalV2 && (c.own || c.moderate) && !c.deleted) items.push({ item: "delete", label: "Delete" });
  return items;
}
