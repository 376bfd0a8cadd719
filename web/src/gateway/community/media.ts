// Where the signed-in gateway meets the voice and stream engines: the engine shapes it relies on and the
// callbacks it hands them. Engine reports are folded into the state with the voice module's
// `applyVoiceUpdate`.

import { StreamViewerMedia } from "../../voice/viewer";
import {
  VoiceMedia,
  type MediaSessionGrant,
  type StreamDiagnostics,
  type VoiceMediaUpdate,
  type VoicePreferences,
} from "../../voice";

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
  /** Stops the local capture (its failure to turn sharing off passes to the caller). */
  stopScreenShare(): Promise<void>;
  startScreenShare(
    includeAudio: boolean,
    senderProfile?: string,
    afterCapture?: () => Promise<unknown>,
  ): Promise<boolean>;
  selectStream(publisherId: string): void;
  attachScreenShareVideo(element: HTMLVideoElement | null): void;
  attachStreamVideo(publisherId: string, element: HTMLVideoElement | null): void;
  detachStreamVideo(publisherId: string, element: HTMLVideoElement): void;
  setScreenShareQuality(quality: string): Promise<void>;
  setStreamQuality(publisherId: string, quality: string): Promise<void>;
  setStreamAudio(publisherId: string, volume: number, muted: boolean): void;
  setScreenShareAudioVolume(volume: number): void;
  setScreenShareAudioMuted(muted: boolean): void;
  openScreenSharePopout(): Promise<boolean>;
}

export interface StreamViewerCallbacks {
  onError(streamId: string, message: string): void;
  onDiagnostics(streamId: string, diagnostics: StreamDiagnostics): void;
}

/** What the gateway uses of the watch-only stream engine. */
export interface StreamViewerEngine {
  connect(streamId: string, publisherId: string, grant: MediaSessionGrant): Promise<void>;
  attach(streamId: string, element: HTMLVideoElement | null): void;
  detach(streamId: string, element: HTMLVideoElement): boolean;
  setQuality(streamId: string, quality: string): void;
  setAudio(streamId: string, volume: number, muted: boolean): void;
  disconnect(streamId: string): Promise<void>;
  disconnectAll(): Promise<void>;
}

export type VoiceMediaFactory = (callbacks: VoiceMediaCallbacks) => VoiceMediaEngine;
export type StreamViewerFactory = (callbacks: StreamViewerCallbacks) => StreamViewerEngine;

/** The page's voice engine. */
export const pageVoiceMedia: VoiceMediaFactory = (callbacks) =>
  new VoiceMedia(callbacks.onUpdate, callbacks.onHeartbeat, callbacks.onLocalScreenShareEnded);

/** The page's watch-only stream engine. */
export const pageStreamViewer: StreamViewerFactory = (callbacks) =>
  new StreamViewerMedia(callbacks.onError, callbacks.onDiagnostics);

/** A held game-stream lease, as far as the core needs it to give it back. */
export interface HeldStreamLease {
  townId: string;
  roomId: string;
  leaseId: string;
}

/** The held lease with its schedule and publisher. */
export interface ScreenShareLease extends HeldStreamLease {
  expiresAt: string;
  expiresInSeconds: number;
  renewAfterSeconds: number;
  publisherMode: "legacy_web" | "native_studio" | string;
  participantIdentity: string;
}
