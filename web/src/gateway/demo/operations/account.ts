// The signed-in person: profile, account sessions, blocks, presence, notifications and device preferences.

import { initialsOf, type Profile } from "../../../community/records";
import { cloneState, type GatewayState } from "../../state";
import type { AccountGateway } from "../../interface";
import { type DemoContext, demoSentences, membershipPermissions } from "../core";
import { FRIEND_PERSONA } from "../../local/seed";
import type { FamilyTable } from "../../install";

const AVATAR_LIMIT = 5 * 1024 * 1024;

// ---- the family's own helpers ----------------------------------------------------------------------------------
async function changeOwnProfile(gw: DemoContext, change: (profile: Profile) => void): Promise<Profile> {
  let result: Profile | undefined;
  await gw.commit((draft) => {
    const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
    if (!profile) return;
    change(profile);
    result = cloneState(profile);
  });
  if (!result) throw new Error("Your Quillora profile is not part of this Town.");
  return result;
}

function mayRead(_gw: DemoContext, state: GatewayState, hostOnly: boolean | undefined): boolean {
  return !hostOnly || state.role === "host";
}

/** The family as the demo installs it. */
export const accountOperations = {
  // The demo has no account to secure.
  async requestEmailVerification(_gw: DemoContext): Promise<void> {
    throw new Error(demoSentences.accountSecurity);
  },
  async registerPasskey(_gw: DemoContext): Promise<void> {
    throw new Error(demoSentences.accountSecurity);
  },
  async revokeAccountSession(gw: DemoContext, sessionId: string): Promise<boolean> {
    const session = gw.state.accountSessions.find((entry) => entry.id === sessionId);
    if (!session || session.current) return false;
    await gw.commit((draft) => {
      draft.accountSessions = draft.accountSessions.filter((entry) => entry.id !== sessionId);
    });
    return true;
  },
  updateProfile(
    gw: DemoContext,
    input: { displayName: string; bio: string; favoriteGames: string; accent: string },
  ): Promise<Profile> {
    return changeOwnProfile(gw, (profile) => {
      profile.displayName = (input.displayName ?? "").trim();
      profile.initials = initialsOf(profile.displayName);
      profile.bio = (input.bio ?? "").trim();
      profile.favoriteGames = (input.favoriteGames ?? "").trim();
      profile.accent = input.accent;
    });
  },
  async uploadProfileAvatar(gw: DemoContext, file: File): Promise<Profile> {
    if (!file.type.startsWith("image/") || file.size > AVATAR_LIMIT) throw new Error(demoSentences.avatar);
    const url = URL.createObjectURL(file);
    return changeOwnProfile(gw, (profile) => {
      profile.avatarUrl = url;
    });
  },
  deleteProfileAvatar(gw: DemoContext): Promise<Profile> {
    return changeOwnProfile(gw, (profile) => {
      delete profile.avatarUrl;
    });
  },
  async markNotificationRead(gw: DemoContext, notificationId: string): Promise<void> {
    const readAt = gw.iso();
    await gw.commit((draft) => {
      const notification = draft.notifications.find((entry) => entry.id === notificationId);
      if (notification && mayRead(gw, draft, notification.hostOnly)) notification.readAt = readAt;
    });
  },
  async markAllNotificationsRead(gw: DemoContext): Promise<void> {
    const readAt = gw.iso();
    await gw.commit((draft) => {
      for (const notification of draft.notifications) {
        if (mayRead(gw, draft, notification.hostOnly)) notification.readAt = readAt;
      }
    });
  },
  async openNotification(gw: DemoContext, notificationId: string): Promise<void> {
    const notification = gw.state.notifications.find((entry) => entry.id === notificationId);
    if (!notification || !mayRead(gw, gw.state, notification.hostOnly)) return;
    await gw.markNotificationRead(notificationId);
    await gw.navigate(notification.view);
  },
  setNotifications(gw: DemoContext, enabled: boolean): Promise<void> {
    return gw.commit((draft) => {
      draft.notificationsEnabled = enabled;
    });
  },
  setRunAtStartup(gw: DemoContext, enabled: boolean): Promise<void> {
    return gw.commit((draft) => {
      draft.runAtStartup = enabled;
    });
  },
  setUiScale(gw: DemoContext, scale: number): Promise<void> {
    return gw.commit((draft) => {
      draft.uiScale = scale;
    });
  },
  setUiDensity(gw: DemoContext, density: string): Promise<void> {
    return gw.commit((draft) => {
      draft.uiDensity = density;
    });
  },
  setSidebarPreference(gw: DemoContext, preference: string): Promise<void> {
    return gw.commit((draft) => {
      draft.sidebarPreference = preference;
    });
  },
  async setPresence(gw: DemoContext, status: string, activity?: string): Promise<void> {
    await gw.commit((draft) => {
      const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
      if (!profile) return;
      profile.status = status;
      if (status === "playing") profile.game = (activity ?? "").trim() || "a game";
      else delete profile.game;
    });
  },
  async blockProfile(gw: DemoContext, profileId: string): Promise<boolean> {
    if (profileId === gw.state.currentProfileId || !gw.state.town.profiles.some((entry) => entry.id === profileId)) {
      return false;
    }
    await gw.commit((draft) => {
      if (!draft.blockedProfileIds.includes(profileId)) draft.blockedProfileIds.push(profileId);
      draft.town.feed = draft.town.feed.filter((post) => post.authorId !== profileId);
      for (const room of draft.town.voiceRooms)
        room.participants = room.participants.filter((entry) => entry.profileId !== profileId);
    });
    return true;
  },
  async unblockProfile(gw: DemoContext, profileId: string): Promise<boolean> {
    if (!gw.state.blockedProfileIds.includes(profileId)) return false;
    await gw.commit((draft) => {
      draft.blockedProfileIds = draft.blockedProfileIds.filter((id) => id !== profileId);
    });
    return true;
  },
  async acceptInvite(gw: DemoContext, code: string): Promise<boolean> {
    const expected = gw.state.town.inviteCode;
    if (!expected || (code ?? "").trim().toUpperCase() !== expected) return false;
    await gw.commit((draft) => {
      draft.onboardingComplete = true;
      draft.role = "friend";
      draft.currentProfileId = FRIEND_PERSONA;
      // The friend persona holds its own membership's permissions, not the host's.
      draft.currentPermissions = membershipPermissions(draft.town, FRIEND_PERSONA);
    });
    return true;
  },
} satisfies FamilyTable<AccountGateway, DemoContext>;
