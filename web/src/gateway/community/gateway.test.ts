// The signed-in gateway's own lifecycle: the refresh flight, Town switches, navigation, onboarding,
// preferences, sign-out and the voice engine's hooks.
import { afterEach, describe, expect, it, vi } from "vitest";
import { ACCOUNTS, TOWNS } from "../../../tests/fake-service/world";
import { signedInGateway, unitGateway, useFakeService } from "../../../tests/gateway/harness";
import { SESSION_KEY } from "../../community/session";
import { completePrototypeRecord } from "../local/persistence";
import { createPrototypeState } from "../local/seed";
import type { VoiceMediaStatus } from "../../voice";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

/** A controllable pass: each call waits until the test lets it end (or fail). */
function heldPasses() {
  const ends: Array<{ resolve: () => void; reject: (error: Error) => void }> = [];
  const pass = () => new Promise<void>((resolve, reject) => ends.push({ resolve, reject }));
  return { pass, ends };
}

describe("refresh flight", () => {
  it("any number of requests during a pass cost exactly one more pass, and all wait for it", async () => {
    const held = heldPasses();
    const harness = unitGateway({ pass: held.pass });
    const first = harness.gateway.refresh();
    const waiters = [harness.gateway.refresh(), harness.gateway.refresh(), harness.gateway.refresh()];
    let settled = 0;
    for (const waiter of [first, ...waiters]) void waiter.then(() => settled++);
    await Promise.resolve();
    held.ends[0].resolve();
    await vi.waitFor(() => expect(harness.passes).toBe(2));
    expect(settled).toBe(0);
    held.ends[1].resolve();
    await Promise.all([first, ...waiters]);
    expect(harness.passes).toBe(2);
    expect(harness.gateway.refreshFlight).toBeNull();
  });

  it("a failing pass rejects every waiter and drops the passes asked for meanwhile", async () => {
    const held = heldPasses();
    const harness = unitGateway({ pass: held.pass });
    const waiters = [harness.gateway.refresh(), harness.gateway.refresh()];
    await Promise.resolve();
    held.ends[0].reject(new Error("Community host did not respond."));
    for (const waiter of waiters) await expect(waiter).rejects.toThrow("Community host did not respond.");
    expect(harness.passes).toBe(1);
    const next = harness.gateway.refresh();
    await Promise.resolve();
    held.ends[1].resolve();
    await next;
    expect(harness.passes).toBe(2);
  });

  it("before the first state, mutate and emit do nothing and listeners are not called at once", () => {
    const { gateway } = unitGateway();
    gateway.state = null;
    const listener = vi.fn();
    gateway.subscribe(listener);
    const change = vi.fn();
    gateway.mutate(change);
    gateway.emit();
    expect(change).not.toHaveBeenCalled();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("switchTown", () => {
  it.each([
    ["an unknown Town", "nowhere", false, 0],
    ["the current Town", "t1", true, 0],
  ])("%s answers at once without a refresh", async (_case, target, answer, passes) => {
    const harness = unitGateway();
    harness.gateway.connectSocket();
    expect(await harness.gateway.switchTown(target)).toBe(answer);
    expect(harness.passes).toBe(passes);
    expect(harness.gateway.contextEpoch).toBe(0);
    expect(harness.gateway.socket).not.toBeNull();
  });

  it("tears down before the refresh and readmits a denied Town; a failed refresh gives offline and false", async () => {
    const order: string[] = [];
    const harness = unitGateway({
      pass: async (gateway) => {
        order.push(`pass ${gateway.townId} epoch ${gateway.contextEpoch}`);
        throw new Error("offline");
      },
    });
    const { gateway } = harness;
    gateway.connectSocket();
    const socket = gateway.socket!;
    gateway.deniedRealtimeTowns.add("t2");
    gateway.streamViewerOpenIntent = true;
    gateway.streamVideoTargets.set("s1", document.createElement("video"));
    vi.spyOn(gateway.streamViewerMedia, "disconnectAll").mockImplementation(async () => void order.push("viewers"));
    expect(await gateway.switchTown("t2")).toBe(false);
    expect(order).toEqual(["viewers", "pass t2 epoch 1"]);
    expect(socket.onmessage).toBeNull();
    expect(gateway.deniedRealtimeTowns.has("t2")).toBe(false);
    expect(gateway.streamViewerOpenIntent).toBe(false);
    expect(gateway.streamVideoTargets.size).toBe(0);
    expect(gateway.townId).toBe("t2");
    expect(gateway.state?.communityConnection).toBe("offline");
  });

  it.each([
    ["to the Capital", "cap", true, "events", "capital-home"],
    ["from a Capital view to an ordinary Town", "t2", false, "capital-live", "tonight"],
    ["keeping an ordinary view", "t2", false, "feed", "feed"],
  ])("%s", async (_case, target, capital, view, expected) => {
    const harness = unitGateway({
      pass: async (gateway) => {
        gateway.mutate((draft) => {
          draft.town.id = target;
          draft.town.isCapital = capital;
        });
      },
    });
    harness.gateway.mutate((draft) => {
      draft.currentView = view;
    });
    expect(await harness.gateway.switchTown(target)).toBe(true);
    expect(harness.gateway.state?.currentView).toBe(expected);
  });

  it("answers false when the refresh chose another Town", async () => {
    const harness = unitGateway({
      pass: async (gateway) => {
        gateway.townId = "t1";
      },
    });
    expect(await harness.gateway.switchTown("t2")).toBe(false);
  });
});

describe("navigate", () => {
  const memberTools = ["kick_members"];
  it.each([
    ["host", [], "unconfigured", "mods", "tonight"],
    ["host", [], "connected", "timeline", "timeline"],
    ["friend", [...memberTools], "connected", "mods", "tonight"],
    ["friend", [...memberTools], "connected", "members", "members"],
    ["friend", ["moderate_posts"], "connected", "members", "tonight"],
    ["host", [], "connected", "members", "members"],
    ["friend", [], "unconfigured", "feed", "feed"],
    ["friend", [], "connected", "some-future-view", "some-future-view"],
  ] as const)("%s with %j on a %s server: %s -> %s", async (role, permissions, integration, view, expected) => {
    const { gateway } = unitGateway();
    gateway.mutate((draft) => {
      draft.role = role;
      draft.currentPermissions = [...permissions];
      draft.town.server.integration = integration;
    });
    await gateway.navigate(view);
    expect(gateway.state?.currentView).toBe(expected);
  });
});

describe("with the fake service", () => {
  const { service } = useFakeService();

  it("the first Town is created once: a retry after a failed refresh sends no second POST", async () => {
    const { gateway } = signedInGateway("newcomer", { hidden: true });
    expect((await gateway.load()).onboardingComplete).toBe(false);
    service.on("GET", "/towns/town-created-1/members", { status: 503, body: { detail: "Try again" } });
    await expect(gateway.completeOnboarding("ignored", "Moss Harbour")).rejects.toThrow("Try again");
    service.off("GET", "/towns/town-created-1/members");
    await gateway.completeOnboarding("ignored", "Moss Harbour");
    const posts = service.requests("POST", "/towns");
    expect(posts.map((request) => request.body)).toEqual([{ name: "Moss Harbour" }]);
    expect(gateway.state).toMatchObject({ onboardingComplete: true, role: "host" });
    expect(gateway.state?.town.name).toBe("Moss Harbour");
  });

  it("acceptInvite refreshes into the Town; a refused token answers false", async () => {
    const { gateway } = signedInGateway("newcomer", { hidden: true });
    await gateway.load();
    expect(await gateway.acceptInvite("NOT-A-CODE")).toBe(false);
    expect(await gateway.acceptInvite("ember-join-1")).toBe(true);
    expect(gateway.state?.town.id).toBe(TOWNS.ember);
    expect(gateway.state?.currentProfileId).toBe(ACCOUNTS.newcomer.id);
  });

  it("retry forgets the denied Towns; a failing refresh answers false with offline, never rejecting", async () => {
    const { gateway } = signedInGateway("friend", { hidden: true });
    await gateway.load();
    service.on("GET", "/towns", { status: 502 });
    expect(await gateway.retryCommunityConnection()).toBe(false);
    expect(gateway.state?.communityConnection).toBe("offline");
    service.off("GET", "/towns");
    gateway.deniedRealtimeTowns.add(TOWNS.ember);
    expect(await gateway.retryCommunityConnection()).toBe(true);
    expect(gateway.state?.town.id).toBe(TOWNS.ember);
  });

  it("preferences: each change is stored as a fresh seed the offline demo reads with those preferences", async () => {
    const harness = signedInGateway("friend", { hidden: true });
    const { gateway, store } = harness;
    await gateway.load();
    await gateway.setUiScale(1.3);
    await gateway.setUiDensity("compact");
    await gateway.setRunAtStartup(false);
    const demo = completePrototypeRecord(store.record, createPrototypeState());
    expect(demo).toMatchObject({
      uiScale: 1.3,
      uiDensity: "compact",
      runAtStartup: false,
      experienceMode: "prototype",
    });
    expect(demo.onboardingComplete).toBe(false);
    expect(JSON.stringify(store.record)).not.toContain("Ember Hollow");
    // The next pass starts from the stored preferences; a failed save rejects but keeps the change.
    store.failNextSave = new Error("disk full");
    await expect(gateway.setSidebarPreference("compact")).rejects.toThrow("disk full");
    expect(gateway.state?.sidebarPreference).toBe("compact");
    await gateway.refresh();
    expect(gateway.state).toMatchObject({ uiScale: 1.3, uiDensity: "compact", sidebarPreference: "compact" });
  });

  it("the stored viewer layout is taken once, on the page's first pass", async () => {
    const harness = signedInGateway("owner", { hidden: true });
    const stored = createPrototypeState();
    stored.voice.streamViewerLayout = "grid";
    stored.voice.participantVolumes = { "u-friend": 0.5 };
    harness.store.record = stored;
    const state = await harness.gateway.load();
    expect(state.voice.streamViewerLayout).toBe("grid");
    expect(state.town.voiceRooms[0].participants[0]).toMatchObject({ profileId: "u-friend", volume: 0.5 });
  });
});

describe("sign-out and the demo's operations", () => {
  it("resetPrototype removes the stored session and reloads the page", async () => {
    localStorage.setItem(SESSION_KEY, JSON.stringify({ token: "t", expiresAt: "2099-01-01T00:00:00Z", user: {} }));
    const harness = unitGateway();
    await harness.gateway.resetPrototype();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(harness.reloads).toBe(1);
  });

  it("switchRole changes nothing; setScenario records the scenario", async () => {
    const { gateway } = unitGateway();
    const before = structuredClone(gateway.state);
    await gateway.switchRole("friend");
    expect(gateway.state).toEqual(before);
    await gateway.setScenario("corrupt_world");
    expect(gateway.state?.changeScenario).toBe("corrupt_world");
  });
});

describe("voice engine hooks", () => {
  it.each([
    ["connecting", "connecting"],
    ["reconnecting", "reconnecting"],
    ["ready", "disconnected"],
    ["failed", "disconnected"],
    ["unavailable", "disconnected"],
    [undefined, "connected"],
  ])("status %s sets the call's connection to %s", (status, connection) => {
    const { gateway } = unitGateway();
    gateway.mutate((draft) => {
      draft.voice.connection = "connected";
    });
    gateway.onVoiceUpdate(status === undefined ? { encrypted: true } : { status: status as VoiceMediaStatus });
    expect(gateway.state?.voice.connection).toBe(connection);
    if (status) expect(gateway.state?.voice.mediaStatus).toBe(status);
  });

  it("a stream part lands on the publisher's stream; ending media gives the lease back", async () => {
    const { gateway } = unitGateway();
    const request = vi.spyOn(gateway.api, "request").mockResolvedValue(undefined);
    gateway.mutate((draft) => {
      draft.voice.screenShare = { ...draft.voice.screenShare, publisherId: "me" };
      draft.voice.streams = [
        { id: "L1", leaseId: "L1", publisherId: "me", status: "live", diagnostics: { x: 1 } },
        { id: "L2", leaseId: "L2", publisherId: "other", status: "live" },
      ] as never;
    });
    gateway.onVoiceUpdate({ screenShare: { status: "paused", hasAudio: false, diagnostics: undefined } });
    expect(gateway.state?.voice.streams[0]).toMatchObject({ status: "paused", hasAudio: false });
    expect(gateway.state?.voice.streams[0]).not.toHaveProperty("diagnostics");
    expect(gateway.state?.voice.streams[1].status).toBe("live");
    expect(gateway.state?.voice.screenShare).toMatchObject({
      status: "paused",
      publisherId: "me",
      quality: expect.any(String),
    });

    gateway.suppressCancelledScreenShareUpdates = true;
    gateway.onVoiceUpdate({ status: "connected", screenShare: { status: "failed", publisherId: "other" } });
    expect(gateway.state?.voice.streams[1].status).toBe("live");
    expect(gateway.state?.voice.mediaStatus).toBe("connected");

    gateway.screenShareLease = { townId: "t1", roomId: "r 1", leaseId: "L1" } as never;
    gateway.onVoiceUpdate({ status: "ready" });
    await vi.waitFor(() =>
      expect(request).toHaveBeenCalledWith("/towns/t1/voice/r%201/screen-share-lease/L1", { method: "DELETE" }),
    );
    expect(gateway.screenShareLease).toBeNull();
  });

  it("heartbeats go to the call's Town, which may differ from the current one", async () => {
    const { gateway } = unitGateway();
    const request = vi.spyOn(gateway.api, "request").mockResolvedValue(undefined);
    await gateway.onVoiceHeartbeat();
    expect(request).not.toHaveBeenCalled();
    gateway.voiceTownId = "t2";
    await gateway.onVoiceHeartbeat();
    expect(request).toHaveBeenCalledWith("/towns/t2/voice/heartbeat", { method: "POST" });
  });

  it("the stream viewer's failures and statistics mark the stream; an unknown id changes nothing", () => {
    const heard: unknown[] = [];
    let callbacks!: {
      onError(id: string, message: string): void;
      onDiagnostics(id: string, diagnostics: object): void;
    };
    const harness = signedInGateway("owner", {
      hidden: true,
      streamViewerMedia: (given) => {
        callbacks = given;
        return { disconnectAll: async () => undefined } as never;
      },
    });
    const { gateway } = harness;
    gateway.state = createPrototypeState();
    gateway.state.voice.streams = [{ id: "L1", leaseId: "L1", status: "live", error: "" }] as never;
    gateway.subscribe((state) => heard.push(state));
    callbacks.onError("L1", "The live stream connection closed.");
    expect(gateway.state?.voice.streams[0]).toMatchObject({
      status: "failed",
      error: "The live stream connection closed.",
    });
    callbacks.onDiagnostics("L1", { width: 1280 });
    expect(gateway.state?.voice.streams[0]).toMatchObject({ status: "live", diagnostics: { width: 1280 } });
    callbacks.onError("nope", "x");
    expect(heard).toHaveLength(2);
  });
});
