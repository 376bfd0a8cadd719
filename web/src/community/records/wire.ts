// Wire records (snake_case JSON of the community service) are mapped to the page's client records
// (camelCase) in this folder and only here; this file holds what every mapper shares.
//
// Conventions: a field's wire key is its name in snake_case unless noted; null stays null and a missing key
// stays missing; "absent when null" fields are left out entirely; required lists throw when missing;
// "default empty" lists become [] when missing or null. Every value is checked against its kind, nested
// ones too: a value of the wrong type becomes its kind's empty value and is counted.

import { communityApiBase } from "../../config";

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Wire = Record<string, any>;

export function snakeCase(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

type FieldKind = "text" | "number" | "bool" | "texts" | "numbers" | "records" | "reactions" | "ref" | "any";

const KIND_NAMES: Record<Exclude<FieldKind, "any">, string[]> = {
  text: [
    "accent",
    "acceptedReplyId",
    "action",
    "activatedAt",
    "actorId",
    "allowedAuthors",
    "altText",
    "archetype",
    "archivedAt",
    "audience",
    "audienceId",
    "authorId",
    "authorName",
    "availableVersion",
    "bannedBy",
    "body",
    "cancellationReason",
    "cancelledAt",
    "caption",
    "category",
    "characterName",
    "characterSummary",
    "checkInOpensAt",
    "checksumSha256",
    "cityId",
    "closedAt",
    "closesAt",
    "completedAt",
    "contentType",
    "conversationId",
    "coverAttachmentId",
    "createdAt",
    "creatorId",
    "creatorTownId",
    "creatorUserId",
    "currentScene",
    "currentUserResponse",
    "deletedAt",
    "description",
    "destinationId",
    "destinationTownId",
    "deviceName",
    "displayName",
    "e2eeKey",
    "editedAt",
    "editedBy",
    "endedAt",
    "endsAt",
    "errorCode",
    "errorDetail",
    "errorMessage",
    "eventId",
    "expiresAt",
    "externalId",
    "externalVttLabel",
    "externalVttUrl",
    "feedUrl",
    "fileName",
    "gameId",
    "gameInstanceId",
    "gameSystem",
    "gameVersion",
    "generatedAt",
    "graphRepairDeadline",
    "handle",
    "highlight",
    "highwayId",
    "holderTownId",
    "holderUserId",
    "hostBlockReason",
    "icon",
    "id",
    "inviteUrl",
    "joinedAt",
    "kind",
    "label",
    "lastHealthyAt",
    "lastSeenAt",
    "leaseId",
    "level",
    "mediaAssetId",
    "message",
    "name",
    "nextBefore",
    "notes",
    "office",
    "opensAt",
    "operationLockReason",
    "outcome",
    "ownerUserId",
    "participantIdentity",
    "pausedAt",
    "platform",
    "postId",
    "proposedByTownId",
    "protectedUntil",
    "provisionalUntil",
    "publishedAt",
    "publishedPostId",
    "ratificationDeadline",
    "ratifiedAt",
    "readAt",
    "reason",
    "recapId",
    "recordedAt",
    "recordedBy",
    "recoveryLevel",
    "recoveryVerifiedAt",
    "redeemedAt",
    "redeemedByTownId",
    "reporterId",
    "representativeUserId",
    "requesterId",
    "resolvedAt",
    "revokedAt",
    "role",
    "roomId",
    "roomName",
    "senderId",
    "seriesId",
    "sessionId",
    "slug",
    "source",
    "sourceGameSpaceId",
    "sourceTownId",
    "sourceTownName",
    "spaceId",
    "startedAt",
    "startsAt",
    "state",
    "status",
    "statusObservedAt",
    "streamerId",
    "subjectTownId",
    "tagline",
    "targetId",
    "targetUserId",
    "tier",
    "timezone",
    "title",
    "token",
    "tokenPrefix",
    "townId",
    "townName",
    "updatedAt",
    "url",
    "userId",
    "view",
    "visibility",
    "voiceRoomId",
    "voiceRoomName",
    "worldName",
    "worldTime",
    "wrappedAt",
  ],
  number: [
    "abandonedCreations",
    "abstain",
    "activeMembers",
    "activeNow",
    "approvalRound",
    "capacity",
    "crashes",
    "currentPosition",
    "currentUserWaitlistPosition",
    "defaultExpiryMinutes",
    "durationMinutes",
    "durationSeconds",
    "eligibleTowns",
    "estimatedDowntimeSeconds",
    "latencyMs",
    "maxTableMinutes",
    "maxTableSeats",
    "maxUses",
    "memberCount",
    "memberLimit",
    "no",
    "occurrenceSequence",
    "openTablesNow",
    "permissionDenials",
    "playersOnline",
    "position",
    "progress",
    "quorumRequired",
    "reconnectFailures",
    "revision",
    "roomSwitchFailures",
    "roundNumber",
    "score",
    "seatLimit",
    "seatsRemaining",
    "seatsTaken",
    "settingsRevision",
    "sizeBytes",
    "startingSoon",
    "streamsNow",
    "targetSessions",
    "unreadCount",
    "unsafeLinkRejections",
    "uses",
    "version",
    "voiceLimit",
    "voiceNow",
    "votes",
    "votesCast",
    "waitlistCount",
    "yes",
    "yesRequired",
  ],
  bool: [
    "accessConfigured",
    "active",
    "allDay",
    "allowDirectory",
    "allowEvents",
    "allowGames",
    "allowSharedPosts",
    "allowStreams",
    "allowVoice",
    "androidCompanion",
    "animated",
    "available",
    "banned",
    "canHostOpenTable",
    "canJoin",
    "canLaunchSteam",
    "canManageServers",
    "canMessage",
    "canPublishStream",
    "canReceiveStream",
    "canUseBackgroundVoice",
    "canUseSecureRefresh",
    "contextUnderMinute",
    "current",
    "deafened",
    "destinationReady",
    "eventsV2",
    "externalChatNeeded",
    "externalDiceBotNeeded",
    "externalInitiativeNeeded",
    "featureEnabled",
    "following",
    "hasMore",
    "hidden",
    "isCapital",
    "isDefault",
    "isSystem",
    "keepOriginal",
    "micIncluded",
    "mobileVoice",
    "multipleChoice",
    "muted",
    "myVote",
    "online",
    "pinned",
    "publicRegistration",
    "pushNotifications",
    "requiresVoiceConfirmation",
    "restoreValidated",
    "revoked",
    "roadsV2",
    "saved",
    "snapshotRequired",
    "system",
    "worldSafe",
    "worldSaved",
  ],
  texts: [
    "allowedGameIds",
    "allowedRoomIds",
    "checkedIn",
    "declined",
    "gameInstanceIds",
    "going",
    "maybe",
    "memberIds",
    "myOptionIds",
    "participantIds",
    "permissions",
    "permittedBridgeAudiences",
    "streamIds",
    "voiceRoomIds",
    "waitlisted",
  ],
  numbers: ["reminderMinutes"],
  records: ["options"],
  reactions: ["reactions"],
  ref: ["town", "townA", "townB"],
};

const FIELD_KINDS = new Map<string, FieldKind>(
  Object.entries(KIND_NAMES).flatMap(([kind, names]) => names.map((name) => [name, kind as FieldKind] as const)),
);

/** The longest text the views are given, by field: names, titles, bodies, links and keys; anything else is short. */
export const TEXT_LIMITS = { name: 120, title: 240, body: 20_000, link: 16_384, short: 512 } as const;

const TEXT_CLASSES: Record<Exclude<keyof typeof TEXT_LIMITS, "short">, string[]> = {
  name: [
    "name",
    "displayName",
    "handle",
    "townName",
    "roomName",
    "authorName",
    "sourceTownName",
    "voiceRoomName",
    "characterName",
    "deviceName",
    "label",
    "worldName",
    "fileName",
    "externalVttLabel",
    "publisherName",
  ],
  title: ["title", "tagline", "gameSystem", "currentScene", "cancellationReason", "reason", "favoriteGames"],
  body: [
    "body",
    "description",
    "notes",
    "characterSummary",
    "caption",
    "altText",
    "message",
    "errorMessage",
    "errorDetail",
    "operationLockReason",
    "highlight",
    "bio",
    "text",
    "detail",
  ],
  link: ["url", "feedUrl", "externalVttUrl", "token", "e2eeKey", "avatarUrl"],
};

const TEXT_LIMIT_BY_FIELD = new Map<string, number>(
  Object.entries(TEXT_CLASSES).flatMap(([kind, names]) =>
    names.map((name) => [name, TEXT_LIMITS[kind as keyof typeof TEXT_CLASSES]] as const),
  ),
);

/** The most entries a list inside a record keeps (lists of the Town state have their own windows). */
export const NESTED_LIST_WINDOW = 500;

/**
 * What the mappers met since the page loaded: records skipped as unreadable, texts cut, lists windowed, and
 * values of the wrong type replaced by their empty value (a field, or an entry of a list or map).
 */
export const mappingDiagnostics = { skippedRecords: 0, clippedTexts: 0, windowedLists: 0, retypedValues: 0 };

export function resetMappingDiagnostics(): void {
  mappingDiagnostics.skippedRecords = 0;
  mappingDiagnostics.clippedTexts = 0;
  mappingDiagnostics.windowedLists = 0;
  mappingDiagnostics.retypedValues = 0;
}

/** The empty value standing in for a value of the wrong type, counted. */
function retyped<T>(empty: T): T {
  mappingDiagnostics.retypedValues++;
  return empty;
}

export function textLimit(field: string): number {
  return TEXT_LIMIT_BY_FIELD.get(field) ?? TEXT_LIMITS.short;
}

/** A text cut to `limit` characters (not splitting a surrogate pair); anything but a text is "". */
export function clampText(value: unknown, limit: number = TEXT_LIMITS.short): string {
  if (typeof value !== "string") return "";
  if (value.length <= limit) return value;
  mappingDiagnostics.clippedTexts++;
  let keep = limit - 1;
  if (/[\uD800-\uDBFF]/.test(value[keep - 1] ?? "")) keep--;
  return `${value.slice(0, keep)}…`;
}

/** The text of field `field`, cut to its limit; null and missing stay as sent; another type gives "". */
export function text(value: unknown, field = ""): any {
  if (value === null || value === undefined) return value;
  return typeof value === "string" ? clampText(value, textLimit(field)) : retyped("");
}

/** A finite number, else 0; null and missing stay as sent. */
export function num(value: unknown): any {
  if (value === null || value === undefined) return value;
  return typeof value === "number" && Number.isFinite(value) ? value : retyped(0);
}

/** A boolean, else false; null and missing stay as sent. */
export function bool(value: unknown): any {
  if (value === null || value === undefined) return value;
  return typeof value === "boolean" ? value : retyped(false);
}

/** At most `limit` entries of a list (counted when cut); not a list gives [] (counted unless null or missing). */
export function windowed<T = any>(value: unknown, limit: number = NESTED_LIST_WINDOW): T[] {
  if (!Array.isArray(value)) return value === null || value === undefined ? [] : retyped([]);
  if (value.length <= limit) return value;
  mappingDiagnostics.windowedLists++;
  return value.slice(0, limit);
}

/** The entries of a list that pass `keep`; each one left out is counted. */
function kept<T>(list: unknown[], keep: (entry: unknown) => boolean, map: (entry: any) => T = (entry) => entry): T[] {
  const out: T[] = [];
  for (const entry of list) {
    if (keep(entry)) out.push(map(entry));
    else mappingDiagnostics.retypedValues++;
  }
  return out;
}

const isText = (entry: unknown): entry is string => typeof entry === "string";
const isFiniteNumber = (entry: unknown): entry is number => typeof entry === "number" && Number.isFinite(entry);

/** A list of texts, each cut to the short limit; entries of another type are left out. */
export function texts(value: unknown): string[] {
  return kept(windowed(value), isText, (entry: string) => clampText(entry));
}

/**
 * Reactions: emoji to the ids of the members who reacted; none when null or missing. Keys whose value is
 * not a list are left out.
 */
export function reactionMap(value: unknown): Record<string, string[]> {
  if (value === null || value === undefined) return {};
  if (!isRecord(value)) return retyped({});
  const out: Record<string, string[]> = {};
  let keys = 0;
  for (const [emoji, ids] of Object.entries(value)) {
    if (++keys > NESTED_LIST_WINDOW) break;
    if (Array.isArray(ids)) out[clampText(emoji)] = texts(ids);
    else mappingDiagnostics.retypedValues++;
  }
  return out;
}

export function isRecord(value: unknown): value is Wire {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** A nested record, else {} (counted unless null or missing). */
export function recordOrEmpty(value: unknown): Wire {
  if (isRecord(value)) return value;
  return value === null || value === undefined ? {} : retyped({});
}

/**
 * A value of unknown shape, bounded: texts cut to the short limit, lists windowed, nesting cut at a few
 * levels. Numbers, booleans and null stay.
 */
export function bounded(value: unknown, depth = 0): any {
  if (typeof value === "string") return clampText(value, TEXT_LIMITS.body);
  if (value === null || typeof value !== "object") return typeof value === "function" ? undefined : value;
  if (depth >= 6) return Array.isArray(value) ? [] : {};
  if (Array.isArray(value)) return windowed(value).map((entry) => bounded(entry, depth + 1));
  const out: Wire = {};
  let keys = 0;
  for (const key of Object.keys(value)) {
    if (++keys > NESTED_LIST_WINDOW) break;
    out[key] = bounded((value as Wire)[key], depth + 1);
  }
  return out;
}

/** The value of client field `field` as its kind wants it; null and missing stay as sent. */
export function fieldValue(field: string, value: unknown): any {
  if (value === null || value === undefined) return value;
  switch (FIELD_KINDS.get(field) ?? (typeof value === "string" ? "text" : "any")) {
    case "number":
      return num(value);
    case "bool":
      return bool(value);
    case "texts":
      return texts(value);
    case "numbers":
      return kept(windowed(value), isFiniteNumber);
    case "records":
      return kept(windowed(value), isRecord, (entry) => bounded(entry));
    case "reactions":
      return reactionMap(value);
    case "ref":
      return isRecord(value)
        ? fields(value, ["id", "name", "accent"] as const)
        : retyped({ id: "", name: "", accent: "" });
    case "text":
      return text(value, field);
    default:
      return bounded(value);
  }
}

/**
 * Copies the named client fields from their snake_case wire keys; missing keys stay missing and null stays
 * null, a value of the wrong type becomes its kind's empty value, texts are cut to their limit.
 */
export function fields<K extends string>(wire: Wire, keys: readonly K[]): Record<K, any> {
  if (!isRecord(wire)) throw new TypeError("Community record is not an object");
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    const wireKey = snakeCase(key);
    if (wireKey in wire) out[key] = fieldValue(key, wire[wireKey]);
  }
  return out as Record<K, any>;
}

const EMPTY_OF_KIND: Partial<Record<FieldKind, () => unknown>> = {
  text: () => "",
  number: () => 0,
  bool: () => false,
  texts: () => [],
  numbers: () => [],
  records: () => [],
};

/**
 * Like `fields`, for the small nested records the views read every field of (attachments, media): a missing
 * field takes its kind's empty value too, so a view never meets undefined where it expects a text.
 */
export function filledFields<K extends string>(wire: Wire, keys: readonly K[]): Record<K, any> {
  const out: Record<string, unknown> = fields(wire, keys);
  for (const key of keys) {
    const empty = EMPTY_OF_KIND[FIELD_KINDS.get(key) ?? "any"];
    if (out[key] === undefined && empty) out[key] = empty();
  }
  return out as Record<K, any>;
}

/**
 * Maps every readable record of a list answer: entries that are not objects or that the mapper cannot read
 * are skipped and counted; at most `limit` records are kept. Not a list gives [].
 */
export function mapList<T>(value: unknown, map: (wire: Wire) => T, limit: number = NESTED_LIST_WINDOW): T[] {
  if (!Array.isArray(value)) {
    if (value !== null && value !== undefined) mappingDiagnostics.skippedRecords++;
    return [];
  }
  const out: T[] = [];
  for (const entry of value) {
    if (out.length >= limit) {
      mappingDiagnostics.windowedLists++;
      break;
    }
    if (!isRecord(entry)) {
      mappingDiagnostics.skippedRecords++;
      continue;
    }
    try {
      out.push(map(entry));
    } catch {
      mappingDiagnostics.skippedRecords++;
    }
  }
  return out;
}

export function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

/** Sets `key` only when the value is neither null nor undefined. */
export function setPresent<T extends object>(target: T, key: keyof T & string, value: unknown): void {
  if (present(value)) (target as Record<string, unknown>)[key] = fieldValue(key, value);
}

/** Copies each named client field from its snake_case wire key, only when neither null nor undefined there. */
export function setPresentFields<T extends object>(target: T, wire: Wire, keys: readonly (keyof T & string)[]): void {
  for (const key of keys) setPresent(target, key, wire[snakeCase(key)]);
}

/** Sets `key` to the mapped nested record only when the wire value is neither null nor undefined. */
export function setMapped<T extends object, K extends keyof T>(
  target: T,
  key: K,
  value: unknown,
  map: (wire: Wire) => T[K],
): void {
  if (isRecord(value)) target[key] = map(value);
}

/** A list the record cannot be read without: missing or null throws; another type gives []. */
export function requiredList(wire: Wire, key: string): any[] {
  const value = wire?.[key];
  if (value === null || value === undefined)
    throw new TypeError(`Community record is missing its required list "${key}"`);
  return windowed(value);
}

export function requiredObject(wire: Wire, key: string): Wire {
  const value = wire?.[key];
  if (!isRecord(value)) {
    throw new TypeError(`Community record is missing its required object "${key}"`);
  }
  return value;
}

/** A list, else []: missing, null and any other type alike. */
export function listOrEmpty(wire: Wire, key: string): any[] {
  return windowed(wire?.[key]);
}

/** Initials: first code point of each whitespace-separated word, the first two of those, upper-cased. */
export function initialsOf(name: unknown): string {
  const firsts = (typeof name === "string" ? name.slice(0, TEXT_LIMITS.name) : "")
    .split(/\s+/)
    .filter((part) => part.length > 0)
    .map((part) => Array.from(part)[0]);
  return firsts.slice(0, 2).join("").toUpperCase();
}

/** Avatar URL: https kept; anything else is a path on the service; empty gives undefined. */
export function resolveAvatarUrl(value: unknown): string | undefined {
  const url = clampText(value, TEXT_LIMITS.link);
  if (!url) return undefined;
  if (/^https:\/\//i.test(url)) return url;
  return communityApiBase() + (url.startsWith("/") ? url : `/${url}`);
}

/** MiB to GiB with one decimal, halves upward. */
export function mibToGib(mib: number): number {
  return Math.round((mib / 1024) * 10) / 10;
}

/** Bytes to GiB with one decimal, halves upward. */
export function bytesToGib(bytes: number): number {
  return Math.round((bytes / 1024 ** 3) * 10) / 10;
}
