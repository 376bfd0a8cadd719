// Town administration: invitations, roles, members, bans, moderation, the Town's identity and look.

import { hasPermission } from "../../../community/permissions";
import type { TownInvite } from "../../../community/records";
import { DemoCore, membershipPermissions } from "../core";
import { FRIEND_PERSONA } from "../seed";

/** Operations of this family whose demo forms come with later work. */
export const adminPendingOperations = [
  "assignTownRoles", "banMember", "createTownRole", "deleteTownRole", "removeMember", "resolveModerationReport",
  "revokeTownBan", "updateTownAppearance", "updateTownIdentity", "updateTownRole",
] as const;

export class AdminOperations extends DemoCore {
  async createInvite(options: { expiresHours?: number; maxUses?: number } = {}): Promise<string> {
    if (this.state.role !== "host") return "";
    const expiresHours = options.expiresHours ?? 168;
    const maxUses = options.maxUses ?? 1;
    const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    let code = "SURVIVE-";
    for (let i = 0; i < 4; i++) code += alphabet[Math.floor(this.random() * alphabet.length)];
    const invite: TownInvite = {
      id: this.demoId("invite"),
      expiresAt: this.iso(expiresHours * 3_600_000),
      maxUses,
      uses: 0,
      revoked: false,
      createdAt: this.iso(),
    };
    await this.commit((draft) => {
      draft.town.inviteCode = code;
      draft.town.invites.unshift(invite);
      draft.inviteModalOpen = true;
    });
    return `quillora://invite/${code}`;
  }

  async revokeInvite(inviteId: string): Promise<void> {
    if (this.state.role !== "host") return;
    await this.commit((draft) => {
      const invite = draft.town.invites.find((entry) => entry.id === inviteId);
      if (invite) invite.revoked = true;
    });
  }

  async acceptInvite(code: string): Promise<boolean> {
    const expected = this.state.town.inviteCode;
    if (!expected || (code ?? "").trim().toUpperCase() !== expected) return false;
    await this.commit((draft) => {
      draft.onboardingComplete = true;
      draft.role = "friend";
      draft.currentProfileId = FRIEND_PERSONA;
      // The friend persona holds its own membership's permissions, not the host's.
      draft.currentPermissions = membershipPermissions(draft.town, FRIEND_PERSONA);
    });
    return true;
  }

  async openInviteModal(open: boolean): Promise<void> {
    if (open && !hasPermission(this.state, "manage_invites")) return;
    await this.commit((draft) => {
      draft.inviteModalOpen = open;
    });
  }
}
