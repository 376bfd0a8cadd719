// The values every part of the Voice view derives from the state, recomputed on every render.
import type { GatewayState } from "../../gateway";

export function voiceDerived(state: GatewayState) {
  const community = state.experienceMode === "community";
  const mediaStatus = state.voice.mediaStatus || (community ? "unavailable" : "ready");
  const people = state.town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
  return {
    community,
    mediaStatus,
    mediaAvailable: !community || mediaStatus !== "unavailable",
    mediaConnected: !community || mediaStatus === "connected",
    connecting: mediaStatus === "connecting" || mediaStatus === "reconnecting",
    people,
    full: people >= state.town.voiceLimit,
    mayManageRooms: state.role === "host" || state.currentPermissions.includes("manage_voice"),
  };
}

export type VoiceDerived = ReturnType<typeof voiceDerived>;
