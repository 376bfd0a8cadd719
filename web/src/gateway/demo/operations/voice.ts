// Voice rooms: joining, leaving, devices, mute, volumes, quality, the microphone test, and presence.
// Nothing is heard: no media room is joined and no microphone is opened; only the state changes.

import type { GatewayState } from "../../state";
import { clampCueVolume, clampParticipantVolume } from "../../../voice";
import { DemoCore, activeVoiceTown, leaveCall } from "../core";

/** Operations of this family whose demo forms come with later work. */
export const voicePendingOperations = ["createVoiceRoom", "renameVoiceRoom"] as const;

/** The simulated time a join takes. */
export const DEMO_JOIN_MS = 420;
const DEMO_LATENCY_MS = 34;
/** The fixed level the demo's microphone test shows. */
const DEMO_TEST_LEVEL = 0.68;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function leaveRooms(draft: GatewayState): void {
  for (const room of activeVoiceTown(draft)?.voiceRooms ?? []) {
    room.participants = room.participants.filter((entry) => entry.profileId !== draft.currentProfileId);
  }
}

function ownEntries(draft: GatewayState) {
  return (activeVoiceTown(draft)?.voiceRooms ?? []).flatMap((room) => room.participants).filter((entry) => entry.profileId === draft.currentProfileId);
}

export class VoiceOperations extends DemoCore {
  async joinVoice(roomId: string): Promise<void> {
    const town = this.state.town;
    const room = town.voiceRooms.find((entry) => entry.id === roomId);
    if (!room) return;
    const others = town.voiceRooms.reduce(
      (sum, entry) => sum + entry.participants.filter((participant) => participant.profileId !== this.state.currentProfileId).length,
      0,
    );
    if (others >= town.voiceLimit) return;
    const townId = town.id;
    await this.commit((draft) => {
      leaveRooms(draft);
      Object.assign(draft.voice, { connection: "connecting", roomId, townId, townName: draft.town.name, roomName: room.name || "Voice" });
    });
    await wait(DEMO_JOIN_MS);
    await this.commit((draft) => {
      // A leave or another join meanwhile wins.
      if (draft.voice.townId !== townId || draft.voice.roomId !== roomId) return;
      const voiceTown = townId === draft.town.id ? draft.town : draft.townCache[townId];
      if (!voiceTown) return;
      for (const entry of voiceTown.voiceRooms) {
        entry.participants = entry.participants.filter((participant) => participant.profileId !== draft.currentProfileId);
      }
      voiceTown.voiceRooms
        .find((entry) => entry.id === roomId)
        ?.participants.push({
          profileId: draft.currentProfileId,
          muted: draft.voice.muted,
          deafened: draft.voice.deafened,
          speaking: false,
          latencyMs: DEMO_LATENCY_MS,
          volume: 1,
          connectionQuality: "good",
        });
      draft.voice.connection = "connected";
    });
  }

  async joinRoadVoice(townId: string, townName: string, roomId: string, roomName: string): Promise<void> {
    await this.commit((draft) => {
      Object.assign(draft.voice, { townId, townName, roomId, roomName, connection: "connected", mediaStatus: "connected", encrypted: true });
    });
  }

  async leaveVoice(): Promise<void> {
    await this.commit(leaveCall);
  }

  async setMuted(muted: boolean): Promise<void> {
    await this.commit((draft) => {
      draft.voice.muted = muted;
      for (const entry of ownEntries(draft)) entry.muted = muted;
    });
  }

  async setDeafened(deafened: boolean): Promise<void> {
    await this.commit((draft) => {
      draft.voice.deafened = deafened;
      if (deafened) draft.voice.muted = true;
      for (const entry of ownEntries(draft)) {
        entry.deafened = deafened;
        entry.muted = draft.voice.muted;
      }
    });
  }

  async setPushToTalk(enabled: boolean): Promise<void> {
    await this.commit((draft) => {
      draft.voice.pushToTalk = enabled;
    });
  }

  async setDevices(inputDevice: string, outputDevice: string): Promise<void> {
    await this.commit((draft) => {
      draft.voice.inputDevice = inputDevice;
      draft.voice.outputDevice = outputDevice;
    });
  }

  async setParticipantVolume(profileId: string, volume: number): Promise<void> {
    const v = clampParticipantVolume(volume);
    await this.commit((draft) => {
      draft.voice.participantVolumes[profileId] = v;
      for (const room of activeVoiceTown(draft)?.voiceRooms ?? []) {
        for (const entry of room.participants) if (entry.profileId === profileId) entry.volume = v;
      }
    });
  }

  async setVoiceQuality(qualityProfile: string, dspProfile: string): Promise<void> {
    await this.commit((draft) => {
      draft.voice.qualityProfile = qualityProfile;
      draft.voice.dspProfile = dspProfile;
    });
  }

  async setVoiceEventSounds(enabled: boolean, volume: number): Promise<void> {
    await this.commit((draft) => {
      draft.voice.eventSoundsEnabled = enabled;
      draft.voice.eventSoundsVolume = clampCueVolume(volume);
    });
  }

  async setVoiceInputSensitivity(sensitivity: string): Promise<void> {
    await this.commit((draft) => {
      draft.voice.inputSensitivity = sensitivity;
    });
  }

  async startMicrophoneTest(listenback: boolean): Promise<void> {
    await this.commit((draft) => {
      Object.assign(draft.voice, { microphoneTestActive: true, microphoneListenback: listenback, microphoneTestLevel: DEMO_TEST_LEVEL });
    });
  }

  async stopMicrophoneTest(): Promise<void> {
    await this.commit((draft) => {
      Object.assign(draft.voice, { microphoneTestActive: false, microphoneListenback: false, microphoneTestLevel: 0 });
    });
  }

  async setPresence(status: string, activity?: string): Promise<void> {
    await this.commit((draft) => {
      const profile = draft.town.profiles.find((entry) => entry.id === draft.currentProfileId);
      if (!profile) return;
      profile.status = status as typeof profile.status;
      if (status === "playing") profile.game = (activity ?? "").trim() || "a game";
      else delete profile.game;
    });
  }
}
