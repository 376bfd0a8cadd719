// The account family's contract: the user's own account: presence, profile, blocks, sessions, notifications,
// device preferences, invitations. Both gateways implement it.

import type { Profile } from "../../community/records";

export interface ProfileInput {
  displayName: string;
  bio: string;
  favoriteGames: string;
  accent: string;
}

export interface AccountGateway {
  setPresence(status: string, activity?: string): Promise<void>;
  blockProfile(profileId: string): Promise<boolean>;
  unblockProfile(profileId: string): Promise<boolean>;
  updateProfile(input: ProfileInput): Promise<Profile>;
  uploadProfileAvatar(file: File): Promise<Profile>;
  deleteProfileAvatar(): Promise<Profile>;
  revokeAccountSession(sessionId: string): Promise<boolean>;
  /** Asks the service to send a verification link to the signed-in email. */
  requestEmailVerification(): Promise<void>;
  /** Adds a passkey to the signed-in identity (in the desktop host through the system browser). */
  registerPasskey(): Promise<void>;
  markNotificationRead(notificationId: string): Promise<void>;
  markAllNotificationsRead(): Promise<void>;
  openNotification(notificationId: string): Promise<void>;
  setNotifications(enabled: boolean): Promise<void>;
  setRunAtStartup(enabled: boolean): Promise<void>;
  setUiScale(scale: number): Promise<void>;
  setUiDensity(density: string): Promise<void>;
  setSidebarPreference(preference: string): Promise<void>;
  acceptInvite(code: string): Promise<boolean>;
}
