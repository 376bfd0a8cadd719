// Microphone options, clamps and the user texts of the voice engine. No SDK import: these run before
// the SDK is loaded and in tests without it.

import type { AudioCaptureOptions, TrackPublishOptions } from "livekit-client";
import { SYSTEM_NAME } from "../platform/system";
import {
  SCREEN_SHARE_DEFAULTS,
  type ConnectionQualityLabel,
  type VoiceMediaUpdate,
  type VoicePreferences,
  type VoiceUpdateTarget,
} from "./types";

/** The microphone's maximum bit rate by quality profile, in bit/s. */
export const voiceQualityBitrates: Readonly<Record<string, number>> = Object.freeze({
  clear: 96_000,
  hifi: 256_000,
  studio: 510_000,
});

export const voiceSentences = {
  joinFailed: "Encrypted voice could not connect",
  browserCannotConfigure:
    "This browser could not configure voice. Open Quillora in current Chrome or Edge, or use the Android app, and try again.",
  closed: "Voice connection closed",
  encryptionFailed: "Encryption failed: your voice could not be encrypted, so the call was closed. Join again.",
  playbackBlocked: `${SYSTEM_NAME} blocked voice playback. Open Voice and press Resume audio.`,
  devicesUnlisted: "Voice devices could not be listed",
  microphoneVanished: `Your microphone disconnected. Quillora safely switched to the ${SYSTEM_NAME} default.`,
  speakersVanished: `Your speakers disconnected, so Quillora switched to the ${SYSTEM_NAME} default.`,
  defaultMicrophone: `${SYSTEM_NAME} default microphone`,
  defaultSpeakers: `${SYSTEM_NAME} default speakers`,
  noMicrophone: "No microphone found — you can listen; choose a device in Settings to talk",
  microphoneRefused: "Microphone access was refused — you can listen; allow the microphone to talk",
  unreachable: "The voice server could not be reached. Check your connection and join again.",
  refused: "The voice server refused this join. Join again; if it keeps happening, sign in again.",
  cannotDecrypt: (name: string) =>
    `${name}'s audio cannot be decrypted: their key does not match this room, so they are silent to you.`,
} as const;

/** The line a call without a usable microphone shows (the call goes on listen-only). */
export function isListenOnlyNotice(text: string): boolean {
  return text === voiceSentences.noMicrophone || text === voiceSentences.microphoneRefused;
}

/** The browser refused access to a capture device (the user or the system said no). */
export function isRefusedDevice(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === "NotAllowedError" || name === "PermissionDeniedError" || name === "SecurityError";
}

/** The browser found no capture device to open (rather than refusing one). */
export function isMissingDevice(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === "NotFoundError" || name === "DevicesNotFoundError";
}

/** A member's receive volume: 0 to 1.4; anything that is not a finite number counts as 1. */
export function clampParticipantVolume(volume: unknown): number {
  if (typeof volume !== "number" || !Number.isFinite(volume)) return 1;
  return Math.min(1.4, Math.max(0, volume));
}

/** The cue volume: 0 to 2; anything that is not a finite number counts as 0.45. */
export function clampCueVolume(volume: unknown): number {
  if (typeof volume !== "number" || !Number.isFinite(volume)) return 0.45;
  return Math.min(2, Math.max(0, volume));
}

export function mapConnectionQuality(quality: unknown): ConnectionQualityLabel {
  switch (quality) {
    case "excellent":
      return "excellent";
    case "good":
      return "good";
    case "poor":
    case "lost":
      return "poor";
    default:
      return "unknown";
  }
}

/** The engine's own sentences: the only media failure texts passed on as they are. */
const OWN_SENTENCES = new Set<unknown>(Object.values(voiceSentences).filter((value) => typeof value === "string"));

/** The media SDK's connection failures, by the reason it gives (its ConnectionErrorReason numbers). */
const NOT_ALLOWED = 0;
const UNREACHABLE_REASONS = new Set([1, 5, 6, 7]);

/** A sentence for a known kind of failure, or "" when the failure is of no kind known here. */
function knownFailure(error: Error): string {
  if (error.message.includes("setConfiguration") && error.message.includes("RTCPeerConnection"))
    return voiceSentences.browserCannotConfigure;
  if (OWN_SENTENCES.has(error.message)) return error.message;
  const reason = (error as { reason?: unknown }).reason;
  if (error.name === "ConnectionError" && reason === NOT_ALLOWED) return voiceSentences.refused;
  if (error.name === "ConnectionError" && typeof reason === "number" && UNREACHABLE_REASONS.has(reason))
    return voiceSentences.unreachable;
  if (isRefusedDevice(error)) return voiceSentences.microphoneRefused;
  return "";
}

/** The user text of a failure inside the media room: a sentence of the engine's, never the SDK's words. */
export function mediaFailureMessage(error: unknown): string {
  return (error instanceof Error && knownFailure(error)) || voiceSentences.joinFailed;
}

/** The user text of a failed join: the media room's sentence, or the message of a failure before it (the service's). */
export function voiceErrorMessage(error: unknown): string {
  if (!(error instanceof Error)) return voiceSentences.joinFailed;
  // An error without text still is a failure the user must see.
  return knownFailure(error) || error.message || voiceSentences.joinFailed;
}

const conversation = (preferences: Pick<VoicePreferences, "dsp">) => preferences.dsp === "conversation";

export function audioCaptureOptions(preferences: VoicePreferences): AudioCaptureOptions {
  const processing = conversation(preferences);
  const options: AudioCaptureOptions = {
    sampleRate: 48_000,
    channelCount: preferences.quality === "clear" ? 1 : 2,
    echoCancellation: processing,
    noiseSuppression: processing,
    autoGainControl: processing,
    // The SDK turns voice isolation on by default; the raw-signal choice turns all processing off.
    voiceIsolation: processing,
  };
  if (preferences.inputDevice && preferences.inputDevice !== "default") {
    options.deviceId = { exact: preferences.inputDevice };
  }
  return options;
}

export function audioPublishOptions(preferences: VoicePreferences): TrackPublishOptions {
  const clear = preferences.quality === "clear";
  return {
    audioPreset: {
      maxBitrate: voiceQualityBitrates[preferences.quality] ?? voiceQualityBitrates.clear,
      priority: "high",
    },
    dtx: clear && conversation(preferences),
    red: clear,
    forceStereo: !clear,
  };
}

/** Merges an engine report into a gateway state (a draft the caller owns); answers the same state. */
export function applyVoiceUpdate<S extends VoiceUpdateTarget>(state: S, patch: VoiceMediaUpdate): S {
  const voice = state.voice;
  if (patch.status !== undefined) voice.mediaStatus = patch.status;
  if (patch.encrypted !== undefined) voice.encrypted = patch.encrypted;
  if (patch.error !== undefined) voice.mediaError = patch.error;
  if (patch.inputDevices !== undefined) voice.inputDevices = patch.inputDevices.map((device) => ({ ...device }));
  if (patch.outputDevices !== undefined) voice.outputDevices = patch.outputDevices.map((device) => ({ ...device }));
  if (patch.diagnostics !== undefined) voice.diagnostics = { ...patch.diagnostics };
  if (patch.inputDevice) voice.inputDevice = patch.inputDevice;
  if (patch.outputDevice) voice.outputDevice = patch.outputDevice;
  if (patch.microphoneTestActive !== undefined) voice.microphoneTestActive = patch.microphoneTestActive;
  if (patch.microphoneTestLevel !== undefined) voice.microphoneTestLevel = patch.microphoneTestLevel;
  if (patch.microphoneListenback !== undefined) voice.microphoneListenback = patch.microphoneListenback;
  if (patch.screenShare !== undefined) {
    voice.screenShare = { ...SCREEN_SHARE_DEFAULTS, ...voice.screenShare, ...patch.screenShare };
  }
  const participants = state.town.voiceRooms.flatMap((room) => room.participants);
  if (patch.activeSpeakerIds !== undefined) {
    const speaking = new Set(patch.activeSpeakerIds);
    for (const participant of participants) participant.speaking = speaking.has(participant.profileId);
  }
  if (patch.participantMuted !== undefined) {
    for (const participant of participants) {
      const muted = patch.participantMuted[participant.profileId];
      if (muted !== undefined) participant.muted = muted;
    }
  }
  if (patch.participantQuality !== undefined) {
    for (const participant of participants) {
      const quality = patch.participantQuality[participant.profileId];
      if (quality) participant.connectionQuality = quality;
    }
  }
  return state;
}
