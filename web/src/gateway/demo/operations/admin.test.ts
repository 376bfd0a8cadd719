import { describe, expect, it } from "vitest";
import { allTownPermissions } from "../../../community/permissions";
import { demoHarness } from "../testHarness";
import { adminSentences } from "./admin";

const custom = {
  name: "Quartermaster",
  description: "Keeps the stores",
  icon: "box",
  accent: "#fff",
  position: 30,
  permissions: ["manage_events"],
  isDefault: false,
};

describe("roles", () => {
  it("deleting refuses starter, default, held and unknown roles, in that order of checks", async () => {
    const { gateway, state } = await demoHarness();
    await expect(gateway.deleteTownRole("sunday-neighbor")).rejects.toThrow(adminSentences.starterRole);
    const role = await gateway.createTownRole(custom);
    await gateway.assignTownRoles("oki", [role.id]);
    await expect(gateway.deleteTownRole(role.id)).rejects.toThrow(adminSentences.roleHeld);
    const fallback = await gateway.createTownRole({ ...custom, name: "Newcomer", isDefault: true });
    await expect(gateway.deleteTownRole(fallback.id)).rejects.toThrow(adminSentences.defaultRole);
    await expect(gateway.deleteTownRole("nope")).rejects.toThrow(adminSentences.roleNotFound);
    await gateway.assignTownRoles("oki", []);
    await gateway.deleteTownRole(role.id);
    const now = await state();
    expect(now.town.roles.some((entry) => entry.id === role.id)).toBe(false);
    expect(now.auditEvents.map((event) => event.action)).toEqual([
      "role.deleted",
      "member.roles_updated",
      "role.created",
      "member.roles_updated",
      "role.created",
    ]);
    expect(now.town.roles.filter((entry) => entry.isDefault).map((entry) => entry.name)).toEqual(["Newcomer"]);
  });

  it("assigning the Steward to a Neighbor gives both roles, the Steward's permissions and position 70", async () => {
    const { gateway, state } = await demoHarness();
    await expect(gateway.assignTownRoles("corin", ["sunday-steward"])).rejects.toThrow(adminSentences.hierarchy);
    await gateway.assignTownRoles("wick", ["sunday-steward"]);
    const now = await state();
    const wick = now.town.memberships.find((membership) => membership.profileId === "wick")!;
    expect(wick.roles.map((role) => role.name)).toEqual(["Neighbor", "Town Steward"]);
    expect(wick.highestRolePosition).toBe(70);
    expect(wick.effectivePermissions).toContain("ban_members");
    expect(now.town.roles.find((role) => role.id === "sunday-steward")?.memberCount).toBe(2);
    expect(now.auditEvents[0]).toMatchObject({
      action: "member.roles_updated",
      targetId: "wick",
      detail: "Neighbor, Town Steward",
    });
  });

  it("an update reaches the members holding the role but not the owner; an unknown role commits and then fails", async () => {
    const { gateway, state, store } = await demoHarness();
    await gateway.updateTownRole("sunday-neighbor", { permissions: ["manage_voice"] });
    const now = await state();
    const byId = Object.fromEntries(now.town.memberships.map((membership) => [membership.profileId, membership]));
    expect(byId.wick.effectivePermissions).toEqual(["manage_voice"]);
    expect(byId.corin.effectivePermissions).toEqual([...allTownPermissions]);
    const saves = store.saves;
    await expect(gateway.updateTownRole("nope", { name: "x" })).rejects.toThrow(adminSentences.roleNotFound);
    expect(store.saves).toBe(saves + 1);
  });

  it("a friend without role management is refused", async () => {
    const { gateway } = await demoHarness();
    await gateway.switchRole("friend");
    await expect(gateway.createTownRole(custom)).rejects.toThrow(adminSentences.roles);
  });
});

describe("moderation", () => {
  it("a ban needs a reason of three characters; it removes the member and records one audit event", async () => {
    const { gateway, state, store } = await demoHarness();
    const saves = store.saves;
    expect(await gateway.banMember("tamber", " no ")).toBe(false);
    expect(await gateway.banMember("corin", "owner")).toBe(false);
    expect(store.saves).toBe(saves);
    expect(await gateway.banMember("tamber", "  griefing  ")).toBe(true);
    const now = await state();
    expect(now.town.memberships.some((membership) => membership.profileId === "tamber")).toBe(false);
    expect(now.town.profiles.find((profile) => profile.id === "tamber")?.status).toBe("offline");
    expect(now.town.voiceRooms.flatMap((room) => room.participants).some((entry) => entry.profileId === "tamber")).toBe(
      false,
    );
    expect(
      now.town.feed.some((post) => Object.values(post.reactions).some((people) => people.includes("tamber"))),
    ).toBe(false);
    expect(now.townBans).toMatchObject([{ userId: "tamber", reason: "griefing", bannedBy: "corin", revokedAt: null }]);
    expect(now.auditEvents.map((event) => event.action)).toEqual(["member.banned"]);
    expect(await gateway.revokeTownBan(now.townBans[0].id)).toBe(true);
    expect(await gateway.revokeTownBan(now.townBans[0].id)).toBe(false);
  });

  it("a report needs a post of the current Town and notifies the host with the target's id", async () => {
    const { gateway, state } = await demoHarness();
    expect(await gateway.reportPost("capital-welcome", "wick", "spam spam")).toBe(false);
    expect(await gateway.reportPost("post-update", "wick", "no")).toBe(false);
    expect(await gateway.reportPost("post-update", "wick", "  spoilers  ")).toBe(true);
    const now = await state();
    expect(now.moderationReports).toMatchObject([
      { postId: "post-update", targetUserId: "wick", reason: "spoilers", status: "open" },
    ]);
    expect(now.notifications[0]).toMatchObject({
      title: "A Town report needs review",
      body: "Private report about wick",
      hostOnly: true,
      view: "members",
    });
    expect(await gateway.resolveModerationReport(now.moderationReports[0].id)).toBe(true);
    expect((await state()).auditEvents[0]).toMatchObject({
      action: "report.resolved",
      detail: "Reviewed by the Town host",
    });
  });

  it("blocking hides the person's posts and voice presence; unblocking does not bring posts back", async () => {
    const { gateway, state } = await demoHarness();
    expect(await gateway.blockProfile("corin")).toBe(false);
    expect(await gateway.blockProfile("wick")).toBe(true);
    let now = await state();
    expect(now.blockedProfileIds).toEqual(["wick"]);
    expect(now.town.feed.some((post) => post.authorId === "wick")).toBe(false);
    expect(now.town.voiceRooms.flatMap((room) => room.participants).some((entry) => entry.profileId === "wick")).toBe(
      false,
    );
    expect(await gateway.unblockProfile("wick")).toBe(true);
    expect(await gateway.unblockProfile("wick")).toBe(false);
    now = await state();
    expect(now.town.feed.some((post) => post.authorId === "wick")).toBe(false);
  });
});

describe("Town settings and voice rooms", () => {
  it("appearance is rounded and clamped; without the permissions it is refused", async () => {
    const { gateway, state } = await demoHarness();
    await gateway.updateTownAppearance({
      scene: "live",
      focalX: 120.4,
      focalY: -3,
      overlay: 20,
      blur: 30,
      heroAttachmentId: "att-1",
    });
    expect((await state()).town.appearance).toEqual({
      scene: "live",
      focalX: 100,
      focalY: 0,
      overlay: 35,
      blur: 16,
      heroAttachmentId: "att-1",
    });
    await gateway.switchRole("friend");
    await expect(
      gateway.updateTownAppearance({ scene: "quiet", focalX: 50, focalY: 50, overlay: 60, blur: 0 }),
    ).rejects.toThrow(adminSentences.appearance);
  });

  it("identity: a blank name keeps the name; long texts are cut; the directory keeps the old name", async () => {
    const { gateway, state } = await demoHarness();
    await gateway.updateTownIdentity("   ", " New tagline ", "#123456");
    let now = await state();
    expect(now.town).toMatchObject({ name: "Sunday Survivors", tagline: "New tagline", accent: "#123456" });
    await gateway.updateTownIdentity("N".repeat(60), "t".repeat(120), "#123456");
    now = await state();
    expect(now.town.name).toHaveLength(48);
    expect(now.town.server.name).toBe(now.town.name);
    expect(now.town.tagline).toHaveLength(100);
    expect(now.townDirectory[0].name).toBe("Sunday Survivors");
  });

  it("voice rooms: names are trimmed and cut to 32; too short or unpermitted is ignored", async () => {
    const { gateway, state } = await demoHarness();
    await gateway.createVoiceRoom(" x ");
    await gateway.createVoiceRoom(`  ${"Raid planning ".repeat(4)}`);
    let rooms = (await state()).town.voiceRooms;
    expect(rooms.map((room) => room.name).slice(3)).toEqual(["Raid planning Raid planning Raid"]);
    await gateway.renameVoiceRoom(rooms[3].id, "  War room ");
    await gateway.switchRole("friend");
    await gateway.renameVoiceRoom(rooms[3].id, "Mine");
    rooms = (await state()).town.voiceRooms;
    expect(rooms[3]).toMatchObject({ name: "War room", kind: "custom", participants: [] });
  });
});
