// The fake community service's behaviour over its fixture data: every route the signed-in page reads,
// sign-in, the session upgrade, Town creation, invitations, and the realtime socket's authentication; the
// routes of the signed-in operations (feed, administration, tables, server, Roads...) are in operations.ts.
//
//   const { service, world } = createFakeCommunity();
//   const origin = await service.start();
//   world.sendEnvelope("event.created", {}, TOWNS.ember);      // a versioned realtime envelope
//   service.on("GET", "/towns/town-ember/blocks", { status: 401 });  // a scripted answer wins over the world
//
// Requests need a bearer token (see FIXED_TOKENS, or sign in). Town paths answer 404 to non-members and
// the permission rows (invites, reports, bans, audit) 403 to members without that permission.

import { randomBytes } from "node:crypto";
import {
  ACCOUNTS,
  FIXED_TOKENS,
  SESSIONLESS_TOKENS,
  createFixtureData,
  emptyTown,
  type FakeTown,
  type FakeUser,
  type FixtureData,
} from "./fixtures";
import { OperationState, operationRoutes } from "./operations";
import { FakeCommunityService, type LoggedRequest, type ScriptedAnswer, type SocketRecord } from "./server";

type Json = Record<string, unknown>;

export interface RouteContext {
  request: LoggedRequest;
  params: Record<string, string>;
  user: FakeUser;
  token: string;
}

export type Route = [method: string, pattern: string, handler: (context: RouteContext) => ScriptedAnswer];

const PERMISSION_ROWS: Record<string, string> = {
  invites: "manage_invites",
  reports: "review_reports",
  bans: "ban_members",
  audit: "view_audit",
};

/** The media rooms behind the voice rooms (the loopback room server); without them no media grant is given. */
export interface MediaRooms {
  readonly url: string;
  token(claims: {
    room: string;
    identity: string;
    name?: string;
    canPublish?: boolean;
    canPublishSources?: string[];
  }): string;
  /** Changes what a member of a room may publish (a stream lease adds the screen). */
  setPublishSources?(room: string, identity: string, sources: string[]): boolean;
  /** The identities connected to a room. */
  members?(room: string): string[];
  /** What happened in the rooms (joins name their connections: 1 over "/rtc/v1", 2 over "/rtc"). */
  readonly log?: ReadonlyArray<{ type: string; room?: string; identity?: string; detail?: Record<string, unknown> }>;
}

/** What a voice member may publish without a stream lease, and with one. */
const VOICE_SOURCES = ["microphone"];
const STREAM_SOURCES = ["microphone", "screen_share", "screen_share_audio"];
const LEASE_RENEW_SECONDS = 30;
const LEASE_SECONDS = 90;

/** What a test stream publishes with: the room server, a grant for the lease's holder and the room's key. */
export interface StreamGrant {
  url: string;
  token: string;
  key: string;
}

/** Publishes a test picture for a stream lease until it ends. */
export interface TestStreams {
  start(lease: string, grant: StreamGrant): void;
  stop(lease: string): void;
}

export interface WorldOptions {
  now?: number;
  media?: MediaRooms;
  /** A test picture for a watched stream whose holder is not in the room (the program started by hand). */
  testStreams?: TestStreams;
  /** Answer the control paths under "/__fake/" (the program started by hand or by an end-to-end test). */
  control?: boolean;
  /** Announce successful writes on the realtime socket, as the service does (default); off for tests that
   *  count a gateway's own requests and send realtime messages themselves. */
  announceWrites?: boolean;
}

const EVENT_PATHS = new Set(["events", "crossroads"]);

export class CommunityWorld {
  readonly data: FixtureData;
  /** Bearer token -> user id. */
  readonly tokens = new Map<string, string>();
  /** The answer of GET /auth/capabilities. */
  capabilities: Json = {
    email_delivery: false,
    live_voice: true,
    passkeys: false,
    public_registration: true,
    minimum_age: 13,
  };
  /** Answer a valid authenticate frame with "authenticated" at once. */
  autoAuthenticate = true;
  private readonly revisions = new Map<string, number>();
  private eventSequence = 0;
  private townSequence = 0;
  private readonly now: number;
  /** What the operations' routes keep beside the fixture Towns (operations.ts). */
  readonly ops = new OperationState();
  private readonly routes: Route[];
  /** One end-to-end key per voice room, made on first use. */
  private readonly roomKeys = new Map<string, string>();
  private leaseSequence = 0;
  /** Steam activity consent per user and Town ("user:town"); off unless set. */
  readonly steamConsent = new Map<string, boolean>();

  constructor(
    readonly service: FakeCommunityService,
    private readonly options: WorldOptions = {},
  ) {
    this.now = options.now ?? Date.now();
    this.data = createFixtureData(this.now);
    for (const session of this.data.sessions) this.tokens.set(session.token, session.user_id);
    for (const [token, userId] of SESSIONLESS_TOKENS) this.tokens.set(token, userId);
    this.routes = [...this.buildRoutes(), ...operationRoutes(this, this.ops)];
    service.fallback = (request) => this.answer(request);
    service.socketHook = (record, message) => this.onSocketFrame(record, message);
  }

  town(id: string): FakeTown {
    const town = this.data.towns.find((entry) => entry.id === id);
    if (!town) throw new Error(`no fixture Town ${id}`);
    return town;
  }

  private usersById = new Map<string, FakeUser>();

  user(id: string): FakeUser {
    if (this.usersById.size !== this.data.users.length)
      this.usersById = new Map(this.data.users.map((entry) => [entry.id, entry]));
    const found = this.usersById.get(id);
    if (!found) throw new Error(`no fixture user ${id}`);
    return found;
  }

  /** A current-contract envelope; each call takes the scope's next revision unless one is given. */
  envelope(event: string, data: Json, scope: { type?: string; id: string; revision?: number; eventId?: string }): Json {
    const type = scope.type ?? "town";
    const key = `${type}/${scope.id}`;
    const revision = scope.revision ?? (this.revisions.get(key) ?? 0) + 1;
    this.revisions.set(key, Math.max(revision, this.revisions.get(key) ?? 0));
    return {
      event,
      data,
      contract_version: 2,
      event_id: scope.eventId ?? `evt-${++this.eventSequence}`,
      scope_type: type,
      scope_id: scope.id,
      revision,
    };
  }

  /** Sends an envelope in the Town's scope to every open socket of that Town (every socket for tests
   *  whose sockets never said which Town they follow). */
  sendEnvelope(event: string, data: Json, townId: string): Json {
    const message = this.envelope(event, data, { id: townId });
    this.service.sendWhere(message, (record) => {
      const followed = record.query.get("town_id");
      return followed === null || followed === townId;
    });
    return message;
  }

  /** Sends an envelope in the user's scope to every open socket that user signed in on. */
  sendToUser(event: string, data: Json, userId: string): Json {
    const message = this.envelope(event, data, { type: "user", id: userId });
    this.service.sendWhere(message, (record) => record.userId === userId);
    return message;
  }

  /** Tells a Town's members that one of its records changed, after a write that succeeded. */
  private announce(request: LoggedRequest, answer: ScriptedAnswer): void {
    if (this.options.announceWrites === false || request.method === "GET" || (answer.status ?? 200) >= 300) return;
    const match = /^\/towns\/([^/]+)\/([^/]+)/.exec(request.path);
    if (!match || QUIET_WRITES.some((pattern) => pattern.test(request.path))) return;
    const townId = decodeURIComponent(match[1]);
    const board = /^\/towns\/[^/]+\/game-spaces\/([^/]+)\/tabletop\/operations$/.exec(request.path);
    if (board) this.sendEnvelope("tabletop.changed", { space_id: decodeURIComponent(board[1]) }, townId);
    // Calendar events belong to the Town's events: their changes go out as event messages too.
    else this.sendEnvelope(`${EVENT_PATHS.has(match[2]) ? "event" : match[2]}.changed`, {}, townId);
  }

  // ---- HTTP -------------------------------------------------------------------------------------------------

  answer(request: LoggedRequest): ScriptedAnswer {
    if (request.path.startsWith("/__fake/")) {
      return this.options.control ? this.control(request) : { status: 404, body: { detail: "Not found" } };
    }
    if (request.method === "GET" && request.path === "/health") return { body: { status: "ok" } };
    if (request.method === "GET" && request.path === "/auth/capabilities") return { body: this.capabilities };
    if (request.method === "POST" && request.path === "/auth/login") return this.login(request);

    const token = /^Bearer (.+)$/.exec(String(request.headers.authorization ?? ""))?.[1] ?? "";
    const userId = this.tokens.get(token);
    for (const [method, pattern, handler] of this.routes) {
      if (method !== request.method) continue;
      const params = matchPath(pattern, request.path);
      if (!params) continue;
      if (!userId) return { status: 401, body: { detail: "Not authenticated" } };
      const answer = handler({ request, params, user: this.user(userId), token });
      this.announce(request, answer);
      return answer;
    }
    return { status: 404, body: { detail: `Not found: ${request.method} ${request.path}` } };
  }

  private login(request: LoggedRequest): ScriptedAnswer {
    const body = (request.body ?? {}) as Json;
    const found = this.data.users.find(
      (entry) => entry.email !== "" && entry.email === body.email && entry.password === body.password,
    );
    if (!found) return { status: 401, body: { detail: "Invalid credentials" } };
    return { body: this.openSession(found, String(body.device_name ?? "Unknown device")) };
  }

  private openSession(found: FakeUser, deviceName: string): Json {
    const token = `tok-${randomBytes(12).toString("hex")}`;
    const expires = new Date(this.now + 30 * 24 * 3600_000).toISOString();
    this.tokens.set(token, found.id);
    this.data.sessions.push({
      id: `session-${randomBytes(4).toString("hex")}`,
      user_id: found.id,
      token,
      device_name: deviceName,
      created_at: new Date().toISOString(),
      last_seen_at: new Date().toISOString(),
      expires_at: expires,
    });
    return {
      access_token: token,
      expires_at: expires,
      user: {
        id: found.id,
        email: found.email,
        handle: found.handle,
        display_name: found.display_name,
        accent: found.accent,
      },
    };
  }

  private membership(town: FakeTown, userId: string) {
    return town.members.find((entry) => entry.user_id === userId);
  }

  private holds(town: FakeTown, userId: string, permission: string): boolean {
    const entry = this.membership(town, userId);
    return !!entry && (entry.role === "owner" || entry.effective_permissions.includes(permission));
  }

  private townEntry(town: FakeTown, userId: string): Json {
    const {
      members: _m,
      roles: _r,
      feed: _f,
      events: _e,
      voice: _v,
      beacons: _b,
      recaps: _c,
      invites: _i,
      reports: _p,
      bans: _n,
      audit: _a,
      steam_presence: _s,
      game_target: _t,
      game: _g,
      snapshots: _x,
      highways: _h,
      cities: _y,
      game_spaces: _z,
      ...entry
    } = town;
    return { ...entry, role: this.membership(town, userId)?.role ?? "member" };
  }

  private memberEntry(town: FakeTown, member: FakeTown["members"][number]): Json {
    const person = this.user(member.user_id);
    const { email: _e, password: _p, ...publicUser } = person;
    const roleIds = Array.isArray((member as unknown as Json).role_ids)
      ? ((member as unknown as Json).role_ids as string[])
      : [];
    return { ...member, user: publicUser, roles: town.roles.filter((role) => roleIds.includes(String(role.id))) };
  }

  private buildRoutes(): Route[] {
    const inTown = (handler: (context: RouteContext, town: FakeTown) => ScriptedAnswer) => (context: RouteContext) => {
      const town = this.data.towns.find((entry) => entry.id === context.params.townId);
      if (!town || !this.membership(town, context.user.id)) return { status: 404, body: { detail: "Town not found" } };
      return handler(context, town);
    };
    const list = (key: keyof FakeTown) => inTown((_context, town) => ({ body: town[key] }));
    const guarded = (row: string) =>
      inTown((context, town) =>
        this.holds(town, context.user.id, PERMISSION_ROWS[row])
          ? { body: town[row as keyof FakeTown] }
          : { status: 403, body: { detail: "Permission required" } },
      );
    const ordinary = (key: keyof FakeTown) =>
      inTown((_context, town) =>
        town.is_capital ? { status: 404, body: { detail: "Not available in the Capital" } } : { body: town[key] },
      );

    return [
      [
        "GET",
        "/towns",
        ({ user }) => ({
          body: this.data.towns
            .filter((town) => this.membership(town, user.id))
            .map((town) => this.townEntry(town, user.id)),
        }),
      ],
      ["POST", "/towns", ({ user, request }) => this.createTown(user, String((request.body as Json)?.name ?? ""))],
      [
        "GET",
        "/towns/:townId/members",
        inTown((_c, town) => ({ body: town.members.map((member) => this.memberEntry(town, member)) })),
      ],
      ["GET", "/towns/:townId/roles", list("roles")],
      ["GET", "/towns/:townId/feed", list("feed")],
      ["GET", "/towns/:townId/events", list("events")],
      ["GET", "/towns/:townId/voice", list("voice")],
      ["GET", "/towns/:townId/voice/screen-share-beacons", list("beacons")],
      ["POST", "/towns/:townId/voice/heartbeat", inTown(() => ({ status: 204 }))],
      [
        "GET",
        "/towns/:townId/voice/:roomId/preflight",
        inTown(({ params }, town) =>
          this.voiceRoom(town, params.roomId) ? { body: { ok: true } } : VOICE_ROOM_MISSING,
        ),
      ],
      [
        "POST",
        "/towns/:townId/voice/:roomId/join",
        inTown(({ params, user }, town) => this.joinRoom(town, params.roomId, user.id)),
      ],
      [
        "POST",
        "/towns/:townId/voice/:roomId/media-session",
        inTown(({ params, user }, town) => this.mediaSession(town, params.roomId, user)),
      ],
      [
        "POST",
        "/towns/:townId/voice/:roomId/screen-share-lease",
        inTown(({ params, user }, town) => this.grantLease(town, params.roomId, user.id)),
      ],
      [
        "PUT",
        "/towns/:townId/voice/:roomId/screen-share-lease/:leaseId",
        inTown(({ params, user }, town) => {
          const beacon = this.heldBeacon(town, params.roomId, params.leaseId, user.id);
          return beacon
            ? { body: this.leaseAnswer(beacon) }
            : { status: 404, body: { detail: "The game stream lease is no longer active" } };
        }),
      ],
      [
        "DELETE",
        "/towns/:townId/voice/:roomId/screen-share-lease/:leaseId",
        inTown(({ params, user }, town) => {
          const beacon = this.heldBeacon(town, params.roomId, params.leaseId, user.id);
          if (beacon) this.endLease(town, beacon);
          return { status: 204 };
        }),
      ],
      [
        "PATCH",
        "/towns/:townId/voice/:roomId/screen-share-lease/:leaseId/audience",
        inTown(({ params, user, request }, town) => {
          const beacon = this.heldBeacon(town, params.roomId, params.leaseId, user.id);
          if (!beacon) return { status: 404, body: { detail: "The game stream lease is no longer active" } };
          beacon.audience = String((request.body as Json)?.audience ?? "town");
          return { body: { audience: beacon.audience } };
        }),
      ],
      [
        "POST",
        "/towns/:townId/voice/streams/:leaseId/media-session",
        inTown(({ params, user }, town) => this.streamSession(town, params.leaseId, user)),
      ],
      [
        "DELETE",
        "/towns/:townId/voice/leave",
        inTown(({ user }, town) => {
          this.leaveRooms(town, user.id);
          this.sendEnvelope("voice.updated", {}, town.id);
          return { status: 204 };
        }),
      ],
      [
        "PATCH",
        "/towns/:townId/voice/state",
        inTown(({ user, request }, town) => {
          const entry = this.participant(town, user.id);
          if (!entry) return { status: 409, body: { detail: "You are not in a voice room" } };
          const body = (request.body ?? {}) as Json;
          if (typeof body.muted === "boolean") entry.muted = body.muted;
          if (typeof body.deafened === "boolean") entry.deafened = body.deafened;
          if (body.deafened === true) entry.muted = true;
          return { body: entry };
        }),
      ],
      [
        "POST",
        "/towns/:townId/presence",
        inTown(({ user, request }, town) => {
          const member = this.membership(town, user.id)!;
          member.presence = String((request.body as Json)?.status ?? member.presence);
          return { status: 204 };
        }),
      ],
      ["GET", "/towns/:townId/recaps", list("recaps")],
      ["GET", "/towns/:townId/invites", guarded("invites")],
      ["GET", "/towns/:townId/reports", guarded("reports")],
      ["GET", "/towns/:townId/bans", guarded("bans")],
      ["GET", "/towns/:townId/audit", guarded("audit")],
      ["GET", "/towns/:townId/blocks", inTown(({ user }) => ({ body: this.data.blocks[user.id] ?? [] }))],
      ["GET", "/account/steam", () => ({ body: { linked: false, profile_refresh_available: false, identity: null } })],
      [
        "GET",
        "/account/steam/activity-consent/:townId",
        inTown(({ user }, town) => ({
          body: {
            town_id: town.id,
            enabled: this.steamConsent.get(`${user.id}:${town.id}`) === true,
            updated_at: null,
          },
        })),
      ],
      [
        "PUT",
        "/account/steam/activity-consent/:townId",
        inTown(({ user, request }, town) => {
          const enabled = (request.body as Json)?.enabled === true;
          this.steamConsent.set(`${user.id}:${town.id}`, enabled);
          return { body: { town_id: town.id, enabled, updated_at: new Date(this.now).toISOString() } };
        }),
      ],
      [
        "POST",
        "/account/steam/presence",
        ({ request }) => {
          const body = (request.body ?? {}) as Json;
          const playing = typeof body.app_id === "number";
          return {
            body: {
              status: playing ? "playing" : "online",
              source: "steam",
              app_id: playing ? body.app_id : null,
              activity: playing ? body.game_name : null,
              last_seen_at: new Date(this.now).toISOString(),
            },
          };
        },
      ],
      ["GET", "/account/steam/presence/:townId/members", list("steam_presence")],
      ["GET", "/account/steam/towns/:townId/game-target", inTown((_c, town) => ({ body: town.game_target }))],
      ["GET", "/towns/:townId/game", list("game")],
      ["GET", "/towns/:townId/game/snapshots", ordinary("snapshots")],
      ["GET", "/towns/:townId/highways", ordinary("highways")],
      ["GET", "/towns/:townId/cities", ordinary("cities")],
      ["GET", "/towns/:townId/game-spaces", ordinary("game_spaces")],
      [
        "GET",
        "/games/catalog",
        () => ({
          body: [
            {
              slug: "7-days-to-die",
              display_name: "7 Days to Die",
              available: true,
              app_id: 251570,
              settings_schema: {},
            },
          ],
        }),
      ],
      ["GET", "/notifications", ({ user }) => ({ body: this.data.notifications[user.id] ?? [] })],
      ["GET", "/direct/conversations", ({ user }) => ({ body: this.data.conversations[user.id] ?? [] })],
      [
        "GET",
        "/client-capabilities",
        ({ request }) => ({ body: clientCapabilities(request.query.get("platform") ?? "browser") }),
      ],
      [
        "GET",
        "/auth/sessions",
        ({ user, token }) => ({
          body: this.data.sessions
            .filter((session) => session.user_id === user.id)
            .map(({ token: sessionToken, user_id: _u, ...session }) => ({
              ...session,
              current: sessionToken === token,
            })),
        }),
      ],
      [
        "POST",
        "/auth/session/upgrade",
        ({ user, request }) => ({
          body: this.openSession(user, String((request.body as Json)?.device_name ?? "Unknown device")),
        }),
      ],
      [
        "POST",
        "/auth/logout",
        ({ token }) => {
          this.tokens.delete(token);
          return { status: 204 };
        },
      ],
      [
        "POST",
        "/invites/accept",
        ({ user, request }) => this.acceptInvite(user, String((request.body as Json)?.token ?? "")),
      ],
    ];
  }

  // ---- voice -------------------------------------------------------------------------------------------

  private voiceRoom(town: FakeTown, roomId: string): Json | undefined {
    return town.voice.find((room) => room.id === roomId);
  }

  private participants(room: Json): Json[] {
    return room.participants as Json[];
  }

  private participant(town: FakeTown, userId: string): Json | undefined {
    for (const room of town.voice) {
      const entry = this.participants(room).find((participant) => participant.user_id === userId);
      if (entry) return entry;
    }
    return undefined;
  }

  private leaveRooms(town: FakeTown, userId: string): void {
    for (const room of town.voice)
      room.participants = this.participants(room).filter((entry) => entry.user_id !== userId);
  }

  /** Moves the user into one room of the Town. */
  joinRoom(town: FakeTown, roomId: string, userId: string): ScriptedAnswer {
    const room = this.voiceRoom(town, roomId);
    if (!room) return VOICE_ROOM_MISSING;
    this.leaveRooms(town, userId);
    this.participants(room).push({ user_id: userId, muted: false, deafened: false });
    this.sendEnvelope("voice.updated", { room_id: roomId }, town.id);
    return { body: { room_id: roomId } };
  }

  /** The room's media credentials: the loopback room server's address, a token for the user, the room's key. */
  mediaSession(town: FakeTown, roomId: string, user: Pick<FakeUser, "id" | "display_name">): ScriptedAnswer {
    const room = this.voiceRoom(town, roomId);
    if (!room) return VOICE_ROOM_MISSING;
    if (!this.participants(room).some((entry) => entry.user_id === user.id)) {
      return { status: 409, body: { detail: "Join the voice room first" } };
    }
    const media = this.options.media;
    if (!media) return { status: 503, body: { detail: "Voice media is not available on this host" } };
    const name = `${town.id}/${roomId}`;
    if (!this.roomKeys.has(name)) this.roomKeys.set(name, randomBytes(32).toString("base64url"));
    return {
      body: {
        url: media.url,
        token: media.token({
          room: name,
          identity: user.id,
          name: user.display_name,
          canPublishSources: VOICE_SOURCES,
        }),
        e2ee_key: this.roomKeys.get(name),
        room_name: name,
        participant_identity: user.id,
        expires_at: new Date(Date.now() + 3600_000).toISOString(),
      },
    };
  }

  // ---- game-stream leases: one stream per voice room; the holder may publish its screen while it lasts ----

  private heldBeacon(town: FakeTown, roomId: string, leaseId: string, userId: string): Json | undefined {
    return town.beacons.find(
      (beacon) => beacon.lease_id === leaseId && beacon.room_id === roomId && beacon.holder_user_id === userId,
    ) as Json | undefined;
  }

  private leaseAnswer(beacon: Json): Json {
    beacon.expires_at = new Date(Date.now() + LEASE_SECONDS * 1000).toISOString();
    return {
      lease_id: beacon.lease_id,
      holder_user_id: beacon.holder_user_id,
      publisher_identity: beacon.holder_user_id,
      livekit_permissions_updated: true,
      expires_at: beacon.expires_at,
      expires_in_seconds: LEASE_SECONDS,
      renew_after_seconds: LEASE_RENEW_SECONDS,
      publisher_mode: "legacy_web",
    };
  }

  /** Grants the room's stream lease to a member in that room (a member holds one lease at a time). */
  grantLease(town: FakeTown, roomId: string, userId: string): ScriptedAnswer {
    const room = this.voiceRoom(town, roomId);
    if (!room) return VOICE_ROOM_MISSING;
    if (!this.participants(room).some((entry) => entry.user_id === userId))
      return { status: 409, body: { detail: "Join the voice room first" } };
    if (town.beacons.some((beacon) => beacon.room_id === roomId && beacon.holder_user_id !== userId)) {
      return { status: 409, body: { detail: "This voice room already has a game stream." } };
    }
    for (const earlier of town.beacons.filter((beacon) => beacon.holder_user_id === userId))
      this.endLease(town, earlier as Json, false);
    const user = this.user(userId);
    const beacon: Json = {
      lease_id: `lease-${town.id}-${++this.leaseSequence}`,
      town_id: town.id,
      town_name: town.name,
      room_id: roomId,
      room_name: String(room.name ?? ""),
      holder_user_id: userId,
      holder_display_name: user.display_name,
      expires_at: "",
      audience: "town",
    };
    town.beacons.push(beacon);
    this.options.media?.setPublishSources?.(`${town.id}/${roomId}`, userId, STREAM_SOURCES);
    this.sendEnvelope("voice.updated", { room_id: roomId }, town.id);
    return { body: this.leaseAnswer(beacon) };
  }

  private endLease(town: FakeTown, beacon: Json, announce = true): void {
    town.beacons = town.beacons.filter((entry) => entry !== beacon);
    this.options.media?.setPublishSources?.(
      `${town.id}/${String(beacon.room_id)}`,
      String(beacon.holder_user_id),
      VOICE_SOURCES,
    );
    this.options.testStreams?.stop(String(beacon.lease_id));
    if (announce) this.sendEnvelope("voice.stream.stopped", { lease_id: beacon.lease_id }, town.id);
  }

  /** A watch-only grant for a live stream: the stream's room and key, an identity of its own, nothing to publish. */
  private streamSession(town: FakeTown, leaseId: string, user: Pick<FakeUser, "id" | "display_name">): ScriptedAnswer {
    const beacon = town.beacons.find((entry) => entry.lease_id === leaseId);
    if (!beacon) return { status: 404, body: { detail: "The live stream has ended" } };
    const media = this.options.media;
    if (!media) return { status: 503, body: { detail: "Voice media is not available on this host" } };
    const name = `${town.id}/${String(beacon.room_id)}`;
    if (!this.roomKeys.has(name)) this.roomKeys.set(name, randomBytes(32).toString("base64url"));
    const identity = `${user.id}~watch~${leaseId}`;
    const holder = String(beacon.holder_user_id);
    if (this.options.testStreams && !media.members?.(name).includes(holder)) {
      this.options.testStreams.start(leaseId, {
        url: media.url,
        token: media.token({
          room: name,
          identity: holder,
          name: String(beacon.holder_display_name ?? holder),
          canPublish: true,
          canPublishSources: STREAM_SOURCES,
        }),
        key: this.roomKeys.get(name)!,
      });
    }
    return {
      body: {
        url: media.url,
        token: media.token({ room: name, identity, name: user.display_name, canPublish: false }),
        e2ee_key: this.roomKeys.get(name),
        room_name: name,
        participant_identity: identity,
        expires_at: new Date(Date.now() + 3600_000).toISOString(),
      },
    };
  }

  private createTown(owner: FakeUser, name: string): ScriptedAnswer {
    if (name.trim().length < 2) return { status: 422, body: { detail: "A Town name needs at least 2 characters" } };
    const id = `town-created-${++this.townSequence}`;
    const created = emptyTown(id, name.trim(), "", owner.accent, [
      {
        user_id: owner.id,
        role: "owner",
        presence: "online",
        effective_permissions: [],
        joined_at: new Date().toISOString(),
        last_seen_at: new Date().toISOString(),
      },
    ]);
    this.data.towns.push(created);
    return { status: 201, body: this.townEntry(created, owner.id) };
  }

  private acceptInvite(user: FakeUser, token: string): ScriptedAnswer {
    for (const town of this.data.towns) {
      const invite = town.invites.find((entry) => entry.token.toUpperCase() === token.toUpperCase() && !entry.revoked);
      if (!invite) continue;
      if (!this.membership(town, user.id)) {
        town.members.push({
          user_id: user.id,
          role: "member",
          presence: "online",
          effective_permissions: [],
          joined_at: new Date().toISOString(),
          last_seen_at: new Date().toISOString(),
        });
        invite.uses = Number(invite.uses) + 1;
      }
      return { body: { town_id: town.id } };
    }
    return { status: 404, body: { detail: "That invitation is invalid, expired, or already used." } };
  }

  // ---- realtime ----------------------------------------------------------------------------------------------

  private onSocketFrame(record: SocketRecord, message: unknown): void {
    if (record.userId !== undefined) return;
    const frame = (message ?? {}) as Json;
    const userId = frame.type === "authenticate" ? this.tokens.get(String(frame.token)) : undefined;
    if (!userId) {
      record.socket.close(4401, "Authentication required");
      return;
    }
    const townId = record.query.get("town_id") ?? "";
    const town = this.data.towns.find((entry) => entry.id === townId);
    if (!town || !this.membership(town, userId)) {
      record.socket.close(4403, "Not a member of this Town");
      return;
    }
    record.userId = userId;
    if (this.autoAuthenticate)
      record.socket.send(JSON.stringify({ event: "authenticated", data: { user_id: userId } }));
  }

  // ---- control paths (the program) --------------------------------------------------------------------------

  private control(request: LoggedRequest): ScriptedAnswer {
    const body = (request.body ?? {}) as Json;
    switch (`${request.method} ${request.path}`) {
      case "POST /__fake/envelope":
        return { body: this.sendEnvelope(String(body.event), (body.data ?? {}) as Json, String(body.town_id)) };
      case "POST /__fake/message":
        this.service.send(body.message);
        return { status: 204 };
      case "POST /__fake/close":
        this.service.closeSockets(Number(body.code ?? 1000), String(body.reason ?? ""));
        return { status: 204 };
      case "POST /__fake/drop":
        this.service.dropSockets();
        return { status: 204 };
      case "PATCH /__fake/town": {
        const town = this.town(String(body.id));
        Object.assign(town, body.changes ?? {});
        return { body: this.townEntry(town, town.members[0].user_id) };
      }
      case "GET /__fake/sockets":
        return {
          body: this.service
            .openSockets()
            .map((record) => ({ town_id: record.query.get("town_id"), user_id: record.userId ?? null })),
        };
      case "POST /__fake/voice-join": {
        // Another member joins a voice room (as their own page would) and gets its media grant.
        const town = this.town(String(body.town_id));
        const joined = this.joinRoom(town, String(body.room_id), String(body.user_id));
        if (joined.status) return joined;
        return this.mediaSession(town, String(body.room_id), this.user(String(body.user_id)));
      }
      case "POST /__fake/stream-lease": {
        // Another member takes the stream lease of the voice room they are in (as their own page would).
        return this.grantLease(this.town(String(body.town_id)), String(body.room_id), String(body.user_id));
      }
      case "POST /__fake/stream-lease-end": {
        // That member's stream ends (their page stopped it).
        const town = this.town(String(body.town_id));
        for (const beacon of town.beacons.filter((entry) => entry.holder_user_id === String(body.user_id)))
          this.endLease(town, beacon as Json);
        return { status: 204 };
      }
      case "GET /__fake/media-log":
        return { body: this.options.media?.log ?? [] };
      case "GET /__fake/log":
        return {
          body: this.service.log.map((entry) => ({
            method: entry.method,
            path: entry.path,
            query: entry.query.toString(),
            body: entry.body,
          })),
        };
      default:
        return { status: 404, body: { detail: "Unknown control path" } };
    }
  }
}

// Writes that change nothing another member sees, or that announce themselves.
const QUIET_WRITES = [
  /\/voice\/heartbeat$/,
  /\/presence$/,
  /\/media-session$/,
  /\/read$/,
  /\/voice\/leave$/,
  /\/voice\/state$/,
  /\/screen-share-lease/,
  /\/audience-preview$/,
  /\/feed\/attachments/,
  /\/feed\/media\/uploads/,
  /\/tabletop\/assets/,
];

const VOICE_ROOM_MISSING: ScriptedAnswer = { status: 404, body: { detail: "Voice room not found" } };

function matchPath(pattern: string, path: string): Record<string, string> | null {
  const want = pattern.split("/");
  const got = path.split("/");
  if (want.length !== got.length) return null;
  const params: Record<string, string> = {};
  for (let index = 0; index < want.length; index++) {
    if (want[index].startsWith(":")) params[want[index].slice(1)] = decodeURIComponent(got[index]);
    else if (want[index] !== got[index]) return null;
  }
  return params;
}

function clientCapabilities(platform: string): Json {
  return {
    platform,
    roads_v2: true,
    events_v2: true,
    public_registration: true,
    android_companion: false,
    mobile_voice: false,
    push_notifications: false,
    can_publish_stream: platform === "windows",
    can_receive_stream: true,
    can_use_background_voice: false,
    can_manage_servers: platform !== "android",
    can_launch_steam: platform === "windows",
    can_use_secure_refresh: platform !== "browser",
    studio_native: true,
  };
}

/** A fake service with its fixture world installed (not yet started). */
export function createFakeCommunity(options: WorldOptions = {}): {
  service: FakeCommunityService;
  world: CommunityWorld;
} {
  const service = new FakeCommunityService();
  const world = new CommunityWorld(service, options);
  return { service, world };
}

export { ACCOUNTS, FIXED_TOKENS };
export { TOWNS } from "./fixtures";
