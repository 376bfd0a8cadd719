import { describe, expect, it, vi } from "vitest";
import type { GatewayState } from "../state";
import { CAPITAL_TOWN_ID, DEMO_TOWN_ID, createPrototypeState } from "../local/seed";
import { PrototypeGateway, demoSentences } from "./gateway";
import { MemoryStore } from "../local/memoryStore";

const NOW = Date.parse("2026-06-10T18:00:00.000Z");

async function setup(options: { record?: unknown } = {}) {
  const store = new MemoryStore();
  if (options.record !== undefined) store.record = options.record;
  let clock = NOW;
  const gateway = new PrototypeGateway({ persistence: store, now: () => clock, random: () => 0.42 });
  const state = await gateway.load();
  return { gateway, store, state, tick: (ms: number) => (clock += ms) };
}

describe("commit", () => {
  it("saves before telling listeners, each with a copy of its own", async () => {
    const { gateway, store } = await setup();
    const order: string[] = [];
    const received: GatewayState[] = [];
    const originalSave = store.save.bind(store);
    store.save = async (record) => {
      order.push("save");
      await originalSave(record);
    };
    gateway.subscribe((state) => {
      order.push("first");
      state.uiScale = 99;
      received.push(state);
    });
    gateway.subscribe((state) => {
      order.push("second");
      received.push(state);
    });
    await gateway.setUiScale(1.15);
    expect(order).toEqual(["save", "first", "second"]);
    expect(received[1].uiScale).toBe(1.15);
    expect(received[0]).not.toBe(received[1]);
    expect((await gateway.load()).uiScale).toBe(1.15);
    expect((store.record as GatewayState).uiScale).toBe(1.15);
  });

  it("a failing save rejects the operation and tells no listener; the change stays in memory", async () => {
    const { gateway, store } = await setup();
    const listener = vi.fn();
    gateway.subscribe(listener);
    store.failNextSave = new Error("Storage quota exceeded");
    await expect(gateway.setUiDensity("compact")).rejects.toThrow("Storage quota exceeded");
    expect(listener).not.toHaveBeenCalled();
    expect((await gateway.load()).uiDensity).toBe("compact");
    expect(store.record).toBeNull();
  });

  it("load reads the record once; an unsubscribed listener hears nothing", async () => {
    const record = { ...createPrototypeState(NOW), uiScale: 1.3 };
    const { gateway, store } = await setup({ record });
    const loadSpy = vi.spyOn(store, "load");
    expect((await gateway.load()).uiScale).toBe(1.3);
    expect(loadSpy).not.toHaveBeenCalled();
    const listener = vi.fn();
    gateway.subscribe(listener)();
    await gateway.setNotifications(false);
    expect(listener).not.toHaveBeenCalled();
  });

  it("a store that cannot be read fails load", async () => {
    const store = new MemoryStore();
    store.load = async () => {
      throw "Store file is unreadable";
    };
    await expect(new PrototypeGateway({ persistence: store }).load()).rejects.toBe("Store file is unreadable");
  });
});

describe("Towns, roles and views", () => {
  it("switches to the Capital and back, keeping the demo Town's changes", async () => {
    const { gateway } = await setup();
    await gateway.completeOnboarding("", "Oak Hollow");
    expect(await gateway.switchTown(CAPITAL_TOWN_ID)).toBe(true);
    let state = await gateway.load();
    expect(state).toMatchObject({ role: "friend", currentView: "capital-home", currentPermissions: [] });
    expect(state.town.isCapital).toBe(true);
    expect(await gateway.switchTown(DEMO_TOWN_ID)).toBe(true);
    state = await gateway.load();
    expect(state).toMatchObject({ role: "host", currentView: "tonight" });
    expect(state.town.name).toBe("Oak Hollow");
    expect(state.currentPermissions).toHaveLength(20);
    expect(await gateway.switchTown("nowhere")).toBe(false);
  });

  it("switching to a listed Town that is not cached still commits and answers false", async () => {
    const { gateway, store } = await setup();
    const state = createPrototypeState(NOW);
    state.townDirectory.push({ ...state.townDirectory[0], id: "uncached" });
    const other = await setup({ record: state });
    const saves = other.store.saves;
    expect(await other.gateway.switchTown("uncached")).toBe(false);
    expect(other.store.saves).toBe(saves + 1);
    expect(store.saves).toBe(0);
    void gateway;
  });

  it.each([
    ["host", "members", "members"],
    ["host", "mods", "mods"],
    ["friend", "members", "tonight"],
    ["friend", "mods", "tonight"],
    ["friend", "timeline", "tonight"],
    ["friend", "feed", "feed"],
  ] as const)("navigate as %s to %s gives %s", async (role, view, expected) => {
    const { gateway } = await setup();
    await gateway.switchRole(role);
    await gateway.navigate(view);
    expect((await gateway.load()).currentView).toBe(expected);
  });

  it("switchRole leaves the call and takes the persona's permissions", async () => {
    const record = createPrototypeState(NOW);
    record.voice = {
      ...record.voice,
      roomId: "lounge",
      townId: DEMO_TOWN_ID,
      townName: "Sunday Survivors",
      roomName: "The Lounge",
      connection: "connected",
    };
    record.town.voiceRooms[0].participants.push({ ...record.town.voiceRooms[0].participants[0], profileId: "corin" });
    record.voice.screenShare = { ...record.voice.screenShare, status: "live", audioVolume: 0.4, quality: "source" };
    record.currentView = "timeline";
    const { gateway } = await setup({ record });
    await gateway.switchRole("friend");
    const state = await gateway.load();
    expect(state.town.voiceRooms[0].participants.map((p) => p.profileId)).toEqual(["wick", "tamber"]);
    expect(state.voice).toMatchObject({ connection: "disconnected", roomId: null, townId: null, roomName: "" });
    expect(state.voice.screenShare).toEqual({
      status: "idle",
      publisherId: null,
      local: false,
      hasAudio: false,
      encrypted: false,
      audioVolume: 0.4,
      audioMuted: false,
      quality: "source",
    });
    expect(state).toMatchObject({
      role: "friend",
      currentProfileId: "wick",
      currentPermissions: [],
      currentView: "tonight",
    });
  });

  it("switchRole to host on the Capital keeps the friend role with corin as persona", async () => {
    const { gateway } = await setup();
    await gateway.switchTown(CAPITAL_TOWN_ID);
    await gateway.switchRole("host");
    expect(await gateway.load()).toMatchObject({ role: "friend", currentProfileId: "corin" });
  });

  it("completeOnboarding renames persona and Town, in the directory, the cache and the Capital", async () => {
    const { gateway } = await setup();
    await gateway.completeOnboarding(" pale green river ", "  ");
    const state = await gateway.load();
    const corin = state.town.profiles.find((p) => p.id === "corin")!;
    expect(corin).toMatchObject({ displayName: "pale green river", initials: "PG" });
    expect(state.town.name).toBe("Sunday Survivors");
    expect(state.town.server.name).toBe("Sunday Survivors 7DTD");
    expect(state).toMatchObject({ onboardingComplete: true, currentView: "tonight" });
    expect(state.townCache[CAPITAL_TOWN_ID].profiles.find((p) => p.id === "corin")!.initials).toBe("PG");
    await gateway.completeOnboarding("", "Oak");
    const after = await gateway.load();
    expect([after.town.server.name, after.townDirectory[0].name, after.townCache[DEMO_TOWN_ID].name]).toEqual([
      "Oak",
      "Oak",
      "Oak",
    ]);
  });

  it("setDemoMoment live twice leaves one of each item; quiet ends the rally and empties the server", async () => {
    const { gateway } = await setup();
    await gateway.setDemoMoment("live");
    await gateway.setDemoMoment("live");
    let state = await gateway.load();
    expect(state.town.events.filter((e) => e.id === "demo-rally-live")).toHaveLength(1);
    expect(state.town.feed.filter((p) => p.id === "demo-post-live")).toHaveLength(1);
    expect(state.notifications.filter((n) => n.id === "demo-notice-live")).toHaveLength(1);
    expect(state.town.server.playersOnline).toBe(6);
    expect(state.town.profiles.find((p) => p.id === "tamber")).toMatchObject({
      status: "playing",
      game: "7 Days to Die",
    });
    await gateway.setDemoMoment("quiet");
    state = await gateway.load();
    expect(state.town.events.some((e) => e.id.startsWith("demo-"))).toBe(false);
    expect(state.town.server.playersOnline).toBe(0);
    expect(state.town.profiles.find((p) => p.id === "wick")).toEqual(
      expect.not.objectContaining({ game: expect.anything() }),
    );
    await gateway.setDemoMoment("warning");
    state = await gateway.load();
    expect(state.town.server.state).toBe("error");
    expect(state.town.snapshots[0].health).toBe("warning");
    expect(state.notifications[0]).toMatchObject({ id: "demo-notice-warning", hostOnly: true });
  });

  it("resetPrototype clears the record, starts from the seed without saving, and keeps private messages", async () => {
    const { gateway, store } = await setup();
    const [conversation] = await gateway.listDirectConversations();
    await gateway.sendDirectMessage(conversation.id, "still here");
    await gateway.setUiScale(1.3);
    const saves = store.saves;
    const listener = vi.fn();
    gateway.subscribe(listener);
    await gateway.resetPrototype();
    expect(store.record).toBeNull();
    expect(store.saves).toBe(saves);
    expect(listener.mock.calls[0][0]).toMatchObject({ uiScale: 1, onboardingComplete: false });
    expect((await gateway.loadDirectMessages(conversation.id)).items.map((m) => m.body)).toContain("still here");
  });
});

describe("invitations and sessions", () => {
  it("accepts the current code in any case, refuses an older one, and gives the friend its own permissions", async () => {
    const { gateway } = await setup();
    expect(await gateway.acceptInvite("nope")).toBe(false);
    const link = await gateway.createInvite();
    expect(link).toBe("quillora://invite/SURVIVE-FFFF");
    let state = await gateway.load();
    expect(state.inviteModalOpen).toBe(true);
    expect(state.town.invites[0]).toMatchObject({
      maxUses: 1,
      uses: 0,
      revoked: false,
      expiresAt: new Date(NOW + 168 * 3_600_000).toISOString(),
    });
    expect(await gateway.acceptInvite("survive-7qw5")).toBe(false);
    expect(await gateway.acceptInvite(" survive-ffff ")).toBe(true);
    state = await gateway.load();
    expect(state).toMatchObject({
      onboardingComplete: true,
      role: "friend",
      currentProfileId: "wick",
      currentPermissions: [],
    });
  });

  it("a friend cannot make or revoke invitations", async () => {
    const { gateway } = await setup();
    await gateway.switchRole("friend");
    const before = await gateway.load();
    expect(await gateway.createInvite()).toBe("");
    const after = await gateway.load();
    expect(after.town.inviteCode).toBe(before.town.inviteCode);
    expect(after.inviteModalOpen).toBe(false);
    await gateway.openInviteModal(true);
    expect((await gateway.load()).inviteModalOpen).toBe(false);
  });

  it("revokes only other account sessions", async () => {
    const record = createPrototypeState(NOW);
    record.accountSessions.push({ ...record.accountSessions[0], id: "phone", current: false });
    const { gateway } = await setup({ record });
    expect(await gateway.revokeAccountSession("prototype-session")).toBe(false);
    expect(await gateway.revokeAccountSession("unknown")).toBe(false);
    expect(await gateway.revokeAccountSession("phone")).toBe(true);
    expect((await gateway.load()).accountSessions.map((s) => s.id)).toEqual(["prototype-session"]);
  });
});

describe("profile", () => {
  it("updates the current persona and keeps object URLs out of the stored record", async () => {
    const { gateway, store } = await setup();
    const updated = await gateway.updateProfile({
      displayName: "  Ash  Vale ",
      bio: " hi ",
      favoriteGames: "",
      accent: "#fff",
    });
    expect(updated).toMatchObject({ displayName: "Ash  Vale", initials: "AV", bio: "hi", accent: "#fff" });
    await expect(gateway.uploadProfileAvatar(new File(["x"], "a.txt", { type: "text/plain" }))).rejects.toThrow(
      demoSentences.avatar,
    );
    const big = new File([new Uint8Array(5 * 1024 * 1024 + 1)], "big.png", { type: "image/png" });
    await expect(gateway.uploadProfileAvatar(big)).rejects.toThrow(demoSentences.avatar);
    const withAvatar = await gateway.uploadProfileAvatar(new File(["x"], "a.png", { type: "image/png" }));
    expect(withAvatar.avatarUrl).toMatch(/^blob:/);
    expect(JSON.stringify(store.record)).not.toContain("blob:");
    expect((await gateway.deleteProfileAvatar()).avatarUrl).toBeUndefined();
  });
});

describe("private messages", () => {
  it("pages 60 messages to the newest 50 with the 11th message's time as cursor", async () => {
    const { gateway, tick } = await setup();
    const [conversation] = await gateway.listDirectConversations();
    const sent: string[] = [];
    for (let i = 0; i < 59; i++) {
      tick(1000);
      sent.push((await gateway.sendDirectMessage(conversation.id, `m${i}`)).createdAt);
    }
    const all = [new Date(NOW - 14 * 60_000).toISOString(), ...sent];
    const page = await gateway.loadDirectMessages(conversation.id);
    expect(page.items).toHaveLength(50);
    expect(page.hasMore).toBe(true);
    expect(page.nextBefore).toBe(all[10]);
    expect(page.items[49].body).toBe("m58");
    const older = await gateway.loadDirectMessages(conversation.id, page.nextBefore);
    expect(older.items).toHaveLength(10);
    expect(older.hasMore).toBe(false);
    expect("nextBefore" in older).toBe(false);
  });

  it("counts unread messages and marks a conversation read", async () => {
    const { gateway, tick } = await setup();
    const [conversation] = await gateway.listDirectConversations();
    expect(conversation).toMatchObject({ id: "direct-corin-wick", unreadCount: 1, participant: { id: "wick" } });
    tick(1000);
    await gateway.markDirectConversationRead(conversation.id);
    expect((await gateway.load()).directUnreadCount).toBe(0);
    expect((await gateway.listDirectConversations())[0].unreadCount).toBe(0);
  });

  it("refuses bad input with its sentences", async () => {
    const { gateway } = await setup();
    await expect(gateway.sendDirectMessage("direct-corin-wick", "   ")).rejects.toThrow(demoSentences.emptyMessage);
    await expect(gateway.loadDirectMessages("someone-else")).rejects.toThrow(demoSentences.conversationNotFound);
    await expect(gateway.openDirectConversation("corin")).rejects.toThrow(demoSentences.chatUnavailable);
    await expect(
      gateway.uploadDirectAttachment("direct-corin-wick", new File([], "e.png", { type: "image/png" })),
    ).rejects.toThrow(demoSentences.chatImage);
    await expect(
      gateway.uploadDirectAttachment("direct-corin-wick", new File(["x"], "a.svg", { type: "image/svg+xml" })),
    ).rejects.toThrow(demoSentences.chatImage);
    await expect(gateway.getDirectAttachment("direct-corin-wick", "nope")).rejects.toThrow(
      demoSentences.chatImageNotFound,
    );
    const image = await gateway.uploadDirectAttachment(
      "direct-corin-wick",
      new File(["x"], "a.png", { type: "image/png" }),
    );
    const message = await gateway.sendDirectMessage("direct-corin-wick", "", [image.id, "unknown"]);
    expect(message.attachments.map((a) => a.id)).toEqual([image.id]);
  });

  it("finds contacts by query, excluding the current persona, and opens a new conversation once", async () => {
    const { gateway } = await setup();
    expect((await gateway.listDirectContacts("TAMBER")).map((c) => c.handle)).toEqual(["tamberworks"]);
    const all = await gateway.listDirectContacts();
    expect(all.map((c) => c.id)).not.toContain("corin");
    expect(all.map((c) => c.displayName)).toEqual(["Dace", "Lune", "Oki", "Tamber", "Wick"]);
    const first = await gateway.openDirectConversation("lune");
    const again = await gateway.openDirectConversation("lune");
    expect(again.id).toBe(first.id);
    expect(first).toMatchObject({ unreadCount: 0, participant: { sharedTownNames: ["Sunday Survivors"] } });
    expect("lastMessage" in first).toBe(false);
  });
});

describe("the Capital", () => {
  it("an open table without a capacity counts 8 seats; its host holds one and a member joining takes another", async () => {
    const { gateway } = await setup();
    const table = await gateway.createCapitalOpenTable({ title: "Raid", description: "Go", durationMinutes: 90 });
    expect(table).toMatchObject({ seatsTaken: 1, seatsRemaining: 7, canJoin: false, destinationReady: true });
    expect(table.event).toMatchObject({ status: "live", capacity: 8, durationMinutes: 90, category: "game_night" });
    const state = await gateway.load();
    expect(state.town.feed[0]).toMatchObject({ body: "New event: Raid", eventId: table.event.id });
    const overview = await gateway.loadCapitalOverview();
    expect(overview.openTables).toHaveLength(1);
    expect(overview.openTables[0]).toMatchObject({ seatsRemaining: 7, canJoin: false });
    expect(overview.emptyState).toBeUndefined();
    expect(overview.openTables[0].event.currentUserResponse).toBe("going");
    // The host already holds a seat; another member takes one.
    expect(await gateway.joinCapitalOpenTable(table.event.id)).toEqual({
      eventId: table.event.id,
      outcome: "already_joined",
    });
    await gateway.switchRole("friend");
    expect(await gateway.joinCapitalOpenTable(table.event.id)).toEqual({ eventId: table.event.id, outcome: "joined" });
    expect((await gateway.loadCapitalOverview()).openTables[0]).toMatchObject({
      seatsRemaining: 6,
      destinationReady: true,
    });
    await gateway.switchRole("host");
    await gateway.endCapitalOpenTable(table.event.id);
    await expect(gateway.joinCapitalOpenTable(table.event.id)).rejects.toThrow(demoSentences.openTableGone);
    expect((await gateway.loadCapitalOverview()).emptyState).toBe(
      "The concourse is quiet. Open a Table or meet at the next anchor night.",
    );
  });
});

describe("notifications", () => {
  it("a friend neither reads nor opens host-only notifications", async () => {
    const { gateway } = await setup();
    await gateway.switchRole("friend");
    await gateway.markAllNotificationsRead();
    let state = await gateway.load();
    expect(state.notifications.map((n) => n.readAt === null)).toEqual([false, false, false]);
    await gateway.switchRole("host");
    await gateway.openNotification("notice-update");
    state = await gateway.load();
    expect(state.currentView).toBe("mods");
  });
});

describe("desktop store file, page side", () => {
  it("a preference changed before a restart is there after it", async () => {
    vi.useFakeTimers();
    const file = new Map<string, unknown>(); // what is on disk
    let memory = new Map<string, unknown>(); // the host store's values
    // The host writes the file the store's `autoSave` delay after its last change.
    let delay: unknown;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const writeFile = () => {
      file.clear();
      for (const [key, value] of memory) file.set(key, value);
    };
    window.__QUILLORA__ = {
      listen: () => () => {},
      invoke: (async (name: string, args: Record<string, unknown>) => {
        if (name === "plugin:store|load") {
          memory = new Map(file);
          delay = (args.options as { autoSave?: unknown } | undefined)?.autoSave;
          return 1;
        }
        if (name === "plugin:store|get")
          return { value: memory.get(args.key as string) ?? null, exists: memory.has(args.key as string) };
        if (name === "plugin:store|set") {
          memory.set(args.key as string, JSON.parse(JSON.stringify(args.value)));
          clearTimeout(timer);
          if (typeof delay === "number") timer = setTimeout(writeFile, delay);
          return null;
        }
        throw `Command ${name} not found`;
      }) as never,
    };
    try {
      const first = new PrototypeGateway();
      await first.load();
      await first.setUiScale(1.15);
      await first.setSidebarPreference("compact");
      await vi.advanceTimersByTimeAsync(120);

      const afterRestart = new PrototypeGateway();
      const state = await afterRestart.load();
      expect(state).toMatchObject({ uiScale: 1.15, sidebarPreference: "compact", experienceMode: "prototype" });
    } finally {
      delete window.__QUILLORA__;
      vi.useRealTimers();
    }
  });
});
