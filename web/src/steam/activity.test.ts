import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import {
  activityConsentKey,
  isLocalOnlyConsentHost,
  LEGACY_ACTIVITY_KEY,
  legacyActivityKey,
  loadSteamActivityConsent,
  readLegacyActivityPreference,
  readLocalActivityConsent,
  resetSteamActivityMemory,
  useSteamActivityConsent,
  useSteamActivityPublisher,
  writeLocalActivityConsent,
} from "./activity";
import { jsonResponse, signInForTest } from "./testing";

type Route = (init: RequestInit) => Response | Promise<Response>;
let routes: Map<string, Route>;
let requests: Array<{ method: string; path: string; body: unknown }>;
let host: FakeHost | null = null;

beforeEach(() => {
  routes = new Map();
  requests = [];
  resetSteamActivityMemory();
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const path = new URL(url).pathname.replace("/api/v1/community/account/steam", "");
    const method = init.method ?? "GET";
    requests.push({ method, path, body: init.body ? JSON.parse(String(init.body)) : undefined });
    const route = routes.get(`${method} ${path}`);
    if (!route) throw new Error(`unexpected ${method} ${path}`);
    return route(init);
  });
});
afterEach(() => {
  host?.remove();
  host = null;
  localStorage.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("stored choices", () => {
  it.each([
    [
      "legacy only moves to the first Town",
      { [LEGACY_ACTIVITY_KEY]: "true" },
      [true, false],
      { [legacyActivityKey("t/1")]: "true" },
    ],
    [
      "the demo key wins and the legacy key goes",
      { [LEGACY_ACTIVITY_KEY]: "true", [legacyActivityKey("t/1")]: "false" },
      [false, false],
      { [legacyActivityKey("t/1")]: "false" },
    ],
    ["nothing stored", {}, [false, false], {}],
  ])("%s", (_name, stored, reads, after) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect([readLegacyActivityPreference("t/1"), readLegacyActivityPreference("t2")]).toEqual(reads);
    expect({ ...localStorage }).toEqual(after);
  });

  it("keeps the local consent per signed-in user, with ids encoded, and nothing without one", () => {
    writeLocalActivityConsent("t1", true);
    expect(readLocalActivityConsent("t1")).toBe(false);
    expect(localStorage.length).toBe(0);
    signInForTest("u 1");
    writeLocalActivityConsent("t/1", true);
    expect(localStorage.getItem(activityConsentKey("u 1", "t/1"))).toBe("true");
    expect(activityConsentKey("u 1", "t/1")).toBe("quillora.steam.activity-sharing.v3.u%201.t%2F1");
    expect(readLocalActivityConsent("t/1")).toBe(true);
  });
});

describe("consent on the service", () => {
  it.each([
    [405, {}, true],
    [501, {}, true],
    [404, { detail: "Not Found" }, true],
    [404, { detail: "Town not found" }, false],
    [404, {}, false],
    [500, { detail: "Not Found" }, false],
  ])("status %i %j local-only: %s", async (status, body, localOnly) => {
    const response = jsonResponse(status, body);
    expect(await isLocalOnlyConsentHost(response)).toBe(localOnly);
    expect(await response.json()).toEqual(body);
  });

  it("loads into a record; a 404 with another detail is an error with its status", async () => {
    expect((await loadSteamActivityConsent("t1")).availability).toBe("requires_account");
    expect(requests).toEqual([]);
    signInForTest();
    routes.set("GET /activity-consent/t%2F1", () =>
      jsonResponse(200, { town_id: "t/1", enabled: true, updated_at: "x" }),
    );
    expect(await loadSteamActivityConsent("t/1")).toEqual({
      availability: "available",
      townId: "t/1",
      enabled: true,
      updatedAt: "x",
    });
    routes.set("GET /activity-consent/t2", () => jsonResponse(404, {}));
    expect(await loadSteamActivityConsent("t2")).toMatchObject({
      availability: "error",
      message: "Steam activity consent failed (404)",
    });
  });

  it("turning on shows on only once the service agreed; a refusal leaves it off with the message", async () => {
    signInForTest();
    routes.set("GET /activity-consent/t1", () => jsonResponse(200, { enabled: false }));
    let agree!: (response: Response) => void;
    routes.set("PUT /activity-consent/t1", () => new Promise<Response>((resolve) => (agree = resolve)));
    const { result } = renderHook(() => useSteamActivityConsent("t1", "community"));
    await vi.waitFor(() => expect(result.current.loading).toBe(false));
    let answer!: Promise<boolean>;
    act(() => {
      answer = result.current.setEnabled(true);
    });
    expect(result.current.enabled).toBe(false);
    await act(async () => agree(jsonResponse(200, { enabled: true })));
    expect(await answer).toBe(true);
    expect(result.current.enabled).toBe(true);
    routes.set("PUT /activity-consent/t1", () => jsonResponse(403, {}));
    await act(async () => {
      await result.current.setEnabled(true);
    });
    expect([result.current.enabled, result.current.error, result.current.unsaved]).toEqual([
      false,
      "Steam activity consent could not be saved",
      false,
    ]);
  });
});

describe("the activity publisher", () => {
  const presence = () => requests.filter((request) => request.path === "/presence").map((request) => request.body);
  const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
  const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  function setUp(putStatus = 200) {
    vi.useFakeTimers();
    signInForTest();
    host = installFakeHost();
    host.answers.set("get_running_steam_game", () => ({ appId: 440, name: "Team Fortress 2" }));
    let stored = true;
    routes.set("GET /activity-consent/t1", () => jsonResponse(200, { enabled: stored }));
    routes.set("PUT /activity-consent/t1", (init) => {
      if (putStatus !== 200) return jsonResponse(putStatus, { detail: "Consent store is read-only" });
      stored = JSON.parse(String(init.body)).enabled;
      return jsonResponse(200, { enabled: stored });
    });
    routes.set("POST /presence", () => jsonResponse(200, { status: "playing", source: "steam" }));
    const state = { experienceMode: "community", town: { id: "t1" } };
    const gateway = { setPresence: vi.fn(async () => undefined) };
    const publisher = renderHook(() => useSteamActivityPublisher(state, gateway));
    const card = renderHook(() => useSteamActivityConsent("t1", "community"));
    return { publisher, card, gateway };
  }

  it("sends at 0 s, skips the duplicate at 15 s, sends at 30 s; turning off in Settings stops it with one clearing report", async () => {
    const { publisher, card } = setUp();
    await flush();
    expect(publisher.result.current.enabled).toBe(true);
    expect(presence()).toEqual([{ town_id: "t1", app_id: 440, game_name: "Team Fortress 2" }]);
    await tick(15_000);
    expect(presence()).toHaveLength(1);
    await tick(15_000);
    expect(presence()).toHaveLength(2);
    await act(async () => {
      expect(await card.result.current.setEnabled(false)).toBe(false);
    });
    await flush();
    expect(publisher.result.current.enabled).toBe(false);
    expect(presence().slice(2)).toEqual([{ town_id: "t1", app_id: null, game_name: null }]);
    await tick(60_000);
    expect(presence()).toHaveLength(3);
  });

  it("a turn-off the service refuses still stops the publisher and says it was not saved", async () => {
    const { publisher, card } = setUp(500);
    await flush();
    await act(async () => {
      await card.result.current.setEnabled(false);
    });
    await flush();
    expect([card.result.current.enabled, card.result.current.error, card.result.current.unsaved]).toEqual([
      false,
      "Consent store is read-only",
      true,
    ]);
    expect(publisher.result.current.enabled).toBe(false);
    expect(presence().at(-1)).toEqual({ town_id: "t1", app_id: null, game_name: null });
    const sent = presence().length;
    await tick(45_000);
    expect(presence()).toHaveLength(sent);
  });

  it("an older host reports through ordinary presence", async () => {
    vi.useFakeTimers();
    signInForTest();
    localStorage.setItem(activityConsentKey("u-1", "t1"), "true");
    host = installFakeHost();
    host.answers.set("get_running_steam_game", () => ({ appId: 440, name: "Team Fortress 2" }));
    routes.set("GET /activity-consent/t1", () => jsonResponse(405, {}));
    const gateway = { setPresence: vi.fn(async () => undefined) };
    renderHook(() => useSteamActivityPublisher({ experienceMode: "community", town: { id: "t1" } }, gateway));
    await flush();
    expect(gateway.setPresence.mock.calls).toEqual([["playing", "Team Fortress 2"]]);
    expect(presence()).toEqual([]);
  });

  it("sends nothing in the offline demo", async () => {
    vi.useFakeTimers();
    host = installFakeHost();
    host.answers.set("get_running_steam_game", () => ({ appId: 440, name: "Team Fortress 2" }));
    localStorage.setItem(legacyActivityKey("demo"), "true");
    const gateway = { setPresence: vi.fn(async () => undefined) };
    renderHook(() => useSteamActivityPublisher({ experienceMode: "prototype", town: { id: "demo" } }, gateway));
    await tick(60_000);
    expect(requests).toEqual([]);
    expect(gateway.setPresence).not.toHaveBeenCalled();
    expect(host.calls).toEqual([]);
  });
});
