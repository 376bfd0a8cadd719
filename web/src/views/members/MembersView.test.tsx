import { act, cleanup, fireEvent, render, screen, waitFor, configure } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Membership, TownRole } from "../../community/records";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import type { GatewayState } from "../../gateway";
import MembersView from "./MembersView";
import {
  canDeleteRole,
  memberActions,
  memberFigures,
  permissionGroups,
  rolePermissionSummary,
  toggleRole,
} from "./rules";

// Answers can be slow on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

afterEach(cleanup);

const role = (extra: Partial<TownRole> = {}): TownRole =>
  ({
    id: "r1",
    name: "Watch",
    description: "",
    icon: "shield",
    accent: "#fff",
    position: 10,
    permissions: [],
    isDefault: false,
    isSystem: false,
    memberCount: 0,
    ...extra,
  }) as TownRole;
const membership = (extra: Partial<Membership> = {}): Membership =>
  ({
    profileId: "p1",
    role: "member",
    roles: [],
    joinedAt: "",
    lastSeenAt: "",
    effectivePermissions: [],
    highestRolePosition: 0,
    manageableByRequester: true,
    ...extra,
  }) as Membership;

describe("member rules", () => {
  it("has 20 permissions in six groups, each once", () => {
    const all = permissionGroups.flatMap((group) => group.permissions.map(([id]) => id));
    expect(permissionGroups).toHaveLength(6);
    expect(new Set(all).size).toBe(20);
  });

  it.each<[string, Partial<Membership>, boolean, string[], object]>([
    [
      "owner, viewed by the owner",
      { role: "owner" },
      true,
      [],
      { founderNote: true, place: false, remove: false, ban: false },
    ],
    [
      "owner, viewed with manage_members",
      { role: "owner" },
      false,
      ["manage_members", "ban_members"],
      { founderNote: true, ban: false },
    ],
    [
      "owner, viewed by a plain member",
      { role: "owner" },
      false,
      ["kick_members"],
      { founderNote: false, remove: false },
    ],
    [
      "not manageable",
      { manageableByRequester: false },
      false,
      ["manage_roles", "kick_members", "ban_members"],
      { place: false, remove: false, ban: false },
    ],
    [
      "manageable, all rights",
      {},
      false,
      ["manage_roles", "kick_members", "ban_members"],
      { place: true, remove: true, ban: true },
    ],
    ["manageable, kick only", {}, false, ["kick_members"], { place: false, remove: true, ban: false }],
  ])("%s", (_case, target, viewerIsTarget, permissions, expected) => {
    expect(memberActions(membership(target), viewerIsTarget, (p) => permissions.includes(p))).toMatchObject(expected);
  });

  it.each([
    [{}, true],
    [{ memberCount: 1 }, false],
    [{ isDefault: true }, false],
    [{ isSystem: true }, false],
  ])("delete offered for %o: %s", (extra, offered) => {
    expect(canDeleteRole(role(extra))).toBe(offered);
  });

  it("lists three permission labels, then +n", () => {
    expect(
      rolePermissionSummary(
        role({ permissions: ["manage_invites", "manage_events", "kick_members", "manage_roles", "custom_power"] }),
      ),
    ).toBe("Create invites · Plan events · Remove members +2");
  });

  it("never adds a default role and appends in tick order", () => {
    expect(toggleRole(["b"], role({ id: "a" }), true)).toEqual(["b", "a"]);
    expect(toggleRole(["b"], role({ id: "d", isDefault: true }), true)).toEqual(["b"]);
    expect(toggleRole(["b", "a"], role({ id: "b" }), false)).toEqual(["a"]);
  });

  it("counts figures from the snapshot", () => {
    const state = createPrototypeState();
    const figures = memberFigures(state);
    expect(figures.members).toBe(state.town.memberships.length);
    expect(figures.inVoice).toBe(state.town.voiceRooms.reduce((n, room) => n + room.participants.length, 0));
  });
});

function withTarget(): { state: GatewayState; name: string } {
  const state = createPrototypeState();
  const target = state.town.memberships.find((entry) => entry.role !== "owner")!;
  target.manageableByRequester = true;
  const name = state.town.profiles.find((profile) => profile.id === target.profileId)!.displayName;
  return { state, name };
}

describe("Members view", () => {
  it("keeps Ban access disabled for a two-character reason and sends one ban for a double press", async () => {
    const { state, name } = withTarget();
    let answer!: (ok: boolean) => void;
    const gateway = fakeViewGateway({ banMember: () => new Promise<boolean>((resolve) => (answer = resolve)) });
    render(<MembersView state={state} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: `View profile for ${name}` }));
    fireEvent.click(screen.getByRole("button", { name: "Ban" }));
    const reason = screen.getByPlaceholderText("Reason visible only to trusted moderators");
    fireEvent.change(reason, { target: { value: "  ab  " } });
    expect(screen.getByRole("button", { name: "Ban access" })).toHaveProperty("disabled", true);
    fireEvent.change(reason, { target: { value: " griefing " } });
    const button = screen.getByRole("button", { name: "Ban access" });
    fireEvent.click(button);
    fireEvent.click(button);
    await act(async () => answer(true));
    expect(gateway.mock("banMember").mock.calls).toEqual([[expect.any(String), " griefing "]]);
    await waitFor(() => expect(screen.queryByText(`Close the door to ${name}?`)).toBeNull());
  });

  it("sends a remove once for a double press and keeps the confirmation on a refusal", async () => {
    const { state, name } = withTarget();
    let answer!: (ok: boolean) => void;
    const gateway = fakeViewGateway({ removeMember: () => new Promise<boolean>((resolve) => (answer = resolve)) });
    render(<MembersView state={state} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: `View profile for ${name}` }));
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove member" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove member" }));
    await act(async () => answer(false));
    expect(gateway.mock("removeMember")).toHaveBeenCalledTimes(1);
    expect(screen.getByText(`Remove ${name}?`)).toBeTruthy();
  });

  it("saves a new role with permissions in tick order and shows the high-trust note", async () => {
    const state = createPrototypeState();
    const gateway = fakeViewGateway();
    render(<MembersView state={state} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: "Create a role" }));
    fireEvent.click(screen.getByRole("button", { name: "Save role" }));
    expect(screen.getByText("Give this role a human name")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Night Watch, Builder, Lorekeeper…"), {
      target: { value: " Lorekeeper" },
    });
    fireEvent.click(screen.getByLabelText("Use game console"));
    expect(screen.getByText(/high-trust authority/)).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Use game console"));
    expect(screen.queryByText(/high-trust authority/)).toBeNull();
    fireEvent.click(screen.getByLabelText("Plan events"));
    fireEvent.click(screen.getByLabelText("Create invites"));
    fireEvent.click(screen.getByRole("button", { name: "Save role" }));
    await waitFor(() => expect(gateway.mock("createTownRole")).toHaveBeenCalled());
    expect(gateway.mock("createTownRole").mock.calls[0][0]).toEqual({
      name: " Lorekeeper",
      description: "",
      icon: "shield",
      accent: "#72e6bd",
      position: 20,
      permissions: ["manage_events", "manage_invites"],
      isDefault: false,
    });
  });
});
