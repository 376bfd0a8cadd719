// The signed-in gateway's Town administration: voice rooms, the Town's name and look, roles, members and
// moderation, invitations, and the shell's invite panel and scene mood.

import { apiPath } from "../../../community/api";
import { mapTownRole, type TownRole, type Wire } from "../../../community/records";
import type { AdminGateway, TownAppearanceInput, TownRoleInput } from "../../interface";
import { isOwner, permits, refuse, send, succeeded, townChange, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

export const adminSentences = {
  appearancePermission: "Town appearance permission required",
  rolePermission: "Role management permission required",
  roleMissing: "Town role not found",
} as const;

// ---- voice rooms, identity and appearance ---------------------------------------------------------------------

export async function updateTownIdentity(
  gw: CommunityContext,
  name: string,
  tagline: string,
  accent: string,
): Promise<void> {
  if (!isOwner(gw)) return;
  await townChange(gw, "PATCH", (town) => apiPath`/towns/${town}`, { name, tagline, accent });
}

export async function updateTownAppearance(gw: CommunityContext, appearance: TownAppearanceInput): Promise<void> {
  const town = gw.townId;
  if (town === null || !(permits(gw, "manage_town") || permits(gw, "manage_media")))
    refuse(adminSentences.appearancePermission);
  await send(gw, "PATCH", apiPath`/towns/${town}/appearance`, {
    hero_attachment_id: appearance.heroAttachmentId ?? null,
    hero_scene: appearance.scene,
    hero_focal_x: appearance.focalX,
    hero_focal_y: appearance.focalY,
    hero_overlay: appearance.overlay,
    hero_blur: appearance.blur,
  });
  await gw.refresh();
}

// ---- roles ------------------------------------------------------------------------------------------------------

function roleManagementTown(gw: CommunityContext): string {
  const town = gw.townId;
  if (town === null || !permits(gw, "manage_roles")) refuse(adminSentences.rolePermission);
  return town;
}

function roleBody(role: TownRoleInput) {
  return {
    name: role.name,
    description: role.description,
    icon: role.icon,
    accent: role.accent,
    position: role.position,
    permissions: role.permissions,
    is_default: role.isDefault,
  };
}

export async function createTownRole(gw: CommunityContext, role: TownRoleInput): Promise<TownRole> {
  const town = roleManagementTown(gw);
  const answer = await send<Wire>(gw, "POST", apiPath`/towns/${town}/roles`, roleBody(role));
  await gw.refresh();
  return mapTownRole(answer);
}

/** Sends all seven fields: the role as the state holds it with the given changes laid over it. */
export async function updateTownRole(
  gw: CommunityContext,
  roleId: string,
  changes: Partial<TownRoleInput>,
): Promise<TownRole> {
  const town = roleManagementTown(gw);
  const held = gw.state?.town.roles.find((role) => role.id === roleId) ?? refuse(adminSentences.roleMissing);
  const merged: TownRoleInput = { ...held };
  for (const [key, value] of Object.entries(changes)) {
    if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
  }
  const answer = await send<Wire>(gw, "PATCH", apiPath`/towns/${town}/roles/${roleId}`, roleBody(merged));
  await gw.refresh();
  return mapTownRole(answer);
}

export async function deleteTownRole(gw: CommunityContext, roleId: string): Promise<void> {
  const town = roleManagementTown(gw);
  await send(gw, "DELETE", apiPath`/towns/${town}/roles/${roleId}`);
  await gw.refresh();
}

export async function assignTownRoles(gw: CommunityContext, userId: string, roleIds: string[]): Promise<void> {
  const town = roleManagementTown(gw);
  await send(gw, "PUT", apiPath`/towns/${town}/members/${userId}/roles`, { role_ids: roleIds });
  await gw.refresh();
}

// ---- members and moderation (each answers a boolean and never fails) --------------------------------------------------

/** A guarded moderation change: false without a Town or state, or without the permission; then refreshed. */
async function moderate(
  gw: CommunityContext,
  permission: string,
  change: (town: string) => Promise<unknown>,
): Promise<boolean> {
  const town = gw.townId;
  if (town === null || !permits(gw, permission)) return false;
  return succeeded(async () => {
    await change(town);
    await gw.refresh();
  });
}

export async function removeMember(gw: CommunityContext, userId: string): Promise<boolean> {
  if (userId === gw.session.user.id) return Promise.resolve(false);
  return moderate(gw, "kick_members", (town) => send(gw, "DELETE", apiPath`/towns/${town}/members/${userId}`));
}

export async function banMember(gw: CommunityContext, userId: string, reason: string): Promise<boolean> {
  const trimmed = reason.trim();
  if (userId === gw.session.user.id || trimmed.length < 3) return Promise.resolve(false);
  return moderate(gw, "ban_members", (town) =>
    send(gw, "POST", apiPath`/towns/${town}/members/${userId}/ban`, { reason: trimmed }),
  );
}

export async function resolveModerationReport(gw: CommunityContext, reportId: string): Promise<boolean> {
  return moderate(gw, "review_reports", (town) =>
    send(gw, "PATCH", apiPath`/towns/${town}/reports/${reportId}`, { status: "resolved" }),
  );
}

export async function revokeTownBan(gw: CommunityContext, banId: string): Promise<boolean> {
  return moderate(gw, "ban_members", (town) => send(gw, "DELETE", apiPath`/towns/${town}/bans/${banId}`));
}

// ---- invitations and the shell ---------------------------------------------------------------------------------------

function inviteTown(gw: CommunityContext): string | null {
  return gw.townId !== null && permits(gw, "manage_invites") ? gw.townId : null;
}

/** A new invitation to the current Town; its token stays the Town's invite code through later refreshes. */
export async function createInvite(
  gw: CommunityContext,
  options: { expiresHours?: number; maxUses?: number } = {},
): Promise<string> {
  const town = inviteTown(gw);
  if (town === null) return "";
  const answer = await send<{ token: string; invite_url: string }>(gw, "POST", apiPath`/towns/${town}/invites`, {
    expires_hours: options.expiresHours ?? 168,
    max_uses: options.maxUses ?? 1,
  });
  gw.lastInviteToken = answer.token;
  gw.mutate((draft) => {
    draft.town.inviteCode = answer.token;
    draft.inviteModalOpen = true;
  });
  return answer.invite_url;
}

export async function revokeInvite(gw: CommunityContext, inviteId: string): Promise<void> {
  const town = inviteTown(gw);
  if (town === null) return;
  await send(gw, "DELETE", apiPath`/towns/${town}/invites/${inviteId}`);
  await gw.refresh();
}

/** Opening needs "manage_invites"; closing always happens. */
export async function openInviteModal(gw: CommunityContext, open: boolean): Promise<void> {
  if (open && !permits(gw, "manage_invites")) return;
  gw.mutate((draft) => {
    draft.inviteModalOpen = open;
  });
}

/** The family as the gateway installs it. */
export const adminOperations = {
  updateTownIdentity,
  updateTownAppearance,
  createTownRole,
  updateTownRole,
  deleteTownRole,
  assignTownRoles,
  removeMember,
  banMember,
  resolveModerationReport,
  revokeTownBan,
  createInvite,
  revokeInvite,
  openInviteModal,
} satisfies OperationsOf<AdminGateway>;
