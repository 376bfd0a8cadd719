// The hand-off to Steam through a recording host bridge: what is invoked, in which order, and the sentences.
import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import { connectSteamGame, errorText, joinSteamTarget, launchSteamGame } from "./launch";

let host: FakeHost | null = null;

afterEach(() => {
  host?.remove();
  host = null;
});

function recordingHost(): FakeHost {
  host = installFakeHost();
  host.answers.set("launch_steam_app", (args) => ({ appId: args.appId, strategy: "launch", handoffRequested: true }));
  host.answers.set("connect_steam_game", (args) => {
    const request = args.request as { appId: number; strategy: string };
    return { appId: request.appId, strategy: request.strategy, handoffRequested: true };
  });
  return host;
}

describe("outside the desktop shell", () => {
  it("checks the request before saying the portal is needed", async () => {
    await expect(launchSteamGame(0)).rejects.toThrow("Steam AppID must be a positive 32-bit number");
    await expect(launchSteamGame(440)).rejects.toThrow("Launching games requires the installed Quillora portal");
    await expect(connectSteamGame({ appId: 440, host: "a b", port: 1, strategy: "source" })).rejects.toThrow(
      "Server host is invalid",
    );
    await expect(connectSteamGame({ appId: 440, host: "h", port: 1, strategy: "source" })).rejects.toThrow(
      "Joining Steam servers requires the installed Quillora portal",
    );
  });
});

describe("in the desktop shell", () => {
  it("launches an AppID and joins with the validated, trimmed request", async () => {
    const bridge = recordingHost();
    await launchSteamGame(251570);
    await connectSteamGame({ appId: 440, host: "  Play.Example.com ", port: 27015, strategy: "source" });
    expect(bridge.calls).toEqual([
      { name: "launch_steam_app", args: { appId: 251570 } },
      { name: "connect_steam_game", args: { request: { appId: 440, host: "Play.Example.com", port: 27015, strategy: "source" } } },
    ]);
  });

  it.each([
    ["7 Days to Die joins through its invite", { appId: 251570, address: "192.0.2.7:26900", connectStrategy: "steam_connect" },
      { appId: 251570, host: "192.0.2.7", port: 26900, strategy: "seven_days_invite" }],
    ["another game keeps its strategy; brackets are stripped", { appId: 440, address: "[fd00::a]:27015", connectStrategy: "source" },
      { appId: 440, host: "fd00::a", port: 27015, strategy: "source" }],
  ])("%s", async (_case, target, request) => {
    const bridge = recordingHost();
    await joinSteamTarget(target);
    expect(bridge.calls).toEqual([{ name: "connect_steam_game", args: { request } }]);
  });

  it("7 Days to Die on an IPv6 host is refused before the host is asked", async () => {
    const bridge = recordingHost();
    await expect(joinSteamTarget({ appId: 251570, address: "[fd00::a]:26900", connectStrategy: "steam_connect" })).rejects.toThrow(
      "The 7DTD invite strategy requires AppID 251570 and an IPv4 address or DNS hostname",
    );
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    ["the host's sentence passes unchanged", new Error("Steam is not installed on this PC"), "Steam is not installed on this PC"],
    ["a bare text", "Game not installed", "Game not installed"],
    ["no text at all", new Error(""), "Steam could not launch that game"],
    ["a blank text", "  ", "Steam could not launch that game"],
  ])("a refused launch: %s", async (_case, reason, sentence) => {
    const bridge = recordingHost();
    bridge.answers.set("launch_steam_app", () => {
      throw reason;
    });
    await expect(launchSteamGame(440)).rejects.toThrow(new Error(sentence));
  });
});

describe("errorText", () => {
  it.each([
    [{ message: "from an object" }, "from an object"],
    [{ message: 5 }, "fallback"],
    [null, "fallback"],
    [42, "fallback"],
  ])("%j", (reason, expected) => {
    expect(errorText(reason, "fallback")).toBe(expected);
  });
});
