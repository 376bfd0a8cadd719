// The fake community service's answers to the signed-in operations (feed, administration, account, direct
// messages, Capital, events, campaign tables, game server, rallies and sessions, Roads): enough behaviour
// that a change shows in the next snapshot, plus answers in the shapes the page maps.
//
// Side state that the fixture Towns do not hold (post types, emotes, uploads, tables, sessions, Cities'
// proposals...) lives in `OperationState`, one per world. `mediaBytesReceived` sets what a new video
// upload session reports as already held.

import { createHash } from "node:crypto";
import type { FakeTown, FakeUser } from "./fixtures";
import type { LoggedRequest, ScriptedAnswer } from "./server";
import type { CommunityWorld, Route, RouteContext } from "./world";

/* eslint-disable @typescript-eslint/no-explicit-any */
type Json = Record<string, any>;

export interface MediaUpload {
  id: string;
  token: string;
  size: number;
  checksum: string;
  received: Buffer[];
  /** Bytes held so far, the next chunk's offset. */
  offset: number;
  asset: Json;
}

export class OperationState {
  /** What a new video upload session reports as held already (bytes). */
  mediaBytesReceived = 0;
  /** The bytes it holds already, when a test wants the whole file's checksum checked. */
  mediaHeldPrefix: Buffer | null = null;
  readonly uploads = new Map<string, MediaUpload>();
  readonly templates = new Map<string, Json[]>();
  readonly emotes = new Map<string, Json[]>();
  readonly attachments = new Map<string, Json>();
  /** Uploaded files by attachment id: their bytes and type, served back as sent. */
  readonly files = new Map<string, { bytes: Buffer; type: string }>([
    // A file the fixture's conversations and posts may name.
    ["attachment-1", { bytes: Buffer.from("file bytes"), type: "text/plain" }],
  ]);
  readonly uploaded = new Map<string, Json>();
  readonly crossroads = new Map<string, Json[]>();
  readonly tables = new Map<string, Json>();
  readonly boards = new Map<string, Json>();
  readonly sessions = new Map<string, Json[]>();
  readonly openTables: Json[] = [];
  readonly messages = new Map<string, Json[]>();
  readonly proposals = new Map<string, Json[]>();
  readonly roadInvites = new Map<string, Json[]>();
  readonly postRequests = new Map<string, Json>();
  private sequence = 0;

  id(prefix: string): string {
    return `${prefix}-${++this.sequence}`;
  }
}

const ok = (body: unknown, status = 200): ScriptedAnswer => ({ status, body });
const none = (): ScriptedAnswer => ({ status: 204 });
const missing = (what = "Not found"): ScriptedAnswer => ({ status: 404, body: { detail: what } });
const forbidden = (detail = "Permission required"): ScriptedAnswer => ({ status: 403, body: { detail } });
const body = (request: LoggedRequest): Json => (request.body ?? {}) as Json;

/** One part of a multipart body: its text (bytes as Latin-1), a file part's name and type, and its bytes. */
function formPart(request: LoggedRequest, name: string): { value: string; fileName?: string; type?: string; bytes: Buffer } | undefined {
  const match = new RegExp(`name="${name}"(?:; filename="([^"]*)")?\\r\\n(?:Content-Type: ([^\\r]*)\\r\\n)?\\r\\n([\\s\\S]*?)\\r\\n--`).exec(
    request.bytes.toString("latin1"),
  );
  if (!match) return undefined;
  const bytes = Buffer.from(match[3], "latin1");
  return { value: bytes.toString("utf8"), fileName: match[1], type: match[2], bytes };
}

export function operationRoutes(world: CommunityWorld, ops: OperationState): Route[] {
  const now = () => new Date().toISOString();
  const data = world.data;
  const member = (town: FakeTown, userId: string) => town.members.find((entry) => entry.user_id === userId);
  const holds = (town: FakeTown, userId: string, permission: string) => {
    const entry = member(town, userId);
    return !!entry && (entry.role === "owner" || entry.effective_permissions.includes(permission));
  };
  const publicUser = (person: FakeUser) => {
    const { email: _e, password: _p, ...rest } = person;
    return rest;
  };

  type TownHandler = (context: RouteContext, town: FakeTown) => ScriptedAnswer;
  const inTown = (handler: TownHandler) => (context: RouteContext) => {
    const town = data.towns.find((entry) => entry.id === context.params.townId);
    if (!town || !member(town, context.user.id)) return missing("Town not found");
    return handler(context, town);
  };
  const withPermission = (permission: string, handler: TownHandler) =>
    inTown((context, town) => (holds(town, context.user.id, permission) ? handler(context, town) : forbidden()));
  const asOwner = (handler: TownHandler) =>
    inTown((context, town) => (member(town, context.user.id)?.role === "owner" ? handler(context, town) : forbidden("Owner permission required")));

  // ---- records ----------------------------------------------------------------------------------------------

  const post = (town: FakeTown, id: string) => town.feed.find((entry) => entry.id === id) as Json | undefined;
  const withPost = (handler: (context: RouteContext, town: FakeTown, found: Json) => ScriptedAnswer) =>
    inTown((context, town) => {
      const found = post(town, context.params.postId);
      return found ? handler(context, town, found) : missing("Post not found");
    });
  const attachment = (fileName: string, contentType: string, size: number): Json => ({
    id: ops.id("attachment"),
    file_name: fileName,
    content_type: contentType,
    size_bytes: size,
    created_at: now(),
  });
  /** Keeps an uploaded file's bytes and answers its attachment record. */
  const keepUpload = (request: LoggedRequest): Json => {
    const file = formPart(request, "file");
    const type = file?.type || "application/octet-stream";
    const created = attachment(file?.fileName ?? "file", type, file?.bytes.length ?? 0);
    ops.files.set(created.id, { bytes: file?.bytes ?? Buffer.alloc(0), type });
    ops.uploaded.set(created.id, created);
    return created;
  };
  const uploaded = (ids: unknown): Json[] =>
    (Array.isArray(ids) ? ids : []).flatMap((id) => (ops.uploaded.has(String(id)) ? [ops.uploaded.get(String(id))!] : []));
  const content = (id: string): ScriptedAnswer => {
    const file = ops.files.get(id);
    return file ? { rawBody: file.bytes, headers: { "Content-Type": file.type } } : missing("Attachment not found");
  };
  const mediaAsset = (fileName: string, contentType: string, size: number, state = "uploading"): Json => ({
    id: ops.id("media"),
    state,
    source: "upload",
    file_name: fileName,
    content_type: contentType,
    size_bytes: size,
    duration_seconds: 0,
    keep_original: false,
    alt_text: "",
    caption: "",
    error_message: null,
    created_at: now(),
  });
  const template = (fields: Json): Json => ({
    id: ops.id("template"),
    slug: String(fields.name ?? "type").toLowerCase(),
    active: true,
    system: false,
    ...fields,
  });
  const clip = (town: FakeTown, fields: Json): Json => ({
    id: ops.id("clip"),
    town_id: town.id,
    room_id: "room",
    lease_id: "lease",
    streamer_id: "u-friend",
    requester_id: "u-owner",
    duration_seconds: 30,
    status: "pending",
    mic_included: false,
    expires_at: now(),
    media_asset_id: "",
    created_at: now(),
    ...fields,
  });
  const feedPost = (town: FakeTown, author: FakeUser, fields: Json): Json => ({
    id: ops.id("post"),
    author_id: author.id,
    author: { id: author.id, handle: author.handle, display_name: author.display_name, accent: author.accent },
    kind: "message",
    pinned: false,
    saved: false,
    following: true,
    muted: false,
    created_at: now(),
    reactions: {},
    replies: [],
    attachments: [],
    media: [],
    ...fields,
  });
  const crossroadsEvent = (townId: string, fields: Json = {}): Json => ({
    id: ops.id("crossroads"),
    town_id: townId,
    series_id: null,
    title: "Crossroads night",
    description: "",
    starts_at: now(),
    duration_minutes: 120,
    timezone: "UTC",
    all_day: false,
    category: "games",
    capacity: null,
    creator_id: "u-owner",
    status: "scheduled",
    cancellation_reason: "",
    going: [],
    maybe: [],
    declined: [],
    waitlisted: [],
    checked_in: [],
    reminder_minutes: [],
    audiences: [],
    created_at: now(),
    updated_at: now(),
    ...fields,
  });
  const answerOf = (event: Json, userId: string): string | null =>
    (["going", "maybe", "declined", "waitlisted"] as const).find((key) => (event[key] ?? []).includes(userId)) ?? null;
  /** Changes a stored calendar event (a stand-in when the id is unknown) and answers it as that user sees it. */
  const changeCrossroads = (town: FakeTown, id: string, userId: string, change: (event: Json) => void): Json => {
    const event = (ops.crossroads.get(town.id) ?? []).find((entry) => entry.id === id) ?? crossroadsEvent(town.id, { id });
    change(event);
    event.updated_at = now();
    return { ...event, current_user_response: answerOf(event, userId) };
  };
  const tableSession = (fields: Json): Json => ({
    id: ops.id("table-session"),
    event_id: ops.id("event"),
    title: "Session",
    description: "",
    starts_at: now(),
    duration_minutes: 180,
    state: "scheduled",
    started_at: null,
    wrapped_at: null,
    recap_id: null,
    going: [],
    maybe: [],
    ...fields,
  });
  const logEntry = (author: FakeUser, fields: Json): Json => ({
    id: ops.id("log"),
    session_id: null,
    author_id: author.id,
    author_name: author.display_name,
    kind: "message",
    visibility: "public",
    body: "",
    payload: null,
    edited_at: null,
    deleted_at: null,
    created_at: now(),
    ...fields,
  });
  const memory = (sessionId: string, fields: Json = {}): Json => ({
    id: ops.id("memory"),
    session_id: sessionId,
    recap_id: "recap",
    body: "",
    revision: 1,
    edited_by: "u-owner",
    published_post_id: null,
    published_at: null,
    created_at: now(),
    updated_at: now(),
    selected_log_entries: [],
    candidate_log_entries: [],
    selected_resources: [],
    selected_attachments: [],
    selected_media: [],
    date_options: [{ id: "date-1", starts_at: now(), label: "Next week", position: 0, votes: 0, my_vote: false }],
    ...fields,
  });
  const initiative = (label: string, entries: Json[] = []): Json => ({
    id: ops.id("initiative"),
    label,
    round_number: 1,
    current_position: 0,
    active: true,
    entries,
  });
  const canary = (spaceId: string, sessions: Json[] = []): Json => ({
    id: ops.id("canary"),
    space_id: spaceId,
    target_sessions: 4,
    status: "running",
    created_at: now(),
    completed_at: null,
    sessions,
  });
  const operation = (action: string): Json => ({
    id: ops.id("operation"),
    action,
    state: "queued",
    progress: 0,
    result: null,
    error_code: null,
    error_detail: null,
    created_at: now(),
    updated_at: now(),
    completed_at: null,
  });
  const findHighway = (id: string): Json | undefined => {
    for (const town of data.towns) {
      const found = town.highways.find((entry) => entry.id === id);
      if (found) return found;
    }
    return undefined;
  };
  const findCity = (id: string): Json | undefined => {
    for (const town of data.towns) {
      const found = town.cities.find((entry) => entry.id === id);
      if (found) return found;
    }
    return undefined;
  };
  const townRef = (town: FakeTown) => ({ id: town.id, name: town.name, accent: town.accent });
  const city = (founder: FakeTown, name: string, charter: string): Json => ({
    id: ops.id("city"),
    name,
    state: "forming",
    tier: "hamlet",
    graph_repair_deadline: null,
    provisional_until: null,
    created_at: now(),
    updated_at: now(),
    current_charter: { version: 1, body: charter, ratification_deadline: now(), ratified_at: null },
    towns: [{ town: townRef(founder), state: "ratified", ratified_at: now(), joined_at: now() }],
    council: [],
    offices: [],
  });
  const proposal = (cityId: string, fields: Json): Json => ({
    id: ops.id("proposal"),
    city_id: cityId,
    creator_user_id: "u-owner",
    subject_town_id: null,
    state: "open",
    opens_at: now(),
    closes_at: now(),
    resolved_at: null,
    tally: { eligible_towns: 1, votes_cast: 0, yes: 0, no: 0, abstain: 0, quorum_required: 1, yes_required: 1 },
    ...fields,
  });
  const roadInvite = (town: FakeTown, hours: number): Json => ({
    id: ops.id("road-invite"),
    source_town_id: town.id,
    source_town_name: town.name,
    token_prefix: "ROAD",
    expires_at: new Date(Date.now() + hours * 3_600_000).toISOString(),
    invite_url: "https://quillora.test/roads/ROAD",
    redeemed_by_town_id: null,
    redeemed_at: null,
    revoked_at: null,
  });
  const conversationOf = (userId: string, id: string) => (data.conversations[userId] ?? []).find((entry) => entry.id === id);
  const inConversation = (handler: (context: RouteContext, conversation: Json) => ScriptedAnswer) => (context: RouteContext) => {
    const conversation = conversationOf(context.user.id, context.params.conversationId);
    return conversation ? handler(context, conversation) : missing("Conversation not found");
  };
  const space = (town: FakeTown, id: string) => town.game_spaces.find((entry) => entry.id === id) as Json | undefined;
  const tableOf = (town: FakeTown, found: Json): Json => {
    let table = ops.tables.get(found.id);
    if (!table) {
      table = { members: [], resources: [], sessions: [], log: [] };
      ops.tables.set(found.id, table);
    }
    return {
      tabletop_enabled: true,
      space: found,
      permissions: ["manage"],
      members: table.members,
      resources: table.resources,
      sessions: table.sessions,
      log: { items: table.log, next_before: null, has_more: false },
      read_at: null,
      feature_enabled: true,
      ...(table.initiative ? { initiative: table.initiative } : {}),
      ...(table.canary ? { canary: table.canary } : {}),
    };
  };
  const inSpace = (handler: (context: RouteContext, town: FakeTown, found: Json, table: Json) => ScriptedAnswer) =>
    inTown((context, town) => {
      const found = space(town, context.params.spaceId);
      if (!found) return missing("Table not found");
      tableOf(town, found);
      return handler(context, town, found, ops.tables.get(found.id)!);
    });
  const tableSessionOf = (table: Json, id: string) => (table.sessions as Json[]).find((entry) => entry.id === id);
  const inTableSession = (handler: (context: RouteContext, town: FakeTown, found: Json, session: Json, table: Json) => ScriptedAnswer) =>
    inSpace((context, town, found, table) => {
      const session = tableSessionOf(table, context.params.sessionId);
      return session ? handler(context, town, found, session, table) : missing("Session not found");
    });
  const board = (spaceId: string): Json => {
    let found = ops.boards.get(spaceId);
    if (!found) {
      found = { revision: 0, activeSceneId: null, scenes: [], canManage: true, readOnly: false, assets: [] };
      ops.boards.set(spaceId, found);
    }
    return found;
  };
  const boardView = (found: Json) => {
    const { assets: _assets, ...view } = found;
    return view;
  };
  const inTabletop = (handler: (context: RouteContext, found: Json) => ScriptedAnswer) =>
    inTown((context, town) => (space(town, context.params.spaceId) ? handler(context, board(context.params.spaceId)) : missing("Table not found")));
  const sessionsOf = (town: FakeTown) => {
    let list = ops.sessions.get(town.id);
    if (!list) {
      list = [];
      ops.sessions.set(town.id, list);
    }
    return list;
  };

  return [
    // ---- feed ----------------------------------------------------------------------------------------------------
    ["GET", "/towns/:townId/feed/journal", inTown((_c, town) =>
      ok({
        items: town.feed,
        needs_you: [],
        active_threads: [],
        templates: ops.templates.get(town.id) ?? [],
        unread_after: null,
        next_before: null,
        has_more: false,
        quota: { used_bytes: 0, limit_bytes: 26_843_545_600 },
        features: { video: true, stream_clips: true, bridges: true },
      }),
    )],
    ["POST", "/towns/:townId/feed", inTown(({ request, user }, town) => {
      const sent = body(request);
      const key = `${town.id}:${sent.request_id}`;
      const earlier = sent.request_id ? ops.postRequests.get(key) : undefined;
      if (earlier) return ok(earlier, 201);
      const created = feedPost(town, user, {
        body: sent.body,
        attachments: uploaded(sent.attachment_ids),
        kind: sent.kind ?? "message",
        template_id: sent.template_id ?? null,
        poll: sent.poll ? { id: ops.id("poll"), multiple_choice: sent.poll.multiple_choice, closes_at: sent.poll.closes_at ?? null, closed_at: null, options: [], my_option_ids: [] } : null,
      });
      town.feed.unshift(created);
      if (sent.request_id) ops.postRequests.set(key, created);
      return ok(created, 201);
    })],
    ["PATCH", "/towns/:townId/feed/:postId", withPost(({ request }, _town, found) => {
      found.body = body(request).body;
      found.edited_at = now();
      return ok(found);
    })],
    ["DELETE", "/towns/:townId/feed/:postId", withPost((_c, town, found) => {
      town.feed = town.feed.filter((entry) => entry !== found);
      return none();
    })],
    ["GET", "/towns/:townId/feed/:postId/thread", withPost((_c, _town, found) => ok(found.replies))],
    ["POST", "/towns/:townId/feed/:postId/replies", withPost(({ request, user }, _town, found) => {
      const reply = { id: ops.id("reply"), author_id: user.id, body: body(request).body, created_at: now() };
      found.replies.push(reply);
      return ok(reply, 201);
    })],
    ["PUT", "/towns/:townId/feed/:postId/reactions", withPost(({ request, user }, _town, found) => {
      const sent = body(request);
      const key = sent.emote_id !== undefined ? `emote:${sent.emote_id}` : String(sent.emoji);
      const users: string[] = found.reactions[key] ?? [];
      found.reactions[key] = users.includes(user.id) ? users.filter((id) => id !== user.id) : [...users, user.id];
      return ok(found);
    })],
    ["PUT", "/towns/:townId/feed/:postId/pin", withPost(({ user }, town, found) => {
      if (member(town, user.id)?.role !== "owner") return forbidden();
      found.pinned = !found.pinned;
      return ok(found);
    })],
    ["PUT", "/towns/:townId/feed/:postId/saved", withPost((_c, _town, found) => {
      found.saved = !found.saved;
      return ok(found);
    })],
    ["PUT", "/towns/:townId/feed/read", inTown(() => none())],
    ["PUT", "/towns/:townId/feed/:postId/thread", withPost(({ request }, _town, found) => {
      Object.assign(found, body(request));
      return none();
    })],
    ["PUT", "/towns/:townId/feed/:postId/resolve", withPost(({ request }, _town, found) => {
      found.resolved_at = now();
      found.accepted_reply_id = body(request).accepted_reply_id ?? null;
      return ok(found);
    })],
    ["PUT", "/towns/:townId/feed/:postId/poll-vote", withPost(() => none())],
    ["GET", "/towns/:townId/feed/templates", inTown((_c, town) => ok(ops.templates.get(town.id) ?? []))],
    ["POST", "/towns/:townId/feed/templates", inTown(({ request }, town) => {
      const created = template(body(request));
      ops.templates.set(town.id, [...(ops.templates.get(town.id) ?? []), created]);
      return ok(created, 201);
    })],
    ["PATCH", "/towns/:townId/feed/templates/:templateId", inTown(({ request, params }, town) => {
      const found = (ops.templates.get(town.id) ?? []).find((entry) => entry.id === params.templateId);
      if (!found) return missing("Post type not found");
      Object.assign(found, body(request));
      return ok(found);
    })],
    ["GET", "/towns/:townId/emotes", inTown((_c, town) => ok(ops.emotes.get(town.id) ?? []))],
    ["POST", "/towns/:townId/emotes", inTown(({ request }, town) => {
      const file = formPart(request, "file");
      const created = {
        id: ops.id("emote"),
        name: formPart(request, "name")?.value ?? "",
        content_type: "image/png",
        size_bytes: file?.value.length ?? 0,
        animated: false,
        active: true,
        created_at: now(),
      };
      ops.emotes.set(town.id, [...(ops.emotes.get(town.id) ?? []), created]);
      return ok(created, 201);
    })],
    ["GET", "/towns/:townId/emotes/:emoteId/content", inTown(() => ({ rawBody: "PNG", headers: { "Content-Type": "image/png" } }))],
    ["DELETE", "/towns/:townId/emotes/:emoteId", inTown(() => none())],
    ["POST", "/towns/:townId/feed/attachments", inTown(({ request }) => {
      const requestId = formPart(request, "request_id")?.value ?? "";
      const earlier = ops.attachments.get(requestId);
      if (earlier) return ok(earlier, 201);
      const created = keepUpload(request);
      ops.attachments.set(requestId, created);
      return ok(created, 201);
    })],
    ["DELETE", "/towns/:townId/feed/attachments/:attachmentId", inTown(() => none())],
    ["GET", "/towns/:townId/feed/attachments/:attachmentId/content", inTown(({ params }) => content(params.attachmentId))],
    ["POST", "/towns/:townId/feed/media/uploads", inTown(({ request }) => {
      const sent = body(request);
      const asset = mediaAsset(sent.file_name, sent.content_type, sent.size_bytes);
      const held = ops.mediaHeldPrefix ?? Buffer.alloc(0);
      const upload: MediaUpload = {
        id: ops.id("upload"),
        token: `upload/${ops.id("token")}?&=`,
        size: sent.size_bytes,
        checksum: sent.checksum_sha256,
        received: [held],
        offset: 0,
        asset,
      };
      const bytesReceived = Math.min(ops.mediaHeldPrefix ? held.length : ops.mediaBytesReceived, sent.size_bytes);
      upload.offset = bytesReceived;
      ops.uploads.set(upload.id, upload);
      return ok({ id: upload.id, upload_token: upload.token, bytes_received: bytesReceived, asset }, 201);
    })],
    ["PUT", "/towns/:townId/feed/media/uploads/:uploadId", inTown(({ request, params }) => {
      const upload = ops.uploads.get(params.uploadId);
      if (!upload) return missing("Upload not found");
      if (request.query.get("token") !== upload.token) return forbidden("Upload token refused");
      const held = upload.offset;
      if (Number(request.query.get("offset")) !== held) return { status: 409, body: { detail: "Offset does not match" } };
      upload.received.push(request.bytes);
      upload.offset += request.bytes.length;
      const total = upload.offset;
      if (total === upload.size) {
        const whole = Buffer.concat(upload.received);
        const sums = createHash("sha256").update(whole).digest("hex") === upload.checksum;
        upload.asset.state = sums ? "processing" : "failed";
      }
      return ok(upload.asset);
    })],
    ["GET", "/towns/:townId/feed/media/:assetId", inTown(({ params }) => ok({ ...mediaAsset("clip.mp4", "video/mp4", 1, "ready"), id: params.assetId }))],
    ["POST", "/towns/:townId/feed/media/:assetId/retry", inTown(({ params }) => ok({ ...mediaAsset("clip.mp4", "video/mp4", 1, "processing"), id: params.assetId }))],
    ["GET", "/towns/:townId/feed/media/:assetId/content", inTown(() => ({ rawBody: "video bytes", headers: { "Content-Type": "video/mp4" } }))],
    ["DELETE", "/towns/:townId/feed/media/:assetId", inTown(() => none())],
    ["POST", "/towns/:townId/feed/:postId/bridges", withPost(({ request }) => {
      const sent = body(request);
      return ok({ id: ops.id("bridge"), kind: sent.audience_kind, audience_id: sent.audience_id, revoked: false }, 201);
    })],
    ["DELETE", "/towns/:townId/feed/:postId/bridges/:bridgeId", withPost(() => none())],
    ["POST", "/towns/:townId/stream-clips", inTown(({ request }, town) => {
      const sent = body(request);
      return ok(clip(town, { lease_id: sent.lease_id, duration_seconds: sent.duration_seconds }), 201);
    })],
    ["PUT", "/towns/:townId/stream-clips/:clipId", inTown(({ request, params }, town) => {
      const sent = body(request);
      return ok(clip(town, { id: params.clipId, status: sent.approve ? "approved" : "declined", mic_included: sent.mic_included }));
    })],
    ["POST", "/towns/:townId/stream-clips/:clipId/finalize", inTown(({ request, user }, town) => {
      const created = feedPost(town, user, { body: body(request).caption, kind: "clip" });
      town.feed.unshift(created);
      return ok(created, 201);
    })],
    ["POST", "/towns/:townId/reports", inTown(({ request, user }, town) => {
      const sent = body(request);
      const report = { id: ops.id("report"), reporter_id: user.id, target_user_id: sent.target_user_id, post_id: sent.post_id, reason: sent.reason, status: "open", created_at: now() };
      town.reports.push(report);
      return ok(report, 201);
    })],

    // ---- Town administration ----------------------------------------------------------------------------------
    ["POST", "/towns/:townId/voice", inTown(({ request }, town) => {
      const room = { id: ops.id("room"), name: body(request).name, kind: "lounge", participants: [] };
      town.voice.push(room);
      return ok(room, 201);
    })],
    ["PATCH", "/towns/:townId/voice/:roomId", withPermission("manage_voice", ({ request, params }, town) => {
      const room = town.voice.find((entry) => entry.id === params.roomId);
      if (!room) return missing("Room not found");
      room.name = body(request).name;
      return ok(room);
    })],
    ["PATCH", "/towns/:townId", asOwner(({ request }, town) => {
      const sent = body(request);
      Object.assign(town, { name: sent.name, tagline: sent.tagline, accent: sent.accent });
      return none();
    })],
    ["PATCH", "/towns/:townId/appearance", inTown(({ request, user }, town) => {
      if (!holds(town, user.id, "manage_town") && !holds(town, user.id, "manage_media")) return forbidden();
      Object.assign(town, body(request));
      return none();
    })],
    ["POST", "/towns/:townId/roles", withPermission("manage_roles", ({ request }, town) => {
      const role = { id: ops.id("role"), is_system: false, member_count: 0, ...body(request) };
      town.roles.push(role);
      return ok(role, 201);
    })],
    ["PATCH", "/towns/:townId/roles/:roleId", withPermission("manage_roles", ({ request, params }, town) => {
      const role = town.roles.find((entry) => entry.id === params.roleId);
      if (!role) return missing("Role not found");
      Object.assign(role, body(request));
      return ok(role);
    })],
    ["DELETE", "/towns/:townId/roles/:roleId", withPermission("manage_roles", ({ params }, town) => {
      town.roles = town.roles.filter((entry) => entry.id !== params.roleId);
      return none();
    })],
    ["PUT", "/towns/:townId/members/:userId/roles", withPermission("manage_roles", ({ request, params }, town) => {
      const target = member(town, params.userId);
      if (!target) return missing("Member not found");
      (target as Json).role_ids = body(request).role_ids;
      return none();
    })],
    ["DELETE", "/towns/:townId/members/:userId", withPermission("kick_members", ({ params }, town) => {
      if (!member(town, params.userId)) return missing("Member not found");
      town.members = town.members.filter((entry) => entry.user_id !== params.userId);
      return none();
    })],
    ["POST", "/towns/:townId/members/:userId/ban", withPermission("ban_members", ({ request, params, user }, town) => {
      town.members = town.members.filter((entry) => entry.user_id !== params.userId);
      town.bans.push({ id: ops.id("ban"), user_id: params.userId, banned_by: user.id, reason: body(request).reason, created_at: now(), revoked_at: null });
      return none();
    })],
    ["PATCH", "/towns/:townId/reports/:reportId", withPermission("review_reports", ({ request, params }, town) => {
      const report = town.reports.find((entry) => entry.id === params.reportId);
      if (!report) return missing("Report not found");
      report.status = body(request).status;
      return none();
    })],
    ["DELETE", "/towns/:townId/bans/:banId", withPermission("ban_members", ({ params }, town) => {
      const ban = town.bans.find((entry) => entry.id === params.banId);
      if (!ban) return missing("Ban not found");
      town.bans = town.bans.filter((entry) => entry !== ban);
      return none();
    })],
    ["PUT", "/towns/:townId/blocks/:userId", inTown(({ params, user }) => {
      const list = (data.blocks[user.id] ??= []);
      if (!list.some((entry) => entry.blocked_id === params.userId)) list.push({ blocked_id: params.userId });
      return none();
    })],
    ["DELETE", "/towns/:townId/blocks/:userId", inTown(({ params, user }) => {
      data.blocks[user.id] = (data.blocks[user.id] ?? []).filter((entry) => entry.blocked_id !== params.userId);
      return none();
    })],
    ["POST", "/towns/:townId/invites", withPermission("manage_invites", ({ request }, town) => {
      const sent = body(request);
      const token = `INVITE-${ops.id("code").toUpperCase()}`;
      const invite = { id: ops.id("invite"), token, expires_at: now(), max_uses: sent.max_uses, uses: 0, revoked: false, created_at: now() };
      town.invites.push(invite);
      return ok({ ...invite, invite_url: `https://quillora.test/invite/${token}` }, 201);
    })],
    ["DELETE", "/towns/:townId/invites/:inviteId", withPermission("manage_invites", ({ params }, town) => {
      const invite = town.invites.find((entry) => entry.id === params.inviteId);
      if (!invite) return missing("Invite not found");
      invite.revoked = true;
      return none();
    })],
    ["POST", "/notifications/:notificationId/read", ({ params, user }) => {
      const found = (data.notifications[user.id] ?? []).find((entry) => entry.id === params.notificationId);
      if (!found) return missing("Notification not found");
      found.read_at = now();
      return none();
    }],

    // ---- account --------------------------------------------------------------------------------------------
    ["PATCH", "/auth/profile", ({ request, user }) => {
      const sent = body(request);
      Object.assign(user, { display_name: sent.display_name, bio: sent.bio, favorite_games: sent.favorite_games, accent: sent.accent });
      return ok(publicUser(user));
    }],
    ["PUT", "/auth/profile/avatar", ({ user }) => {
      user.avatar_url = `/avatars/${user.id}.png`;
      return ok(publicUser(user));
    }],
    ["DELETE", "/auth/profile/avatar", ({ user }) => {
      user.avatar_url = null;
      return ok(publicUser(user));
    }],
    ["DELETE", "/auth/sessions/:sessionId", ({ params, user }) => {
      const found = data.sessions.find((entry) => entry.id === params.sessionId && entry.user_id === user.id);
      if (!found) return missing("Session not found");
      data.sessions = data.sessions.filter((entry) => entry !== found);
      world.tokens.delete(found.token);
      return none();
    }],

    // ---- direct messages --------------------------------------------------------------------------------------
    ["GET", "/direct/contacts", ({ request, user }) => {
      const search = (request.query.get("q") ?? "").toLowerCase();
      const shared = (other: FakeUser) => data.towns.filter((town) => member(town, user.id) && member(town, other.id)).map((town) => town.name);
      return ok(
        data.users
          .filter((other) => other.id !== user.id && shared(other).length > 0)
          .filter((other) => search === "" || other.display_name.toLowerCase().includes(search) || other.handle.includes(search))
          .map((other) => ({ ...publicUser(other), shared_towns: shared(other), can_message: true })),
      );
    }],
    ["POST", "/direct/conversations/with/:userId", ({ params, user }) => {
      const other = data.users.find((entry) => entry.id === params.userId);
      if (!other) return missing("User not found");
      // One conversation per pair: each side lists it with the other as participant and its own unread count.
      const side = (owner: FakeUser, partner: FakeUser, id: string) => {
        const list = (data.conversations[owner.id] ??= []) as Json[];
        let found = list.find((entry) => entry.participant.id === partner.id);
        if (!found) {
          found = { id, unread_count: 0, created_at: now(), updated_at: now(), can_message: true, participant: { ...publicUser(partner), shared_towns: [], can_message: true } };
          list.push(found);
        }
        return found;
      };
      const theirs = (data.conversations[other.id] ?? []).find((entry) => (entry as Json).participant.id === user.id) as Json | undefined;
      const mine = side(user, other, theirs?.id ?? ops.id("dm"));
      side(other, user, mine.id);
      return ok(mine);
    }],
    ["GET", "/direct/conversations/:conversationId/messages", inConversation(({ request }, conversation) => {
      const items = ops.messages.get(conversation.id) ?? [];
      const before = request.query.get("before");
      return ok({ items: before ? items.filter((entry) => entry.created_at < before) : items, next_before: null, has_more: false });
    })],
    ["POST", "/direct/conversations/:conversationId/messages", inConversation(({ request, user }, conversation) => {
      const sent = body(request);
      const message = { id: ops.id("message"), conversation_id: conversation.id, sender_id: user.id, body: sent.body, attachments: uploaded(sent.attachment_ids), created_at: now() };
      ops.messages.set(conversation.id, [...(ops.messages.get(conversation.id) ?? []), message]);
      const partner = String(conversation.participant.id);
      const theirs = conversationOf(partner, conversation.id);
      conversation.updated_at = message.created_at;
      if (theirs) {
        theirs.unread_count = Number(theirs.unread_count ?? 0) + 1;
        theirs.updated_at = message.created_at;
      }
      for (const userId of [user.id, partner]) world.sendToUser("direct.message.created", { conversation_id: conversation.id }, userId);
      return ok(message, 201);
    })],
    ["POST", "/direct/conversations/:conversationId/attachments", inConversation(({ request }) => ok(keepUpload(request), 201))],
    ["DELETE", "/direct/conversations/:conversationId/attachments/:attachmentId", inConversation(() => none())],
    ["GET", "/direct/conversations/:conversationId/attachments/:attachmentId/content", inConversation(({ params }) => content(params.attachmentId))],
    ["POST", "/direct/conversations/:conversationId/read", inConversation(({ user }, conversation) => {
      conversation.unread_count = 0;
      world.sendToUser("direct.conversation.read", { conversation_id: conversation.id }, user.id);
      return none();
    })],

    // ---- the Capital -------------------------------------------------------------------------------------------
    ["GET", "/capital/overview", ({ request }) =>
      ok({
        generated_at: now(),
        timezone: request.query.get("timezone"),
        pulse: { active_now: 4, voice_now: 1, streams_now: 0, open_tables_now: ops.openTables.length, starting_soon: 0 },
        capabilities: { feature_enabled: true, can_host_open_table: true, host_block_reason: "", max_table_minutes: 240, max_table_seats: 12 },
        open_tables: ops.openTables,
        voice_rooms: [],
        streams: [],
        starting_soon: [],
        anchor_programming: [],
        bridged_moments: [],
        connected_towns: [],
        people: [],
        next_anchor: null,
      }),
    ],
    ["POST", "/capital/open-tables", ({ request, user }) => {
      const sent = body(request);
      const event = crossroadsEvent("town-capital", { title: sent.title, description: sent.description, capacity: sent.capacity ?? null });
      const source = data.towns.find((town) => town.id === sent.source_town_id) ?? data.towns[0];
      const table = {
        event,
        host: publicUser(user),
        source_town: { id: source.id, name: source.name, tagline: source.tagline, accent: source.accent, active_members: 1 },
        ends_at: now(),
        seats_taken: 1,
        seats_remaining: (sent.capacity ?? 8) - 1,
        waitlist_count: 0,
        destination_ready: true,
        can_join: true,
      };
      ops.openTables.push(table);
      return ok(table, 201);
    }],
    ["POST", "/capital/open-tables/:tableId/join", ({ params }) =>
      ops.openTables.some((table) => table.event.id === params.tableId)
        ? ok({ event_id: params.tableId, outcome: "joined", waitlist_position: null, action: null })
        : missing("Open table not found"),
    ],
    ["POST", "/capital/open-tables/:tableId/end", ({ params }) => {
      const index = ops.openTables.findIndex((table) => table.event.id === params.tableId);
      if (index < 0) return missing("Open table not found");
      ops.openTables.splice(index, 1);
      return none();
    }],

    // ---- events and the calendar --------------------------------------------------------------------------------
    ["POST", "/towns/:townId/events", inTown(({ request, user }, town) => {
      const sent = body(request);
      const event = {
        id: ops.id("event"),
        title: sent.title,
        starts_at: sent.starts_at,
        duration_minutes: sent.kind === "rally" ? 60 : 120,
        description: sent.description,
        creator_id: user.id,
        going: [user.id],
        maybe: [],
        kind: sent.kind,
        status: sent.start_live ? "live" : "upcoming",
        ended_at: null,
      };
      town.events.push(event);
      return ok(event, 201);
    })],
    ["PUT", "/towns/:townId/events/:eventId/rsvp", inTown(({ request, params, user }, town) => {
      const event = town.events.find((entry) => entry.id === params.eventId) as Json | undefined;
      if (!event) return missing("Event not found");
      const response = body(request).response;
      event.going = event.going.filter((id: string) => id !== user.id);
      event.maybe = event.maybe.filter((id: string) => id !== user.id);
      if (response === "going") event.going.push(user.id);
      if (response === "maybe") event.maybe.push(user.id);
      return none();
    })],
    ["POST", "/towns/:townId/events/:eventId/end", inTown(({ params }, town) => {
      const event = town.events.find((entry) => entry.id === params.eventId) as Json | undefined;
      if (!event) return missing("Event not found");
      event.status = "ended";
      event.ended_at = now();
      return none();
    })],
    ["GET", "/towns/:townId/calendar", inTown(({ user }, town) =>
      ok({ items: (ops.crossroads.get(town.id) ?? []).map((event) => ({ ...event, current_user_response: answerOf(event, user.id) })), next_cursor: null }),
    )],
    ["POST", "/towns/:townId/crossroads/events", inTown(({ request }, town) => {
      const sent = body(request);
      const event = crossroadsEvent(town.id, { title: sent.title, description: sent.description ?? "", starts_at: sent.starts_at });
      ops.crossroads.set(town.id, [...(ops.crossroads.get(town.id) ?? []), event]);
      return ok([event], 201);
    })],
    ["POST", "/towns/:townId/crossroads/events/audience-preview", inTown(({ request }) => {
      const sent = (request.body ?? []) as Json[];
      return ok({ allowed: sent.filter((entry) => entry.kind !== "capital"), denied: sent.filter((entry) => entry.kind === "capital"), estimated_towns: sent.length });
    })],
    ["PATCH", "/towns/:townId/crossroads/events/:eventId", inTown(({ request, params, user }, town) => {
      const sent = body(request);
      const fields = ["title", "description", "starts_at", "duration_minutes", "timezone", "all_day", "category", "capacity"];
      return ok([changeCrossroads(town, params.eventId, user.id, (event) => {
        for (const key of fields) if (sent[key] !== undefined) event[key] = sent[key];
      })]);
    })],
    ["POST", "/towns/:townId/crossroads/events/:eventId/cancel", inTown(({ request, params, user }, town) =>
      ok([changeCrossroads(town, params.eventId, user.id, (event) => Object.assign(event, { status: "cancelled", cancelled_at: now(), cancellation_reason: body(request).reason }))]),
    )],
    ["PUT", "/towns/:townId/crossroads/events/:eventId/rsvp", inTown(({ request, params, user }, town) => {
      const response = String(body(request).response);
      return ok(changeCrossroads(town, params.eventId, user.id, (event) => {
        for (const key of ["going", "maybe", "declined", "waitlisted"]) event[key] = (event[key] ?? []).filter((id: string) => id !== user.id);
        if (["going", "maybe", "declined"].includes(response)) event[response].push(user.id);
      }));
    })],
    ["POST", "/towns/:townId/crossroads/events/:eventId/check-in", inTown(({ params, user }, town) =>
      ok(changeCrossroads(town, params.eventId, user.id, (event) => {
        if (!event.checked_in.includes(user.id)) event.checked_in.push(user.id);
      })),
    )],
    ["PUT", "/towns/:townId/crossroads/events/:eventId/reminders", inTown(({ request, params, user }, town) =>
      ok(changeCrossroads(town, params.eventId, user.id, (event) => void (event.reminder_minutes = body(request).minutes_before))),
    )],
    ["PUT", "/towns/:townId/crossroads/events/:eventId/audiences", inTown(({ request, params, user }, town) =>
      ok(changeCrossroads(town, params.eventId, user.id, (event) => {
        event.audiences = ((request.body ?? []) as Json[]).map((entry) => ({ id: ops.id("audience"), ...entry }));
      })),
    )],
    ["POST", "/towns/:townId/calendar/tokens", inTown(() =>
      ok({ id: ops.id("calendar-token"), feed_url: "https://quillora.test/calendar.ics", token_prefix: "CAL", created_at: now() }, 201),
    )],
    ["DELETE", "/towns/:townId/calendar/tokens/:tokenId", inTown(() => none())],

    // ---- campaign tables and the tabletop -----------------------------------------------------------------------
    ["POST", "/towns/:townId/game-spaces", inTown(({ request }, town) => {
      const sent = body(request);
      const room = town.voice.find((entry) => entry.id === sent.voice_room_id);
      const created = {
        id: ops.id("space"),
        town_id: town.id,
        voice_room_id: sent.voice_room_id,
        voice_room_name: room?.name ?? "",
        kind: sent.kind,
        name: sent.name,
        description: sent.description,
        game_system: sent.game_system,
        state: "active",
        current_scene: "",
        seat_limit: sent.seat_limit,
        member_count: 0,
        unread_count: 0,
        external_vtt_label: sent.external_vtt_label,
        external_vtt_url: sent.external_vtt_url,
        active: true,
        archived_at: null,
        created_at: now(),
        updated_at: now(),
      };
      town.game_spaces.push(created);
      return ok(tableOf(town, created), 201);
    })],
    ["GET", "/towns/:townId/game-spaces/:spaceId", inSpace((_c, town, found) => ok(tableOf(town, found)))],
    ["PATCH", "/towns/:townId/game-spaces/:spaceId", inSpace(({ request }, town, found) => {
      Object.assign(found, body(request));
      return ok(tableOf(town, found));
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/archive", inSpace((_c, _town, found) => {
      Object.assign(found, { active: false, archived_at: now() });
      return none();
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/members/me", inSpace(({ user }, _town, _found, table) => {
      if (!table.members.some((entry: Json) => entry.user_id === user.id)) {
        table.members.push({ id: ops.id("seat"), user_id: user.id, display_name: user.display_name, handle: user.handle, accent: user.accent, role: "player", character_name: "", character_summary: "", joined_at: now() });
      }
      return ok(table.members);
    })],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/members/:userId", inSpace(({ request, params }, _town, _found, table) => {
      const seat = table.members.find((entry: Json) => entry.user_id === params.userId);
      if (!seat) return missing("Seat not found");
      const sent = body(request);
      Object.assign(seat, { role: sent.role, character_name: sent.character_name, character_summary: sent.character_summary });
      return ok(table.members);
    })],
    ["GET", "/towns/:townId/game-spaces/:spaceId/log", inSpace((_c, _town, _found, table) => ok({ items: table.log, next_before: null, has_more: false }))],
    ["POST", "/towns/:townId/game-spaces/:spaceId/log", inSpace(({ request, user }, _town, _found, table) => {
      const sent = body(request);
      const entry = logEntry(user, { body: sent.body, kind: sent.kind, visibility: sent.visibility, payload: { client_nonce: sent.client_nonce } });
      table.log.unshift(entry);
      return ok(entry, 201);
    })],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/read", inSpace(() => none())],
    ["POST", "/towns/:townId/game-spaces/:spaceId/resources", inSpace(({ request }, _town, _found, table) => {
      const resource = { id: ops.id("resource"), position: table.resources.length, created_at: now(), ...body(request) };
      table.resources.push(resource);
      return ok(resource, 201);
    })],
    ["DELETE", "/towns/:townId/game-spaces/:spaceId/resources/:resourceId", inSpace(({ params }, _town, _found, table) => {
      table.resources = table.resources.filter((entry: Json) => entry.id !== params.resourceId);
      return none();
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/rolls", inSpace(({ request, user }, _town, _found, table) => {
      const sent = body(request);
      const entry = logEntry(user, { kind: "roll", body: sent.expression, visibility: sent.visibility, payload: { total: 7 } });
      table.log.unshift(entry);
      return ok({ log_entry: entry, total: 7 }, 201);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/virorevadav/commands", inSpace(({ request, user }) => {
      const sent = body(request);
      return ok(logEntry(user, { kind: "command", body: `/${sent.command} ${sent.argument}`.trim(), visibility: sent.visibility }), 201);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/sessions", inSpace(({ request }, _town, _found, table) => {
      const sent = body(request);
      const session = tableSession({ title: sent.title, description: sent.description, starts_at: sent.starts_at, duration_minutes: sent.duration_minutes });
      table.sessions.unshift(session);
      return ok(session, 201);
    })],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/rsvp", inTableSession(({ request, user }, _t, _f, session) => {
      const response = body(request).response;
      session.going = session.going.filter((id: string) => id !== user.id);
      session.maybe = session.maybe.filter((id: string) => id !== user.id);
      if (response === "going" || response === "maybe") session[response].push(user.id);
      return ok(session);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/start", inTableSession((_c, _t, _f, session) => {
      Object.assign(session, { state: "live", started_at: now() });
      return ok(session);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/wrap", inTableSession((_c, _t, _f, session) => {
      Object.assign(session, { state: "wrapped", wrapped_at: now() });
      session.memory = memory(session.id);
      return ok(session);
    })],
    ["GET", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory", inTableSession((_c, _t, _f, session) => ok((session.memory ??= memory(session.id))))],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory", inTableSession(({ request }, _t, _f, session) => {
      const held = (session.memory ??= memory(session.id));
      const sent = body(request);
      if (sent.expected_revision !== held.revision) return { status: 409, body: { detail: "Session memory changed. Review and retry." } };
      Object.assign(held, { body: sent.body, revision: held.revision + 1 });
      return ok(held);
    })],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory/date-vote", inTableSession(({ request }, _t, _f, session) => {
      const held = (session.memory ??= memory(session.id));
      for (const option of held.date_options) option.my_vote = option.id === body(request).option_id;
      return ok(held);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory/publish", inTableSession(({ user }, town, _f, session) => {
      const held = (session.memory ??= memory(session.id));
      if (!held.published_post_id) {
        const published = feedPost(town, user, { body: held.body || session.title, kind: "recap", recap_id: held.recap_id });
        town.feed.unshift(published);
        Object.assign(held, { published_post_id: published.id, published_at: now() });
      }
      return ok(held);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/canary", inSpace((_c, _town, found, table) => ok((table.canary = canary(found.id)), 201))],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/canary/session", inSpace(({ request, user }, _town, found, table) => {
      table.canary ??= canary(found.id);
      table.canary.sessions.push({ id: ops.id("evidence"), recorded_by: user.id, recorded_at: now(), ...body(request) });
      return ok(table.canary);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/initiative", inSpace(({ request }, _town, _found, table) => ok((table.initiative = initiative(body(request).label)), 201))],
    ["POST", "/towns/:townId/game-spaces/:spaceId/initiative/entries", inSpace(({ request }, _town, _found, table) => {
      table.initiative ??= initiative("Initiative");
      const sent = body(request);
      table.initiative.entries.push({ id: ops.id("entry"), owner_user_id: sent.owner_user_id, name: sent.name, score: sent.score, position: table.initiative.entries.length, hidden: sent.hidden, current: false });
      return ok(table.initiative);
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/initiative/advance", inSpace((_c, _town, _found, table) => {
      table.initiative ??= initiative("Initiative");
      table.initiative.current_position += 1;
      return ok(table.initiative);
    })],
    ["GET", "/towns/:townId/game-spaces/:spaceId/tabletop", inTabletop((_c, found) => ok(boardView(found)))],
    ["POST", "/towns/:townId/game-spaces/:spaceId/tabletop/operations", inTabletop(({ request }, found) => {
      const sent = body(request);
      if (sent.expectedRevision !== found.revision) return { status: 409, body: { detail: "Board changed. Review and retry." } };
      if (sent.kind === "create_scene") found.scenes.push({ id: sent.sceneId, name: "New scene", width: 1600, height: 1000, grid: 50, showGrid: true, snap: true, mapAssetId: null, tokens: [], marks: [], ...(sent.value ?? {}) });
      found.revision += 1;
      return ok(boardView(found));
    })],
    ["POST", "/towns/:townId/game-spaces/:spaceId/tabletop/assets", inTabletop(({ request }, found) => {
      const image = { id: ops.id("image"), width: 64, height: 64, sizeBytes: formPart(request, "file")?.value.length ?? 0 };
      found.assets.push(image);
      return ok(image, 201);
    })],
    ["GET", "/towns/:townId/game-spaces/:spaceId/tabletop/assets", inTabletop((_c, found) => ok(found.assets.map((image: Json) => ({ ...image, inUse: false }))))],
    ["GET", "/towns/:townId/game-spaces/:spaceId/tabletop/assets/:assetId", inTabletop(() => ({ rawBody: "PNG", headers: { "Content-Type": "image/png" } }))],
    ["DELETE", "/towns/:townId/game-spaces/:spaceId/tabletop/assets/:assetId", inTabletop(({ params }, found) => {
      found.assets = found.assets.filter((image: Json) => image.id !== params.assetId);
      return none();
    })],
    ["GET", "/towns/:townId/game-spaces/:spaceId/tabletop/export", inTabletop((_c, found) => ({
      rawBody: JSON.stringify({ board: boardView(found) }),
      headers: { "Content-Type": "application/json" },
    }))],

    // ---- the game server ------------------------------------------------------------------------------------------
    ["POST", "/towns/:townId/game/operations", asOwner(({ request }) => ok(operation(body(request).action), 202))],
    ["POST", "/towns/:townId/game/settings/plan", asOwner(({ request }) =>
      ok({ values: body(request).values, impact: { restart: true }, snapshot_required: true, estimated_downtime_seconds: 90 }),
    )],
    ["PUT", "/towns/:townId/game/settings", asOwner(() => ok(operation("apply_settings"), 202))],
    ["POST", "/towns/:townId/game/access/rotate", asOwner(() => ok(operation("rotate_password"), 202))],
    ["GET", "/towns/:townId/game/access", inTown(() => ok({ password: "fixture-join-password" }))],
    ["GET", "/towns/:townId/game/console", asOwner(() =>
      ok([{ id: ops.id("line"), level: "info", source: "server", message: "Day 12 begins", created_at: now() }]),
    )],
    ["POST", "/towns/:townId/game/console", asOwner(() => ok(operation("console"), 202))],
    ["POST", "/towns/:townId/game/players/action", asOwner(({ request }) => ok(operation(`player_${body(request).action}`), 202))],
    ["POST", "/towns/:townId/game-requests", asOwner(() => none())],
    ["PUT", "/account/steam/towns/:townId/game-target", asOwner(({ request }, town) => {
      town.game_target = body(request);
      return none();
    })],
    ["DELETE", "/account/steam/towns/:townId/game-target", asOwner((_c, town) => {
      town.game_target = null;
      return none();
    })],

    // ---- connected sessions ----------------------------------------------------------------------------------------
    ["GET", "/towns/:townId/sessions", inTown((_c, town) =>
      ok({ server_now: now(), connected_sessions: true, presence_v2: true, items: sessionsOf(town) }),
    )],
    ["POST", "/towns/:townId/sessions/rallies", inTown(({ request, user }, town) => {
      const sent = body(request);
      sessionsOf(town).push({ id: ops.id("session"), town_id: town.id, town_name: town.name, host_name: user.display_name, title: sent.title, kind: "rally", phase: "gathering", going: 1 });
      return none();
    })],
    ["GET", "/towns/:townId/sessions/:sessionId/join", inTown(({ request, params }) => ok({ session_id: params.sessionId, action: request.query.get("action"), seats_available: 3 }))],
    ["POST", "/towns/:townId/sessions/:sessionId/join", inTown(({ params }, town) => {
      const found = sessionsOf(town).find((entry) => entry.id === params.sessionId);
      if (!found) return missing("Session not found");
      found.going = (found.going ?? 0) + 1;
      return ok({ response: "going", waitlist_position: null, space_id: null, voice: null, game: { host: "203.0.113.7", port: 26900, app_id: 251570 } });
    })],
    ["POST", "/towns/:townId/sessions/:sessionId/extend", inTown(() => none())],
    ["GET", "/towns/:townId/sessions/:sessionId/recap", inTown(() => ok({ body: "We held the line.", revision: 2, checked_in_count: 3, save_verification: null }))],
    ["POST", "/towns/:townId/sessions/:sessionId/recap/publish", inTown(({ params }, town) => {
      const found = sessionsOf(town).find((entry) => entry.id === params.sessionId);
      if (found) found.recap_published = true;
      return none();
    })],

    // ---- Roads, Highways and Cities --------------------------------------------------------------------------------
    ["GET", "/towns/:townId/roads/overview", inTown(() =>
      ok({ routes: [], nearby_now: [], shared_events: [], places: [], cities: [], pending_actions: [] }),
    )],
    ["GET", "/towns/:townId/roads/invites", inTown((_c, town) => ok(ops.roadInvites.get(town.id) ?? []))],
    ["POST", "/towns/:townId/roads/invites", inTown(({ request }, town) => {
      const invite = roadInvite(town, body(request).expires_in_hours);
      ops.roadInvites.set(town.id, [...(ops.roadInvites.get(town.id) ?? []), invite]);
      return ok(invite, 201);
    })],
    ["DELETE", "/towns/:townId/roads/invites/:inviteId", inTown(({ params }, town) => {
      const invite = (ops.roadInvites.get(town.id) ?? []).find((entry) => entry.id === params.inviteId);
      if (!invite) return missing("Invitation not found");
      invite.revoked_at = now();
      return none();
    })],
    ["POST", "/roads/invites/redeem", ({ request }) => {
      const sent = body(request);
      const destination = data.towns.find((town) => town.id === sent.destination_town_id);
      return destination ? ok(data.towns[1].highways[0] ?? {}) : missing("Town not found");
    }],
    ["GET", "/towns/:townId/roads/visit/:visitedId", inTown(({ params }) => {
      const visited = data.towns.find((town) => town.id === params.visitedId);
      if (!visited) return missing("Town not found");
      return ok({ highway_id: "highway-ember-lantern", town_id: visited.id, town_name: visited.name, accent: visited.accent, allow_directory: true, allowed_room_ids: [], allowed_game_ids: [], allow_streams: false });
    })],
    ["POST", "/towns/:townId/highways", inTown(({ request }, town) => {
      const destination = data.towns.find((entry) => entry.id === body(request).destination_town_id);
      if (!destination) return missing("Town not found");
      const highway = {
        id: ops.id("highway"),
        town_a: townRef(town),
        town_b: townRef(destination),
        state: "proposed",
        proposed_by_town_id: town.id,
        approval_round: 1,
        approvals: [{ town_id: town.id }],
        policies: [],
        activated_at: null,
        paused_at: null,
        revoked_at: null,
        created_at: now(),
        updated_at: now(),
      };
      town.highways.push(highway);
      destination.highways.push(highway);
      return ok(highway, 201);
    })],
    ["POST", "/highways/:highwayId/approve", ({ request, params }) => {
      const highway = findHighway(params.highwayId);
      if (!highway) return missing("Highway not found");
      highway.approvals.push({ town_id: body(request).town_id });
      Object.assign(highway, { state: "active", activated_at: now() });
      return ok(highway);
    }],
    ["PATCH", "/highways/:highwayId/state", ({ request, params }) => {
      const highway = findHighway(params.highwayId);
      if (!highway) return missing("Highway not found");
      const action = body(request).action;
      highway.state = action === "pause" ? "paused" : action === "revoke" ? "revoked" : "active";
      return ok(highway);
    }],
    ["PATCH", "/highways/:highwayId/policies/:policyTownId", ({ request, params }) => {
      const highway = findHighway(params.highwayId);
      if (!highway) return missing("Highway not found");
      highway.policies = [
        ...highway.policies.filter((entry: Json) => entry.destination_town_id !== params.policyTownId),
        { destination_town_id: params.policyTownId, updated_at: now(), ...body(request) },
      ];
      return ok(highway);
    }],
    ["POST", "/towns/:townId/cities", inTown(({ request }, town) => {
      const sent = body(request);
      const created = city(town, sent.name, sent.charter);
      town.cities.push(created);
      return ok(created, 201);
    })],
    ["POST", "/cities/:cityId/ratifications", ({ request, params }) => {
      const found = findCity(params.cityId);
      if (!found) return missing("City not found");
      found.towns.push({ town: { id: body(request).town_id }, state: "ratified", ratified_at: now(), joined_at: now() });
      return ok(found);
    }],
    ["POST", "/cities/:cityId/leave", ({ request, params }) => {
      const found = findCity(params.cityId);
      if (!found) return missing("City not found");
      found.towns = found.towns.filter((entry: Json) => entry.town.id !== body(request).town_id);
      return ok(found);
    }],
    ["PUT", "/cities/:cityId/council/:councilTownId", ({ request, params }) => {
      const found = findCity(params.cityId);
      if (!found) return missing("City not found");
      found.council = [
        ...found.council.filter((entry: Json) => entry.town_id !== params.councilTownId),
        { town_id: params.councilTownId, representative_user_id: body(request).representative_user_id },
      ];
      return ok(found);
    }],
    ["GET", "/cities/:cityId/proposals", ({ params }) => (findCity(params.cityId) ? ok(ops.proposals.get(params.cityId) ?? []) : missing("City not found"))],
    ["POST", "/cities/:cityId/proposals", ({ request, params }) => {
      if (!findCity(params.cityId)) return missing("City not found");
      const created = proposal(params.cityId, body(request));
      ops.proposals.set(params.cityId, [...(ops.proposals.get(params.cityId) ?? []), created]);
      return ok(created, 201);
    }],
    ["PUT", "/cities/:cityId/proposals/:proposalId/vote", ({ request, params }) => {
      const found = (ops.proposals.get(params.cityId) ?? []).find((entry) => entry.id === params.proposalId);
      if (!found) return missing("Proposal not found");
      const choice = body(request).choice as "yes" | "no" | "abstain";
      found.tally[choice] += 1;
      found.tally.votes_cast += 1;
      return ok(found);
    }],
    ["POST", "/cities/:cityId/proposals/:proposalId/resolve", ({ params }) => {
      const found = (ops.proposals.get(params.cityId) ?? []).find((entry) => entry.id === params.proposalId);
      if (!found) return missing("Proposal not found");
      Object.assign(found, { state: found.tally.yes >= found.tally.yes_required ? "passed" : "failed", resolved_at: now() });
      return ok(found);
    }],
  ];
}
