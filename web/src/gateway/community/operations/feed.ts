// The signed-in gateway's feed: the journal, threads, posts and their reactions, post types, Town emotes,
// attachments, the resumable video upload, bridges, stream clips and reports on posts.

import { UPLOAD_TIMEOUT_MS, apiPath, fileRequestId, sha256File } from "../../../community/api";
import {
  mapFeedJournalPage,
  mapFeedPost,
  mapFeedReply,
  mapFeedTemplate,
  mapFileAttachment,
  mapMediaAsset,
  mapPostAudience,
  mapTownEmote,
  type FeedJournalPage,
  type FeedPost,
  type FileAttachment,
  type MediaAsset,
  type Wire,
} from "../../../community/records";
import type {
  FeedGateway,
  FeedMediaOptions,
  FeedPostInput,
  FeedTemplateInput,
  FeedThreadPage,
  UploadOptions,
} from "../../interface";
import { cloneState } from "../../state";
import {
  currentTown,
  form,
  isOwner,
  query,
  refreshInBackground,
  refuse,
  send,
  succeeded,
  townChange,
  type OperationsOf,
} from "../conventions";
import type { CommunityContext } from "../context";

export const FEED_PAGE = 40;
/** The quota shown when the service has no journal: 25 GiB. */
export const FALLBACK_QUOTA_BYTES = 26_843_545_600;
export const VIDEO_TYPES = ["video/mp4", "video/webm"];
export const VIDEO_LIMIT_BYTES = 1_073_741_824;
export const VIDEO_CHUNK_BYTES = 8_388_608;

export const feedSentences = {
  threadGone: "That conversation is no longer available",
  videoType: "Quillora supports MP4 and WebM video",
  videoSize: "Videos are limited to 1 GB",
} as const;

const feedPath = (town: string) => apiPath`/towns/${town}/feed`;
const postPath = (town: string, postId: string) => apiPath`/towns/${town}/feed/${postId}`;

// ---- journal, posts and threads ------------------------------------------------------------------------------

/** A post worth keeping as a memory: saved, recapped, with media, or a moment or recap itself. */
function isMemory(post: FeedPost): boolean {
  return post.saved || !!post.recapId || post.media.length > 0 || post.kind === "moment" || post.kind === "recap";
}

export async function loadFeedJournal(
  gw: CommunityContext,
  before?: string,
  memories = false,
): Promise<FeedJournalPage> {
  const town = currentTown(gw, "Open a Town before loading its journal");
  const path = `${feedPath(town)}/journal${query([
    ["limit", String(FEED_PAGE)],
    ["before", before],
    ["memories", memories ? "true" : undefined],
  ])}`;
  const answer = await gw.api.optionalRequest<Wire | null>(path, null);
  if (answer !== null && answer !== undefined) return mapFeedJournalPage(answer);
  const feed = cloneState(gw.state?.town.feed ?? []);
  return {
    items: memories ? feed.filter(isMemory) : feed,
    needsYou: [],
    activeThreads: [],
    templates: [],
    hasMore: false,
    quota: { usedBytes: 0, limitBytes: FALLBACK_QUOTA_BYTES },
    features: { journalV2: false, video: false, streamClips: false, bridges: false },
  };
}

export async function loadFeedThread(gw: CommunityContext, postId: string, before?: string): Promise<FeedThreadPage> {
  const town = currentTown(gw, "Open a Town before loading its conversation");
  const answer = await send<Wire[]>(
    gw,
    "GET",
    `${postPath(town, postId)}/thread${query([
      ["limit", String(FEED_PAGE)],
      ["before", before],
    ])}`,
  );
  const post = gw.state?.town.feed.find((entry) => entry.id === postId);
  if (!post) refuse(feedSentences.threadGone);
  const replies = answer.map(mapFeedReply);
  const page: FeedThreadPage = { post: cloneState(post), replies, hasMore: replies.length >= FEED_PAGE };
  if (page.hasMore) page.nextBefore = replies[0].createdAt;
  return page;
}

export async function createFeedPost(gw: CommunityContext, input: FeedPostInput): Promise<FeedPost | undefined> {
  const town = gw.townId;
  if (town === null) return undefined;
  const poll = input.poll
    ? { options: input.poll.options, multiple_choice: input.poll.multipleChoice, closes_at: input.poll.closesAt }
    : undefined;
  const answer = await send<Wire>(gw, "POST", feedPath(town), {
    request_id: input.requestId,
    body: input.body,
    template_id: input.templateId,
    attachment_ids: input.attachmentIds ?? [],
    media_asset_ids: input.mediaAssetIds ?? [],
    poll,
  });
  refreshInBackground(gw);
  return mapFeedPost(answer);
}

export async function editFeedPost(gw: CommunityContext, postId: string, body: string): Promise<void> {
  return townChange(gw, "PATCH", (town) => postPath(town, postId), { body });
}

export async function deleteFeedPost(gw: CommunityContext, postId: string): Promise<void> {
  return townChange(gw, "DELETE", (town) => postPath(town, postId));
}

export async function replyToPost(gw: CommunityContext, postId: string, body: string): Promise<void> {
  return townChange(gw, "POST", (town) => `${postPath(town, postId)}/replies`, { body });
}

export async function toggleReaction(gw: CommunityContext, postId: string, reaction: string): Promise<void> {
  const body = reaction.startsWith("emote:") ? { emote_id: reaction.slice("emote:".length) } : { emoji: reaction };
  return townChange(gw, "PUT", (town) => `${postPath(town, postId)}/reactions`, body);
}

export async function togglePin(gw: CommunityContext, postId: string): Promise<boolean> {
  const town = gw.townId;
  if (town === null || !isOwner(gw)) return false;
  return succeeded(async () => {
    await send(gw, "PUT", `${postPath(town, postId)}/pin`);
    await gw.refresh();
  });
}

export async function toggleSavedPost(gw: CommunityContext, postId: string): Promise<void> {
  return townChange(gw, "PUT", (town) => `${postPath(town, postId)}/saved`, undefined, "none");
}

export async function setFeedRead(gw: CommunityContext, readAt: string): Promise<void> {
  return townChange(gw, "PUT", (town) => `${feedPath(town)}/read`, { read_at: readAt }, "none");
}

export async function setFeedThread(
  gw: CommunityContext,
  postId: string,
  threadState: { following?: boolean; muted?: boolean },
): Promise<void> {
  return townChange(gw, "PUT", (town) => `${postPath(town, postId)}/thread`, threadState, "none");
}

export async function resolveFeedPost(
  gw: CommunityContext,
  postId: string,
  acceptedReplyId?: string | null,
): Promise<void> {
  return townChange(gw, "PUT", (town) => `${postPath(town, postId)}/resolve`, {
    resolved: true,
    accepted_reply_id: acceptedReplyId,
  });
}

export async function voteFeedPoll(gw: CommunityContext, postId: string, optionIds: string[]): Promise<void> {
  return townChange(gw, "PUT", (town) => `${postPath(town, postId)}/poll-vote`, { option_ids: optionIds }, "none");
}

/** Reports a post to the Town's moderators; false without a Town, for a reason under 3 characters, or on failure. */
export async function reportPost(
  gw: CommunityContext,
  postId: string,
  targetUserId: string,
  reason: string,
): Promise<boolean> {
  const town = gw.townId;
  const trimmed = reason.trim();
  if (town === null || trimmed.length < 3) return false;
  return succeeded(() =>
    send(gw, "POST", apiPath`/towns/${town}/reports`, {
      post_id: postId,
      target_user_id: targetUserId,
      reason: trimmed,
    }),
  );
}

// ---- post types and Town emotes --------------------------------------------------------------------------------

export async function loadFeedTemplates(gw: CommunityContext) {
  const town = currentTown(gw, "Open a Town before loading post types");
  const answer = await gw.api.optionalRequest<Wire[]>(`${feedPath(town)}/templates`, []);
  return (answer ?? []).map(mapFeedTemplate);
}

export async function createFeedTemplate(gw: CommunityContext, template: FeedTemplateInput) {
  const town = currentTown(gw, "Open a Town before creating a post type");
  const answer = await send<Wire>(gw, "POST", `${feedPath(town)}/templates`, {
    name: template.name,
    icon: template.icon,
    accent: template.accent,
    description: template.description,
    archetype: template.archetype,
    default_expiry_minutes: template.defaultExpiryMinutes,
    allowed_authors: template.allowedAuthors,
    permitted_bridge_audiences: template.permittedBridgeAudiences,
  });
  return mapFeedTemplate(answer);
}

/** Sends only the changes given; the archetype is never sent. */
export async function updateFeedTemplate(
  gw: CommunityContext,
  templateId: string,
  changes: Partial<FeedTemplateInput>,
) {
  const town = currentTown(gw, "Open a Town before changing a post type");
  const answer = await send<Wire>(gw, "PATCH", apiPath`/towns/${town}/feed/templates/${templateId}`, {
    name: changes.name,
    icon: changes.icon,
    accent: changes.accent,
    description: changes.description,
    default_expiry_minutes: changes.defaultExpiryMinutes,
    allowed_authors: changes.allowedAuthors,
    permitted_bridge_audiences: changes.permittedBridgeAudiences,
    active: changes.active,
  });
  return mapFeedTemplate(answer);
}

/** Emote records name the Town they were requested for, even if the current Town changed meanwhile. */
export async function loadTownEmotes(gw: CommunityContext) {
  const town = currentTown(gw, "Open a Town before loading its emotes");
  const answer = await send<Wire[]>(gw, "GET", apiPath`/towns/${town}/emotes`);
  return answer.map((emote) => mapTownEmote(town, emote));
}

export async function uploadTownEmote(gw: CommunityContext, name: string, file: File) {
  const town = currentTown(gw, "Open a Town before adding an emote");
  const answer = await gw.api.request<Wire>(apiPath`/towns/${town}/emotes`, {
    method: "POST",
    body: form([
      ["name", name],
      ["file", file],
    ]),
  });
  return mapTownEmote(town, answer);
}

export async function getTownEmote(gw: CommunityContext, emoteId: string): Promise<Blob> {
  const town = currentTown(gw, "Open a Town before viewing an emote");
  return gw.api.blobRequest(apiPath`/towns/${town}/emotes/${emoteId}/content`);
}

export async function disableTownEmote(gw: CommunityContext, emoteId: string): Promise<void> {
  return townChange(gw, "DELETE", (town) => apiPath`/towns/${town}/emotes/${emoteId}`, undefined, "none");
}

// ---- attachments and video ----------------------------------------------------------------------------------------

/** One file to the feed's attachments of the options' Town or the current one; a retry reuses its request id. */
export async function uploadFeedAttachment(
  gw: CommunityContext,
  file: File,
  options?: UploadOptions,
): Promise<FileAttachment> {
  const town = options?.townId ?? gw.townId ?? refuse("Open a Town before attaching a file");
  const path = apiPath`/towns/${town}/feed/attachments`;
  const body = form([
    ["file", file],
    ["request_id", fileRequestId(file, `${gw.session.user.id}:feed:${town}`)],
  ]);
  const answer = options
    ? await gw.api.upload<Wire>(path, body, { signal: options.signal, onProgress: options.onProgress })
    : await gw.api.request<Wire>(path, { method: "POST", body });
  return mapFileAttachment(answer);
}

export async function discardFeedAttachment(gw: CommunityContext, attachmentId: string): Promise<void> {
  return townChange(
    gw,
    "DELETE",
    (town) => apiPath`/towns/${town}/feed/attachments/${attachmentId}`,
    undefined,
    "none",
  );
}

export async function getFeedAttachment(gw: CommunityContext, attachmentId: string): Promise<Blob> {
  const town = currentTown(gw, "Open a Town before downloading a file");
  return gw.api.blobRequest(apiPath`/towns/${town}/feed/attachments/${attachmentId}/content`);
}

interface MediaUploadSession {
  id: string;
  upload_token: string;
  bytes_received: number;
  asset: Wire;
}

/**
 * A video of up to 1 GiB: hashed in slices, then sent in 8 MiB chunks from what the service already holds.
 * Each chunk gets the upload time limit: under the 20 s JSON limit a slow uplink could never finish one.
 */
export async function uploadFeedMedia(
  gw: CommunityContext,
  file: File,
  options: FeedMediaOptions = {},
): Promise<MediaAsset> {
  const town = currentTown(gw, "Open a Town before uploading media");
  if (!VIDEO_TYPES.includes(file.type)) refuse(feedSentences.videoType);
  if (file.size > VIDEO_LIMIT_BYTES) refuse(feedSentences.videoSize);
  const checksum = await sha256File(file, (fraction) => options.onProgress?.({ phase: "hashing", fraction }));
  const uploads = apiPath`/towns/${town}/feed/media/uploads`;
  const session = await send<MediaUploadSession>(gw, "POST", uploads, {
    file_name: file.name,
    content_type: file.type,
    size_bytes: file.size,
    checksum_sha256: checksum,
    keep_original: options.keepOriginal ?? false,
    alt_text: options.altText ?? "",
    caption: options.caption ?? "",
  });
  let asset = session.asset;
  let offset = session.bytes_received;
  while (offset < file.size) {
    const chunk = file.slice(offset, Math.min(file.size, offset + VIDEO_CHUNK_BYTES));
    const path =
      apiPath`/towns/${town}/feed/media/uploads/${session.id}` +
      query([
        ["token", session.upload_token],
        ["offset", String(offset)],
      ]);
    asset = await gw.api.request<Wire>(path, {
      method: "PUT",
      body: chunk,
      headers: { "Content-Type": "application/octet-stream" },
      timeoutMs: UPLOAD_TIMEOUT_MS,
    });
    offset += chunk.size;
    options.onProgress?.({ phase: "uploading", fraction: offset / Math.max(1, file.size) });
  }
  return mapMediaAsset(asset);
}

export async function getFeedMediaStatus(gw: CommunityContext, assetId: string) {
  const town = currentTown(gw, "Open a Town before viewing media");
  return mapMediaAsset(await send<Wire>(gw, "GET", apiPath`/towns/${town}/feed/media/${assetId}`));
}

export async function retryFeedMedia(gw: CommunityContext, assetId: string) {
  const town = currentTown(gw, "Open a Town before retrying media");
  return mapMediaAsset(await send<Wire>(gw, "POST", apiPath`/towns/${town}/feed/media/${assetId}/retry`));
}

export async function getFeedMedia(gw: CommunityContext, assetId: string, quality = "1080"): Promise<Blob> {
  const town = currentTown(gw, "Open a Town before viewing media");
  return gw.api.blobRequest(apiPath`/towns/${town}/feed/media/${assetId}/content` + query([["quality", quality]]));
}

export async function discardFeedMedia(gw: CommunityContext, assetId: string): Promise<void> {
  return townChange(gw, "DELETE", (town) => apiPath`/towns/${town}/feed/media/${assetId}`, undefined, "none");
}

// ---- bridges and stream clips ---------------------------------------------------------------------------------------

export async function publishFeedBridge(
  gw: CommunityContext,
  postId: string,
  audienceKind: string,
  audienceId: string,
) {
  const town = currentTown(gw, "Open a Town before sharing a post");
  const answer = await send<Wire>(gw, "POST", `${postPath(town, postId)}/bridges`, {
    audience_kind: audienceKind,
    audience_id: audienceId,
  });
  return mapPostAudience(answer);
}

export async function revokeFeedBridge(gw: CommunityContext, postId: string, bridgeId: string): Promise<void> {
  return townChange(
    gw,
    "DELETE",
    (town) => apiPath`/towns/${town}/feed/${postId}/bridges/${bridgeId}`,
    undefined,
    "none",
  );
}

/** The family as the gateway installs it. */
export const feedOperations = {
  loadFeedJournal,
  loadFeedThread,
  createFeedPost,
  editFeedPost,
  deleteFeedPost,
  replyToPost,
  toggleReaction,
  togglePin,
  toggleSavedPost,
  setFeedRead,
  setFeedThread,
  resolveFeedPost,
  voteFeedPoll,
  reportPost,
  loadFeedTemplates,
  createFeedTemplate,
  updateFeedTemplate,
  loadTownEmotes,
  uploadTownEmote,
  getTownEmote,
  disableTownEmote,
  uploadFeedAttachment,
  discardFeedAttachment,
  getFeedAttachment,
  uploadFeedMedia,
  getFeedMediaStatus,
  retryFeedMedia,
  getFeedMedia,
  discardFeedMedia,
  publishFeedBridge,
  revokeFeedBridge,
} satisfies OperationsOf<FeedGateway>;
