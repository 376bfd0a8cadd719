import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import {
  joinSteamTarget,
  launchSteamGame,
  parseServerAddress,
  steamSentences,
  steamTargetReadiness,
  validateSteamTarget,
} from "./join";

let host: FakeHost | null = null;
afterEach(() => {
  host?.remove();
  host = null;
});

describe("server addresses and targets", () => {
  it.each([
    ["[fd00::a]:27015", { host: "fd00::a", port: 27015 }],
    ["play.example.com: 2456", { host: "play.example.com", port: 2456 }],
    ["  10.0.0.2:26900  ", { host: "10.0.0.2", port: 26900 }],
    ["fd00::a", steamSentences.hostAndPort],
    [":27015", steamSentences.hostAndPort],
    ["[fd00::a]27015", steamSentences.bracketAddress],
    ["host:0", steamSentences.port],
    ["host:70000", steamSentences.port],
  ])("%j", (address, expected) => {
    if (typeof expected === "string") expect(() => parseServerAddress(address)).toThrow(expected);
    else expect(parseServerAddress(address)).toEqual(expected);
  });

  it.each([
    [{ appId: 0, host: "h", port: 0, strategy: "source" }, steamSentences.appId],
    [{ appId: 440, host: "   ", port: 27015, strategy: "source" }, steamSentences.host],
    [{ appId: 440, host: "a b", port: 27015, strategy: "source" }, steamSentences.host],
    [{ appId: 440, host: "-bad-.example", port: 27015, strategy: "source" }, steamSentences.hostKind],
    [{ appId: 440, host: "example.com", port: 27015, strategy: "launch" }, steamSentences.strategy],
    [{ appId: 440, host: "example.com", port: 27015, strategy: "seven_days_invite" }, steamSentences.sevenDays],
    [{ appId: 251570, host: "fd00::a", port: 26900, strategy: "seven_days_invite" }, steamSentences.sevenDays],
  ])("refuses %j", (request, sentence) => {
    expect(() => validateSteamTarget(request)).toThrow(sentence);
  });
});

describe("launching and joining through the host", () => {
  it("outside the desktop host a launch names the portal, after the AppID check", async () => {
    await expect(launchSteamGame(0)).rejects.toThrow(steamSentences.appId);
    await expect(launchSteamGame(251570)).rejects.toThrow(steamSentences.launchPortal);
  });

  it("7 Days to Die joins with its invite; other games with their own strategy; host refusals keep their sentence", async () => {
    host = installFakeHost();
    host.answers.set("connect_steam_game", (args) => ({
      appId: 1,
      strategy: (args.request as { strategy: string }).strategy,
      handoffRequested: true,
    }));
    expect(
      (await joinSteamTarget({ appId: 251570, address: "seven.example:26900", connectStrategy: "steam_connect" }))
        .strategy,
    ).toBe("seven_days_invite");
    expect(
      (await joinSteamTarget({ appId: 440, address: "[fd00::a]:27015", connectStrategy: "source" })).strategy,
    ).toBe("source");
    expect(host.calls.map((call) => call.args.request)).toEqual([
      { appId: 251570, host: "seven.example", port: 26900, strategy: "seven_days_invite" },
      { appId: 440, host: "fd00::a", port: 27015, strategy: "source" },
    ]);
    await expect(
      joinSteamTarget({ appId: 251570, address: "[fd00::a]:26900", connectStrategy: "steam_connect" }),
    ).rejects.toThrow(steamSentences.sevenDays);
    host.answers.set("launch_steam_app", () => {
      throw "Steam is not installed in a known Windows location";
    });
    await expect(launchSteamGame(251570)).rejects.toThrow("Steam is not installed in a known Windows location");
    host.answers.set("launch_steam_app", () => {
      throw "";
    });
    await expect(launchSteamGame(251570)).rejects.toThrow(steamSentences.launchFailed);
  });
});

describe("steamTargetReadiness", () => {
  const game = (appId: number, fullyInstalled = true) => ({
    appId,
    name: `Game ${appId}`,
    sizeOnDiskBytes: 1,
    lastUpdatedEpochSeconds: null,
    fullyInstalled,
  });
  const inventory = (extra: object = {}) => ({
    supported: true,
    installationDetected: true,
    games: [game(440), game(570, false)],
    warnings: [],
    ...extra,
  });
  const target = (extra: object = {}) => ({
    appId: 440,
    address: "192.0.2.7:27015",
    connectStrategy: "steam_connect",
    ...extra,
  });
  it.each([
    [
      "bad address",
      target({ address: "fd00::a" }),
      inventory(),
      "invalid_target",
      "Steam server address must include one host and port",
    ],
    [
      "bad strategy",
      target({ connectStrategy: "launch" }),
      inventory({ supported: false }),
      "invalid_target",
      "Steam connection strategy is unsupported",
    ],
    [
      "browser",
      target(),
      inventory({ supported: false, installationDetected: false }),
      "portal_required",
      "The installed Linux portal is required to verify this PC.",
    ],
    [
      "no Steam",
      target(),
      inventory({ installationDetected: false }),
      "steam_missing",
      "Install and sign in to Steam on this PC before joining.",
    ],
    [
      "not installed",
      target({ appId: 730 }),
      inventory(),
      "game_missing",
      "Configured AppID 730 was not found in this PC's installed manifests.",
    ],
    [
      "updating",
      target({ appId: 570 }),
      inventory(),
      "update_required",
      "Game 570 has a pending Steam install or update.",
    ],
    [
      "ready",
      target(),
      inventory(),
      "ready",
      "Game 440 matches the Town's configured AppID and local install requirements.",
    ],
  ])("%s", (_name, t, inv, kind, message) => {
    const answer = steamTargetReadiness(t, inv);
    expect([answer.kind, answer.message]).toEqual([kind, message]);
    expect(answer.game?.appId ?? null).toBe(kind === "ready" || kind === "update_required" ? t.appId : null);
  });
});
