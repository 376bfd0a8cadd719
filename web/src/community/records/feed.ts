// The Town feed: posts, replies, polls, audiences, templates, emotes, clips and the journal.

import { type FileAttachment, type MediaAsset, mapFileAttachment, mapMediaAsset } from "./shared";
import {
  type Wire,
  fields,
  listOrEmpty,
  mapList,
  num,
  reactionMap,
  recordOrEmpty,
  requiredList,
  setMapped,
  text,
} from "./wire";

export interface FeedReply {
  id: string;
  authorId: string;
  body: string;
  createdAt: string;
}

export function mapFeedReply(wire: Wire): FeedReply {
  return fields(wire, ["id", "authorId", "body", "createdAt"] as const);
}

export interface FeedPollOption {
  id: string;
  label: string;
  position: number;
  votes: number;
}

export interface FeedPoll {
  id: string;
  multipleChoice: boolean;
  closesAt: string | null;
  closedAt: string | null;
  options: FeedPollOption[];
  myOptionIds: string[];
}

export function mapFeedPollOption(wire: Wire): FeedPollOption {
  return fields(wire, ["id", "label", "position", "votes"] as const);
}

export function mapFeedPoll(wire: Wire): FeedPoll {
  return {
    ...fields(wire, ["id", "multipleChoice", "closesAt", "closedAt", "myOptionIds"] as const),
    options: mapList(listOrEmpty(wire, "options"), mapFeedPollOption),
  };
}

export interface PostAudience {
  id: string;
  kind: "capital" | "highway" | "city" | string;
  audienceId: string;
  revoked: boolean;
}

export function mapPostAudience(wire: Wire): PostAudience {
  return fields(wire, ["id", "kind", "audienceId", "revoked"] as const);
}

export interface FeedTemplate {
  id: string;
  name: string;
  slug: string;
  icon: string;
  accent: string;
  description: string;
  archetype: string;
  defaultExpiryMinutes: number | null;
  allowedAuthors: "members" | "owner" | string;
  permittedBridgeAudiences: string[];
  active: boolean;
  system: boolean;
}

export function mapFeedTemplate(wire: Wire): FeedTemplate {
  return fields(wire, [
    "id",
    "name",
    "slug",
    "icon",
    "accent",
    "description",
    "archetype",
    "defaultExpiryMinutes",
    "allowedAuthors",
    "permittedBridgeAudiences",
    "active",
    "system",
  ] as const);
}

export interface FeedPost {
  id: string;
  authorId: string;
  body: string;
  kind: string;
  pinned: boolean;
  saved: boolean;
  following: boolean;
  muted: boolean;
  template?: FeedTemplate;
  expiresAt: string | null;
  resolvedAt: string | null;
  editedAt: string | null;
  deletedAt: string | null;
  acceptedReplyId: string | null;
  gameInstanceId: string | null;
  eventId: string | null;
  recapId: string | null;
  sourceGameSpaceId: string | null;
  createdAt: string;
  reactions: Record<string, string[]>;
  replies: FeedReply[];
  replyCount: number;
  attachments: FileAttachment[];
  media: MediaAsset[];
  poll?: FeedPoll;
  audiences: PostAudience[];
}

export function mapFeedPost(wire: Wire): FeedPost {
  const replies = mapList(requiredList(wire, "replies"), mapFeedReply);
  const post = {
    ...fields(wire, [
      "id",
      "authorId",
      "body",
      "kind",
      "pinned",
      "saved",
      "following",
      "muted",
      "expiresAt",
      "resolvedAt",
      "editedAt",
      "deletedAt",
      "acceptedReplyId",
      "gameInstanceId",
      "eventId",
      "recapId",
      "sourceGameSpaceId",
      "createdAt",
    ] as const),
    reactions: reactionMap(wire.reactions),
    replies,
    replyCount: num(wire.reply_count) ?? replies.length,
    attachments: mapList(listOrEmpty(wire, "attachments"), mapFileAttachment),
    media: mapList(listOrEmpty(wire, "media"), mapMediaAsset),
    audiences: mapList(listOrEmpty(wire, "audiences"), mapPostAudience),
  } as FeedPost;
  setMapped(post, "template", wire.template, mapFeedTemplate);
  setMapped(post, "poll", wire.poll, mapFeedPoll);
  return post;
}

export interface TownEmote {
  id: string;
  townId: string;
  name: string;
  contentType: string;
  sizeBytes: number;
  animated: boolean;
  active: boolean;
  createdAt: string;
}

export function mapTownEmote(townId: string, wire: Wire): TownEmote {
  return {
    ...fields(wire, ["id", "name", "contentType", "sizeBytes", "animated", "active", "createdAt"] as const),
    townId,
  };
}

export interface StreamClip {
  id: string;
  townId: string;
  roomId: string;
  leaseId: string;
  streamerId: string;
  requesterId: string;
  durationSeconds: number;
  status: string;
  micIncluded: boolean;
  expiresAt: string;
  mediaAssetId: string;
  createdAt: string;
}

export function mapStreamClip(wire: Wire): StreamClip {
  return fields(wire, [
    "id",
    "townId",
    "roomId",
    "leaseId",
    "streamerId",
    "requesterId",
    "durationSeconds",
    "status",
    "micIncluded",
    "expiresAt",
    "mediaAssetId",
    "createdAt",
  ] as const);
}

export interface FeedJournalPage {
  items: FeedPost[];
  needsYou: FeedPost[];
  activeThreads: FeedPost[];
  templates: FeedTemplate[];
  /** Absent on the page built from the loaded feed when the service has no journal. */
  unreadAfter?: string | null;
  nextBefore?: string | null;
  hasMore: boolean;
  quota: { usedBytes: number; limitBytes: number };
  features: { journalV2: boolean; video: boolean; streamClips: boolean; bridges: boolean };
}

export function mapFeedJournalPage(wire: Wire): FeedJournalPage {
  const features = recordOrEmpty(wire.features);
  const quota = recordOrEmpty(wire.quota);
  return {
    items: mapList(listOrEmpty(wire, "items"), mapFeedPost),
    needsYou: mapList(listOrEmpty(wire, "needs_you"), mapFeedPost),
    activeThreads: mapList(listOrEmpty(wire, "active_threads"), mapFeedPost),
    templates: mapList(listOrEmpty(wire, "templates"), mapFeedTemplate),
    unreadAfter: text(wire.unread_after) ?? null,
    nextBefore: text(wire.next_before) ?? null,
    hasMore: wire.has_more === true,
    quota: { usedBytes: num(quota.used_bytes), limitBytes: num(quota.limit_bytes) },
    features: {
      journalV2: true,
      video: features.video === true,
      streamClips: features.stream_clips === true,
      bridges: features.bridges === true,
    },
  };
}
