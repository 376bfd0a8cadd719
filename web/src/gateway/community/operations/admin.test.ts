// Town administration against the fake service: the operation table, then role overlays and the invite code.
import { describe, expect, it } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";

const T = TOWNS.ember;
const skips = { answers: undefined };
const rolePermission = { fails: "Role management permission required" };
const newRole = {
  name: "Scout",
  description: "Finds loot",
  icon: "map",
  accent: "#9ccc65",
  position: 20,
  permissions: ["manage_events"],
  isDefault: false,
};
const wireRole = {
  name: "Scout",
  description: "Finds loot",
  icon: "map",
  accent: "#9ccc65",
  position: 20,
  permissions: ["manage_events"],
  is_default: false,
};

const rows: OperationRow[] = [
  {
    name: "updateTownIdentity",
    call: (gw) => gw.updateTownIdentity("Ember Deep", "Lights out", "#123456"),
    request: {
      method: "PATCH",
      path: () => `/towns/${T}`,
      body: { name: "Ember Deep", tagline: "Lights out", accent: "#123456" },
    },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town).toMatchObject({ name: "Ember Deep", tagline: "Lights out" }),
  },
  {
    name: "updateTownIdentity by a member who is not the owner",
    account: "moderator",
    call: (gw) => gw.updateTownIdentity("Ember Deep", "", "#123456"),
    request: null,
    noTown: skips,
    after: "none",
  },
  {
    name: "updateTownAppearance without a hero sends null",
    call: (gw) => gw.updateTownAppearance({ scene: "quiet", focalX: 40, focalY: 60, overlay: 70, blur: 2 }),
    request: {
      method: "PATCH",
      path: () => `/towns/${T}/appearance`,
      body: {
        hero_attachment_id: null,
        hero_scene: "quiet",
        hero_focal_x: 40,
        hero_focal_y: 60,
        hero_overlay: 70,
        hero_blur: 2,
      },
    },
    noTown: { fails: "Town appearance permission required" },
    after: "refresh",
    check: (_a, state) => expect(state.town.appearance).toMatchObject({ scene: "quiet", focalX: 40, blur: 2 }),
  },
  {
    name: "updateTownAppearance without manage_town or manage_media",
    account: "friend",
    call: (gw) =>
      gw
        .updateTownAppearance({ scene: "quiet", focalX: 40, focalY: 60, overlay: 70, blur: 2 })
        .catch((error: Error) => error.message),
    request: null,
    noTown: { answers: "Town appearance permission required" },
    after: "none",
    check: (answer) => expect(answer).toBe("Town appearance permission required"),
  },
  {
    name: "createTownRole",
    call: (gw) => gw.createTownRole(newRole),
    request: { method: "POST", path: () => `/towns/${T}/roles`, body: wireRole },
    noTown: rolePermission,
    after: "refresh",
    check: (role, state) => {
      expect(role).toMatchObject({ name: "Scout", isDefault: false });
      expect(state.town.roles.map((entry) => entry.name)).toContain("Scout");
    },
  },
  {
    name: "createTownRole without manage_roles",
    account: "moderator",
    call: (gw) => gw.createTownRole(newRole).catch((error: Error) => error.message),
    request: null,
    noTown: { answers: "Role management permission required" },
    after: "none",
    check: (answer) => expect(answer).toBe("Role management permission required"),
  },
  {
    name: "updateTownRole overlays the held role",
    call: (gw) => gw.updateTownRole("role-ember-warden", { name: "Keeper" }),
    request: {
      method: "PATCH",
      path: () => `/towns/${T}/roles/role-ember-warden`,
      body: {
        name: "Keeper",
        description: "Keeps the peace",
        icon: "shield",
        accent: "#e0a458",
        position: 10,
        permissions: ["view_audit", "manage_invites", "review_reports"],
        is_default: false,
      },
    },
    noTown: rolePermission,
    after: "refresh",
    check: (role) => expect(role).toMatchObject({ id: "role-ember-warden", name: "Keeper" }),
  },
  {
    name: "updateTownRole for a role the state does not hold",
    call: (gw, id) => gw.updateTownRole(id("role-gone"), { name: "Keeper" }).catch((error: Error) => error.message),
    request: null,
    noTown: { answers: "Role management permission required" },
    after: "none",
    check: (answer) => expect(answer).toBe("Town role not found"),
  },
  {
    name: "deleteTownRole",
    call: (gw, id) => gw.deleteTownRole(id("role-ember-warden")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/roles/${seg("role-ember-warden")}` },
    noTown: rolePermission,
    after: "refresh",
    check: (_a, state) => expect(state.town.roles.some((role) => role.id === "role-ember-warden")).toBe(false),
  },
  {
    name: "assignTownRoles",
    call: (gw, id) => gw.assignTownRoles(id("u-friend"), ["role-ember-warden"]),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/members/${seg("u-friend")}/roles`,
      body: { role_ids: ["role-ember-warden"] },
    },
    noTown: rolePermission,
    after: "refresh",
  },
  {
    name: "removeMember",
    call: (gw, id) => gw.removeMember(id("u-friend")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/members/${seg("u-friend")}` },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.town.memberships.some((entry) => entry.profileId === "u-friend")).toBe(false);
    },
  },
  {
    name: "removeMember on the user's own id",
    call: (gw) => gw.removeMember("u-owner"),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "banMember sends the trimmed reason",
    call: (gw, id) => gw.banMember(id("u-friend"), "  grief  "),
    request: { method: "POST", path: (seg) => `/towns/${T}/members/${seg("u-friend")}/ban`, body: { reason: "grief" } },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.townBans.map((ban) => ban.userId)).toContain("u-friend");
    },
  },
  {
    name: "banMember with two letters between spaces",
    call: (gw, id) => gw.banMember(id("u-friend"), "  ab  "),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "resolveModerationReport",
    call: (gw, id) => gw.resolveModerationReport(id("report-ember-1")),
    request: {
      method: "PATCH",
      path: (seg) => `/towns/${T}/reports/${seg("report-ember-1")}`,
      body: { status: "resolved" },
    },
    noTown: { answers: false },
    after: "refresh",
    check: (answer) => expect(answer).toBe(true),
  },
  {
    name: "resolveModerationReport without review_reports",
    account: "friend",
    call: (gw, id) => gw.resolveModerationReport(id("report-ember-1")),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "revokeTownBan",
    call: (gw, id) => gw.revokeTownBan(id("ban-ember-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/bans/${seg("ban-ember-1")}` },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.townBans).toEqual([]);
    },
  },
  {
    name: "createInvite with the defaults",
    call: (gw) => gw.createInvite(),
    request: { method: "POST", path: () => `/towns/${T}/invites`, body: { expires_hours: 168, max_uses: 1 } },
    noTown: { answers: "" },
    after: "state",
    check: (url, state) => {
      expect(url).toMatch(/^https:\/\/quillora\.test\/invite\/INVITE-/);
      expect(state.town.inviteCode).toBe(String(url).split("/").pop());
      expect(state.inviteModalOpen).toBe(true);
    },
  },
  {
    name: "createInvite without manage_invites",
    account: "friend",
    call: (gw) => gw.createInvite({ expiresHours: 1 }),
    request: null,
    noTown: { answers: "" },
    after: "none",
    check: (answer) => expect(answer).toBe(""),
  },
  {
    name: "revokeInvite",
    call: (gw, id) => gw.revokeInvite(id("invite-ember-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/invites/${seg("invite-ember-1")}` },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.invites[0].revoked).toBe(true),
  },
  {
    name: "openInviteModal",
    call: (gw) => gw.openInviteModal(true),
    request: null,
    noTown: skips,
    after: "state",
    check: (_a, state) => expect(state.inviteModalOpen).toBe(true),
  },
];

describe("Town administration operations", () => {
  runOperationTable(rows);
});

describe("Town administration details", () => {
  useFakeService();

  it("the invite code stays the Town's through later refreshes", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    await gateway.createInvite({ maxUses: 3 });
    const code = gateway.state!.town.inviteCode;
    await gateway.refresh();
    expect(gateway.state!.town.inviteCode).toBe(code);
  });

  it("openInviteModal(false) closes for anyone; opening without manage_invites changes nothing", async () => {
    const { gateway } = signedInGateway("friend", { hidden: true });
    await gateway.load();
    gateway.mutate((draft) => {
      draft.inviteModalOpen = true;
    });
    await gateway.openInviteModal(false);
    expect(gateway.state!.inviteModalOpen).toBe(false);
    await gateway.openInviteModal(true);
    expect(gateway.state!.inviteModalOpen).toBe(false);
  });

  it("the owner passes every guard whatever currentPermissions holds", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    gateway.mutate((draft) => {
      draft.currentPermissions = [];
    });
    expect(await gateway.resolveModerationReport("report-ember-1")).toBe(true);
  });
});
