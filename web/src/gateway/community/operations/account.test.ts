// The account operations against the fake service: the operation table, then profiles, device sign-outs,
// blocks and notifications.
import { describe, expect, it, vi } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import { readSession, storeSession } from "../../../community/session";
import { CommunityRequestError } from "../../../community/errors";
import type { VoiceMediaEngine } from "../media";

const T = TOWNS.ember;
const local = { answers: undefined };

const rows: OperationRow[] = [
  {
    name: "updateProfile",
    call: (gw) =>
      gw.updateProfile({ displayName: "Corin Ash", bio: "Night owl", favoriteGames: "Valheim", accent: "#112233" }),
    request: {
      method: "PATCH",
      path: () => "/auth/profile",
      body: { display_name: "Corin Ash", bio: "Night owl", favorite_games: "Valheim", accent: "#112233" },
    },
    noTown: "sends",
    after: "state",
    check: (profile, state) => {
      expect(profile).toMatchObject({ displayName: "Corin Ash", initials: "CA", status: "online" });
      expect(state.town.profiles.find((entry) => entry.id === "u-owner")).toMatchObject({
        displayName: "Corin Ash",
        accent: "#112233",
      });
    },
  },
  {
    name: "uploadProfileAvatar",
    call: (gw) => gw.uploadProfileAvatar(new File(["png"], "me.png", { type: "image/png" })),
    request: {
      method: "PUT",
      path: () => "/auth/profile/avatar",
      headers: { "content-type": expect.stringContaining("multipart/form-data") },
    },
    noTown: "sends",
    after: "state",
    check: (profile) => expect((profile as { avatarUrl: string }).avatarUrl).toMatch(/\/avatars\/u-owner\.png$/),
  },
  {
    name: "deleteProfileAvatar",
    call: (gw) => gw.deleteProfileAvatar(),
    request: { method: "DELETE", path: () => "/auth/profile/avatar" },
    noTown: "sends",
    after: "state",
    check: (profile) => expect(profile).not.toHaveProperty("avatarUrl"),
  },
  {
    name: "revokeAccountSession of another device",
    account: "moderator",
    setup: async ({ gw, world }) => {
      world.data.sessions.push({ ...world.data.sessions[0], id: "session-laptop", token: "token-laptop" });
      await gw.refresh();
    },
    call: (gw) => gw.revokeAccountSession("session-laptop"),
    request: { method: "DELETE", path: () => "/auth/sessions/session-laptop" },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.accountSessions.map((entry) => entry.id)).toEqual(["session-moderator"]);
    },
  },
  {
    name: "revokeAccountSession of a session the state does not hold",
    call: (gw, id) => gw.revokeAccountSession(id("session-gone")),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "acceptInvite",
    account: "newcomer",
    call: (gw) => gw.acceptInvite("ember-join-1"),
    request: { method: "POST", path: () => "/invites/accept", body: { token: "ember-join-1" } },
    noTown: "sends",
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.townDirectory.map((entry) => entry.id)).toContain(T);
    },
  },
  {
    name: "blockProfile",
    call: (gw, id) => gw.blockProfile(id("u-friend")),
    request: { method: "PUT", path: (seg) => `/towns/${T}/blocks/${seg("u-friend")}` },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.blockedProfileIds).toContain("u-friend");
    },
  },
  {
    name: "blockProfile on the user's own id",
    call: (gw) => gw.blockProfile("u-owner"),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "unblockProfile",
    call: (gw, id) => gw.unblockProfile(id("u-banned")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/blocks/${seg("u-banned")}` },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.blockedProfileIds).toEqual([]);
    },
  },
  {
    name: "markNotificationRead",
    call: (gw, id) => gw.markNotificationRead(id("note-owner-1")),
    request: { method: "POST", path: (seg) => `/notifications/${seg("note-owner-1")}/read` },
    noTown: "sends",
    after: "refresh",
    check: (_a, state) => expect(state.notifications.every((note) => note.readAt)).toBe(true),
  },
  {
    name: "markAllNotificationsRead marks only the unread ones",
    call: (gw) => {
      gw.mutate((draft) => {
        draft.notifications.find((note) => note.id === "note-owner-1")!.readAt = null;
      });
      return gw.markAllNotificationsRead();
    },
    request: { method: "POST", path: () => "/notifications/note-owner-1/read" },
    noTown: "sends",
    after: "refresh",
    check: (_a, state) => expect(state.notifications.every((note) => note.readAt)).toBe(true),
  },
  {
    name: "openNotification",
    call: (gw, id) => gw.openNotification(id("note-owner-1")),
    request: { method: "POST", path: (seg) => `/notifications/${seg("note-owner-1")}/read` },
    noTown: "sends",
    after: "refresh",
    check: (_a, state) => expect(state.currentView).toBe("events"),
  },
  ...(
    [
      ["setNotifications", false, "notificationsEnabled"],
      ["setRunAtStartup", false, "runAtStartup"],
      ["setUiScale", 1.25, "uiScale"],
      ["setUiDensity", "compact", "uiDensity"],
      ["setSidebarPreference", "compact", "sidebarPreference"],
    ] as const
  ).map(([operation, value, key]): OperationRow => ({
    name: operation,
    call: (gw) => (gw[operation] as (value: unknown) => Promise<void>)(value),
    request: null,
    noTown: local,
    after: "state",
    check: (_a, state, { gw }) => {
      expect(state[key]).toBe(value);
      expect((gw.preferences as unknown as { record: Record<string, unknown> }).record[key]).toBe(value);
    },
  })),
];

describe("account operations", () => {
  runOperationTable(rows);
});

describe("account details", () => {
  const fake = useFakeService();

  it("a profile change keeps each profile's presence and game, and the stored session shows the new name", async () => {
    storeSession(
      {
        access_token: "token-friend",
        expires_at: "2099-01-01T00:00:00.000Z",
        user: {
          id: "u-friend",
          email: "friend@quillora.test",
          handle: "wick",
          display_name: "Wick Ashford",
          accent: "#8fb8de",
        },
      },
      false,
    );
    const { gateway } = signedInGateway("friend", { hidden: true });
    await gateway.load();
    gateway.mutate((draft) => {
      const me = draft.town.profiles.find((entry) => entry.id === "u-friend")!;
      Object.assign(me, { status: "playing", game: "Factorio", activitySource: "steam", steamAppId: 427520 });
    });
    await gateway.updateProfile({ displayName: "Wick Vale", bio: "", favoriteGames: "", accent: "#000000" });
    expect(gateway.state!.town.profiles.find((entry) => entry.id === "u-friend")).toMatchObject({
      displayName: "Wick Vale",
      initials: "WV",
      status: "playing",
      game: "Factorio",
      steamAppId: 427520,
    });
    expect(gateway.session.user.displayName).toBe("Wick Vale");
    expect(gateway.session.token).toBe("token-friend");
    expect(readSession()).toMatchObject({
      token: "token-friend",
      user: { displayName: "Wick Vale", email: "friend@quillora.test" },
    });
  });

  it("a failed profile change leaves the stored session and the profiles as they were", async () => {
    const { gateway } = signedInGateway("friend", { hidden: true });
    await gateway.load();
    fake.service.on("PATCH", "/auth/profile", { status: 422, body: { detail: "Display name is taken" } });
    const before = structuredClone(gateway.state!.town.profiles);
    await expect(
      gateway.updateProfile({ displayName: "Corin Vale", bio: "", favoriteGames: "", accent: "#000000" }),
    ).rejects.toThrow("Display name is taken");
    expect(gateway.state!.town.profiles).toEqual(before);
    expect(gateway.session.user.displayName).toBe("Wick Ashford");
  });

  it("revoking this device's own session removes the stored session and reloads the page", async () => {
    const harness = signedInGateway("moderator", { hidden: true });
    storeSession(
      {
        access_token: "token-moderator",
        expires_at: "2099-01-01T00:00:00.000Z",
        user: { id: "u-moderator", email: "", handle: "tamber", display_name: "Tamber Reed", accent: "#e0a458" },
      },
      false,
    );
    await harness.gateway.load();
    expect(await harness.gateway.revokeAccountSession("session-moderator")).toBe(true);
    expect(readSession()).toBeNull();
    expect(harness.reloads).toBe(1);
  });

  it("blocking drops the voice connection without its leave cue, and a failure of that is ignored", async () => {
    const disconnect = vi.fn(async () => {
      throw new Error("engine gone");
    });
    const { gateway } = signedInGateway("owner", {
      voiceMedia: () => ({ connected: true, disconnect }) as unknown as VoiceMediaEngine,
    });
    await gateway.load();
    expect(await gateway.blockProfile("u-friend")).toBe(true);
    expect(disconnect).toHaveBeenCalledWith(false);
  });

  it("marking all read with none unread sends nothing and refreshes once", async () => {
    const { gateway } = signedInGateway("friend", { hidden: true });
    await gateway.load();
    fake.service.log.length = 0;
    await gateway.markAllNotificationsRead();
    expect(fake.service.log.filter((entry) => entry.path.startsWith("/notifications/"))).toEqual([]);
    expect(fake.service.log.filter((entry) => entry.method === "GET" && entry.path === "/towns")).toHaveLength(1);
  });

  it("marking all read: one failure rejects without a refresh, the others still reach the service", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    gateway.mutate((draft) => {
      for (const note of draft.notifications) note.readAt = null;
    });
    fake.service.on("POST", "/notifications/note-owner-1/read", { status: 500 });
    fake.service.log.length = 0;
    await expect(gateway.markAllNotificationsRead()).rejects.toBeInstanceOf(CommunityRequestError);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(fake.service.log.map((entry) => `${entry.method} ${entry.path}`).sort()).toEqual([
      "POST /notifications/note-owner-1/read",
      "POST /notifications/note-owner-2/read",
    ]);
  });

  it("a notification whose mark failed is not opened", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.on("POST", "/notifications/note-owner-1/read", { status: 500 });
    await expect(gateway.openNotification("note-owner-1")).rejects.toBeInstanceOf(CommunityRequestError);
    expect(gateway.state!.currentView).not.toBe("events");
  });
});
