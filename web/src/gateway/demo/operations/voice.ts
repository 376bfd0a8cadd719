// Voice rooms: joining, leaving, devices, mute, volumes, quality, the microphone test and presence.
// Nothing is heard: the demo changes the voice record and the rooms' participants, and joining takes a
// simulated 420 ms.

import type { VoiceParticipant } from "../../../community/records";
import { clampCueVolume, clampParticipantVolume } from "../../../voice";
import type { VoiceGateway } from "../../interface";
import type { GatewayState } from "../../state";
import { type DemoContext, activeVoiceTown, dropLocalStreams, idleScreenShare } from "../core";
import type { FamilyTable } from "../../install";

export const VOICE_JOIN_DELAY_MS = 420;
const DEMO_LATENCY_MS = 34;
const MICROPHONE_TEST_LEVEL = 0.68;
const ROOM_NAME_LIMIT = 32;
const DEMO_SWITCH_CANCELLED = "Room switch cancelled";

/** The user's participant entries in the active voice Town. */
function ownParticipants(draft: GatewayState, profileId = draft.currentProfileId): VoiceParticipant[] {
  return (activeVoiceTown(draft)?.voiceRooms ?? []).flatMap((room) =>
    room.participants.filter((entry) => entry.profileId === profileId),
  );
}

/** The family as the demo installs it. */
export const voiceOperations = {
  async joinVoice(gw: DemoContext, roomId: string): Promise<void> {
    const town = gw.state.town;
    const room = town.voiceRooms.find((entry) => entry.id === roomId);
    if (!room) return;
    const me = gw.state.currentProfileId;
    const others = town.voiceRooms.reduce(
      (sum, entry) => sum + entry.participants.filter((p) => p.profileId !== me).length,
      0,
    );
    if (others >= town.voiceLimit) return;
    const voice = gw.state.voice;
    const moving = voice.connection !== "disconnected" && (voice.townId !== town.id || voice.roomId !== roomId);
    if (moving) {
      const stopsBroadcast =
        voice.streams.some((stream) => stream.local) ||
        (voice.screenShare.local && ["live", "starting", "paused"].includes(voice.screenShare.status));
      if (!(await gw.confirmVoiceSwitch(`${town.name} · ${room.name || "Voice"}`, stopsBroadcast)))
        throw new Error(DEMO_SWITCH_CANCELLED);
    }
    await gw.commit((draft) => {
      gw.leaveRooms(draft);
      Object.assign(draft.voice, {
        connection: "connecting",
        roomId,
        townId: town.id,
        townName: town.name,
        roomName: room.name || "Voice",
      });
    });
    await gw.delay(VOICE_JOIN_DELAY_MS);
    await gw.commit((draft) => {
      const voice = draft.voice;
      // A leave, a role switch or another join in the meantime wins.
      if (voice.townId !== town.id || voice.roomId !== roomId) return;
      const voiceTown = voice.townId === draft.town.id ? draft.town : draft.townCache[voice.townId];
      if (!voiceTown) return;
      for (const entry of voiceTown.voiceRooms) {
        entry.participants = entry.participants.filter((p) => p.profileId !== draft.currentProfileId);
      }
      voiceTown.voiceRooms
        .find((entry) => entry.id === roomId)
        ?.participants.push({
          profileId: draft.currentProfileId,
          muted: voice.muted,
          deafened: voice.deafened,
          speaking: false,
          latencyMs: DEMO_LATENCY_MS,
          volume: 1,
          connectionQuality: "good",
        });
      voice.connection = "connected";
    });
  },
  async leaveVoice(gw: DemoContext): Promise<void> {
    await gw.commit((draft) => {
      gw.leaveRooms(draft);
      const voice = draft.voice;
      Object.assign(voice, { roomId: null, townId: null, townName: "", roomName: "", connection: "disconnected" });
      voice.screenShare = idleScreenShare(voice.screenShare, voice.screenShare?.quality ?? "balanced");
      dropLocalStreams(voice);
    });
  },
  async setMuted(gw: DemoContext, muted: boolean): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.muted = muted;
      for (const participant of ownParticipants(draft)) participant.muted = muted;
    });
  },
  async setDeafened(gw: DemoContext, deafened: boolean): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.deafened = deafened;
      if (deafened) draft.voice.muted = true;
      for (const participant of ownParticipants(draft)) {
        participant.deafened = deafened;
        participant.muted = draft.voice.muted;
      }
    });
  },
  async setPushToTalk(gw: DemoContext, enabled: boolean): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.pushToTalk = enabled;
    });
  },
  async setDevices(gw: DemoContext, inputDevice: string, outputDevice: string): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.inputDevice = inputDevice;
      draft.voice.outputDevice = outputDevice;
    });
  },
  async setParticipantVolume(gw: DemoContext, profileId: string, volume: number): Promise<void> {
    const clamped = clampParticipantVolume(volume);
    await gw.commit((draft) => {
      draft.voice.participantVolumes[profileId] = clamped;
      for (const participant of ownParticipants(draft, profileId)) participant.volume = clamped;
    });
  },
  async setVoiceQuality(gw: DemoContext, qualityProfile: string, dspProfile: string): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.qualityProfile = qualityProfile;
      draft.voice.dspProfile = dspProfile;
    });
  },
  async setVoiceEventSounds(gw: DemoContext, enabled: boolean, volume: number): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.eventSoundsEnabled = enabled;
      draft.voice.eventSoundsVolume = clampCueVolume(volume);
    });
  },
  async setVoiceInputSensitivity(gw: DemoContext, sensitivity: string): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.inputSensitivity = sensitivity;
    });
  },
  async startMicrophoneTest(gw: DemoContext, listenback: boolean): Promise<void> {
    await gw.commit((draft) => {
      Object.assign(draft.voice, {
        microphoneTestActive: true,
        microphoneListenback: listenback,
        microphoneTestLevel: MICROPHONE_TEST_LEVEL,
      });
    });
  },
  async stopMicrophoneTest(gw: DemoContext): Promise<void> {
    await gw.commit((draft) => {
      Object.assign(draft.voice, { microphoneTestActive: false, microphoneListenback: false, microphoneTestLevel: 0 });
    });
  },
  async createVoiceRoom(gw: DemoContext, name: string): Promise<void> {
    if (!gw.can("manage_voice")) return;
    const trimmed = (name ?? "").trim().slice(0, ROOM_NAME_LIMIT);
    if (trimmed.length < 2) return;
    const id = gw.demoId("voice");
    await gw.commit((draft) => {
      draft.town.voiceRooms.push({ id, name: trimmed, kind: "custom", participants: [] });
    });
  },
  async renameVoiceRoom(gw: DemoContext, roomId: string, name: string): Promise<void> {
    if (!gw.can("manage_voice")) return;
    const trimmed = (name ?? "").trim().slice(0, ROOM_NAME_LIMIT);
    if (!trimmed) return;
    await gw.commit((draft) => {
      const room = draft.town.voiceRooms.find((entry) => entry.id === roomId);
      if (room) room.name = trimmed;
    });
  },
} satisfies FamilyTable<VoiceGateway, DemoContext>;
