// Snapshot passes against the fake community service over real HTTP and WebSocket, judged by its request log.
import { describe, expect, it } from "vitest";
import { ACCOUNTS, TOWNS } from "../../../tests/fake-service/world";
import { eventually, signedInGateway, useFakeService } from "../../../tests/gateway/harness";
import { REAUTH_EVENT } from "../../community/errors";
import { SESSION_KEY } from "../../community/session";
import type { GatewayState } from "../state";
import { LIST_WINDOWS, VOICE_NOT_CONFIGURED } from "./refresh";
import { TEXT_LIMITS, mappingDiagnostics, resetMappingDiagnostics } from "../../community/records";
import { makeHostile } from "../../../tests/fake-service/hostile";

const fake = useFakeService();
const service = fake.service;

function gatewayFor(account: keyof typeof ACCOUNTS, hidden = false) {
  return signedInGateway(account, { hidden });
}

/** "METHOD path" of every request, in order. */
const requested = () => service.log.map((entry) => `${entry.method} ${entry.path}`);

const PERMISSION_ROWS = {
  invites: "manage_invites",
  reports: "review_reports",
  bans: "ban_members",
  audit: "view_audit",
};

describe("one pass", () => {
  it.each([
    ["owner", ["invites", "reports", "bans", "audit"]],
    ["moderator", ["invites", "reports", "audit"]],
    ["friend", []],
  ] as const)("the %s's batch asks only for the permission rows it may read", async (account, rows) => {
    const { gateway } = gatewayFor(account, true);
    const state = await gateway.load();
    expect(state.town.id).toBe(TOWNS.ember);
    const sent = requested();
    for (const row of Object.keys(PERMISSION_ROWS)) {
      expect(sent.includes(`GET /towns/${TOWNS.ember}/${row}`), row).toBe((rows as readonly string[]).includes(row));
    }
    expect(sent.slice(0, 2)).toEqual(["GET /towns", `GET /towns/${TOWNS.ember}/members`]);
    expect(sent).toContain("GET /direct/conversations");
    expect(state.town.invites.length > 0).toBe((rows as readonly string[]).includes("invites"));
  });

  it("builds the owner's Town state: owned Town over an earlier-listed one, profiles, presence, unread count", async () => {
    const { gateway } = gatewayFor("owner", true);
    const state = await gateway.load();
    expect(state.townDirectory.map((town) => town.id)).toEqual([TOWNS.lantern, TOWNS.ember, TOWNS.capital]);
    expect(state).toMatchObject({
      experienceMode: "community",
      communityConnection: "connected",
      onboardingComplete: true,
      role: "host",
      currentProfileId: ACCOUNTS.owner.id,
      directUnreadCount: 3,
      blockedProfileIds: ["u-banned"],
      townCache: {},
    });
    expect(state.currentPermissions).toHaveLength(20);
    expect(state.town.server.integration).toBe("unconfigured");
    expect(state.town.server.name).toBe("Ember Hollow game server");
    // Members first, then the reply author who is not a member, offline; Steam presence on the friend.
    expect(state.town.profiles.map((profile) => [profile.id, profile.status])).toEqual([
      [ACCOUNTS.owner.id, "online"],
      [ACCOUNTS.moderator.id, "online"],
      [ACCOUNTS.friend.id, "playing"],
      ["u-visitor", "offline"],
    ]);
    expect(state.town.profiles[2]).toMatchObject({ game: "Factorio", activitySource: "steam", steamAppId: 427520 });
    expect(state.voice.streams.map((stream) => stream.leaseId)).toEqual(["lease-ember-friend"]);
    expect(state.voice.selectedStreamId).toBe("lease-ember-friend");
    expect(state.voice.mediaStatus).toBe("ready");
  });

  it("an empty account-session list gets the session upgrade; the new token is stored and used", async () => {
    const { gateway } = gatewayFor("owner", true);
    const state = await gateway.load();
    const upgrade = service.requests("POST", "/auth/session/upgrade");
    expect(upgrade).toHaveLength(1);
    expect(upgrade[0].body).toEqual({ device_name: "Quillora on Linux" });
    expect(requested().slice(-2)).toEqual(["POST /auth/session/upgrade", "GET /auth/sessions"]);
    expect(state.accountSessions).toHaveLength(1);
    expect(state.accountSessions[0].current).toBe(true);
    const token = gateway.session.token;
    expect(token).toMatch(/^tok-/);
    expect(JSON.parse(localStorage.getItem(SESSION_KEY) ?? "{}").token).toBe(token);
    await gateway.refresh();
    expect(service.log.at(-1)?.headers.authorization).toBe(`Bearer ${token}`);
    expect(service.requests("POST", "/auth/session/upgrade")).toHaveLength(1);
  });

  it("a failing session list counts as empty: every such pass tries the upgrade, whose failure is ignored", async () => {
    service.on("GET", "/auth/sessions", { status: 500, body: { detail: "down" } });
    service.on("POST", "/auth/session/upgrade", { status: 503, body: { detail: "busy" } });
    const { gateway } = gatewayFor("friend", true);
    const state = await gateway.load();
    expect(state.accountSessions).toEqual([]);
    await gateway.refresh();
    expect(service.requests("POST", "/auth/session/upgrade")).toHaveLength(2);
    expect(gateway.session.token).toBe("token-friend");
  });

  it("a Capital current Town sends none of the ordinary-Town rows and lands on capital-home", async () => {
    const { gateway } = gatewayFor("owner", true);
    await gateway.load();
    service.log.length = 0;
    expect(await gateway.switchTown(TOWNS.capital)).toBe(true);
    const sent = requested();
    expect(sent).toContain(`GET /towns/${TOWNS.capital}/members`);
    for (const row of ["game", "game/snapshots", "highways", "cities", "game-spaces"]) {
      expect(sent).not.toContain(`GET /towns/${TOWNS.capital}/${row}`);
    }
    expect(sent).toContain("GET /games/catalog");
    const state = gateway.state!;
    expect(state.town.isCapital).toBe(true);
    expect(state.role).toBe("friend");
    expect(state.currentView).toBe("capital-home");
    expect(state.town.server.name).toBe("The Capital game server");
    expect(state.highways).toEqual([]);
  });

  it("a Capital-only user gets the no-Town state: one request, no socket", async () => {
    const { gateway } = gatewayFor("newcomer");
    const state = await gateway.load();
    expect(requested()).toEqual(["GET /towns"]);
    expect(state).toMatchObject({
      onboardingComplete: false,
      role: "host",
      demoMoment: "quiet",
      notifications: [],
      directUnreadCount: 0,
      currentProfileId: ACCOUNTS.newcomer.id,
    });
    expect(state.townDirectory.map((town) => town.id)).toEqual([TOWNS.capital]);
    expect(state.town.profiles).toEqual([
      {
        id: ACCOUNTS.newcomer.id,
        handle: "oki",
        displayName: "Oki Lark",
        initials: "OL",
        accent: "#c792ea",
        status: "online",
      },
    ]);
    expect(state.town.server.name).toBe("Your Town game server");
    expect(gateway.townId).toBeNull();
    expect(gateway.socket).toBeNull();
  });

  it("a 401 on the optional blocks row fails the pass and leaves the state as it was", async () => {
    const { gateway } = gatewayFor("friend", true);
    const before = await gateway.load();
    let reauth = 0;
    const onReauth = () => reauth++;
    window.addEventListener(REAUTH_EVENT, onReauth);
    service.on("GET", `/towns/${TOWNS.ember}/blocks`, { status: 401, body: { detail: "expired" } });
    await expect(gateway.refresh()).rejects.toMatchObject({ kind: "authentication" });
    window.removeEventListener(REAUTH_EVENT, onReauth);
    expect(reauth).toBe(1);
    expect(gateway.state).toEqual(before);
  });

  it("other failures of optional rows give their fallbacks; a failing required row fails the pass", async () => {
    service.on("GET", `/towns/${TOWNS.ember}/roles`, { status: 500 });
    service.on("GET", "/client-capabilities", { status: 404 });
    service.on("GET", "/auth/capabilities", { drop: true });
    const { gateway } = gatewayFor("owner", true);
    const state = await gateway.load();
    expect(state.town.roles).toEqual([]);
    expect(state.clientCapabilities).toMatchObject({
      platform: "browser",
      canPublishStream: false,
      studioNative: false,
    });
    expect(state.voice).toMatchObject({ mediaStatus: "unavailable", mediaError: VOICE_NOT_CONFIGURED });
    service.on("GET", `/towns/${TOWNS.ember}/events`, { status: 503, body: { detail: "Events are resting" } });
    await expect(gateway.refresh()).rejects.toThrow("Events are resting");
  });

  it("without live voice the voice state says so", async () => {
    fake.world.capabilities = { live_voice: false, email_delivery: true };
    const { gateway } = gatewayFor("friend", true);
    const state = await gateway.load();
    expect(state.voice.mediaStatus).toBe("unavailable");
    expect(state.voice.mediaError).toBe(VOICE_NOT_CONFIGURED);
    expect(state.emailDeliveryAvailable).toBe(true);
  });

  it("a Town switch during the members read drops that pass; the flight's next pass builds the new Town", async () => {
    const { gateway } = gatewayFor("owner", true);
    await gateway.load();
    const seen: GatewayState[] = [];
    gateway.subscribe((state) => seen.push(state));
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let reading!: () => void;
    const membersRead = new Promise<void>((resolve) => (reading = resolve));
    service.on("GET", `/towns/${TOWNS.lantern}/members`, async (request) => {
      reading();
      await held;
      return fake.world.answer(request);
    });
    const toLantern = gateway.switchTown(TOWNS.lantern);
    await membersRead;
    const toCapital = gateway.switchTown(TOWNS.capital);
    release();
    expect(await toLantern).toBe(false);
    expect(await toCapital).toBe(true);
    expect(seen.some((state) => state.town.id === TOWNS.lantern)).toBe(false);
    expect(gateway.state?.town.id).toBe(TOWNS.capital);
    expect(requested()).toContain(`GET /towns/${TOWNS.lantern}/feed`);
  });

  it("the game server and its snapshots come from an ordinary Town with a managed game", async () => {
    const { gateway } = gatewayFor("owner", true);
    await gateway.load();
    await gateway.switchTown(TOWNS.lantern);
    const { town, role, currentPermissions } = gateway.state!;
    expect(role).toBe("friend");
    expect(currentPermissions).toEqual(["manage_events"]);
    expect(town.server).toMatchObject({ integration: "connected", address: "203.0.113.7:26900", version: "V 1.2" });
    expect(town.snapshots).toEqual([expect.objectContaining({ reason: "pre-change", locked: true, sizeGb: 1.5 })]);
    expect(requested()).not.toContain(`GET /towns/${TOWNS.lantern}/invites`);
  });
});

describe("realtime over a real socket", () => {
  const passes = () => service.requests("GET", "/towns").length;

  async function live(account: keyof typeof ACCOUNTS = "owner") {
    const harness = gatewayFor(account);
    await harness.gateway.load();
    await eventually(() => expect(harness.gateway.state?.communityConnection).toBe("connected"));
    // The "authenticated" message asks for one recovery refresh; let it finish.
    await eventually(() => expect(passes()).toBe(2));
    await eventually(() => expect(harness.gateway.refreshFlight).toBeNull());
    return harness;
  }

  it("authenticates with the session's token first", async () => {
    await live("friend");
    const [record] = service.openSockets();
    expect(record.query.get("town_id")).toBe(TOWNS.ember);
    expect(record.received[0]).toEqual({ type: "authenticate", token: "token-friend" });
  });

  it("three envelopes within 100 ms cost one refresh", async () => {
    await live();
    for (const event of ["voice.stream.started", "member.updated", "feed.post.created"])
      fake.world.sendEnvelope(event, {}, TOWNS.ember);
    await eventually(() => expect(passes()).toBe(3));
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(passes()).toBe(3);
  });

  it("a revision gap refreshes, then raises the two recovery events", async () => {
    const { gateway } = await live();
    const raised: Array<[string, unknown]> = [];
    const record = (event: Event) => raised.push([event.type, (event as CustomEvent).detail]);
    window.addEventListener("quillora:sessions-changed", record);
    window.addEventListener("quillora:tabletop-changed", record);
    service.send(fake.world.envelope("member.updated", {}, { id: TOWNS.ember, revision: 7 }));
    service.send(fake.world.envelope("member.updated", {}, { id: TOWNS.ember, revision: 9 }));
    await eventually(() => expect(raised).toHaveLength(2));
    window.removeEventListener("quillora:sessions-changed", record);
    window.removeEventListener("quillora:tabletop-changed", record);
    expect(raised).toEqual([
      ["quillora:sessions-changed", undefined],
      ["quillora:tabletop-changed", { townId: TOWNS.ember, resync: true }],
    ]);
    expect(passes()).toBe(3);
    expect(gateway.pendingRecovery).toBeNull();
  });

  it("a lost connection is reconnected and authenticated again", async () => {
    const { gateway } = await live();
    service.dropSockets();
    await eventually(() => expect(gateway.state?.communityConnection).toBe("reconnecting"));
    await eventually(() => expect(service.openSockets().filter((record) => record.userId)).toHaveLength(1), 5000);
    await eventually(() => expect(gateway.state?.communityConnection).toBe("connected"));
  });

  it("4401 latches: no new socket, retry answers false, the re-auth event is raised", async () => {
    const { gateway } = await live();
    let reauth = 0;
    const onReauth = () => reauth++;
    window.addEventListener(REAUTH_EVENT, onReauth);
    const sockets = service.sockets.length;
    service.closeSockets(4401, "expired");
    await eventually(() => expect(reauth).toBe(1));
    window.removeEventListener(REAUTH_EVENT, onReauth);
    expect(await gateway.retryCommunityConnection()).toBe(false);
    gateway.connectSocket();
    await new Promise((resolve) => setTimeout(resolve, 1800));
    expect(service.sockets.length).toBe(sockets);
    expect(gateway.state?.communityConnection).toBe("connected");
  });

  it("4403 on the only ordinary Town gives the no-Town state; retry lists the Town again", async () => {
    const { gateway } = await live("friend");
    service.closeSockets(4403, "removed");
    await eventually(() => expect(gateway.state?.onboardingComplete).toBe(false));
    expect(gateway.state?.townDirectory.map((town) => town.id)).toEqual([TOWNS.capital]);
    expect(gateway.townId).toBeNull();
    expect(await gateway.retryCommunityConnection()).toBe(true);
    expect(gateway.state?.town.id).toBe(TOWNS.ember);
    expect(gateway.state?.onboardingComplete).toBe(true);
  });

  it("an event. message reloads only the events list", async () => {
    const { gateway } = await live();
    fake.world
      .town(TOWNS.ember)
      .events.push({ ...fake.world.town(TOWNS.ember).events[0], id: "event-ember-new", title: "Supply run" });
    fake.world.sendEnvelope("event.created", { event_id: "event-ember-new" }, TOWNS.ember);
    await eventually(() => expect(gateway.state?.town.events.map((event) => event.id)).toContain("event-ember-new"));
    expect(passes()).toBe(2);
  });
});

describe("hostile answers", () => {
  // The large answers take a few seconds to make and send on a busy machine.
  it(
    "a 1 MB Town name and 10,000-entry lists give a state of bounded size, the user's own entry kept",
    { timeout: 60_000 },
    async () => {
      makeHostile(fake.world, "large");
      // The service lists the user's own member entry last, past the window.
      const ember = fake.world.town(TOWNS.ember);
      const own = ember.members.findIndex((member) => member.user_id === ACCOUNTS.moderator.id);
      ember.members.push(...ember.members.splice(own, 1));
      const { gateway } = gatewayFor("moderator", true);
      const state = await gateway.load();
      expect(state.currentPermissions).toContain("view_audit");
      expect(state.town.profiles.at(-1)?.id).toBe(ACCOUNTS.moderator.id);
      expect(state.town.name.length).toBeLessThanOrEqual(TEXT_LIMITS.name);
      expect(state.town.name.startsWith("Ember Ember")).toBe(true);
      expect(state.town.tagline.length).toBeLessThanOrEqual(TEXT_LIMITS.title);
      expect(state.townDirectory.find((entry) => entry.id === TOWNS.ember)?.name.length).toBeLessThanOrEqual(
        TEXT_LIMITS.name,
      );
      const lists = {
        profiles: state.town.profiles.length,
        memberships: state.town.memberships.length,
        feed: state.town.feed.length,
        events: state.town.events.length,
        roles: state.town.roles.length,
        voiceRooms: state.town.voiceRooms.length,
        recaps: state.town.recaps.length,
        invites: state.town.invites.length,
        notifications: state.notifications.length,
        auditEvents: state.auditEvents.length,
        townBans: state.townBans.length,
        moderationReports: state.moderationReports.length,
        blockedProfileIds: state.blockedProfileIds.length,
      };
      expect(lists, JSON.stringify(lists)).toEqual({
        profiles: LIST_WINDOWS.members + 1,
        memberships: LIST_WINDOWS.members + 1,
        feed: LIST_WINDOWS.feed,
        events: LIST_WINDOWS.events,
        roles: LIST_WINDOWS.roles,
        voiceRooms: LIST_WINDOWS.voice,
        recaps: LIST_WINDOWS.recaps,
        invites: LIST_WINDOWS.invites,
        notifications: LIST_WINDOWS.notifications,
        auditEvents: LIST_WINDOWS.audit,
        townBans: 0,
        moderationReports: LIST_WINDOWS.reports,
        blockedProfileIds: LIST_WINDOWS.blocks,
      });
      expect(JSON.stringify(state).length).toBeLessThan(2_000_000);
    },
  );

  it("wrong-typed fields fall back to their empty values and unreadable records are skipped and counted", async () => {
    makeHostile(fake.world, "wrong-types");
    resetMappingDiagnostics();
    const { gateway } = gatewayFor("owner", true);
    const state = await gateway.load();
    const owner = state.town.profiles.find((profile) => profile.id === ACCOUNTS.owner.id)!;
    expect(owner).toMatchObject({ displayName: "", initials: "", bio: "" });
    expect(state.town).toMatchObject({ name: "Ember Hollow", tagline: "", memberLimit: 0 });
    expect(state.town.feed.map((post) => post.id)).toEqual(["post-ember-welcome"]);
    expect(state.town.feed[0]).toMatchObject({ body: "", replies: [] });
    expect(state.town.events[0]).toMatchObject({ title: "", going: [] });
    expect(state.town.voiceRooms.map((room) => [room.id, room.name, room.participants])).toEqual([
      ["room-ember-lounge", "Lounge", []],
      ["room-ember-game", "Game night", []],
    ]);
    expect(state.town.roles[0].permissions).toEqual([]);
    expect(state.notifications.at(-1)).toMatchObject({ id: "", title: null, body: "" });
    // The two feed entries that are not records, and the voice room without its participants.
    expect(mappingDiagnostics.skippedRecords).toBe(3);
  });

  it("a Town list cut off mid-record fails the load with a sentence", async () => {
    makeHostile(fake.world, "truncated");
    const { gateway } = gatewayFor("owner", true);
    await expect(gateway.load()).rejects.toMatchObject({
      name: "CommunityRequestError",
      kind: "server",
      message: "Quillora could not read the community service's answer.",
    });
  });
});
