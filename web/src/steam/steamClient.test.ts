import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { communityApiBase, setCommunityOriginForTests } from "../config";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import {
  beginSteamLink,
  checkSteamLink,
  getRunningSteamGame,
  loadSteamAccountStatus,
  loadSteamInventory,
  steamAvatarUrl,
  steamClientSentences as say,
  steamProfileUrl,
  unlinkSteamAccount,
} from "./steamClient";
import { jsonResponse, signInForTest } from "./testing";

let host: FakeHost | null = null;
const fetchMock = vi.fn();

const json = jsonResponse;

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  host?.remove();
  host = null;
  localStorage.clear();
  setCommunityOriginForTests(null);
  vi.unstubAllGlobals();
});

describe("checkSteamLink", () => {
  it.each([
    ["https://steamcommunity.com/openid/login?x=1", null],
    ["https://help.steamcommunity.com/any/path", null],
    ["https://store.steampowered.com/about/", null],
    ["https://community.quillora.app/api/v1/community/account/steam/return", null],
    ["https://user@steamcommunity.com/openid", say.blocked],
    ["https://a:b@store.steampowered.com/", say.blocked],
    ["http://store.steampowered.com/about/", say.blocked],
    ["http://steamcommunity.com/openid", say.blocked],
    ["https://evilsteamcommunity.com/openid", say.blocked],
    ["https://steamcommunity.com.evil.example/", say.blocked],
    ["https://checkout.store.steampowered.com/", say.blocked],
    ["not a url", say.badUrl],
    ["javascript:alert(1)", say.blocked],
  ])("%s", (url, error) => {
    if (error) expect(() => checkSteamLink(url)).toThrow(new Error(error));
    else expect(checkSteamLink(url).href).toBe(new URL(url).href);
  });

  it("accepts http only on a loopback service origin, [::1] included", () => {
    for (const origin of ["http://127.0.0.1:8123", "http://[::1]:8123", "http://localhost:8123"]) {
      setCommunityOriginForTests(origin);
      expect(checkSteamLink(`${origin}/api/v1/community/account/steam/done`).origin).toBe(origin);
      expect(() => checkSteamLink("http://127.0.0.1:9/elsewhere")).toThrow(say.blocked);
    }
  });

  it("profile and avatar links keep only Steam's https pages", () => {
    expect(steamProfileUrl("https://steamcommunity.com/id/wick")).toBe("https://steamcommunity.com/id/wick");
    expect(steamProfileUrl("https://store.steampowered.com/app/440")).toBeNull();
    expect(steamProfileUrl("")).toBeNull();
    expect(steamAvatarUrl("https://avatars.steamstatic.com/abc_full.jpg")).toBe(
      "https://avatars.steamstatic.com/abc_full.jpg",
    );
    expect(steamAvatarUrl("http://avatars.steamstatic.com/abc_full.jpg")).toBeNull();
    expect(steamAvatarUrl("https://x@avatars.steamstatic.com/a.jpg")).toBeNull();
    expect(steamAvatarUrl("https://cdn.example/a.jpg")).toBeNull();
  });
});

describe("the Steam account status", () => {
  it("needs a stored session and makes no request without one", async () => {
    expect(await loadSteamAccountStatus()).toMatchObject({ availability: "requires_account", linked: false });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    [
      404,
      {},
      { availability: "unavailable", message: "This community host has not enabled Steam account linking yet." },
    ],
    [405, {}, { availability: "unavailable" }],
    [501, {}, { availability: "unavailable" }],
    [500, { detail: "Steam service down" }, { availability: "error", message: "Steam service down" }],
    [502, {}, { availability: "error", message: "Steam account status failed (502)" }],
    [
      200,
      {
        linked: true,
        identity: {
          steam_id: "7656",
          persona_name: "Wick",
          profile_url: "",
          avatar_url: "",
          visibility_state: 3,
          linked_at: "x",
        },
      },
      {
        availability: "available",
        linked: true,
        profileRefreshAvailable: false,
        identity: { steamId: "7656", personaName: "Wick", profileRefreshedAt: null },
      },
    ],
  ])("status %i", async (status, body, expected) => {
    signInForTest();
    fetchMock.mockResolvedValueOnce(json(status, body));
    expect(await loadSteamAccountStatus()).toMatchObject(expected);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${communityApiBase()}/account/steam`);
    expect(init.headers.Authorization).toBe("Bearer t0ken");
  });

  it("a network failure is a status, not a throw", async () => {
    signInForTest();
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    expect(await loadSteamAccountStatus()).toMatchObject({ availability: "error", message: "Failed to fetch" });
  });

  it("a link must come back complete and on the allow-list", async () => {
    signInForTest();
    fetchMock.mockResolvedValueOnce(
      json(200, { url: "https://steamcommunity.com/openid/login", expires_at: "2030-01-01T00:00:00Z" }),
    );
    expect(await beginSteamLink()).toEqual({
      url: "https://steamcommunity.com/openid/login",
      expiresAt: "2030-01-01T00:00:00Z",
    });
    expect(JSON.parse(fetchMock.mock.calls[0][1].body)).toEqual({
      return_url: expect.stringContaining("steam_link=success"),
    });
    expect(fetchMock.mock.calls[0][1].headers["Content-Type"]).toBe("application/json");
    fetchMock.mockResolvedValueOnce(json(200, { url: "https://steamcommunity.com/openid/login" }));
    await expect(beginSteamLink()).rejects.toThrow(say.invalidLink);
    fetchMock.mockResolvedValueOnce(json(200, { url: "https://evil.example/", expires_at: "2030-01-01T00:00:00Z" }));
    await expect(beginSteamLink()).rejects.toThrow(say.blocked);
    fetchMock.mockResolvedValueOnce(json(409, { detail: "" }));
    await expect(beginSteamLink()).rejects.toThrow(say.linkUnavailable);
    fetchMock.mockResolvedValueOnce(new Response("not json", { status: 500 }));
    await expect(unlinkSteamAccount()).rejects.toThrow(say.unlinkFailed);
    expect(fetchMock.mock.calls.at(-1)?.[1].method).toBe("DELETE");
  });
});

describe("host calls", () => {
  it("in a plain browser answer their not-available forms", async () => {
    expect(await loadSteamInventory(true)).toEqual({
      supported: false,
      installationDetected: false,
      games: [],
      warnings: [],
    });
    expect(await getRunningSteamGame()).toBeNull();
  });

  it("in the desktop host pick the command and keep its sentence", async () => {
    host = installFakeHost();
    const inventory = { supported: true, installationDetected: true, games: [], warnings: [] };
    host.answers.set("get_steam_local_inventory", () => inventory);
    host.answers.set("refresh_steam_local_inventory", () => ({ ...inventory, warnings: ["some_manifests_malformed"] }));
    expect(await loadSteamInventory()).toEqual(inventory);
    expect((await loadSteamInventory(true)).warnings).toEqual(["some_manifests_malformed"]);
    host.answers.set("get_running_steam_game", () => {
      throw "";
    });
    await expect(getRunningSteamGame()).rejects.toThrow(say.runningFailed);
    expect(host.calls.map((call) => call.name)).toEqual([
      "get_steam_local_inventory",
      "refresh_steam_local_inventory",
      "get_running_steam_game",
    ]);
  });
});
