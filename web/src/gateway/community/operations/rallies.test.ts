// Rallies and connected sessions against the fake service: the operation table, the rally times, the
// session page's race guards with held answers, and the guidance after launching a session's game.
import { afterEach, describe, expect, it, vi } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow, type RowContext } from "../../../../tests/gateway/operationTable";
import { installFakeHost, type FakeHost } from "../../../platform/fakeHost";
import type { SessionPage } from "../../interface";

const T = TOWNS.ember;
const needsTown = { fails: "Open a Town first" };

let sessionId = "";
const rallied = async ({ gw }: RowContext) => {
  await gw.createSessionRally({ title: "Horde prep", duration_minutes: 60, voice_room_id: "room-ember-lounge" });
  sessionId = String((gw.state!.sessionPage as unknown as SessionPage).items![0].id);
};

const rows: OperationRow[] = [
  {
    name: "createRally now starts live",
    call: (gw) => gw.createRally("now"),
    request: {
      method: "POST",
      path: () => `/towns/${T}/events`,
      body: {
        title: "Jump in now",
        description: "Corin Vale is rallying the Town.",
        starts_at: expect.any(String),
        kind: "rally",
        start_live: true,
      },
    },
    noTown: { answers: "" },
    after: "refresh",
    check: (id, state) =>
      expect(state.town.events.find((event) => event.id === id)).toMatchObject({ title: "Jump in now" }),
  },
  {
    name: "createRally in 30 minutes does not",
    call: (gw) => gw.createRally("30m"),
    request: {
      method: "POST",
      path: () => `/towns/${T}/events`,
      body: expect.objectContaining({ title: "Playing in 30 minutes", start_live: false }),
    },
    noTown: { answers: "" },
    after: "refresh",
  },
  {
    name: "endRally",
    call: (gw, id) => gw.endRally(id("event-ember-horde")),
    request: { method: "POST", path: (seg) => `/towns/${T}/events/${seg("event-ember-horde")}/end` },
    noTown: { answers: false },
    after: "refresh",
    check: (answer) => expect(answer).toBe(true),
  },
  {
    name: "endRally of an event the service does not know",
    call: (gw) => gw.endRally("event-gone"),
    request: { method: "POST", path: () => `/towns/${T}/events/event-gone/end` },
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "loadSessions stores the page",
    call: (gw) => gw.loadSessions(),
    request: { method: "GET", path: () => `/towns/${T}/sessions` },
    noTown: needsTown,
    after: "state",
    check: (page, state) => {
      expect(page).toMatchObject({ connected_sessions: true, items: [] });
      expect(state.sessionPage).toEqual(page);
    },
  },
  {
    name: "createSessionRally, then the sessions again",
    call: (gw) =>
      gw.createSessionRally({ title: "Horde prep", duration_minutes: 60, voice_room_id: "room-ember-lounge" }),
    request: [
      {
        method: "POST",
        path: () => `/towns/${T}/sessions/rallies`,
        body: { title: "Horde prep", duration_minutes: 60, voice_room_id: "room-ember-lounge" },
      },
      { method: "GET", path: () => `/towns/${T}/sessions` },
    ],
    noTown: needsTown,
    after: "state",
    check: (_a, state) =>
      expect((state.sessionPage as unknown as SessionPage).items).toMatchObject([
        { title: "Horde prep", kind: "rally" },
      ]),
  },
  {
    name: "prepareSessionJoin",
    setup: rallied,
    call: (gw, id) => gw.prepareSessionJoin(id(sessionId), "voice"),
    request: { method: "GET", path: (seg) => `/towns/${T}/sessions/${seg(sessionId)}/join`, query: "?action=voice" },
    noTown: needsTown,
    after: "none",
  },
  {
    name: "commitSessionJoin, then the sessions again",
    setup: rallied,
    call: (gw, id) => gw.commitSessionJoin(id(sessionId), "req-join-1"),
    request: [
      {
        method: "POST",
        path: (seg) => `/towns/${T}/sessions/${seg(sessionId)}/join`,
        body: { request_id: "req-join-1", action: "all" },
      },
      { method: "GET", path: () => `/towns/${T}/sessions` },
    ],
    noTown: needsTown,
    after: "state",
    check: (answer) => expect(answer).toMatchObject({ response: "going", game: { app_id: 251570 } }),
  },
  {
    name: "extendSession",
    setup: rallied,
    call: (gw, id) => gw.extendSession(id(sessionId)),
    request: [
      { method: "POST", path: (seg) => `/towns/${T}/sessions/${seg(sessionId)}/extend` },
      { method: "GET", path: () => `/towns/${T}/sessions` },
    ],
    noTown: needsTown,
    after: "state",
  },
  {
    name: "readSessionRecap",
    setup: rallied,
    call: (gw, id) => gw.readSessionRecap(id(sessionId)),
    request: { method: "GET", path: (seg) => `/towns/${T}/sessions/${seg(sessionId)}/recap` },
    noTown: needsTown,
    after: "none",
    check: (recap) =>
      expect(recap).toEqual({ body: "We held the line.", revision: 2, checked_in_count: 3, save_verification: null }),
  },
  {
    name: "publishSessionRecap",
    setup: rallied,
    call: (gw, id) => gw.publishSessionRecap(id(sessionId), "We held the line.", 2),
    request: [
      {
        method: "POST",
        path: (seg) => `/towns/${T}/sessions/${seg(sessionId)}/recap/publish`,
        body: { body: "We held the line.", revision: 2 },
      },
      { method: "GET", path: () => `/towns/${T}/sessions` },
    ],
    noTown: needsTown,
    after: "state",
    check: (_a, state) =>
      expect((state.sessionPage as unknown as SessionPage).items![0]).toMatchObject({ recap_published: true }),
  },
];

describe("rally and session operations", () => {
  runOperationTable(rows);
});

describe("rally start times", () => {
  const fake = useFakeService();

  it.each([
    ["now", "2026-06-10T21:00:00", "2026-06-10T21:00:00"],
    ["30m", "2026-06-10T21:00:00", "2026-06-10T21:30:00"],
    ["tonight", "2026-06-10T19:59:00", "2026-06-10T20:00:00"],
    ["tonight", "2026-06-10T20:00:00", "2026-06-11T20:00:00"],
    ["tonight", "2026-06-10T21:00:00", "2026-06-11T20:00:00"],
  ] as const)("%s at %s starts at %s local time", async (when, now, start) => {
    const { gateway } = signedInGateway("owner", { hidden: true, now: () => new Date(now).getTime() });
    await gateway.load();
    fake.service.log.length = 0;
    await gateway.createRally(when);
    const sent = fake.service.log[0].body as { starts_at: string };
    expect(sent.starts_at).toBe(new Date(start).toISOString());
  });
});

describe("loadSessions race guards", () => {
  const fake = useFakeService();

  /** Holds each answer of GET sessions until the test releases it. */
  function heldSessions(path: string) {
    const releases: Array<(answer: { status?: number; body?: unknown }) => void> = [];
    fake.service.on("GET", path, () => new Promise((resolve) => releases.push(resolve)));
    return releases;
  }
  const page = (title: string) => ({
    server_now: "2026-06-10T18:00:00.000Z",
    connected_sessions: true,
    presence_v2: true,
    items: [{ id: title, title }],
  });

  it("of two overlapping loads only the later one stores; the earlier is still answered", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const releases = heldSessions(`/towns/${T}/sessions`);
    const first = gateway.loadSessions();
    const second = gateway.loadSessions();
    await vi.waitFor(() => expect(releases).toHaveLength(2));
    releases[1]({ body: page("second") });
    expect((await second).items![0].id).toBe("second");
    releases[0]({ body: page("first") });
    expect((await first).items![0].id).toBe("first");
    expect((gateway.state!.sessionPage as unknown as SessionPage).items![0].id).toBe("second");
  });

  it("a load begun before a Town switch stores nothing after it", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const releases = heldSessions(`/towns/${T}/sessions`);
    const load = gateway.loadSessions();
    await vi.waitFor(() => expect(releases).toHaveLength(1));
    expect(await gateway.switchTown(TOWNS.lantern)).toBe(true);
    const before = gateway.state!.sessionPage;
    releases[0]({ body: page("ember") });
    expect((await load).items![0].id).toBe("ember");
    expect(gateway.state!.sessionPage).toEqual(before);
  });

  it("a service without sessions stores the fallback page; a 401 fails", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true, now: () => Date.parse("2026-06-10T18:00:00.000Z") });
    await gateway.load();
    fake.service.on("GET", `/towns/${T}/sessions`, { status: 404, body: { detail: "Not found" } });
    const fallback = {
      server_now: "2026-06-10T18:00:00.000Z",
      connected_sessions: false,
      presence_v2: false,
      items: [],
    };
    expect(await gateway.loadSessions()).toEqual(fallback);
    expect(gateway.state!.sessionPage).toEqual(fallback);
    fake.service.on("GET", `/towns/${T}/sessions`, { status: 401, body: { detail: "Not authenticated" } });
    await expect(gateway.loadSessions()).rejects.toMatchObject({ kind: "authentication" });
  });
});

describe("launchSessionGame", () => {
  let host: FakeHost | null = null;

  afterEach(() => {
    host?.remove();
    host = null;
    vi.unstubAllGlobals();
  });

  it.each([
    [
      "an AppID and a working clipboard",
      { host: "203.0.113.7", port: 26900, app_id: 251570 },
      true,
      "Game launch requested. Server address copied: 203.0.113.7:26900. Join it from the game's server browser.",
      [{ name: "launch_steam_app", args: { appId: 251570 } }],
    ],
    [
      "no AppID and no clipboard",
      { host: "mc.example.com", port: 25565, app_id: null },
      false,
      "Copy this server address: mc.example.com:25565. Join it from the game's server browser.",
      [],
    ],
    [
      "an IPv6 host",
      { host: "fd00::a", port: 27015 },
      true,
      "Server address copied: [fd00::a]:27015. Join it from the game's server browser.",
      [],
    ],
  ])("%s", async (_case, game, clipboard, text, invoked) => {
    const copied: string[] = [];
    vi.stubGlobal("navigator", {
      ...navigator,
      clipboard: clipboard ? { writeText: async (value: string) => void copied.push(value) } : undefined,
    });
    host = installFakeHost();
    host.answers.set("launch_steam_app", (args) => ({ appId: args.appId, strategy: "launch", handoffRequested: true }));
    const { gateway } = signedInGateway("owner", { hidden: true });
    expect(await gateway.launchSessionGame(game)).toBe(text);
    expect(host.calls).toEqual(invoked);
    expect(copied).toEqual(clipboard ? [text.includes("[") ? "[fd00::a]:27015" : `${game.host}:${game.port}`] : []);
  });
});
