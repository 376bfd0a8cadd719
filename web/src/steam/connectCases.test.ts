// The page's connect-request checks against the case table the host's tests read too; address parsing and
// the join route.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { parseServerAddress, steamJoinRoute, validateSteamTarget } from "./join";

interface SharedCase {
  name: string;
  request: { appId: number; host: string; port: number; strategy: string };
  page: { host?: string; error?: string };
}

const table = JSON.parse(
  readFileSync(join(__dirname, "../../../tests/steam/connect_validation_cases.json"), "utf8"),
) as { cases: SharedCase[] };

describe("validateSteamTarget", () => {
  it.each(table.cases.map((entry) => [entry.name, entry] as const))("%s", (_name, entry) => {
    if (entry.page.error !== undefined) {
      expect(() => validateSteamTarget(entry.request)).toThrow(new Error(entry.page.error));
    } else {
      expect(validateSteamTarget(entry.request)).toEqual({ ...entry.request, host: entry.page.host });
    }
  });
});

describe("parseServerAddress", () => {
  it.each([
    ["[fd00::a]:27015", { host: "fd00::a", port: 27015 }],
    ["  play.example.com:26900 ", { host: "play.example.com", port: 26900 }],
    ["host: 27015", { host: "host", port: 27015 }],
    ["host:0x10", { host: "host", port: 16 }],
    ["fd00::a", "Steam server address must include one host and port"],
    [":27015", "Steam server address must include one host and port"],
    ["host", "Steam server address must include one host and port"],
    ["[fd00::a]27015", "Steam server address must use [IPv6]:port format"],
    ["[]:27015", "Steam server address must use [IPv6]:port format"],
    ["[fd00::a]:123456", "Steam server address must use [IPv6]:port format"],
    ["host:", "Server port must be between 1 and 65535"],
    ["host:65536", "Server port must be between 1 and 65535"],
    ["host:2.5", "Server port must be between 1 and 65535"],
  ])("%s", (address, expected) => {
    if (typeof expected === "string") expect(() => parseServerAddress(address)).toThrow(new Error(expected));
    else expect(parseServerAddress(address)).toEqual(expected);
  });
});

describe("steamJoinRoute", () => {
  it.each([
    [{ appId: 251570, address: "192.0.2.7:26900", connectStrategy: "steam_connect" }, "direct_launch"],
    [{ appId: 440, address: "[::1]:27015", connectStrategy: "source" }, "steam_server_browser"],
    [
      { appId: 251570, address: "192.0.2.7:26900", connectStrategy: "launch" },
      "Steam connection strategy is unsupported",
    ],
    [
      { appId: 0, address: "192.0.2.7:26900", connectStrategy: "source" },
      "Steam AppID must be a positive 32-bit number",
    ],
  ])("%j", (target, expected) => {
    if (expected.includes(" ")) expect(() => steamJoinRoute(target)).toThrow(new Error(expected));
    else expect(steamJoinRoute(target)).toBe(expected);
  });
});
