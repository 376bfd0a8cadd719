// Where the signed-in gateway meets the voice and stream engines: the engine shapes it relies on, the
// callbacks it hands them, and `applyVoiceUpdate`, which folds an engine report into a state copy.
// Until the engines are built into the page, the gateway runs with idle stand-ins that hold no room.

import { SCREEN_SHARE_DEFAULTS, type GatewayState, type MediaDevice, type ScreenShareState, type VoiceDiagnostics } from "../state";

/** One report of the voice engine; every field is optional and a report carries only what changed. */
export interface VoiceMediaUpdate {
  status?: "connecting" | "connected" | "reconnecting" | "ready" | "unavailable" | "failed" | string;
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
  screenShare?: Partial<ScreenShareState> & { senderProfile?: unknown; diagnostics?: unknown };
  activeSpeakerIds?: string[];
  participantMuted?: Record<string, boolean>;
  participantQuality?: Record<string, string>;
}

export interface VoiceMediaCallbacks {
  onUpdate(update: VoiceMediaUpdate): void;
  /** Every 20 s while connected; a rejection tells the engine the service did not take it. */
  onHeartbeat(): Promise<void>;
  onLocalScreenShareEnded(): void;
}

/** What the gateway core uses of the voice engine. */
export interface VoiceMediaEngine {
  /** The engine's room is connected. */
  readonly connected: boolean;
  disconnect(announce?: boolean): Promise<void>;
  /** Stops a local capture; absent when the engine has none to stop. */
  stopScreenShare?(): Promise<void>;
}

export interface StreamViewerCallbacks {
  onError(streamId: string, message: string): void;
  onDiagnostics(streamId: string, diagnostics: unknown): void;
}

/** What the gateway core uses of the watch-only stream engine. */
export interface StreamViewerEngine {
  disconnectAll(): Promise<void>;
}

export type VoiceMediaFactory = (callbacks: VoiceMediaCallbacks) => VoiceMediaEngine;
export type StreamViewerFactory = (callbacks: StreamViewerCallbacks) => StreamViewerEngine;

/** A voice engine that never holds a room. */
export const idleVoiceMedia: VoiceMediaFactory = () => ({
  connected: false,
  disconnect: async () => undefined,
});

/** A stream engine that never watches anything. */
export const idleStreamViewer: StreamViewerFactory = () => ({
  disconnectAll: async () => undefined,
});

/** A held game-stream lease, as far as the core needs it to give it back. */
export interface HeldStreamLease {
  townId: string;
  roomId: string;
  leaseId: string;
}

/** Folds one engine report into `state.voice` (and the speaking, mute and quality marks of the Town's rooms). */
export function applyVoiceUpdate(state: GatewayState, update: VoiceMediaUpdate): void {
  const voice = state.voice;
  if (update.status !== undefined) voice.mediaStatus = update.status as GatewayState["voice"]["mediaStatus"];
  if (update.encrypted !== undefined) voice.encrypted = update.encrypted;
  if (update.error !== undefined) voice.mediaError = update.error;
  if (update.inputDevices !== undefined) voice.inputDevices = update.inputDevices;
  if (update.outputDevices !== undefined) voice.outputDevices = update.outputDevices;
  if (update.diagnostics !== undefined) voice.diagnostics = update.diagnostics;
  if (update.inputDevice) voice.inputDevice = update.inputDevice;
  if (update.outputDevice) voice.outputDevice = update.outputDevice;
  if (update.microphoneTestActive !== undefined) voice.microphoneTestActive = update.microphoneTestActive;
  if (update.microphoneTestLevel !== undefined) voice.microphoneTestLevel = update.microphoneTestLevel;
  if (update.microphoneListenback !== undefined) voice.microphoneListenback = update.microphoneListenback;
  if (update.screenShare !== undefined) {
    voice.screenShare = { ...SCREEN_SHARE_DEFAULTS, ...voice.screenShare, ...update.screenShare } as ScreenShareState;
  }
  for (const room of state.town?.voiceRooms ?? []) {
    for (const participant of room.participants) {
      if (update.activeSpeakerIds !== undefined) {
        participant.speaking = update.activeSpeakerIds.includes(participant.profileId);
      }
      const muted = update.participantMuted?.[participant.profileId];
      if (muted !== undefined) participant.muted = muted;
      const quality = update.participantQuality?.[participant.profileId];
      if (quality) participant.connectionQuality = quality;
    }
  }
}
