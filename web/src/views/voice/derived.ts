// The values every part of the Voice view derives from the state, recomputed on every render.
import type { GatewayState } from "../../gateway";
import { isListenOnlyNotice } from "../../voice/options";

export function voiceDerived(state: GatewayState) {
  const community = state.experienceMode === "community";
  const mediaStatus = state.voice.mediaStatus || (community ? "unavailable" : "ready");
  const people = state.town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
  const mediaConnected = !community || mediaStatus === "connected";
  return {
    community,
    mediaStatus,
    /** In the call without a microphone: there is nothing to mute. */
    listenOnly: community && mediaStatus === "connected" && isListenOnlyNotice(state.voice.mediaError),
    /** A line beside a working call (listen-only, a member that cannot be decrypted) informs; it is no failure. */
    noticeOnly: mediaStatus === "connected",
    mediaAvailable: !community || mediaStatus !== "unavailable",
    mediaConnected,
    connecting: mediaStatus === "connecting" || mediaStatus === "reconnecting",
    people,
    full: people >= state.town.voiceLimit,
    mayManageRooms: state.role === "host" || state.currentPermissions.includes("manage_voice"),
  };
}

export type VoiceDerived = ReturnType<typeof voiceDerived>;
