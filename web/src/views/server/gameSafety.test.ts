import { describe, expect, it } from "vitest";
import type { GameOperation } from "../../community/records";
import { controlLockReason, disruptiveLockReason, isStatusFresh, worldSafetyVerdict } from "./gameSafety";
import { formatUptime, isDisruptiveCommand, splitServerAddress, validateSteamTargetDraft } from "./rules";

const NOW = Date.parse("2030-05-01T12:00:00.000Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const safe = {
  worldSafe: true,
  recoveryLevel: "immutable",
  recoveryVerifiedAt: ago(3_600_000),
  nodeHealth: "online",
  state: "running",
  statusObservedAt: ago(1000),
  integration: "connected" as const,
  playersOnline: 0,
};
const operation = (state: string, action = "create_snapshot") => ({ action, state }) as GameOperation;

describe("freshness", () => {
  it.each([
    [ago(90_000), true],
    [ago(90_001), false],
    [ago(0), true],
    [ago(-1), false],
    ["not a time", false],
    [null, false],
  ])("observed %s: fresh %s", (observed, fresh) => {
    expect(isStatusFresh({ statusObservedAt: observed }, NOW)).toBe(fresh);
  });
});

describe("worldSafetyVerdict", () => {
  it.each([
    [{}, "healthy", "World Safe"],
    [{ recoveryLevel: "mirrored", statusObservedAt: ago(200_000) }, "warning", "Safety status needs refresh"],
    [{ recoveryLevel: "mirrored", nodeHealth: "offline" }, "warning", "Safety status needs refresh"],
    [{ recoveryLevel: "mirrored" }, "caution", "Two recovery copies verified"],
    [{ recoveryLevel: "mirrored", recoveryVerifiedAt: null }, "warning", "Recovery verification pending"],
    [{ statusObservedAt: ago(-5000) }, "warning", "Safety status needs refresh"],
    [{ recoveryVerifiedAt: "garbage" }, "warning", "Recovery verification pending"],
    [{ state: "error" }, "warning", "Live safety check needed"],
    [{ worldSafe: false }, "warning", "Safety verification pending"],
    [{ recoveryLevel: "local" }, "warning", "Local recovery only"],
    [{ recoveryLevel: undefined }, "warning", "Safety check needed"],
  ])("%j", (change, tone, title) => {
    const verdict = worldSafetyVerdict({ ...safe, ...change }, NOW);
    expect([verdict.tone, verdict.title, verdict.worldSafe]).toEqual([tone, title, title === "World Safe"]);
  });

  it("names the level, none when absent", () => {
    expect(worldSafetyVerdict({}, NOW).level).toBe("none");
  });
});

describe("locks", () => {
  const stale = "Waiting for a fresh game-status sample before another operation.";
  it.each([
    ["idle, empty", {}, undefined, undefined],
    [
      "running operation",
      { activeOperation: operation("running") },
      "Create snapshot is running. Wait for it to finish.",
      "Create snapshot is running. Wait for it to finish.",
    ],
    ["finished operation", { activeOperation: operation("succeeded") }, undefined, undefined],
    [
      "empty action",
      { activeOperation: operation("queued", "") },
      "O is queued. Wait for it to finish.",
      "O is queued. Wait for it to finish.",
    ],
    ["stale connected", { statusObservedAt: ago(90_001) }, stale, stale],
    ["stale demo", { integration: "demo", statusObservedAt: null }, undefined, undefined],
    [
      "one player",
      { playersOnline: 1 },
      undefined,
      "1 connected player is protected. Try again when the server is empty.",
    ],
    [
      "two players",
      { playersOnline: 2 },
      undefined,
      "2 connected players are protected. Try again when the server is empty.",
    ],
    [
      "host lock wins for disruptive only",
      { operationLockReason: "Backup in progress", activeOperation: operation("running"), playersOnline: 3 },
      "Create snapshot is running. Wait for it to finish.",
      "Backup in progress",
    ],
  ])("%s", (_name, change, control, disruptive) => {
    const server = { ...safe, ...change } as typeof safe;
    expect(controlLockReason(server, NOW)).toBe(control);
    expect(disruptiveLockReason(server, NOW)).toBe(disruptive);
  });
});

describe("console and form rules", () => {
  it.each([
    ["kick x", true],
    ["/kick x", true],
    ["  /KICK x", true],
    ["Kickall", true],
    ["kicker", false],
    ["/kicker", false],
    ["//kick x", false],
    ["saveworld", true],
    ["say ban the cheater", false],
    ["whitelist add x", true],
    ["shutdown", true],
    ["time", false],
  ])("%s disruptive: %s", (command, disruptive) => {
    expect(isDisruptiveCommand(command)).toBe(disruptive);
  });

  it("splits addresses and formats uptime", () => {
    expect(splitServerAddress("[fd00::a]:26900")).toEqual({ host: "fd00::a", port: "26900" });
    expect(splitServerAddress("seven.example:26900")).toEqual({ host: "seven.example", port: "26900" });
    expect(splitServerAddress("seven.example")).toEqual({ host: "seven.example", port: "" });
    expect([formatUptime(0), formatUptime(7_200), formatUptime(192_840)]).toEqual([
      "Stopped",
      "2h uptime",
      "2d 5h uptime",
    ]);
  });

  it.each([
    [{ gameName: "  ", appId: "440", host: "h.example", port: "27015" }, "Enter the game name members will recognize"],
    [
      { gameName: "a\u0007b", appId: "440", host: "h.example", port: "27015" },
      "Game name must be 160 characters or fewer and cannot contain control characters",
    ],
    [
      { gameName: "x".repeat(161), appId: "440", host: "h.example", port: "27015" },
      "Game name must be 160 characters or fewer and cannot contain control characters",
    ],
    [
      { gameName: "Valheim", appId: "0", host: "h.example", port: "27015" },
      "Steam AppID must be a positive 32-bit number",
    ],
    [{ gameName: "Valheim", appId: "892970", host: "h.example", port: "" }, "Server port must be between 1 and 65535"],
  ])("refuses %j", (form, sentence) => {
    expect(() => validateSteamTargetDraft(form)).toThrow(sentence);
  });

  it("a 7 Days to Die target still saves the steam_connect adapter", () => {
    expect(
      validateSteamTargetDraft({ gameName: " 7DTD ", appId: "251570", host: " 10.0.0.2 ", port: "26900" }),
    ).toEqual({
      gameName: "7DTD",
      appId: 251570,
      host: "10.0.0.2",
      port: 26900,
      adapter: "steam_connect",
    });
  });
});
