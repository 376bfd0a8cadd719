// Watch-only stream rooms: one end-to-end encrypted media room per watched stream, subscribing only to the
// streamer's screen and game audio. Tracks that do not report encryption are refused, and the other
// members of the room (whatever key they use) never reach the session.

import type { Room } from "livekit-client";
import {
  createE2EEWorker,
  isEncryptedPublication,
  loadLiveKitModule,
  singleConnectionReceives,
  type LiveKitModule,
} from "./sdk";
import { configureStreamVideo, type StreamPublication, type StreamTrack } from "./streaming";
import { streamSentences, videoDiagnosticsFrom, videoQualityFor, type VideoBaseline } from "./streamOptions";
import type { MediaSessionGrant, StreamDiagnostics } from "./types";

const DIAGNOSTICS_MS = 2_000;
const SCREEN = "screen_share";
const GAME_AUDIO = "screen_share_audio";

export interface StreamViewerSession {
  room: Room;
  worker: Worker;
  publisherId: string;
  videoTrack: StreamTrack | null;
  videoPublication: StreamPublication | null;
  videoElement: HTMLVideoElement | null;
  audioElement: HTMLAudioElement | null;
  audioTrack: StreamTrack | null;
  quality: string;
  volume: number;
  muted: boolean;
  diagnosticsTimer: ReturnType<typeof setInterval> | null;
  diagnosticsInFlight: boolean;
  previousStats: VideoBaseline | null;
  /** The refused publications, each reported once. */
  refused: Set<string>;
}

export interface StreamViewerOptions {
  loadSdk?: () => Promise<LiveKitModule>;
  createWorker?: () => Worker;
  now?: () => number;
}

const clampUnit = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 1);
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class StreamViewerMedia {
  readonly sessions = new Map<string, StreamViewerSession>();
  livekit: LiveKitModule | null = null;
  private readonly loadSdk: () => Promise<LiveKitModule>;
  private readonly createWorker: () => Worker;
  private readonly now: () => number;

  constructor(
    readonly onError: (streamId: string, message: string) => void,
    readonly onDiagnostics: (streamId: string, diagnostics: StreamDiagnostics) => void = () => undefined,
    options: StreamViewerOptions = {},
  ) {
    this.loadSdk = options.loadSdk ?? loadLiveKitModule;
    this.createWorker = options.createWorker ?? createE2EEWorker;
    this.now = options.now ?? (() => performance.now());
  }

  private async sdk(): Promise<LiveKitModule> {
    if (!this.livekit) {
      const livekit = await this.loadSdk();
      if (typeof livekit.setLogLevel === "function") livekit.setLogLevel("error");
      this.livekit = livekit;
    }
    return this.livekit;
  }

  videoQuality(quality: string): unknown {
    return this.livekit ? videoQualityFor(this.livekit, quality) : quality;
  }

  /** Opens the stream's watch-only room; nothing when one exists. Rejects with the connection's failure. */
  async connect(streamId: string, publisherId: string, grant: MediaSessionGrant): Promise<void> {
    if (this.sessions.has(streamId)) return;
    const livekit = await this.sdk();
    if (this.sessions.has(streamId)) return;
    const keyProvider = new livekit.ExternalE2EEKeyProvider();
    const worker = this.createWorker();
    const room = new livekit.Room({
      adaptiveStream: false,
      dynacast: true,
      encryption: { keyProvider, worker },
      singlePeerConnection: singleConnectionReceives(),
    });
    const session: StreamViewerSession = {
      room,
      worker,
      publisherId,
      videoTrack: null,
      videoPublication: null,
      videoElement: null,
      audioElement: null,
      audioTrack: null,
      quality: "balanced",
      volume: 1,
      muted: true,
      diagnosticsTimer: null,
      diagnosticsInFlight: false,
      previousStats: null,
      refused: new Set(),
    };
    this.sessions.set(streamId, session);
    this.bindEvents(livekit, streamId, session);
    try {
      if (typeof grant.e2eeKey !== "string" || grant.e2eeKey === "") throw new Error(streamSentences.viewerOpenFailed);
      await keyProvider.setKey(grant.e2eeKey);
      await room.setE2EEEnabled(true);
      await room.connect(grant.url, grant.token, { autoSubscribe: false });
      // Publications already in the room were announced before the room counted as connected.
      const publisher = room.remoteParticipants.get(publisherId);
      for (const publication of publisher?.trackPublications.values() ?? [])
        this.offered(streamId, session, publication as unknown as StreamPublication);
      await room.startAudio().catch(() => undefined);
      this.setAudio(streamId, session.volume, session.muted);
    } catch (error) {
      await this.disconnect(streamId);
      throw error;
    }
  }

  /** A publication of the streamer: its screen and game audio are subscribed to when encrypted, refused otherwise. */
  private offered(streamId: string, session: StreamViewerSession, publication: StreamPublication): void {
    if (publication.source !== SCREEN && publication.source !== GAME_AUDIO) return;
    if (this.refuseUnencrypted(streamId, session, publication)) return;
    publication.setSubscribed?.(true);
  }

  /** Unsubscribes a publication that does not report encryption, reported once however often it comes. */
  private refuseUnencrypted(streamId: string, session: StreamViewerSession, publication: StreamPublication): boolean {
    if (isEncryptedPublication(publication)) return false;
    publication.setSubscribed?.(false);
    const key = `${publication.source}:${publication.trackSid ?? ""}`;
    if (!session.refused.has(key)) this.onError(streamId, streamSentences.viewerBlocked);
    session.refused.add(key);
    return true;
  }

  private bindEvents(livekit: LiveKitModule, streamId: string, session: StreamViewerSession): void {
    const { RoomEvent } = livekit;
    const current = () => this.sessions.get(streamId) === session;
    const mine = (participant?: { identity: string }) => current() && participant?.identity === session.publisherId;
    session.room
      .on(RoomEvent.TrackPublished, (publication: unknown, participant: { identity: string }) => {
        if (mine(participant)) this.offered(streamId, session, publication as StreamPublication);
      })
      .on(RoomEvent.TrackSubscribed, (track: unknown, publication: unknown, participant: { identity: string }) => {
        if (!mine(participant)) return;
        const pub = publication as StreamPublication;
        if (this.refuseUnencrypted(streamId, session, pub)) return;
        if (pub.source === SCREEN) this.receiveVideo(streamId, session, track as StreamTrack, pub);
        else if (pub.source === GAME_AUDIO) this.receiveAudio(session, track as StreamTrack);
      })
      .on(RoomEvent.TrackUnsubscribed, (track: unknown, publication: unknown, participant: { identity: string }) => {
        if (!mine(participant)) return;
        const pub = publication as StreamPublication;
        if (pub.source === SCREEN && session.videoTrack === track) {
          if (session.videoElement) this.detachElement(session.videoTrack, session.videoElement);
          session.videoTrack = null;
          session.videoPublication = null;
          session.previousStats = null;
          this.stopMeasuring(session);
        } else if (pub.source === GAME_AUDIO && session.audioTrack === track) {
          this.removeAudio(session);
        }
      })
      .on(RoomEvent.EncryptionError, (error: Error, participant?: { identity: string }) => {
        // Another member's media is not received here, so its key cannot end the stream.
        if (!current() || (participant && participant.identity !== session.publisherId)) return;
        this.onError(streamId, `Stream encryption failed: ${messageOf(error)}`);
        void this.disconnect(streamId);
      })
      .on(RoomEvent.Disconnected, () => {
        if (this.sessions.get(streamId) !== session) return;
        this.sessions.delete(streamId);
        this.release(session);
        session.worker.terminate();
        this.onError(streamId, streamSentences.viewerClosed);
      });
  }

  private receiveVideo(
    streamId: string,
    session: StreamViewerSession,
    track: StreamTrack,
    publication: StreamPublication,
  ): void {
    session.videoTrack = track;
    session.videoPublication = publication;
    publication.setVideoQuality?.(this.videoQuality(session.quality));
    publication.setEnabled?.(session.videoElement !== null);
    if (session.videoElement) this.showIn(track, session.videoElement);
    this.startMeasuring(streamId, session);
  }

  private receiveAudio(session: StreamViewerSession, track: StreamTrack): void {
    if (session.audioTrack === track) return;
    this.removeAudio(session);
    const element = document.createElement("audio");
    element.autoplay = true;
    element.volume = session.muted ? 0 : session.volume;
    element.muted = session.muted;
    element.style.display = "none";
    document.body.appendChild(element);
    track.attach(element);
    session.audioElement = element;
    session.audioTrack = track;
    try {
      void element.play()?.catch(() => undefined);
    } catch {
      // a refused playback waits for the next user gesture
    }
  }

  private removeAudio(session: StreamViewerSession): void {
    const element = session.audioElement;
    if (element) {
      try {
        session.audioTrack?.detach(element);
      } catch {
        // already detached
      }
      element.srcObject = null;
      element.remove();
    }
    session.audioElement = null;
    session.audioTrack = null;
  }

  private showIn(track: StreamTrack, element: HTMLVideoElement): void {
    configureStreamVideo(element);
    track.attach(element);
    try {
      void element.play()?.catch(() => undefined);
    } catch {
      // ignored: the element shows the next frame it gets
    }
  }

  private detachElement(track: StreamTrack | null, element: HTMLVideoElement): void {
    try {
      track?.detach(element);
    } catch {
      // already detached
    }
    element.srcObject = null;
    element.removeAttribute("src");
  }

  /** Makes the element the session's one video element (null: none); the stream is received only with one. */
  attach(streamId: string, element: HTMLVideoElement | null): void {
    const session = this.sessions.get(streamId);
    if (!session) return;
    if (element !== null && element === session.videoElement) {
      if (session.videoTrack && !element.srcObject) this.showIn(session.videoTrack, element);
      return;
    }
    if (session.videoElement) this.detachElement(session.videoTrack, session.videoElement);
    session.videoElement = element;
    session.videoPublication?.setEnabled?.(element !== null);
    if (element && session.videoTrack) this.showIn(session.videoTrack, element);
  }

  detach(streamId: string, element: HTMLVideoElement): boolean {
    const session = this.sessions.get(streamId);
    if (!session || session.videoElement !== element) return false;
    this.detachElement(session.videoTrack, element);
    session.videoElement = null;
    session.videoPublication?.setEnabled?.(false);
    return true;
  }

  setQuality(streamId: string, quality: string): void {
    const session = this.sessions.get(streamId);
    if (!session) return;
    session.quality = quality;
    session.previousStats = null;
    session.videoPublication?.setVideoQuality?.(this.videoQuality(quality));
  }

  setAudio(streamId: string, volume: number, muted: boolean): void {
    const session = this.sessions.get(streamId);
    if (!session) return;
    session.volume = clampUnit(volume);
    session.muted = muted;
    if (session.audioElement) {
      session.audioElement.volume = muted ? 0 : session.volume;
      session.audioElement.muted = muted;
    }
  }

  private release(session: StreamViewerSession): void {
    this.stopMeasuring(session);
    if (session.videoElement) this.detachElement(session.videoTrack, session.videoElement);
    session.videoElement = null;
    this.removeAudio(session);
  }

  /** Closes one session; it reports nothing. */
  async disconnect(streamId: string): Promise<void> {
    const session = this.sessions.get(streamId);
    if (!session) return;
    this.sessions.delete(streamId);
    this.release(session);
    try {
      await session.room.disconnect(true);
    } catch {
      // nothing left to close
    }
    session.room.removeAllListeners();
    session.worker.terminate();
  }

  async disconnectAll(): Promise<void> {
    await Promise.all([...this.sessions.keys()].map((streamId) => this.disconnect(streamId)));
  }

  // ---- measuring -------------------------------------------------------------------------------------------

  private startMeasuring(streamId: string, session: StreamViewerSession): void {
    if (session.diagnosticsTimer !== null) return;
    void this.measure(streamId, session);
    session.diagnosticsTimer = setInterval(() => void this.measure(streamId, session), DIAGNOSTICS_MS);
  }

  private stopMeasuring(session: StreamViewerSession): void {
    if (session.diagnosticsTimer !== null) clearInterval(session.diagnosticsTimer);
    session.diagnosticsTimer = null;
  }

  private async measure(streamId: string, session: StreamViewerSession): Promise<void> {
    if (session.diagnosticsInFlight || this.sessions.get(streamId) !== session) return;
    const track = session.videoTrack;
    if (!track?.getRTCStatsReport) return;
    session.diagnosticsInFlight = true;
    try {
      const report = await track.getRTCStatsReport();
      if (!report || this.sessions.get(streamId) !== session) return;
      const element = session.videoElement;
      const { figures, baseline } = videoDiagnosticsFrom(report, session.previousStats, this.now(), {
        sender: false,
        fallbackSize: element ? { width: element.videoWidth, height: element.videoHeight } : undefined,
        playbackDropped: element?.getVideoPlaybackQuality?.().droppedVideoFrames,
      });
      session.previousStats = baseline;
      this.onDiagnostics(streamId, figures);
    } catch {
      // a failed read is skipped
    } finally {
      session.diagnosticsInFlight = false;
    }
  }
}
