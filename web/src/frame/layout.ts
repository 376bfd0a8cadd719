// The shell's layout size and the voice strip's status line.
import type { GatewayState } from "../gateway";

export type LayoutSize = "narrow" | "compact" | "wide";

/** From the window's inner width in logical pixels (width / display scale) and the rail preference. */
export function layoutSize(width: number, scale: number, sidebarPreference: string): LayoutSize {
  const logical = width / (scale > 0 ? scale : 1);
  if (logical < 760) return "narrow";
  if (logical < 1240 || sidebarPreference === "compact") return "compact";
  return "wide";
}

export interface VoiceStripStatus {
  connected: boolean;
  status: string;
  room: string;
  town: string;
}

type StripState = Pick<GatewayState, "voice" | "town" | "townCache" | "experienceMode">;

export function voiceStripStatus(state: StripState): VoiceStripStatus {
  const { voice } = state;
  const voiceTown = voice.townId && voice.townId !== state.town.id ? state.townCache?.[voice.townId] : state.town;
  const mediaNeeded = state.experienceMode === "community";
  const connected = voice.connection === "connected" && (!mediaNeeded || voice.mediaStatus === "connected");
  let status: string;
  if (voice.connection === "disconnected") status = "Not connected";
  else if (voice.mediaStatus === "failed") status = "Connection needs attention";
  else if (voice.mediaStatus === "reconnecting") status = "Reconnecting";
  else if (connected) status = voice.deafened ? "Deafened" : voice.muted ? "Muted" : "Connected";
  else status = "Connecting";
  const room = voiceTown?.voiceRooms.find((entry) => entry.id === voice.roomId)?.name || voice.roomName || "Voice";
  const town = voiceTown?.name || voice.townName || state.town.name;
  return { connected, status, room, town };
}
