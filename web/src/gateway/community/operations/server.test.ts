// The game server operations against the fake service, and joinGame against a recording host bridge.
import { afterEach, describe, expect, it, vi } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import type { GameServer } from "../../../community/records";
import { installFakeHost, type FakeHost } from "../../../platform/fakeHost";

const T = TOWNS.ember;
const ownerOnly = { fails: "Owner permission required" };
const modsOff = { fails: "Mods are not enabled for the 7DTD closed beta" };
const key = (prefix: string) =>
  expect.stringMatching(new RegExp(`^${prefix}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`));
const operations = () => `/towns/${T}/game/operations`;
const refused = (promise: Promise<unknown>) =>
  promise.then(
    () => "no refusal",
    (error: Error) => error.message,
  );

const rows: OperationRow[] = [
  {
    name: "powerServer start is not confirmed",
    call: (gw) => gw.powerServer("start"),
    request: {
      method: "POST",
      path: operations,
      body: { action: "start", idempotency_key: key("start"), confirmed: false },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "powerServer restart is confirmed",
    call: (gw) => gw.powerServer("restart"),
    request: {
      method: "POST",
      path: operations,
      body: { action: "restart", idempotency_key: key("restart"), confirmed: true },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "powerServer by a member who is not the owner",
    account: "moderator",
    call: (gw) => refused(gw.powerServer("stop")),
    request: null,
    noTown: { answers: "Owner permission required" },
    after: "none",
    check: (answer) => expect(answer).toBe("Owner permission required"),
  },
  {
    name: "gameOperation",
    call: (gw) => gw.gameOperation("backup_now", { note: "x" }),
    request: {
      method: "POST",
      path: operations,
      body: { action: "backup_now", payload: { note: "x" }, confirmed: false, idempotency_key: key("backup_now") },
    },
    noTown: ownerOnly,
    after: "refresh",
    check: (operation) => expect(operation).toMatchObject({ action: "backup_now", state: "queued" }),
  },
  {
    name: "checkGameUpdate",
    call: (gw) => gw.checkGameUpdate(),
    request: {
      method: "POST",
      path: operations,
      body: { action: "check_update", payload: {}, confirmed: false, idempotency_key: key("check_update") },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "applyGameUpdate",
    call: (gw) => gw.applyGameUpdate(),
    request: {
      method: "POST",
      path: operations,
      body: { action: "apply_update", payload: {}, confirmed: true, idempotency_key: key("apply_update") },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "resetGameWorld",
    call: (gw) => gw.resetGameWorld("Ember Hollow", { seed: "ash" }),
    request: {
      method: "POST",
      path: operations,
      body: {
        action: "reset_world",
        payload: { town_confirmation: "Ember Hollow", settings: { seed: "ash" } },
        confirmed: true,
        idempotency_key: key("reset_world"),
      },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "createGameSnapshot with a blank reason, never confirmed",
    call: (gw) => gw.createGameSnapshot("   "),
    request: {
      method: "POST",
      path: operations,
      body: {
        action: "create_snapshot",
        payload: { reason: "Manual recovery point", offsite: true },
        idempotency_key: key("snapshot"),
      },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "createGameSnapshot cuts a reason to 160 characters",
    call: (gw) => gw.createGameSnapshot(` ${"r".repeat(200)} `),
    request: {
      method: "POST",
      path: operations,
      body: {
        action: "create_snapshot",
        payload: { reason: "r".repeat(160), offsite: true },
        idempotency_key: key("snapshot"),
      },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "restoreSnapshot",
    call: (gw) => gw.restoreSnapshot("snapshot-1"),
    request: {
      method: "POST",
      path: operations,
      body: {
        action: "restore_snapshot",
        payload: { snapshot_id: "snapshot-1" },
        idempotency_key: key("restore"),
        confirmed: true,
      },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "planGameSettings",
    call: (gw) => gw.planGameSettings({ difficulty: 3 }),
    request: { method: "POST", path: () => `/towns/${T}/game/settings/plan`, body: { values: { difficulty: 3 } } },
    noTown: ownerOnly,
    after: "none",
    check: (plan) => expect(plan).toMatchObject({ snapshotRequired: true, estimatedDowntimeSeconds: 90 }),
  },
  {
    name: "applyGameSettings sends its key as a header",
    call: (gw) => gw.applyGameSettings({ difficulty: 3 }),
    request: {
      method: "PUT",
      path: () => `/towns/${T}/game/settings`,
      body: { values: { difficulty: 3 } },
      headers: { "idempotency-key": key("settings") },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  ...([undefined, ""] as const).map((password): OperationRow => ({
    name: `rotateGamePassword with ${password === undefined ? "no" : "an empty"} password sends null`,
    call: (gw) => gw.rotateGamePassword(password),
    request: {
      method: "POST",
      path: () => `/towns/${T}/game/access/rotate`,
      body: { password: null, idempotency_key: key("password") },
    },
    noTown: ownerOnly,
    after: "refresh",
  })),
  {
    name: "rotateGamePassword with a password",
    call: (gw) => gw.rotateGamePassword("ember-night"),
    request: {
      method: "POST",
      path: () => `/towns/${T}/game/access/rotate`,
      body: { password: "ember-night", idempotency_key: key("password") },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "loadGameConsole",
    call: (gw) => gw.loadGameConsole(),
    request: { method: "GET", path: () => `/towns/${T}/game/console` },
    noTown: ownerOnly,
    after: "none",
    check: (lines) => expect(lines).toMatchObject([{ level: "info", message: "Day 12 begins" }]),
  },
  {
    name: "sendGameConsole",
    call: (gw) => gw.sendGameConsole("say hello", true),
    request: {
      method: "POST",
      path: () => `/towns/${T}/game/console`,
      body: { command: "say hello", confirmed: true, idempotency_key: key("console") },
    },
    noTown: ownerOnly,
    after: "none",
  },
  {
    name: "gamePlayerAction",
    call: (gw) => gw.gamePlayerAction("kick", "steam-76561", "Removed by Town owner"),
    request: {
      method: "POST",
      path: () => `/towns/${T}/game/players/action`,
      body: {
        action: "kick",
        external_id: "steam-76561",
        reason: "Removed by Town owner",
        idempotency_key: key("player-kick"),
      },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "requestAdditionalGame",
    call: (gw) => gw.requestAdditionalGame(2, "minecraft", "Second world"),
    request: {
      method: "POST",
      path: () => `/towns/${T}/game-requests`,
      body: { slot_number: 2, template_slug: "minecraft", display_name: "Second world" },
    },
    noTown: ownerOnly,
    after: "refresh",
  },
  {
    name: "revealGamePassword needs no owner",
    account: "friend",
    call: (gw) => gw.revealGamePassword(),
    request: { method: "GET", path: () => `/towns/${T}/game/access` },
    noTown: { fails: "This Town is no longer available" },
    after: "none",
    check: (password) => expect(password).toBe("fixture-join-password"),
  },
  {
    name: "loadGameCatalog",
    call: (gw) => gw.loadGameCatalog(),
    request: { method: "GET", path: () => "/games/catalog" },
    noTown: "sends",
    after: "none",
    check: (catalog) => expect(catalog).toMatchObject([{ slug: "7-days-to-die", appId: 251570 }]),
  },
  {
    name: "refreshGameServer",
    call: (gw) => gw.refreshGameServer(),
    request: { method: "GET", path: () => "/towns" },
    noTown: "sends",
    after: "refresh",
  },
  {
    name: "setSteamGameTarget",
    call: (gw) => gw.setSteamGameTarget({ appId: 440, gameName: "Fortress", host: "::1", port: 27015 }),
    request: {
      method: "PUT",
      path: () => `/account/steam/towns/${T}/game-target`,
      body: { app_id: 440, game_name: "Fortress", host: "::1", port: 27015, adapter: "steam_connect" },
    },
    noTown: { answers: undefined },
    after: "refresh",
    check: (_a, state) =>
      expect(state.town.server).toMatchObject({
        address: "[::1]:27015",
        steamTarget: { appId: 440, connectStrategy: "steam_connect" },
      }),
  },
  {
    name: "setSteamGameTarget by a member who is not the owner",
    account: "moderator",
    call: (gw) => gw.setSteamGameTarget({ appId: 440, gameName: "Fortress", host: "::1", port: 27015 }),
    request: null,
    noTown: { answers: undefined },
    after: "none",
  },
  {
    name: "setSteamGameTarget when a node runs the server",
    setup: ({ gw }) =>
      gw.mutate((draft) => {
        draft.town.server.integration = "connected";
      }),
    call: (gw) => refused(gw.setSteamGameTarget({ appId: 440, gameName: "Fortress", host: "::1", port: 27015 })),
    request: null,
    noTown: { answers: "no refusal" },
    after: "none",
    check: (answer) => expect(answer).toBe("The node owns this Town's verified game endpoint"),
  },
  {
    name: "clearSteamGameTarget",
    call: (gw) => gw.clearSteamGameTarget(),
    request: { method: "DELETE", path: () => `/account/steam/towns/${T}/game-target` },
    noTown: { answers: undefined },
    after: "refresh",
  },
  {
    name: "beginModChange",
    call: (gw) => refused(gw.beginModChange(["mod-1"])),
    request: null,
    noTown: { answers: modsOff.fails },
    after: "none",
  },
  {
    name: "runModChange",
    call: (gw) => refused(gw.runModChange()),
    request: null,
    noTown: { answers: modsOff.fails },
    after: "none",
  },
  {
    name: "dismissModChange",
    setup: ({ gw }) =>
      gw.mutate((draft) => {
        draft.activeChange = { id: "change-1" } as unknown as typeof draft.activeChange;
      }),
    call: (gw) => gw.dismissModChange(),
    request: null,
    noTown: { answers: undefined },
    after: "state",
    check: (_a, state) => expect(state.activeChange).toBeNull(),
  },
];

describe("game server operations", () => {
  runOperationTable(rows);
});

describe("keys are new on every call", () => {
  const fake = useFakeService();

  it("two settings applications carry different keys, each beginning settings-", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.log.length = 0;
    await gateway.applyGameSettings({ a: 1 });
    await gateway.applyGameSettings({ a: 1 });
    const keys = fake.service.log
      .filter((entry) => entry.method === "PUT")
      .map((entry) => entry.headers["idempotency-key"]);
    expect(keys).toHaveLength(2);
    expect(keys[0]).not.toBe(keys[1]);
    expect(keys.every((value) => String(value).startsWith("settings-"))).toBe(true);
  });
});

// ---- joinGame ---------------------------------------------------------------------------------------------------

interface JoinCase {
  name: string;
  server: Partial<GameServer>;
  /** The Town's play route as the service holds it (null: closed). */
  route?: Record<string, unknown> | null;
  clipboard?: "works" | "refuses" | "absent";
  /** The host's answer to the launch commands: a strategy, or a refusal sentence. */
  host?: { strategy?: string; refuse?: string };
  outcome?: string;
  error?: string;
  copied: string[];
  invoked: Array<{ name: string; args: Record<string, unknown> }>;
}

const steam = { game: "steam" as const, steamTarget: { appId: 440, connectStrategy: "steam_connect" } };

const joinCases: JoinCase[] = [
  {
    name: "7 Days to Die with a Steam target: copy, then launch its AppID",
    server: {
      templateSlug: "7-days-to-die",
      address: "203.0.113.7:26900",
      steamTarget: { appId: 251570, connectStrategy: "steam_connect" },
    },
    outcome: "opened_manual",
    copied: ["203.0.113.7:26900"],
    invoked: [{ name: "launch_steam_app", args: { appId: 251570 } }],
  },
  {
    name: "7 Days to Die without a target launches 251570; a refusing clipboard is ignored",
    server: { templateSlug: "7-days-to-die", address: "203.0.113.7:26900", steamTarget: undefined },
    clipboard: "refuses",
    outcome: "opened_manual",
    copied: [],
    invoked: [{ name: "launch_steam_app", args: { appId: 251570 } }],
  },
  {
    name: "a launch failure rejects after the copy",
    server: { templateSlug: "7-days-to-die", address: "203.0.113.7:26900" },
    host: { refuse: "Steam is not installed on this PC" },
    error: "Steam is not installed on this PC",
    copied: ["203.0.113.7:26900"],
    invoked: [{ name: "launch_steam_app", args: { appId: 251570 } }],
  },
  {
    name: "BeamMP: copy only",
    server: { templateSlug: "beammp", game: "steam", address: "198.51.100.4:30814" },
    outcome: "copied",
    copied: ["198.51.100.4:30814"],
    invoked: [],
  },
  {
    name: "a Steam route the host closed",
    server: { ...steam, templateSlug: undefined, address: "" },
    route: null,
    error: "The Town host closed this Steam play route",
    copied: [],
    invoked: [],
  },
  {
    name: "a 7 Days to Die route on an IPv6 host: bracketed copy, then launch",
    server: { ...steam, templateSlug: undefined },
    route: { app_id: 251570, game_name: "7 Days", host: "::1", port: 26900, adapter: "steam_connect" },
    outcome: "opened_manual",
    copied: ["[::1]:26900"],
    invoked: [{ name: "launch_steam_app", args: { appId: 251570 } }],
  },
  {
    name: "a Source route joins directly",
    server: { ...steam, templateSlug: undefined },
    route: { app_id: 440, game_name: "Fortress", host: "::1", port: 27015, adapter: "source" },
    host: { strategy: "source" },
    outcome: "opened_direct",
    copied: [],
    invoked: [
      { name: "connect_steam_game", args: { request: { appId: 440, host: "::1", port: 27015, strategy: "source" } } },
    ],
  },
  {
    name: "a steam_connect route asks Steam to join",
    server: { ...steam, templateSlug: undefined },
    route: { app_id: 892970, game_name: "Valheim", host: "play.example.com", port: 2456, adapter: "steam_connect" },
    outcome: "opened",
    copied: [],
    invoked: [
      {
        name: "connect_steam_game",
        args: { request: { appId: 892970, host: "play.example.com", port: 2456, strategy: "steam_connect" } },
      },
    ],
  },
  {
    name: "a Minecraft-style server: copy only, with no clipboard at all",
    server: { game: "minecraft", templateSlug: undefined, steamTarget: undefined, address: "mc.example.com:25565" },
    clipboard: "absent",
    outcome: "copied",
    copied: [],
    invoked: [],
  },
];

describe("joinGame", () => {
  const fake = useFakeService();
  let host: FakeHost | null = null;

  afterEach(() => {
    host?.remove();
    host = null;
    vi.unstubAllGlobals();
  });

  it.each(joinCases.map((entry) => [entry.name, entry] as const))("%s", async (_name, entry) => {
    const copied: string[] = [];
    const clipboard = entry.clipboard ?? "works";
    if (clipboard !== "absent") {
      vi.stubGlobal("navigator", {
        ...navigator,
        clipboard: {
          writeText: async (text: string) => {
            if (clipboard === "refuses") throw new DOMException("Document is not focused", "NotAllowedError");
            copied.push(text);
          },
        },
      });
    } else {
      vi.stubGlobal("navigator", { ...navigator, clipboard: undefined });
    }
    host = installFakeHost();
    const answer = (args: Record<string, unknown>) => {
      if (entry.host?.refuse) throw entry.host.refuse;
      const request = args.request as { appId?: number; strategy?: string } | undefined;
      return {
        appId: request?.appId ?? args.appId,
        strategy: entry.host?.strategy ?? request?.strategy ?? "launch",
        handoffRequested: true,
      };
    };
    host.answers.set("launch_steam_app", answer);
    host.answers.set("connect_steam_game", answer);

    const { gateway } = signedInGateway("friend", { hidden: true });
    await gateway.load();
    if (entry.route !== undefined) fake.world.town(TOWNS.ember).game_target = entry.route;
    gateway.mutate((draft) => {
      Object.assign(draft.town.server, entry.server);
      for (const [field, value] of Object.entries(entry.server)) {
        if (value === undefined) delete (draft.town.server as unknown as Record<string, unknown>)[field];
      }
    });
    fake.service.log.length = 0;

    const outcome = gateway.joinGame();
    if (entry.error) await expect(outcome).rejects.toThrow(entry.error);
    else expect(await outcome).toBe(entry.outcome);
    expect(copied).toEqual(entry.copied);
    expect(host.calls).toEqual(entry.invoked);
    const routeRead = fake.service.log.filter(
      (request) => request.path === `/account/steam/towns/${TOWNS.ember}/game-target`,
    );
    expect(routeRead).toHaveLength(entry.route !== undefined ? 1 : 0);
  });
});
