// The signed-in gateway's account operations: the user's profile, devices, blocks, notifications and the
// per-device preferences.

import { apiPath } from "../../../community/api";
import { mapUserProfile, type Profile, type Wire } from "../../../community/records";
import {
  registerPasskey as registerSessionPasskey,
  requestEmailVerification as requestSessionVerification,
  storeSession,
} from "../../../community/session";
import type { AccountGateway, ProfileInput } from "../../interface";
import type { GatewayState } from "../../state";
import { form, send, succeeded, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";
import type { VoiceContext } from "./voice";

// ---- profile ---------------------------------------------------------------------------------------------------

/**
 * Takes a profile answer everywhere the page shows it: the shared session (in place, so the HTTP client and
 * the socket carry on), the stored session (same token and expiry), and every profile of the user in the
 * state, which keeps its own presence and game.
 */
export function applyProfileWire(gw: CommunityContext, wire: Wire): Profile {
  const profile = mapUserProfile(wire, "online");
  const session = gw.session;
  session.user.displayName = profile.displayName;
  session.user.accent = profile.accent;
  storeSession(
    {
      access_token: session.token,
      expires_at: session.expiresAt,
      user: {
        id: wire.id,
        email: session.user.email,
        handle: wire.handle,
        display_name: wire.display_name,
        accent: wire.accent,
      },
    },
    false,
  );
  gw.mutate((draft) => {
    for (const town of [draft.town, ...Object.values(draft.townCache)]) {
      town.profiles = town.profiles.map((entry) => {
        if (entry.id !== profile.id) return entry;
        const next: Profile = { ...profile, status: entry.status };
        for (const key of ["game", "activitySource", "steamAppId"] as const) {
          if (entry[key] !== undefined) (next as unknown as Record<string, unknown>)[key] = entry[key];
        }
        return next;
      });
    }
  });
  return profile;
}

export async function updateProfile(gw: CommunityContext, input: ProfileInput): Promise<Profile> {
  const answer = await send<Wire>(gw, "PATCH", "/auth/profile", {
    display_name: input.displayName,
    bio: input.bio,
    favorite_games: input.favoriteGames,
    accent: input.accent,
  });
  return applyProfileWire(gw, answer);
}

export async function uploadProfileAvatar(gw: CommunityContext, file: File): Promise<Profile> {
  const answer = await gw.api.request<Wire>("/auth/profile/avatar", { method: "PUT", body: form([["file", file]]) });
  return applyProfileWire(gw, answer);
}

export async function deleteProfileAvatar(gw: CommunityContext): Promise<Profile> {
  return applyProfileWire(gw, await send<Wire>(gw, "DELETE", "/auth/profile/avatar"));
}

// ---- devices, invitations and blocks ----------------------------------------------------------------------------------------

/** Signs a device out; this device's own session ends here and the page starts again. Never fails. */
export async function revokeAccountSession(gw: CommunityContext, sessionId: string): Promise<boolean> {
  const held = gw.state?.accountSessions.find((entry) => entry.id === sessionId);
  if (!held) return false;
  return succeeded(async () => {
    await send(gw, "DELETE", apiPath`/auth/sessions/${sessionId}`);
    if (held.current) await gw.resetPrototype();
    else await gw.refresh();
  });
}

/** Joins the Town of an invitation and refreshes into it; false when the service refuses or the refresh fails. */
export async function acceptInvite(gw: CommunityContext, token: string): Promise<boolean> {
  return succeeded(async () => {
    await send(gw, "POST", "/invites/accept", { token });
    await gw.refresh();
  });
}

/** Blocks a member; the voice connection ends without its leave cue (a failure of that is ignored). */
export async function blockProfile(gw: CommunityContext, userId: string): Promise<boolean> {
  const town = gw.townId;
  if (town === null || userId === gw.session.user.id) return false;
  return succeeded(async () => {
    await send(gw, "PUT", apiPath`/towns/${town}/blocks/${userId}`);
    await gw.voiceMedia.disconnect(false).catch(() => undefined);
    await gw.refresh();
  });
}

export async function unblockProfile(gw: CommunityContext, userId: string): Promise<boolean> {
  const town = gw.townId;
  if (town === null) return false;
  return succeeded(async () => {
    await send(gw, "DELETE", apiPath`/towns/${town}/blocks/${userId}`);
    await gw.refresh();
  });
}

// ---- notifications ---------------------------------------------------------------------------------------------

export async function markNotificationRead(gw: CommunityContext, notificationId: string): Promise<void> {
  await send(gw, "POST", apiPath`/notifications/${notificationId}/read`);
  await gw.refresh();
}

/** Every unread notification at once; one refresh when all succeeded, none when one failed. */
export async function markAllNotificationsRead(gw: CommunityContext): Promise<void> {
  if (gw.state === null) return;
  const unread = gw.state.notifications.filter((notification) => !notification.readAt);
  await Promise.all(unread.map((notification) => send(gw, "POST", apiPath`/notifications/${notification.id}/read`)));
  await gw.refresh();
}

/** Marks the notification read, then shows its view; a failed mark shows nothing. */
export async function openNotification(gw: CommunityContext, notificationId: string): Promise<void> {
  const view = gw.state?.notifications.find((notification) => notification.id === notificationId)?.view;
  await markNotificationRead(gw, notificationId);
  if (view !== undefined) await gw.navigate(view);
}

// ---- per-device preferences --------------------------------------------------------------------------------------

/** A device preference: changed in the state first, then stored. */
export async function setPreference(gw: CommunityContext, change: (draft: GatewayState) => void): Promise<void> {
  gw.mutate(change);
  await gw.persistLocalPreferences();
}

export const setNotifications = (gw: CommunityContext, enabled: boolean) =>
  setPreference(gw, (draft) => {
    draft.notificationsEnabled = enabled;
  });

export const setRunAtStartup = (gw: CommunityContext, enabled: boolean) =>
  setPreference(gw, (draft) => {
    draft.runAtStartup = enabled;
  });

export const setUiScale = (gw: CommunityContext, scale: number) =>
  setPreference(gw, (draft) => {
    draft.uiScale = scale;
  });

export const setUiDensity = (gw: CommunityContext, density: string) =>
  setPreference(gw, (draft) => {
    draft.uiDensity = density;
  });

export const setSidebarPreference = (gw: CommunityContext, preference: string) =>
  setPreference(gw, (draft) => {
    draft.sidebarPreference = preference;
  });

// ---- account security: requests of the stored sign-in ---------------------------------------------------------

export const requestEmailVerification = (_gw: CommunityContext): Promise<void> => requestSessionVerification();

export const registerPasskey = (_gw: CommunityContext): Promise<void> => registerSessionPasskey();

const ACTIVITY_LIMIT = 120;

/** The user's presence in the current Town; an activity only with "playing", at most 120 characters. */
export async function setPresence(gw: VoiceContext, status: string, activity?: string): Promise<void> {
  const townId = gw.townId;
  if (!townId || !gw.state) return;
  const game =
    status === "playing"
      ? Array.from((activity ?? "").trim())
          .slice(0, ACTIVITY_LIMIT)
          .join("")
      : "";
  const body: { status: string; activity?: string } = { status };
  if (game) body.activity = game;
  await gw.api.request(apiPath`/towns/${townId}/presence`, { method: "POST", body: JSON.stringify(body) });
  gw.mutate((draft) => {
    const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
    if (!profile) return;
    profile.status = status as typeof profile.status;
    if (game) profile.game = game;
    else delete profile.game;
    delete profile.activitySource;
    delete profile.steamAppId;
  });
}

/** The family as the gateway installs it. */
export const accountOperations = {
  updateProfile,
  uploadProfileAvatar,
  deleteProfileAvatar,
  revokeAccountSession,
  requestEmailVerification,
  registerPasskey,
  acceptInvite,
  blockProfile,
  unblockProfile,
  markNotificationRead,
  markAllNotificationsRead,
  openNotification,
  setNotifications,
  setRunAtStartup,
  setUiScale,
  setUiDensity,
  setSidebarPreference,
  setPresence,
} satisfies OperationsOf<AccountGateway>;
