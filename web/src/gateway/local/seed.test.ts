import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { allTownPermissions } from "../../community/permissions";
import { rallyStartTime, rallyTitle } from "../../community/rally";
import {
  BrowserStatePersistence,
  PROTOTYPE_STATE_KEY,
  StoreFilePersistence,
  completePrototypeRecord,
} from "./persistence";
import { createPrototypeState, demoChangeSteps, demoId, toDemoCrossroadsEvent } from "./seed";

const NOW = Date.parse("2026-06-10T18:00:00.000Z");
const seed = () => createPrototypeState(NOW);

describe("the seed", () => {
  it.each(["2026-12-18T10:20:00Z", "2026-12-19T23:30:00Z", "2026-06-13T02:00:00Z", "2026-06-10T18:00:00Z"])(
    "names the world night opened at %s after the weekday it falls on, everywhere it is named",
    (opened) => {
      const state = createPrototypeState(Date.parse(opened));
      const night = state.town.events.find((event) => event.id === "event-sunday")!;
      const weekday = new Date(night.startsAt).toLocaleDateString("en-US", { weekday: "long" });
      expect(night.title).toBe(`${weekday} world night`);
      expect(state.town.feed.find((post) => post.eventId === night.id)?.body).toMatch(
        new RegExp(`^${weekday} world night`),
      );
      expect(state.notifications.find((entry) => entry.id === "notice-event")?.title).toBe(
        `${weekday} world night is set`,
      );
    },
  );

  it("holds what the views rely on", () => {
    const state = seed();
    expect(state).toMatchObject({
      version: 1,
      experienceMode: "prototype",
      communityConnection: "local",
      onboardingComplete: false,
      role: "host",
      currentProfileId: "corin",
      currentView: "tonight",
      directUnreadCount: 1,
      demoMoment: "gathering",
    });
    expect(state.currentPermissions).toEqual([...allTownPermissions]);
    expect(state.notifications).toHaveLength(3);
    expect(state.notifications.filter((n) => n.readAt === null).map((n) => n.id)).toEqual(["notice-event"]);
    expect(state.town.inviteCode).toBe("SURVIVE-7QW5");
    expect(state.town.voiceLimit).toBe(20);
    expect(state.townDirectory.map((t) => [t.id, t.role, t.isCapital, t.voiceLimit])).toEqual([
      ["town-sunday-survivors", "owner", false, 20],
      ["00000000-0000-4000-8000-000000000001", "member", true, 512],
    ]);
    expect(state.voice.inputDevice).toBe("Default microphone");
    expect(state.voice.outputDevices.map((d) => d.id)).toEqual([
      "Default speakers",
      "Arctis Nova Pro Wireless",
      "Realtek Digital Output",
    ]);
    expect(state.accountSessions[0]).toMatchObject({
      id: "prototype-session",
      deviceName: "This Linux PC",
      current: true,
    });
    expect(state.accountSessions[0].expiresAt).toBe(new Date(NOW + 10080 * 60_000).toISOString());
    expect(state.notifications[0].createdAt).toBe(new Date(NOW - 18 * 60_000).toISOString());
  });

  it("builds memberships and the Capital from the personas", () => {
    const state = seed();
    const byId = Object.fromEntries(state.town.memberships.map((m) => [m.profileId, m]));
    expect(byId.corin).toMatchObject({ role: "owner", highestRolePosition: 10000, manageableByRequester: false });
    expect(byId.corin.effectivePermissions).toHaveLength(20);
    expect(byId.tamber).toMatchObject({ role: "member", highestRolePosition: 70, manageableByRequester: true });
    expect(byId.tamber.effectivePermissions).toContain("manage_invites");
    expect(byId.wick.effectivePermissions).toEqual([]);
    expect(state.town.profiles.map((p) => p.initials)).toEqual(["CA", "W", "T", "O", "L", "D"]);

    const capital = state.townCache["00000000-0000-4000-8000-000000000001"];
    expect(capital.profiles[0]).toMatchObject({ displayName: "Quillora", initials: "QV" });
    expect(capital.memberships.find((m) => m.profileId === "dace")!.lastSeenAt).toBe(
      new Date(NOW - 1340 * 60_000).toISOString(),
    );
    expect(capital.memberships.find((m) => m.profileId === "oki")!.lastSeenAt).toBe(
      new Date(NOW - 4 * 60_000).toISOString(),
    );
    expect(capital.server).toMatchObject({
      id: "capital-game-directory",
      integration: "unconfigured",
      templateSlug: "7-days-to-die",
      maxPlayers: 0,
    });
    expect(capital.activity[0].text).toBe("Sunday Survivors arrived in the capital");
    expect(state.town.server.address).toMatch(/:26900$/);
  });

  it("makes demo ids and mod-change steps", () => {
    expect(demoId("post", NOW, () => 0.5)).toBe(`post-${NOW}-iiiii`);
    expect(demoId("post")).toMatch(/^post-\d+-[0-9a-z]{5}$/);
    expect(demoId("post", NOW)).not.toBe(demoId("post", NOW));
    expect(demoChangeSteps("failed_boot").map((s) => s.detail)[2]).toBe("Sandbox will encounter a startup crash");
    expect(demoChangeSteps("success").every((s) => s.state === "pending")).toBe(true);
  });

  it("gives the calendar view of stored events", () => {
    const [event] = seed().town.events;
    const crossroads = toDemoCrossroadsEvent({ ...event, kind: "rally" }, "t1");
    expect(crossroads).toMatchObject({
      category: "game_night",
      allDay: false,
      cancellationReason: "",
      createdAt: event.startsAt,
    });
    expect(crossroads.audiences).toEqual([{ id: `town-${event.id}`, kind: "town", audienceId: "t1" }]);
    expect(toDemoCrossroadsEvent(event, "t1").category).toBe("community");
  });
});

describe("taking over a stored record", () => {
  const signedInRecord = () => ({
    ...seed(),
    uiScale: 1.3,
    uiDensity: "compact",
    voice: { ...seed().voice, inputDevice: "USB Audio Device" },
  });

  it.each([
    ["no record", null, (s: ReturnType<typeof seed>) => expect(s.uiDensity).toBe("comfortable")],
    [
      "version 2",
      { ...seed(), version: 2, uiDensity: "compact" },
      (s: ReturnType<typeof seed>) => expect(s.uiDensity).toBe("comfortable"),
    ],
    [
      'version "1"',
      { ...seed(), version: "1", uiDensity: "compact" },
      (s: ReturnType<typeof seed>) => expect(s.uiDensity).toBe("comfortable"),
    ],
    ["unreadable", "not an object", (s: ReturnType<typeof seed>) => expect(s.onboardingComplete).toBe(false)],
    [
      "v1 without town",
      (() => {
        const r: Record<string, unknown> = { ...seed(), uiDensity: "compact" };
        delete r.town;
        return r;
      })(),
      (s: ReturnType<typeof seed>) => {
        expect(s.uiDensity).toBe("comfortable");
        expect(s.town.name).toBe("Sunday Survivors");
      },
    ],
    [
      "v1 without voice",
      (() => {
        const r: Record<string, unknown> = { ...seed(), uiDensity: "compact" };
        delete r.voice;
        return r;
      })(),
      (s: ReturnType<typeof seed>) => expect(s.uiDensity).toBe("comfortable"),
    ],
    [
      "a signed-in seed with preferences",
      signedInRecord(),
      (s: ReturnType<typeof seed>) => {
        expect(s).toMatchObject({ uiScale: 1.3, uiDensity: "compact", onboardingComplete: false });
        expect(s.voice.inputDevice).toBe("USB Audio Device");
      },
    ],
  ])("%s", (_name, stored, check) => {
    const state = completePrototypeRecord(stored, seed());
    check(state);
    expect(state.town.voiceLimit).toBe(6);
    expect(state.townDirectory[0].voiceLimit).toBe(20);
    expect(state.townCache[state.town.id].voiceLimit).toBe(20);
  });

  it("fills what a v1 record lacks from the seed's defaults", () => {
    const record: Record<string, any> = structuredClone(seed()); // eslint-disable-line @typescript-eslint/no-explicit-any
    delete record.uiDensity;
    record.demoMoment = null;
    record.role = "friend";
    delete record.currentPermissions;
    delete record.notifications;
    for (const event of record.town.events) {
      delete event.kind;
      delete event.status;
      delete event.creatorId;
    }
    delete record.town.memberships[1].effectivePermissions;
    delete record.town.memberships[2].roles;
    record.town.memberships.push({ profileId: "stranger", role: "member", joinedAt: "x", lastSeenAt: "x" });
    delete record.town.server.integration;
    delete record.voice.screenShare.audioVolume;
    delete record.voice.participantVolumes;
    record.voice.muted = true;
    const state = completePrototypeRecord(record, seed());
    expect(state).toMatchObject({ uiDensity: "comfortable", demoMoment: "gathering", currentPermissions: [] });
    expect(state.notifications).toHaveLength(3);
    expect(state.town.events.map((e) => [e.kind, e.status, e.creatorId])).toEqual([
      ["scheduled", "upcoming", "corin"],
      ["scheduled", "upcoming", "wick"],
    ]);
    expect(state.town.memberships[1].effectivePermissions).toEqual([]);
    expect(state.town.memberships[2].roles.map((r) => r.name)).toEqual(["Town Steward"]);
    expect(state.town.memberships[6]).toMatchObject({
      roles: [],
      effectivePermissions: [],
      highestRolePosition: 0,
      manageableByRequester: false,
    });
    expect(state.town.server.integration).toBe("demo");
    expect(state.voice).toMatchObject({
      muted: true,
      participantVolumes: {},
      screenShare: { audioVolume: 1, status: "idle" },
    });
  });

  it("drops a dead page-local avatar URL", () => {
    const record = seed();
    record.town.profiles[0].avatarUrl = "blob:http://localhost/abc";
    record.townCache[record.town.id].profiles[0].avatarUrl = "blob:http://localhost/abc";
    const state = completePrototypeRecord(record, seed());
    expect(state.town.profiles[0].avatarUrl).toBeUndefined();
    expect(state.townCache[record.town.id].profiles[0].avatarUrl).toBeUndefined();
  });
});

describe("stores", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    delete window.__QUILLORA__;
    vi.useRealTimers();
  });

  it("the browser store reads unreadable text as no record and never writes object URLs", async () => {
    const store = new BrowserStatePersistence();
    expect(await store.load()).toBeNull();
    localStorage.setItem(PROTOTYPE_STATE_KEY, "{nope");
    expect(await store.load()).toBeNull();
    const record = seed();
    record.town.profiles[0].avatarUrl = "blob:x";
    await store.save(record);
    expect(localStorage.getItem(PROTOTYPE_STATE_KEY)).not.toContain("blob:");
    expect(record.town.profiles[0].avatarUrl).toBe("blob:x");
    await store.clear();
    expect(localStorage.getItem(PROTOTYPE_STATE_KEY)).toBeNull();
  });

  // The host's store: values in memory; a set can be held back or refused.
  function fakeStoreBridge(options: { failOpen?: boolean } = {}) {
    const calls: Array<[string, Record<string, unknown>]> = [];
    const values = new Map<string, unknown>();
    const held: Array<() => void> = [];
    const control = { hold: false, refuse: "" };
    window.__QUILLORA__ = {
      listen: () => () => {},
      invoke: (async (name: string, args: Record<string, unknown>) => {
        calls.push([name, args]);
        switch (name) {
          case "plugin:store|load":
            if (options.failOpen) throw "Store file is unreadable";
            return 7;
          case "plugin:store|get":
            return { value: values.get(args.key as string) ?? null, exists: values.has(args.key as string) };
          case "plugin:store|set":
            if (control.hold) await new Promise<void>((resolve) => held.push(resolve));
            if (control.refuse) throw control.refuse;
            values.set(args.key as string, structuredClone(args.value));
            return null;
          case "plugin:store|delete":
            return values.delete(args.key as string);
          default:
            throw `Command ${name} not found`;
        }
      }) as never,
    };
    const sets = () => calls.filter(([name]) => name === "plugin:store|set").map(([, args]) => args.value);
    return { calls, values, held, control, sets };
  }

  const scale = (value: unknown) => (value as { uiScale: number }).uiScale;

  it("the store file: opened once with the host's saving 120 ms after a change, each change set at once", async () => {
    const bridge = fakeStoreBridge();
    const store = new StoreFilePersistence();
    expect(await store.load()).toBeNull();
    await store.save({ ...seed(), uiScale: 1.15 });
    await store.save({ ...seed(), uiScale: 1.3 });
    expect(bridge.sets().map(scale)).toEqual([1.15, 1.3]);
    expect(((await store.load()) as { uiScale: number }).uiScale).toBe(1.3);
    expect(bridge.calls.filter(([name]) => name === "plugin:store|load")).toEqual([
      ["plugin:store|load", { path: "quillora.prototype.json", options: { autoSave: 120 } }],
    ]);
    expect(bridge.calls.every(([name, args]) => name === "plugin:store|load" || args.rid === 7)).toBe(true);
    await store.clear();
    expect(bridge.values.has(PROTOTYPE_STATE_KEY)).toBe(false);
    expect(bridge.calls.some(([name]) => name === "plugin:store|save")).toBe(false);
  });

  it("writes reach the host one at a time in the order asked for; a waiting record gives way to a later one", async () => {
    const bridge = fakeStoreBridge();
    const store = new StoreFilePersistence();
    await store.load();
    bridge.control.hold = true;
    const first = store.save({ ...seed(), uiScale: 1.1 });
    await vi.waitFor(() => expect(bridge.held).toHaveLength(1));
    // While the first set is at the host: two more saves and a kept record; only the last save is sent.
    const second = store.save({ ...seed(), uiScale: 1.2 });
    const kept = store.saveKept({ version: 1, maps: {}, lists: {}, files: [] });
    const third = store.save({ ...seed(), uiScale: 1.3 });
    const read = store.load();
    expect(bridge.sets().map(scale)).toEqual([1.1]);
    bridge.control.hold = false;
    bridge.held.shift()!();
    await Promise.all([first, second, kept, third]);
    expect(bridge.sets().map((value) => (value as { uiScale?: number }).uiScale)).toEqual([1.1, 1.3, undefined]);
    expect(scale(await read)).toBe(1.3);
    expect(scale(bridge.values.get(PROTOTYPE_STATE_KEY))).toBe(1.3);

    // A clear waiting behind a save replaces it: the key ends up removed.
    bridge.control.hold = true;
    const fourth = store.save({ ...seed(), uiScale: 1.4 });
    await vi.waitFor(() => expect(bridge.held).toHaveLength(1));
    void store.save({ ...seed(), uiScale: 1.5 });
    const cleared = store.clear();
    bridge.control.hold = false;
    bridge.held.shift()!();
    await Promise.all([fourth, cleared]);
    expect(bridge.sets().map((value) => (value as { uiScale?: number }).uiScale)).toEqual([1.1, 1.3, undefined, 1.4]);
    expect(bridge.calls.at(-1)?.[0]).toBe("plugin:store|delete");
    expect(bridge.values.has(PROTOTYPE_STATE_KEY)).toBe(false);
  });

  it("a refused write fails its save with the host's sentence and the next one goes through", async () => {
    const bridge = fakeStoreBridge();
    const store = new StoreFilePersistence();
    bridge.control.refuse = "The value is too large to be stored (at most 4 MiB)";
    await expect(store.save({ ...seed(), uiScale: 1.2 })).rejects.toBe(
      "The value is too large to be stored (at most 4 MiB)",
    );
    bridge.control.refuse = "";
    await store.save({ ...seed(), uiScale: 1.3 });
    expect(scale(await store.load())).toBe(1.3);
  });

  it("a store file that cannot be opened fails every operation with the host's sentence", async () => {
    const bridge = fakeStoreBridge({ failOpen: true });
    const store = new StoreFilePersistence();
    await expect(store.load()).rejects.toBe("Store file is unreadable");
    await expect(store.save(seed())).rejects.toBe("Store file is unreadable");
    expect(bridge.calls.filter(([name]) => name === "plugin:store|load")).toHaveLength(1);
  });
});

describe("rally helpers", () => {
  const previousTz = process.env.TZ;
  afterAll(() => {
    process.env.TZ = previousTz;
  });

  it.each([
    ["19:59 gives 20:00 today", [2026, 5, 10, 19, 59], [2026, 5, 10]],
    ["20:00:00.000 gives 20:00 tomorrow", [2026, 5, 10, 20, 0], [2026, 5, 11]],
    ["late evening before the spring change", [2026, 2, 7, 21, 0], [2026, 2, 8]],
    ["early morning of the spring change", [2026, 2, 8, 1, 30], [2026, 2, 8]],
    ["evening of the autumn change", [2026, 9, 31, 22, 0], [2026, 10, 1]],
  ])("tonight: %s (America/New_York)", (_name, [y, mo, d, h, mi], [ey, emo, ed]) => {
    process.env.TZ = "America/New_York";
    expect(new Date(2026, 2, 9, 12).getTimezoneOffset() - new Date(2026, 2, 7, 12).getTimezoneOffset()).toBe(-60);
    const start = rallyStartTime("tonight", new Date(y, mo, d, h, mi, 0, 0));
    expect([
      start.getFullYear(),
      start.getMonth(),
      start.getDate(),
      start.getHours(),
      start.getMinutes(),
      start.getSeconds(),
      start.getMilliseconds(),
    ]).toEqual([ey, emo, ed, 20, 0, 0, 0]);
  });

  it("now, 30m and the titles", () => {
    const now = new Date(NOW);
    expect(rallyStartTime("now", now).getTime()).toBe(NOW);
    expect(rallyStartTime("soon-ish", now).getTime()).toBe(NOW);
    expect(rallyStartTime("30m", now).getTime()).toBe(NOW + 30 * 60_000);
    expect(["now", "30m", "tonight", "x"].map(rallyTitle)).toEqual([
      "Jump in now",
      "Playing in 30 minutes",
      "Play tonight",
      "Play tonight",
    ]);
  });
});
