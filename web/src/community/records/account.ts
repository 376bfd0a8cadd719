// The signed-in account: notifications, account sessions and the client's capabilities.

import type { ClientPlatform } from "../../platform/host";
import { type Wire, fields } from "./wire";

export interface AppNotification {
  id: string;
  kind: string;
  title: string;
  body: string;
  view: string;
  eventId?: string | null;
  createdAt: string;
  readAt: string | null;
  /** Offline demo only: shown to the Town's host only. */
  hostOnly?: boolean;
}

export function mapAppNotification(wire: Wire): AppNotification {
  return fields(wire, ["id", "kind", "title", "body", "view", "eventId", "createdAt", "readAt"] as const);
}

export interface AccountSession {
  id: string;
  deviceName: string;
  createdAt: string;
  lastSeenAt: string;
  expiresAt: string;
  current: boolean;
}

export function mapAccountSession(wire: Wire): AccountSession {
  return fields(wire, ["id", "deviceName", "createdAt", "lastSeenAt", "expiresAt", "current"] as const);
}

export interface ClientCapabilities {
  platform: ClientPlatform | string;
  roadsV2: boolean;
  eventsV2: boolean;
  publicRegistration: boolean;
  androidCompanion: boolean;
  mobileVoice: boolean;
  pushNotifications: boolean;
  studioNative: boolean;
  studioWebcam: boolean;
  studioRecording: boolean;
  studioExternalRtmp: boolean;
  studioBrowserSources: boolean;
  canPublishStream: boolean;
  canReceiveStream: boolean;
  canUseBackgroundVoice: boolean;
  canManageServers: boolean;
  canLaunchSteam: boolean;
  canUseSecureRefresh: boolean;
}

/** The page offers no Studio controls: the five Studio flags are false whatever the service says. */
export function mapClientCapabilities(wire: Wire): ClientCapabilities {
  return {
    ...fields(wire, [
      "platform",
      "roadsV2",
      "eventsV2",
      "publicRegistration",
      "androidCompanion",
      "mobileVoice",
      "pushNotifications",
      "canPublishStream",
      "canReceiveStream",
      "canUseBackgroundVoice",
      "canManageServers",
      "canLaunchSteam",
      "canUseSecureRefresh",
    ] as const),
    studioNative: false,
    studioWebcam: false,
    studioRecording: false,
    studioExternalRtmp: false,
    studioBrowserSources: false,
  };
}

/** The wire record used in place of a failed capabilities request. */
export function clientCapabilitiesFallback(platform: ClientPlatform): Wire {
  return {
    platform,
    roads_v2: false,
    events_v2: false,
    public_registration: false,
    android_companion: false,
    mobile_voice: false,
    push_notifications: false,
    can_publish_stream: platform === "windows",
    can_receive_stream: true,
    can_use_background_voice: false,
    can_manage_servers: platform !== "android",
    can_launch_steam: platform === "windows",
    can_use_secure_refresh: platform !== "browser",
  };
}
