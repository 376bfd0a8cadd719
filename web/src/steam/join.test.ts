import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import { joinSteamTarget, launchSteamGame, parseServerAddress, steamSentences, validateSteamTarget } from "./join";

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
    host.answers.set("connect_steam_game", (args) => ({ appId: 1, strategy: (args.request as { strategy: string }).strategy, handoffRequested: true }));
    expect((await joinSteamTarget({ appId: 251570, address: "seven.example:26900", connectStrategy: "steam_connect" })).strategy).toBe("seven_days_invite");
    expect((await joinSteamTarget({ appId: 440, address: "[fd00::a]:27015", connectStrategy: "source" })).strategy).toBe("source");
    expect(host.calls.map((call) => call.args.request)).toEqual([
      { appId: 251570, host: "seven.example", port: 26900, strategy: "seven_days_invite" },
      { appId: 440, host: "fd00::a", port: 27015, strategy: "source" },
    ]);
    await expect(joinSteamTarget({ appId: 251570, address: "[fd00::a]:26900", connectStrategy: "steam_connect" })).rejects.toThrow(
      steamSentences.sevenDays,
    );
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
