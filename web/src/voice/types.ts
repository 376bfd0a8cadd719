// Records the voice engine reports and the gateway keeps in its state.

import type { StreamPlayback, StreamStatus } from "../community/records";

export type { MediaSessionGrant } from "../community/records";

export interface MediaDevice {
  id: string;
  label: string;
}

export interface VoiceDiagnostics {
  bitrateKbps?: number;
  roundTripMs?: number;
  jitterMs?: number;
  packetLossPercent?: number;
  codec?: string;
  [key: string]: unknown;
}

/** The figures of one measured game stream; the sender fields only for a stream this device sends. */
export interface StreamDiagnostics {
  width?: number;
  height?: number;
  framesPerSecond?: number;
  bitrateKbps?: number;
  codec?: string;
  droppedFrames?: number;
  jitterMs?: number;
  packetLossPercent?: number;
  framesDecoded?: number;
  freezeCount?: number;
  qualityLimitationReason?: string;
  captureFramesPerSecond?: number;
  captureWidth?: number;
  captureHeight?: number;
  powerEfficientEncoder?: boolean;
  senderLayers?: Array<{ width: number; height: number; framesPerSecond: number; active: boolean }>;
}

export interface ScreenShareState extends StreamPlayback {
  status: StreamStatus;
  publisherId: string | null;
  securityBlocked?: boolean;
  error?: string;
}

/** The fields a missing or partial screen-share record takes. */
export const SCREEN_SHARE_DEFAULTS: Readonly<ScreenShareState> = Object.freeze({
  status: "idle",
  publisherId: null,
  local: false,
  hasAudio: false,
  encrypted: false,
  audioVolume: 1,
  audioMuted: false,
  quality: "balanced",
});

export type VoiceQuality = "clear" | "hifi" | "studio";
export type VoiceDsp = "conversation" | "music";
export type InputSensitivity = "soft" | "balanced" | "strong";
export type ConnectionQualityLabel = "excellent" | "good" | "poor" | "unknown";
/** The engine's statuses, and "unavailable" for a service that offers no encrypted voice. */
export type VoiceMediaStatus = "connecting" | "connected" | "reconnecting" | "failed" | "ready" | "unavailable";

export interface VoicePreferences {
  inputDevice: string;
  outputDevice: string;
  quality: VoiceQuality | string;
  dsp: VoiceDsp | string;
  muted: boolean;
  deafened: boolean;
  pushToTalk: boolean;
  sensitivity: InputSensitivity | string;
  eventSoundsEnabled: boolean;
  eventSoundsVolume: number;
  participantVolumes: Record<string, number>;
}

export function defaultVoicePreferences(): VoicePreferences {
  return {
    inputDevice: "default",
    outputDevice: "default",
    quality: "clear",
    dsp: "conversation",
    muted: false,
    deafened: false,
    pushToTalk: false,
    sensitivity: "balanced",
    eventSoundsEnabled: true,
    eventSoundsVolume: 0.45,
    participantVolumes: {},
  };
}

/** One change of media state; a patch carries only what changed. */
export interface VoiceMediaUpdate {
  status?: VoiceMediaStatus;
  encrypted?: boolean;
  error?: string;
  inputDevices?: MediaDevice[];
  outputDevices?: MediaDevice[];
  inputDevice?: string;
  outputDevice?: string;
  diagnostics?: VoiceDiagnostics;
  microphoneTestActive?: boolean;
  microphoneTestLevel?: number;
  microphoneListenback?: boolean;
  screenShare?: Partial<ScreenShareState>;
  activeSpeakerIds?: string[];
  participantMuted?: Record<string, boolean>;
  participantQuality?: Record<string, ConnectionQualityLabel>;
}

/** What `applyVoiceUpdate` writes: the voice record and the Town's room participants of a gateway state. */
export interface VoiceUpdateTarget {
  voice: {
    mediaStatus: string;
    mediaError: string;
    encrypted: boolean;
    inputDevices: MediaDevice[];
    outputDevices: MediaDevice[];
    inputDevice: string;
    outputDevice: string;
    diagnostics?: VoiceDiagnostics;
    microphoneTestActive: boolean;
    microphoneTestLevel: number;
    microphoneListenback: boolean;
    screenShare: ScreenShareState;
  };
  town: {
    voiceRooms: Array<{
      participants: Array<{ profileId: string; speaking: boolean; muted: boolean; connectionQuality: string }>;
    }>;
  };
}
