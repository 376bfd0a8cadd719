// The interface both gateways implement: the signed-in community gateway (`community/`) and the offline
// demo (`demo/`). Views and the app root hold a `Gateway` and never know which one they have.

import type {
  DirectContact,
  DirectConversation,
  DirectMessage,
  DirectMessagePage,
  FeedJournalPage,
  FeedPost,
  FeedReply,
  FeedTemplate,
  FileAttachment,
  MediaAsset,
  PostAudience,
  TownEmote,
  TownRole,
} from "../community/records";
import type { CommunitySession } from "../community/session";
import type { GatewayState, ViewId } from "./state";

/** The operations shared by both gateways that the app root, the bridge and onboarding rely on. */
export interface Gateway<S = GatewayState> {
  load(): Promise<S>;
  subscribe(listener: (state: S) => void): () => void;
  navigate(view: ViewId | string): Promise<void>;
  switchTown(townId: string): Promise<boolean>;
  completeOnboarding(displayName: string, townName: string): Promise<void>;
  retryCommunityConnection(): Promise<boolean>;
  resetPrototype(): Promise<void>;
  switchRole(role: "host" | "friend"): Promise<void>;
  setScenario(scenario: string): Promise<void>;
  acceptInvite(code: string): Promise<boolean>;
  leaveVoice(): Promise<void>;
}

/** Makes the signed-in gateway for a stored session. */
export type CommunityGatewayFactory<G = Gateway> = (session: CommunitySession) => G;

export const SIGNED_IN_GATEWAY_MISSING = "The signed-in Quillora Community gateway is not part of this build yet.";

// ---- operations of the community views (Feed, Chats, Members) -------------------------------------------

/** Progress and cancellation of an upload; `townId` (feed attachments) replaces the current Town. */
export interface UploadOptions {
  townId?: string;
  signal?: AbortSignal;
  /** Whole percent sent. */
  onProgress?: (percent: number) => void;
}

export interface MediaUploadProgress {
  phase: "hashing" | "uploading";
  /** 0 to 1. */
  fraction: number;
}

export interface MediaUploadOptions {
  keepOriginal: boolean;
  altText: string;
  caption: string;
  onProgress?: (progress: MediaUploadProgress) => void;
}

export interface FeedPostInput {
  requestId: string;
  body: string;
  templateId?: string;
  attachmentIds?: string[];
  mediaAssetIds?: string[];
  poll?: { options: string[]; multipleChoice: boolean; closesAt?: string | null };
}

export interface FeedTemplateInput {
  name: string;
  icon: string;
  accent: string;
  description: string;
  archetype: string;
  defaultExpiryMinutes: number | null;
  allowedAuthors: string;
  permittedBridgeAudiences: string[];
}

/** The archetype of a post type cannot change. */
export type FeedTemplateChanges = Partial<Omit<FeedTemplateInput, "archetype"> & { active: boolean }>;

export type FeedThreadState = { following: boolean } | { muted: boolean };

export interface FeedThreadPage {
  post: FeedPost;
  replies: FeedReply[];
  nextBefore?: string;
  hasMore: boolean;
}

export interface FeedOperations {
  loadFeedJournal(before?: string, memories?: boolean): Promise<FeedJournalPage>;
  loadFeedThread(postId: string, before?: string): Promise<FeedThreadPage>;
  createFeedPost(input: FeedPostInput): Promise<FeedPost | undefined>;
  editFeedPost(postId: string, body: string): Promise<void>;
  deleteFeedPost(postId: string): Promise<void>;
  replyToPost(postId: string, body: string): Promise<void>;
  toggleReaction(postId: string, reaction: string): Promise<void>;
  togglePin(postId: string): Promise<boolean>;
  toggleSavedPost(postId: string): Promise<void>;
  setFeedRead(readAt: string): Promise<void>;
  setFeedThread(postId: string, threadState: FeedThreadState): Promise<void>;
  resolveFeedPost(postId: string, acceptedReplyId?: string): Promise<void>;
  voteFeedPoll(postId: string, optionIds: string[]): Promise<void>;
  reportPost(postId: string, targetUserId: string, reason: string): Promise<boolean>;
  loadFeedTemplates(): Promise<FeedTemplate[]>;
  createFeedTemplate(template: FeedTemplateInput): Promise<FeedTemplate>;
  updateFeedTemplate(templateId: string, changes: FeedTemplateChanges): Promise<FeedTemplate>;
  loadTownEmotes(): Promise<TownEmote[]>;
  uploadTownEmote(name: string, file: File): Promise<TownEmote>;
  getTownEmote(emoteId: string): Promise<Blob>;
  uploadFeedAttachment(file: File, options?: UploadOptions): Promise<FileAttachment>;
  discardFeedAttachment(attachmentId: string): Promise<void>;
  getFeedAttachment(attachmentId: string): Promise<Blob>;
  uploadFeedMedia(file: File, options: MediaUploadOptions): Promise<MediaAsset>;
  getFeedMediaStatus(assetId: string): Promise<MediaAsset>;
  retryFeedMedia(assetId: string): Promise<MediaAsset>;
  getFeedMedia(assetId: string, quality?: string): Promise<Blob>;
  discardFeedMedia(assetId: string): Promise<void>;
  publishFeedBridge(postId: string, audienceKind: string, audienceId: string): Promise<PostAudience>;
  revokeFeedBridge(postId: string, bridgeId: string): Promise<void>;
}

export interface MessagesOperations {
  postMessage(body: string, kind?: string, attachmentIds?: string[], requestId?: string): Promise<void>;
  listDirectContacts(query?: string): Promise<DirectContact[]>;
  listDirectConversations(): Promise<DirectConversation[]>;
  openDirectConversation(userId: string): Promise<DirectConversation>;
  loadDirectMessages(conversationId: string, before?: string): Promise<DirectMessagePage>;
  sendDirectMessage(conversationId: string, body: string, attachmentIds?: string[], requestId?: string): Promise<DirectMessage>;
  uploadDirectAttachment(conversationId: string, file: File, uploadOptions?: UploadOptions): Promise<FileAttachment>;
  discardDirectAttachment(conversationId: string, attachmentId: string): Promise<void>;
  getDirectAttachment(conversationId: string, attachmentId: string): Promise<Blob>;
  markDirectConversationRead(conversationId: string): Promise<void>;
}

export interface TownRoleInput {
  name: string;
  description: string;
  icon: string;
  accent: string;
  position: number;
  permissions: string[];
  isDefault: boolean;
}

/** The Town administration operations the Members view calls. */
export interface MembersOperations {
  createTownRole(role: TownRoleInput): Promise<TownRole>;
  updateTownRole(roleId: string, changes: Partial<TownRoleInput>): Promise<TownRole>;
  deleteTownRole(roleId: string): Promise<void>;
  assignTownRoles(userId: string, roleIds: string[]): Promise<void>;
  removeMember(userId: string): Promise<boolean>;
  banMember(userId: string, reason: string): Promise<boolean>;
  resolveModerationReport(reportId: string): Promise<boolean>;
  revokeTownBan(banId: string): Promise<boolean>;
}
