// The signed-in person: profile, account sessions, blocks, presence, notifications and device preferences.

import { initialsOf, type Profile } from "../../../community/records";
import { cloneState, type GatewayState } from "../../state";
import type { AccountGateway } from "../../interface";
import { DemoCore, demoSentences, membershipPermissions } from "../core";
import { FRIEND_PERSONA } from "../../local/seed";

const AVATAR_LIMIT = 5 * 1024 * 1024;

/** The family's own helpers: installed with it, not operations. */
class AccountHelpers extends DemoCore {
  protected async changeOwnProfile(change: (profile: Profile) => void): Promise<Profile> {
    let result: Profile | undefined;
    await this.commit((draft) => {
      const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
      if (!profile) return;
      change(profile);
      result = cloneState(profile);
    });
    if (!result) throw new Error("Your Quillora profile is not part of this Town.");
    return result;
  }

  protected mayRead(state: GatewayState, hostOnly: boolean | undefined): boolean {
    return !hostOnly || state.role === "host";
  }
}

export class AccountOperations extends AccountHelpers implements AccountGateway {
  // The demo has no account to secure.
  async requestEmailVerification(): Promise<void> {
    throw new Error(demoSentences.accountSecurity);
  }

  async registerPasskey(): Promise<void> {
    throw new Error(demoSentences.accountSecurity);
  }

  async revokeAccountSession(sessionId: string): Promise<boolean> {
    const session = this.state.accountSessions.find((entry) => entry.id === sessionId);
    if (!session || session.current) return false;
    await this.commit((draft) => {
      draft.accountSessions = draft.accountSessions.filter((entry) => entry.id !== sessionId);
    });
    return true;
  }

  updateProfile(input: { displayName: string; bio: string; favoriteGames: string; accent: string }): Promise<Profile> {
    return this.changeOwnProfile((profile) => {
      profile.displayName = (input.displayName ?? "").trim();
      profile.initials = initialsOf(profile.displayName);
      profile.bio = (input.bio ?? "").trim();
      profile.favoriteGames = (input.favoriteGames ?? "").trim();
      profile.accent = input.accent;
    });
  }

  async uploadProfileAvatar(file: File): Promise<Profile> {
    if (!file.type.startsWith("image/") || file.size > AVATAR_LIMIT) throw new Error(demoSentences.avatar);
    const url = URL.createObjectURL(file);
    return this.changeOwnProfile((profile) => {
      profile.avatarUrl = url;
    });
  }

  deleteProfileAvatar(): Promise<Profile> {
    return this.changeOwnProfile((profile) => {
      delete profile.avatarUrl;
    });
  }

  async markNotificationRead(notificationId: string): Promise<void> {
    const readAt = this.iso();
    await this.commit((draft) => {
      const notification = draft.notifications.find((entry) => entry.id === notificationId);
      if (notification && this.mayRead(draft, notification.hostOnly)) notification.readAt = readAt;
    });
  }

  async markAllNotificationsRead(): Promise<void> {
    const readAt = this.iso();
    await this.commit((draft) => {
      for (const notification of draft.notifications) {
        if (this.mayRead(draft, notification.hostOnly)) notification.readAt = readAt;
      }
    });
  }

  async openNotification(notificationId: string): Promise<void> {
    const notification = this.state.notifications.find((entry) => entry.id === notificationId);
    if (!notification || !this.mayRead(this.state, notification.hostOnly)) return;
    await this.markNotificationRead(notificationId);
    await this.navigate(notification.view);
  }

  setNotifications(enabled: boolean): Promise<void> {
    return this.commit((draft) => {
      draft.notificationsEnabled = enabled;
    });
  }

  setRunAtStartup(enabled: boolean): Promise<void> {
    return this.commit((draft) => {
      draft.runAtStartup = enabled;
    });
  }

  setUiScale(scale: number): Promise<void> {
    return this.commit((draft) => {
      draft.uiScale = scale;
    });
  }

  setUiDensity(density: string): Promise<void> {
    return this.commit((draft) => {
      draft.uiDensity = density;
    });
  }

  setSidebarPreference(preference: string): Promise<void> {
    return this.commit((draft) => {
      draft.sidebarPreference = preference;
    });
  }

  async setPresence(status: string, activity?: string): Promise<void> {
    await this.commit((draft) => {
      const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
      if (!profile) return;
      profile.status = status;
      if (status === "playing") profile.game = (activity ?? "").trim() || "a game";
      else delete profile.game;
    });
  }

  async blockProfile(profileId: string): Promise<boolean> {
    if (
      profileId === this.state.currentProfileId ||
      !this.state.town.profiles.some((entry) => entry.id === profileId)
    ) {
      return false;
    }
    await this.commit((draft) => {
      if (!draft.blockedProfileIds.includes(profileId)) draft.blockedProfileIds.push(profileId);
      draft.town.feed = draft.town.feed.filter((post) => post.authorId !== profileId);
      for (const room of draft.town.voiceRooms)
        room.participants = room.participants.filter((entry) => entry.profileId !== profileId);
    });
    return true;
  }

  async unblockProfile(profileId: string): Promise<boolean> {
    if (!this.state.blockedProfileIds.includes(profileId)) return false;
    await this.commit((draft) => {
      draft.blockedProfileIds = draft.blockedProfileIds.filter((id) => id !== profileId);
    });
    return true;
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
}
