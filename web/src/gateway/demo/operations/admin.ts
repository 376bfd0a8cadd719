// Town administration: invitations, roles, members, bans, moderation, the Town's identity and look.

import { hasPermission } from "../../../community/permissions";
import type { Membership, TownInvite, TownRole } from "../../../community/records";
import type { AdminGateway, TownAppearanceInput, TownRoleInput } from "../../interface";
import { cloneState, type GatewayState } from "../../state";
import { type DemoContext } from "../core";
import type { FamilyTable } from "../../install";

export const adminSentences = {
  appearance: "Town appearance permission required",
  roles: "Role management permission required",
  roleNotFound: "Town role not found",
  starterRole: "Starter roles can be reshaped, but not deleted",
  defaultRole: "Choose a new default role first",
  roleHeld: "Move members out of this role first",
  hierarchy: "This member sits outside your role hierarchy",
} as const;

const TOWN_NAME_LIMIT = 48;
const TAGLINE_LIMIT = 100;

const clampRounded = (value: number, low: number, high: number, fallback: number) =>
  Number.isFinite(value) ? Math.min(high, Math.max(low, Math.round(value))) : fallback;

/** A membership's permissions and highest position follow from its roles (a draft the caller owns). */
function recomputeMembership(membership: Membership): void {
  membership.effectivePermissions = [...new Set(membership.roles.flatMap((role) => role.permissions))];
  membership.highestRolePosition = Math.max(0, ...membership.roles.map((role) => role.position));
}

/** Every role's member count from the memberships holding it. */
function recountRoles(draft: GatewayState): void {
  for (const role of draft.town.roles) {
    role.memberCount = draft.town.memberships.filter((membership) =>
      membership.roles.some((held) => held.id === role.id),
    ).length;
  }
}

const byPosition = (a: TownRole, b: TownRole) => b.position - a.position;

// ---- the family's own helpers ----------------------------------------------------------------------------------
function requireRoleManager(gw: DemoContext): void {
  if (!gw.can("manage_roles")) throw new Error(adminSentences.roles);
}

/** A member who may be removed or banned: has a membership and is not the owner. */
function removableMember(gw: DemoContext, profileId: string): Membership | undefined {
  const membership = gw.state.town.memberships.find((entry) => entry.profileId === profileId);
  return membership && membership.role !== "owner" ? membership : undefined;
}

/** The family as the demo installs it. */
export const adminOperations = {
  async createInvite(gw: DemoContext, options: { expiresHours?: number; maxUses?: number } = {}): Promise<string> {
    if (gw.state.role !== "host") return "";
    const expiresHours = options.expiresHours ?? 168;
    const maxUses = options.maxUses ?? 1;
    const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    let code = "SURVIVE-";
    for (let i = 0; i < 4; i++) code += alphabet[Math.floor(gw.random() * alphabet.length)];
    const invite: TownInvite = {
      id: gw.demoId("invite"),
      expiresAt: gw.iso(expiresHours * 3_600_000),
      maxUses,
      uses: 0,
      revoked: false,
      createdAt: gw.iso(),
    };
    await gw.commit((draft) => {
      draft.town.inviteCode = code;
      draft.town.invites.unshift(invite);
      draft.inviteModalOpen = true;
    });
    return `quillora://invite/${code}`;
  },
  async revokeInvite(gw: DemoContext, inviteId: string): Promise<void> {
    if (gw.state.role !== "host") return;
    await gw.commit((draft) => {
      const invite = draft.town.invites.find((entry) => entry.id === inviteId);
      if (invite) invite.revoked = true;
    });
  },
  async openInviteModal(gw: DemoContext, open: boolean): Promise<void> {
    if (open && !hasPermission(gw.state, "manage_invites")) return;
    await gw.commit((draft) => {
      draft.inviteModalOpen = open;
    });
  },
  async updateTownIdentity(gw: DemoContext, name: string, tagline: string, accent: string): Promise<void> {
    if (!gw.isHost()) return;
    const newName = (name ?? "").trim().slice(0, TOWN_NAME_LIMIT);
    const newTagline = (tagline ?? "").trim().slice(0, TAGLINE_LIMIT);
    await gw.commit((draft) => {
      if (newName) {
        draft.town.name = newName;
        draft.town.server.name = newName;
      }
      draft.town.tagline = newTagline;
      draft.town.accent = accent;
    });
  },
  async updateTownAppearance(gw: DemoContext, input: TownAppearanceInput): Promise<void> {
    if (!gw.can("manage_town") && !gw.can("manage_media")) throw new Error(adminSentences.appearance);
    await gw.commit((draft) => {
      const current = draft.town.appearance;
      draft.town.appearance = {
        scene: input.scene,
        focalX: clampRounded(input.focalX, 0, 100, current.focalX),
        focalY: clampRounded(input.focalY, 0, 100, current.focalY),
        overlay: clampRounded(input.overlay, 35, 92, current.overlay),
        blur: clampRounded(input.blur, 0, 16, current.blur),
      };
      if (input.heroAttachmentId) draft.town.appearance.heroAttachmentId = input.heroAttachmentId;
    });
  },
  // ---- roles -------------------------------------------------------------------------------------------
  async createTownRole(gw: DemoContext, input: TownRoleInput): Promise<TownRole> {
    requireRoleManager(gw);
    const role: TownRole = { ...cloneState(input), id: gw.demoId("role"), isSystem: false, memberCount: 0 };
    const audit = gw.auditEvent("role.created", role.id, role.name);
    await gw.commit((draft) => {
      if (role.isDefault) for (const other of draft.town.roles) other.isDefault = false;
      draft.town.roles = [...draft.town.roles, cloneState(role)].sort(byPosition);
      draft.auditEvents.unshift(audit);
    });
    return cloneState(role);
  },
  async updateTownRole(gw: DemoContext, roleId: string, changes: Partial<TownRoleInput>): Promise<TownRole> {
    requireRoleManager(gw);
    let updated: TownRole | undefined;
    await gw.commit((draft) => {
      const role = draft.town.roles.find((entry) => entry.id === roleId);
      if (!role) return;
      if (changes.isDefault) for (const other of draft.town.roles) other.isDefault = other.id === roleId;
      Object.assign(role, cloneState(changes), { id: roleId });
      draft.town.roles.sort(byPosition);
      // Only the memberships holding the role follow it: the owner's permissions come from ownership.
      for (const membership of draft.town.memberships) {
        if (!membership.roles.some((held) => held.id === roleId)) continue;
        membership.roles = membership.roles.map((held) => (held.id === roleId ? cloneState(role) : held));
        recomputeMembership(membership);
      }
      draft.auditEvents.unshift(gw.auditEvent("role.updated", roleId, role.name));
      updated = cloneState(role);
    });
    if (!updated) throw new Error(adminSentences.roleNotFound);
    return updated;
  },
  async deleteTownRole(gw: DemoContext, roleId: string): Promise<void> {
    requireRoleManager(gw);
    const town = gw.state.town;
    const role = town.roles.find((entry) => entry.id === roleId);
    if (!role) throw new Error(adminSentences.roleNotFound);
    if (role.isSystem) throw new Error(adminSentences.starterRole);
    if (role.isDefault) throw new Error(adminSentences.defaultRole);
    if (town.memberships.some((membership) => membership.roles.some((held) => held.id === roleId))) {
      throw new Error(adminSentences.roleHeld);
    }
    const audit = gw.auditEvent("role.deleted", roleId, role.name);
    await gw.commit((draft) => {
      draft.town.roles = draft.town.roles.filter((entry) => entry.id !== roleId);
      draft.auditEvents.unshift(audit);
    });
  },
  async assignTownRoles(gw: DemoContext, profileId: string, roleIds: string[]): Promise<void> {
    requireRoleManager(gw);
    const membership = gw.state.town.memberships.find((entry) => entry.profileId === profileId);
    if (!membership || membership.role === "owner" || !membership.manageableByRequester) {
      throw new Error(adminSentences.hierarchy);
    }
    const wanted = new Set(roleIds ?? []);
    const audit = (names: string) => gw.auditEvent("member.roles_updated", profileId, names);
    await gw.commit((draft) => {
      const target = draft.town.memberships.find((entry) => entry.profileId === profileId);
      if (!target) return;
      const defaults = draft.town.roles.filter((role) => role.isDefault);
      const chosen = draft.town.roles.filter((role) => !role.isDefault && wanted.has(role.id));
      target.roles = cloneState([...defaults, ...chosen]);
      recomputeMembership(target);
      recountRoles(draft);
      draft.auditEvents.unshift(audit(target.roles.map((role) => role.name).join(", ")));
    });
  },
  // ---- moderation ----------------------------------------------------------------------------------------
  async removeMember(gw: DemoContext, profileId: string): Promise<boolean> {
    if (!gw.can("kick_members") || !removableMember(gw, profileId)) return false;
    await gw.commit((draft) => {
      const town = draft.town;
      town.memberships = town.memberships.filter((entry) => entry.profileId !== profileId);
      const profile = town.profiles.find((entry) => entry.id === profileId);
      if (profile) profile.status = "offline";
      for (const room of town.voiceRooms)
        room.participants = room.participants.filter((entry) => entry.profileId !== profileId);
      for (const event of town.events) {
        event.going = event.going.filter((id) => id !== profileId);
        event.maybe = event.maybe.filter((id) => id !== profileId);
      }
      for (const post of town.feed) {
        for (const [key, people] of Object.entries(post.reactions))
          post.reactions[key] = people.filter((id) => id !== profileId);
      }
      recountRoles(draft);
    });
    return true;
  },
  async banMember(gw: DemoContext, profileId: string, reason: string): Promise<boolean> {
    const text = (reason ?? "").trim();
    if (!gw.can("ban_members") || text.length < 3 || !removableMember(gw, profileId)) return false;
    if (!(await gw.removeMember(profileId))) return false;
    const createdAt = gw.iso();
    const banId = gw.demoId("ban");
    const audit = gw.auditEvent("member.banned", profileId, text);
    await gw.commit((draft) => {
      const existing = draft.townBans.find((ban) => ban.userId === profileId);
      if (existing) Object.assign(existing, { reason: text, createdAt, revokedAt: null });
      else
        draft.townBans.unshift({
          id: banId,
          userId: profileId,
          bannedBy: draft.currentProfileId,
          reason: text,
          createdAt,
          revokedAt: null,
        });
      draft.auditEvents.unshift(audit);
    });
    return true;
  },
  async resolveModerationReport(gw: DemoContext, reportId: string): Promise<boolean> {
    if (!gw.can("review_reports") || !gw.state.moderationReports.some((report) => report.id === reportId)) return false;
    const audit = gw.auditEvent("report.resolved", reportId, "Reviewed by the Town host");
    await gw.commit((draft) => {
      const report = draft.moderationReports.find((entry) => entry.id === reportId);
      if (report) report.status = "resolved";
      draft.auditEvents.unshift(audit);
    });
    return true;
  },
  async revokeTownBan(gw: DemoContext, banId: string): Promise<boolean> {
    const ban = gw.state.townBans.find((entry) => entry.id === banId && !entry.revokedAt);
    if (!gw.can("ban_members") || !ban) return false;
    const revokedAt = gw.iso();
    const audit = gw.auditEvent("member.unbanned", ban.userId, "Town access restored");
    await gw.commit((draft) => {
      const entry = draft.townBans.find((candidate) => candidate.id === banId);
      if (entry) entry.revokedAt = revokedAt;
      draft.auditEvents.unshift(audit);
    });
    return true;
  },
} satisfies FamilyTable<AdminGateway, DemoContext>;
