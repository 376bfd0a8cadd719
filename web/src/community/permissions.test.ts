import { describe, expect, it } from "vitest";
import { allTownPermissions, canOpenMemberArea, hasPermission, memberToolPermissions } from "./permissions";

describe("Town permissions", () => {
  it.each([
    ["host with no permissions", "host", [], "manage_backups", true],
    ["host and an unknown name", "host", [], "not_a_permission", true],
    ["friend with the name", "friend", ["kick_members"], "kick_members", true],
    ["friend, other letter case", "friend", ["view_audit"], "View_Audit", false],
    ["friend without it", "friend", ["view_audit"], "manage_town", false],
    ["friend with an unknown name the service listed", "friend", ["beta_tools"], "beta_tools", true],
  ])("%s", (_name, role, currentPermissions, permission, expected) => {
    expect(hasPermission({ role, currentPermissions }, permission)).toBe(expected);
  });

  it.each([
    ["host", [], true],
    ["friend", ["view_audit"], true],
    ["friend", ["moderate_posts"], false],
    ["friend", [], false],
  ])("member area: %s %j", (role, currentPermissions, expected) => {
    expect(canOpenMemberArea({ role, currentPermissions })).toBe(expected);
  });

  it("lists the 20 permissions in order without duplicates, and the six member tools", () => {
    expect(allTownPermissions).toHaveLength(20);
    expect(new Set(allTownPermissions).size).toBe(20);
    expect(allTownPermissions[0]).toBe("manage_town");
    expect(allTownPermissions[19]).toBe("manage_backups");
    expect([...memberToolPermissions]).toEqual([
      "manage_roles",
      "manage_members",
      "kick_members",
      "ban_members",
      "review_reports",
      "view_audit",
    ]);
    expect(Object.isFrozen(allTownPermissions)).toBe(true);
  });
});
