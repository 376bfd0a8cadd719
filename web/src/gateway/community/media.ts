// Where the signed-in gateway meets the voice and stream engines: the engine shapes it relies on and the
// callbacks it hands them. Engine reports are folded into the state with the voice module's
// `applyVoiceUpdate`. The watch-only stream engine comes with later work; until then an idle stand-in.

import { VoiceMedia, type MediaSessionGrant, type VoiceMediaUpdate, type VoicePreferences } from "../../voice";

export { applyVoiceUpdate, type VoiceMediaUpdate } from "../../voice";

export interface VoiceMediaCallbacks {
  onUpdate(update: VoiceMediaUpdate): void;
  /** Every 20 s while connected; a rejection tells the engine the service did not take it. */
  onHeartbeat(): Promise<void>;
  onLocalScreenShareEnded(): void;
}

/** What the gateway uses of the voice engine: the voice operations, and stopping a capture on leave. */
export interface VoiceMediaEngine {
  /** The engine's room is connected. */
  readonly connected: boolean;
  connect(grant: MediaSessionGrant, preferences: VoicePreferences): Promise<void>;
  disconnect(leave?: boolean): Promise<void>;
  setMuted(muted: boolean): Promise<void>;
  setDeafened(deafened: boolean): Promise<void>;
  setPushToTalk(enabled: boolean): Promise<void>;
  setDevices(inputDevice: string, outputDevice: string): Promise<void>;
  setParticipantVolume(identity: string, volume: number): void;
  setQuality(quality: string, dsp: string): Promise<void>;
  setVoiceEventSounds(enabled: boolean, volume: number): void;
  setInputSensitivity(sensitivity: string): void;
  startMicrophoneTest(listenback: boolean): Promise<void>;
  stopMicrophoneTest(): Promise<void>;
  /** Stops a local capture; absent while the engine publishes no game streams. */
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

/** The page's voice engine. */
export const pageVoiceMedia: VoiceMediaFactory = (callbacks) =>
  new VoiceMedia(callbacks.onUpdate, callbacks.onHeartbeat, callbacks.onLocalScreenShareEnded);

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
