// What the fake service's operation routes (operations/<family>.ts) share: the answers' shapes, the Town
// and permission guards, and the records the routes make.
//
// Side state that the fixture Towns do not hold (post types, emotes, uploads, tables, sessions, Cities'
// proposals...) lives in `OperationState`, one per world. `mediaBytesReceived` sets what a new video
// upload session reports as already held.

import type { FakeTown, FakeUser } from "./fixtures";
import type { LoggedRequest, ScriptedAnswer } from "./server";
import type { CommunityWorld, RouteContext } from "./world";

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Json = Record<string, any>;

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

export const TABLE_PERMISSIONS = [
  "manage_space",
  "manage_sessions",
  "manage_party",
  "write_log",
  "manage_handouts",
  "manage_rolls",
  "manage_initiative",
  "invite_guests",
  "publish_to_town",
] as const;

export const ok = (body: unknown, status = 200): ScriptedAnswer => ({ status, body });
export const none = (): ScriptedAnswer => ({ status: 204 });
export const missing = (what = "Not found"): ScriptedAnswer => ({ status: 404, body: { detail: what } });
export const forbidden = (detail = "Permission required"): ScriptedAnswer => ({ status: 403, body: { detail } });
export const body = (request: LoggedRequest): Json => (request.body ?? {}) as Json;

/** One part of a multipart body: its text (bytes as Latin-1), a file part's name and type, and its bytes. */
export function formPart(
  request: LoggedRequest,
  name: string,
): { value: string; fileName?: string; type?: string; bytes: Buffer } | undefined {
  const match = new RegExp(
    `name="${name}"(?:; filename="([^"]*)")?\\r\\n(?:Content-Type: ([^\\r]*)\\r\\n)?\\r\\n([\\s\\S]*?)\\r\\n--`,
  ).exec(request.bytes.toString("latin1"));
  if (!match) return undefined;
  const bytes = Buffer.from(match[3], "latin1");
  return { value: bytes.toString("utf8"), fileName: match[1], type: match[2], bytes };
}

export type TownHandler = (context: RouteContext, town: FakeTown) => ScriptedAnswer;

/** The helpers the routes share, over one world and its side state. */
export function routeKit(world: CommunityWorld, ops: OperationState) {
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

  const inTown = (handler: TownHandler) => (context: RouteContext) => {
    const town = data.towns.find((entry) => entry.id === context.params.townId);
    if (!town || !member(town, context.user.id)) return missing("Town not found");
    return handler(context, town);
  };
  const withPermission = (permission: string, handler: TownHandler) =>
    inTown((context, town) => (holds(town, context.user.id, permission) ? handler(context, town) : forbidden()));
  const asOwner = (handler: TownHandler) =>
    inTown((context, town) =>
      member(town, context.user.id)?.role === "owner" ? handler(context, town) : forbidden("Owner permission required"),
    );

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
    (Array.isArray(ids) ? ids : []).flatMap((id) =>
      ops.uploaded.has(String(id)) ? [ops.uploaded.get(String(id))!] : [],
    );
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
  /** A Town event as its calendar entry. */
  const townEventEntry = (town: FakeTown, event: Json): Json =>
    crossroadsEvent(town.id, {
      id: event.id,
      title: event.title,
      description: event.description ?? "",
      starts_at: event.starts_at,
      duration_minutes: event.duration_minutes,
      creator_id: event.creator_id,
      status: event.status === "ended" ? "completed" : "scheduled",
      going: Array.isArray(event.going) ? [...event.going] : [],
      maybe: Array.isArray(event.maybe) ? [...event.maybe] : [],
      created_at: event.starts_at,
      updated_at: event.starts_at,
    });
  /** The Town's calendar: its own events and its calendar events. */
  const calendarOf = (town: FakeTown): Json[] => [
    ...town.events.map((event) => townEventEntry(town, event)),
    ...(ops.crossroads.get(town.id) ?? []),
  ];
  /**
   * Changes a stored calendar event (a Town event keeps its answers; a stand-in when the id is unknown) and
   * answers it as that user sees it.
   */
  const changeCrossroads = (town: FakeTown, id: string, userId: string, change: (event: Json) => void): Json => {
    const townEvent = town.events.find((entry) => entry.id === id);
    const event =
      (ops.crossroads.get(town.id) ?? []).find((entry) => entry.id === id) ??
      (townEvent ? townEventEntry(town, townEvent) : crossroadsEvent(town.id, { id }));
    change(event);
    event.updated_at = now();
    if (townEvent) Object.assign(townEvent, { going: event.going, maybe: event.maybe, title: event.title });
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
  const conversationOf = (userId: string, id: string) =>
    (data.conversations[userId] ?? []).find((entry) => entry.id === id);
  const inConversation =
    (handler: (context: RouteContext, conversation: Json) => ScriptedAnswer) => (context: RouteContext) => {
      const conversation = conversationOf(context.user.id, context.params.conversationId);
      return conversation ? handler(context, conversation) : missing("Conversation not found");
    };
  const space = (town: FakeTown, id: string) => town.game_spaces.find((entry) => entry.id === id) as Json | undefined;
  /** The Town's owner and the table's GMs hold every table permission; a seated player may write the log. */
  const tablePermissions = (town: FakeTown, table: Json, userId: string): string[] => {
    const seat = (table.members as Json[]).find((entry) => entry.user_id === userId);
    if (member(town, userId)?.role === "owner" || seat?.role === "gm") return [...TABLE_PERMISSIONS];
    return seat && seat.role !== "spectator" ? ["write_log"] : [];
  };
  const tableOf = (town: FakeTown, found: Json, userId = ""): Json => {
    let table = ops.tables.get(found.id);
    if (!table) {
      table = { members: [], resources: [], sessions: [], log: [] };
      ops.tables.set(found.id, table);
    }
    return {
      tabletop_enabled: true,
      space: found,
      permissions: tablePermissions(town, table, userId),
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
  const inTableSession = (
    handler: (context: RouteContext, town: FakeTown, found: Json, session: Json, table: Json) => ScriptedAnswer,
  ) =>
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
    const { assets: _assets, receipts: _receipts, ...view } = found;
    return view;
  };
  const inTabletop = (handler: (context: RouteContext, found: Json) => ScriptedAnswer) =>
    inTown((context, town) =>
      space(town, context.params.spaceId)
        ? handler(context, board(context.params.spaceId))
        : missing("Table not found"),
    );
  const sessionsOf = (town: FakeTown) => {
    let list = ops.sessions.get(town.id);
    if (!list) {
      list = [];
      ops.sessions.set(town.id, list);
    }
    return list;
  };

  return {
    world,
    ops,
    now,
    data,
    member,
    holds,
    publicUser,
    inTown,
    withPermission,
    asOwner,
    post,
    withPost,
    attachment,
    keepUpload,
    uploaded,
    content,
    mediaAsset,
    template,
    clip,
    feedPost,
    crossroadsEvent,
    answerOf,
    calendarOf,
    changeCrossroads,
    tableSession,
    logEntry,
    memory,
    initiative,
    canary,
    operation,
    findHighway,
    findCity,
    townRef,
    city,
    proposal,
    roadInvite,
    conversationOf,
    inConversation,
    space,
    tableOf,
    inSpace,
    tableSessionOf,
    inTableSession,
    board,
    boardView,
    inTabletop,
    sessionsOf,
  };
}

export type RouteKit = ReturnType<typeof routeKit>;
