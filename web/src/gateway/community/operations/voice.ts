// The signed-in gateway's voice and presence operations: joining and leaving the Town's voice rooms on
// the service and in the media room, one switch at a time; the user's voice choices; presence.
// Each operation is a function of the gateway's voice context (the fields and helpers listed below).

import { apiPath, confirmVoiceSwitch as askVoiceSwitch } from "../../../community/api";
import { mapMediaSessionGrant, type Wire } from "../../../community/records";
import { clampCueVolume, clampParticipantVolume, voiceErrorMessage, type VoicePreferences } from "../../../voice";
import type { GatewayState } from "../../state";
import { permits, townChange } from "../conventions";
import type { CallMemory, CommunityContext } from "../context";
import type { VoiceMediaEngine } from "../media";

export const voiceOperationSentences = {
  unavailable: "Encrypted voice is not available on this community host",
  superseded: "Room switch superseded",
  supersededAfterConnect: "Room switch superseded or cancelled",
  cancelled: "Room switch cancelled",
  mobileMicrophoneTest: "Microphone loopback testing is available on Windows in 0.7",
  interrupted: (roomName: string) =>
    `Your voice call in ${roomName} ended because Quillora's page restarted. Join the room again to talk.`,
} as const;

/** The call in progress, kept for the page's session (see `endInterruptedCall`). */
const CALL_KEY = "quillora.voice-call";

/** The part of the signed-in gateway the voice operations read and write. */
export interface VoiceContext {
  state: GatewayState | null;
  /** The current Town. */
  townId: string | null;
  api: { request<T = unknown>(path: string, init?: RequestInit): Promise<T> };
  voiceMedia: VoiceMediaEngine;
  voiceSwitchSequence: number;
  voiceSwitchFlight: Promise<unknown>;
  voiceTownId: string | null;
  voiceRoomId: string | null;
  voiceTownName: string;
  voiceRoomName: string;
  liveVoiceEnabled: boolean;
  readonly nativeMobileVoice: boolean;
  readonly callMemory: CallMemory;
  voiceConnected(): boolean;
  mutate(change: (draft: GatewayState) => void): void;
  refresh(): Promise<void>;
  persistLocalPreferences(): Promise<void>;
  /** Stops the user's own game stream (the stream operations). */
  stopScreenShare?(): Promise<unknown>;
  /** Asks the user before a switch leaves a call; the page's dialog by default. */
  confirmVoiceSwitch?(roomName: string, stopsBroadcast: boolean): Promise<boolean>;
}

const inCall = (gw: VoiceContext) => (gw.state?.voice.connection ?? "disconnected") !== "disconnected";

function setVoiceFields(
  gw: VoiceContext,
  townId: string | null,
  townName: string,
  roomId: string | null,
  roomName: string,
): void {
  gw.voiceTownId = townId;
  gw.voiceTownName = townName;
  gw.voiceRoomId = roomId;
  gw.voiceRoomName = roomName;
  if (townId && roomId) gw.callMemory.setItem(CALL_KEY, JSON.stringify({ townId, roomId, roomName }));
  else gw.callMemory.removeItem(CALL_KEY);
}

/**
 * A page that starts while a call of the page's session is kept (its renderer ended, or it was reloaded,
 * in the middle of a call) lost that call's media: it tells the service it left, so nobody sees it in the
 * room, and says why the call ended.
 */
export async function endInterruptedCall(gw: VoiceContext): Promise<void> {
  const kept = gw.callMemory.getItem(CALL_KEY);
  if (kept === null) return;
  gw.callMemory.removeItem(CALL_KEY);
  let call: { townId?: unknown; roomName?: unknown };
  try {
    call = JSON.parse(kept) as typeof call;
  } catch {
    return;
  }
  if (typeof call?.townId !== "string" || !call.townId) return;
  await gw.api.request(apiPath`/towns/${call.townId}/voice/leave`, { method: "DELETE" }).catch(() => undefined);
  await gw.refresh().catch(() => undefined);
  const roomName = typeof call.roomName === "string" && call.roomName ? call.roomName : "a voice room";
  gw.mutate((draft) => {
    draft.voice.mediaError = voiceOperationSentences.interrupted(roomName);
  });
}

export function markUnavailable(gw: VoiceContext): void {
  gw.mutate((draft) => {
    draft.voice.mediaStatus = "unavailable";
    draft.voice.mediaError = voiceOperationSentences.unavailable;
  });
}

// ---- joining -------------------------------------------------------------------------------------------

export async function joinVoice(gw: VoiceContext, roomId: string): Promise<void> {
  const state = gw.state;
  if (!state || !gw.townId || !gw.liveVoiceEnabled) {
    markUnavailable(gw);
    throw new Error(voiceOperationSentences.unavailable);
  }
  const room = state.town.voiceRooms.find((entry) => entry.id === roomId);
  return joinVoiceDestination(gw, state.town.id, state.town.name, roomId, room?.name || "Voice");
}

/** The one way into a room: switches run one after another, and only the newest one goes through. */
export function joinVoiceDestination(
  gw: VoiceContext,
  townId: string,
  townName: string,
  roomId: string,
  roomName: string,
): Promise<void> {
  const sequence = ++gw.voiceSwitchSequence;
  const superseded = () => {
    if (gw.voiceSwitchSequence !== sequence) throw new Error(voiceOperationSentences.superseded);
  };
  const step = async () => {
    superseded();
    if (gw.voiceTownId === townId && gw.voiceRoomId === roomId && gw.voiceConnected()) return;
    await gw.api.request(apiPath`/towns/${townId}/voice/${roomId}/preflight`);
    superseded();
    if (inCall(gw)) {
      const voice = gw.state!.voice;
      const share = voice.screenShare;
      const stopsBroadcast =
        voice.streams.some((stream) => stream.local) ||
        (share.local && ["live", "starting", "paused"].includes(share.status));
      const confirm = gw.confirmVoiceSwitch ?? askVoiceSwitch;
      if (!(await confirm(`${townName} · ${roomName}`, stopsBroadcast)))
        throw new Error(voiceOperationSentences.cancelled);
    }
    superseded();
    await connectVoiceDestination(gw, townId, townName, roomId, roomName, sequence);
  };
  const flight = gw.voiceSwitchFlight.catch(() => undefined).then(step);
  gw.voiceSwitchFlight = flight;
  return flight;
}

function preferencesFrom(state: GatewayState): VoicePreferences {
  const voice = state.voice;
  return {
    inputDevice: voice.inputDevice || "default",
    outputDevice: voice.outputDevice || "default",
    quality: voice.qualityProfile || "clear",
    dsp: voice.dspProfile || "conversation",
    muted: voice.muted,
    deafened: voice.deafened,
    pushToTalk: voice.pushToTalk,
    sensitivity: voice.inputSensitivity || "balanced",
    eventSoundsEnabled: voice.eventSoundsEnabled,
    eventSoundsVolume: voice.eventSoundsVolume,
    participantVolumes: { ...voice.participantVolumes },
  };
}

export async function connectVoiceDestination(
  gw: VoiceContext,
  townId: string,
  townName: string,
  roomId: string,
  roomName: string,
  sequence: number,
): Promise<void> {
  if (inCall(gw)) await leaveVoice(gw, true);
  if (!gw.state) throw new Error(voiceOperationSentences.unavailable);
  const preferences = preferencesFrom(gw.state);
  gw.mutate((draft) => {
    Object.assign(draft.voice, {
      roomId,
      townId,
      townName,
      roomName,
      connection: "connecting",
      mediaStatus: "connecting",
      mediaError: "",
    });
  });
  setVoiceFields(gw, townId, townName, roomId, roomName);
  try {
    await gw.api.request(apiPath`/towns/${townId}/voice/${roomId}/join`, { method: "POST" });
    const grant = mapMediaSessionGrant(
      await gw.api.request<Wire>(apiPath`/towns/${townId}/voice/${roomId}/media-session`, { method: "POST" }),
    );
    await gw.voiceMedia.connect(grant, preferences);
    if (gw.voiceSwitchSequence !== sequence) throw new Error(voiceOperationSentences.supersededAfterConnect);
    await gw.refresh();
  } catch (failure) {
    await gw.voiceMedia.disconnect(false).catch(() => undefined);
    await gw.api.request(apiPath`/towns/${townId}/voice/leave`, { method: "DELETE" }).catch(() => undefined);
    await gw.refresh().catch(() => undefined);
    const message = voiceErrorMessage(failure);
    gw.mutate((draft) => {
      Object.assign(draft.voice, {
        roomId: null,
        townId: null,
        townName: "",
        roomName: "",
        connection: "disconnected",
        mediaStatus: "failed",
        encrypted: false,
        mediaError: message,
      });
    });
    setVoiceFields(gw, null, "", null, "");
    if (failure instanceof Error && failure.message === message) throw failure;
    throw new Error(message, { cause: failure });
  }
}

// ---- leaving -------------------------------------------------------------------------------------------

/** Leaves the call; `keepSequence` is a switch's own leave, which must not supersede that switch. */
export async function leaveVoice(gw: VoiceContext, keepSequence = false): Promise<void> {
  if (!keepSequence) gw.voiceSwitchSequence++;
  const townId = gw.voiceTownId;
  try {
    await gw.stopScreenShare?.();
  } catch {
    // leaving closes the media room, and with it any capture
  }
  await gw.voiceMedia.disconnect(true);
  if (townId) await gw.api.request(apiPath`/towns/${townId}/voice/leave`, { method: "DELETE" });
  setVoiceFields(gw, null, "", null, "");
  gw.mutate((draft) => {
    Object.assign(draft.voice, { roomId: null, townId: null, townName: "", roomName: "" });
  });
  await gw.refresh();
}

// ---- mute and deafen -----------------------------------------------------------------------------------

/** Tells the service the user's mute or deafen while in a room, then refreshes. */
async function sendVoiceState(gw: VoiceContext, change: { muted: boolean } | { deafened: boolean }): Promise<void> {
  if (!gw.voiceTownId || !gw.voiceRoomId) return;
  await gw.api.request(apiPath`/towns/${gw.voiceTownId}/voice/state`, {
    method: "PATCH",
    body: JSON.stringify(change),
  });
  await gw.refresh();
}

export async function setMuted(gw: VoiceContext, muted: boolean): Promise<void> {
  await gw.voiceMedia.setMuted(muted);
  gw.mutate((draft) => {
    draft.voice.muted = muted;
  });
  await sendVoiceState(gw, { muted });
}

/** Deafening also mutes; only `{deafened}` is sent, the service infers the mute. */
export async function setDeafened(gw: VoiceContext, deafened: boolean): Promise<void> {
  await gw.voiceMedia.setDeafened(deafened);
  gw.mutate((draft) => {
    draft.voice.deafened = deafened;
    if (deafened) draft.voice.muted = true;
  });
  await sendVoiceState(gw, { deafened });
}

// ---- stored voice choices (engine, then state, then the device preferences) ------------------------------

async function storeChoice(gw: VoiceContext, change: (draft: GatewayState) => void): Promise<void> {
  gw.mutate(change);
  await gw.persistLocalPreferences();
}

export async function setPushToTalk(gw: VoiceContext, enabled: boolean): Promise<void> {
  await gw.voiceMedia.setPushToTalk(enabled);
  await storeChoice(gw, (draft) => {
    draft.voice.pushToTalk = enabled;
  });
}

export async function setDevices(gw: VoiceContext, inputDevice: string, outputDevice: string): Promise<void> {
  await gw.voiceMedia.setDevices(inputDevice, outputDevice);
  await storeChoice(gw, (draft) => {
    draft.voice.inputDevice = inputDevice;
    draft.voice.outputDevice = outputDevice;
  });
}

export async function setParticipantVolume(gw: VoiceContext, profileId: string, volume: number): Promise<void> {
  const v = clampParticipantVolume(volume);
  gw.voiceMedia.setParticipantVolume(profileId, v);
  await storeChoice(gw, (draft) => {
    draft.voice.participantVolumes[profileId] = v;
    for (const room of draft.town.voiceRooms) {
      for (const participant of room.participants) if (participant.profileId === profileId) participant.volume = v;
    }
  });
}

export async function setVoiceQuality(gw: VoiceContext, qualityProfile: string, dspProfile: string): Promise<void> {
  await gw.voiceMedia.setQuality(qualityProfile, dspProfile);
  await storeChoice(gw, (draft) => {
    draft.voice.qualityProfile = qualityProfile;
    draft.voice.dspProfile = dspProfile;
  });
}

export async function setVoiceEventSounds(gw: VoiceContext, enabled: boolean, volume: number): Promise<void> {
  const v = clampCueVolume(volume);
  gw.voiceMedia.setVoiceEventSounds(enabled, v);
  await storeChoice(gw, (draft) => {
    draft.voice.eventSoundsEnabled = enabled;
    draft.voice.eventSoundsVolume = v;
  });
}

export async function setVoiceInputSensitivity(gw: VoiceContext, sensitivity: string): Promise<void> {
  gw.voiceMedia.setInputSensitivity(sensitivity);
  await storeChoice(gw, (draft) => {
    draft.voice.inputSensitivity = sensitivity;
  });
}

export async function startMicrophoneTest(gw: VoiceContext, listenback: boolean): Promise<void> {
  if (gw.nativeMobileVoice) throw new Error(voiceOperationSentences.mobileMicrophoneTest);
  await gw.voiceMedia.startMicrophoneTest(listenback);
}

export async function stopMicrophoneTest(gw: VoiceContext): Promise<void> {
  if (gw.nativeMobileVoice) return;
  await gw.voiceMedia.stopMicrophoneTest();
}

/** The family table the signed-in gateway installs. */
export async function createVoiceRoom(gw: CommunityContext, name: string): Promise<void> {
  return townChange(gw, "POST", (town) => apiPath`/towns/${town}/voice`, { name });
}

export async function renameVoiceRoom(gw: CommunityContext, roomId: string, name: string): Promise<void> {
  if (!permits(gw, "manage_voice")) return;
  await townChange(gw, "PATCH", (town) => apiPath`/towns/${town}/voice/${roomId}`, { name });
}

export const voiceOperations = {
  joinVoice,
  leaveVoice: (gw: VoiceContext) => leaveVoice(gw),
  setMuted,
  setDeafened,
  setPushToTalk,
  setDevices,
  setParticipantVolume,
  setVoiceQuality,
  setVoiceEventSounds,
  setVoiceInputSensitivity,
  startMicrophoneTest,
  stopMicrophoneTest,
  createVoiceRoom,
  renameVoiceRoom,
};
