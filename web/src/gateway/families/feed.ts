// The feed family's contract: the Town's feed: posts, replies, reactions, polls, templates, emotes,
// attachments and media, bridges. Both gateways implement it.

import type {
  FeedJournalPage,
  FeedPost,
  FeedReply,
  FeedTemplate,
  FileAttachment,
  MediaAsset,
  PostAudience,
  TownEmote,
} from "../../community/records";

export interface UploadOptions {
  /** The Town the file is for, when not the current one. */
  townId?: string;
  signal?: AbortSignal;
  /** Whole percentages. */
  onProgress?: (percent: number) => void;
}

export interface FeedMediaOptions {
  keepOriginal?: boolean;
  altText?: string;
  caption?: string;
  onProgress?: (progress: { phase: "hashing" | "uploading"; fraction: number }) => void;
}

export interface FeedPostInput {
  requestId?: string;
  body: string;
  templateId?: string;
  attachmentIds?: string[];
  mediaAssetIds?: string[];
  poll?: { options: string[]; multipleChoice?: boolean; closesAt?: string | null };
}

export type FeedTemplateInput = Pick<
  FeedTemplate,
  | "name"
  | "icon"
  | "accent"
  | "description"
  | "archetype"
  | "defaultExpiryMinutes"
  | "allowedAuthors"
  | "permittedBridgeAudiences"
> & { active?: boolean };

export interface FeedThreadPage {
  post: FeedPost;
  replies: FeedReply[];
  nextBefore?: string;
  hasMore: boolean;
}

export interface FeedGateway {
  uploadFeedAttachment(file: File, options?: UploadOptions): Promise<FileAttachment>;
  discardFeedAttachment(attachmentId: string): Promise<void>;
  getFeedAttachment(attachmentId: string): Promise<Blob>;
  loadFeedJournal(before?: string, memories?: boolean): Promise<FeedJournalPage>;
  loadFeedThread(postId: string, before?: string): Promise<FeedThreadPage>;
  loadTownEmotes(): Promise<TownEmote[]>;
  uploadTownEmote(name: string, file: File): Promise<TownEmote>;
  disableTownEmote(emoteId: string): Promise<void>;
  getTownEmote(emoteId: string): Promise<Blob>;
  loadFeedTemplates(): Promise<FeedTemplate[]>;
  createFeedTemplate(template: FeedTemplateInput): Promise<FeedTemplate>;
  updateFeedTemplate(templateId: string, changes: Partial<FeedTemplateInput>): Promise<FeedTemplate>;
  createFeedPost(input: FeedPostInput): Promise<FeedPost | undefined>;
  editFeedPost(postId: string, body: string): Promise<void>;
  deleteFeedPost(postId: string): Promise<void>;
  toggleSavedPost(postId: string): Promise<void>;
  setFeedRead(readAt: string): Promise<void>;
  setFeedThread(postId: string, flags: { following?: boolean; muted?: boolean }): Promise<void>;
  resolveFeedPost(postId: string, acceptedReplyId?: string | null): Promise<void>;
  voteFeedPoll(postId: string, optionIds: string[]): Promise<void>;
  togglePin(postId: string): Promise<boolean>;
  replyToPost(postId: string, body: string): Promise<void>;
  toggleReaction(postId: string, reaction: string): Promise<void>;
  uploadFeedMedia(file: File, options?: FeedMediaOptions): Promise<MediaAsset>;
  getFeedMediaStatus(assetId: string): Promise<MediaAsset>;
  retryFeedMedia(assetId: string): Promise<MediaAsset>;
  getFeedMedia(assetId: string, quality?: string): Promise<Blob>;
  discardFeedMedia(assetId: string): Promise<void>;
  publishFeedBridge(postId: string, audienceKind: string, audienceId: string): Promise<PostAudience>;
  revokeFeedBridge(postId: string, bridgeId: string): Promise<void>;
  reportPost(postId: string, targetUserId: string, reason: string): Promise<boolean>;
}
