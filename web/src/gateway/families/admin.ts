// The admin family's contract: Town administration: identity, appearance, roles, members, moderation,
// invitations. Both gateways implement it.

import type { TownAppearance, TownRole } from "../../community/records";

export type TownAppearanceInput = Pick<TownAppearance, "scene" | "focalX" | "focalY" | "overlay" | "blur"> & {
  heroAttachmentId?: string | null;
};

export type TownRoleInput = Pick<
  TownRole,
  "name" | "description" | "icon" | "accent" | "position" | "permissions" | "isDefault"
>;

export interface AdminGateway {
  updateTownIdentity(name: string, tagline: string, accent: string): Promise<void>;
  updateTownAppearance(input: TownAppearanceInput): Promise<void>;
  createTownRole(role: TownRoleInput): Promise<TownRole>;
  updateTownRole(roleId: string, changes: Partial<TownRoleInput>): Promise<TownRole>;
  deleteTownRole(roleId: string): Promise<void>;
  assignTownRoles(profileId: string, roleIds: string[]): Promise<void>;
  removeMember(profileId: string): Promise<boolean>;
  banMember(profileId: string, reason: string): Promise<boolean>;
  resolveModerationReport(reportId: string): Promise<boolean>;
  revokeTownBan(banId: string): Promise<boolean>;
  /** The new invitation's link; "" without the right to invite. */
  createInvite(options?: { expiresHours?: number; maxUses?: number }): Promise<string>;
  revokeInvite(inviteId: string): Promise<void>;
  openInviteModal(open: boolean): Promise<void>;
}
