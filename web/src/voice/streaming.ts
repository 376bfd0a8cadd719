// The game-stream part of the voice engine, in the same room as the call: publishes the user's screen with
// a sender profile (H.264 simulcast with two layers fitted to the capture), receives the other members'
// streams, refuses every stream track that does not report end-to-end encryption, keeps one stream
// focused, shows streams in the page's video elements and a pop-out, and measures the focused stream.

import type { Room } from "livekit-client";
import type { GameAudioChoices, ScreenStreamEntry, VoiceCall } from "./call";
import { isEncryptedPublication, type LiveKitModule } from "./sdk";
import { GAME_AUDIO, type VoiceSession } from "./session";
import {
  applyCaptureConstraints,
  captureResolution,
  gameAudioPublishOptions,
  screenShareErrorMessage,
  screenSharePublishOptions,
  streamSentences,
  videoDiagnosticsFrom,
  videoQualityFor,
  type StatsReport,
  type VideoBaseline,
} from "./streamOptions";
import type { ScreenShareState } from "./types";

const PERMISSION_WAIT_MS = 5_000;
const SCREEN = "screen_share";
const POPOUT_NAME = "quillora-game-stream";
const POPOUT_FEATURES = "popup,width=1280,height=760";

/** What the stream part uses of a stream track. */
export interface StreamTrack {
  kind: string;
  source?: string;
  mediaStreamTrack: MediaStreamTrack;
  attach(element: HTMLMediaElement): HTMLMediaElement;
  detach(element: HTMLMediaElement): HTMLMediaElement;
  stop?(): void;
  getRTCStatsReport?(): Promise<StatsReport | undefined>;
}

/** What the stream part uses of a publication, local or remote. */
export interface StreamPublication {
  source: string;
  isEncrypted?: unknown;
  track?: StreamTrack | null;
  trackSid?: string;
  setSubscribed?(subscribed: boolean): void;
  setEnabled?(enabled: boolean): void;
  setVideoQuality?(quality: unknown): void;
}

export interface StreamEntry extends ScreenStreamEntry {
  track: StreamTrack;
  publication: StreamPublication;
}

interface ParticipantLike {
  identity: string;
  getTrackPublication(source: string): StreamPublication | undefined;
}

/** Shows a stream: autoplay, inline, muted, no controls, marked as a game-stream element. */
export function configureStreamVideo(element: HTMLVideoElement): void {
  element.autoplay = true;
  element.playsInline = true;
  element.muted = true;
  element.controls = false;
  element.dataset.quilloraScreenShare = "true";
}

export class GameStreams implements GameAudioChoices {
  /** The received and published streams by publisher; one of them may be focused. */
  screenStreams = new Map<string, StreamEntry>();
  streamVideoElements = new Map<string, HTMLVideoElement>();
  screenPublisherId: string | null = null;
  screenShareAudioVolume = 1;
  screenShareAudioMuted = false;
  screenShareQuality = "balanced";
  screenShareStarting = false;
  /** Counts stream starts; a start that is no longer the latest stops its own capture. */
  screenShareOperation = 0;
  screenVideoTrack: StreamTrack | null = null;
  screenVideoPublication: StreamPublication | null = null;
  screenShareLocal = false;
  screenShareHasAudio = false;
  screenShareSenderProfile = "game";
  screenVideoElement: HTMLVideoElement | null = null;
  popoutWindow: Window | null = null;
  popoutVideoElement: HTMLVideoElement | null = null;
  stoppingScreenShare = false;
  private endedTrack: { track: MediaStreamTrack; listener: () => void } | null = null;
  private videoBaseline: VideoBaseline | null = null;

  constructor(
    private readonly session: VoiceSession,
    private readonly call: VoiceCall,
    private readonly onLocalScreenShareEnded: () => void,
  ) {}

  /** The room went away: any start in flight is superseded, every stream element let go. */
  reset(): void {
    this.screenShareOperation += 1;
    this.screenShareStarting = false;
    this.clearFocusedStream();
    this.screenStreams.clear();
    this.streamVideoElements.clear();
  }

  // ---- reports ----------------------------------------------------------------------------------------

  private playback(): Pick<ScreenShareState, "audioVolume" | "audioMuted" | "quality"> {
    return {
      audioVolume: this.screenShareAudioVolume,
      audioMuted: this.screenShareAudioMuted,
      quality: this.screenShareQuality,
    };
  }

  private reportShare(share: Partial<ScreenShareState>): void {
    this.session.onUpdate({ screenShare: share });
  }

  private reportFailedStart(error: string): void {
    this.reportShare({
      status: "failed",
      publisherId: null,
      local: false,
      hasAudio: false,
      encrypted: false,
      ...this.playback(),
      senderProfile: this.screenShareSenderProfile,
      securityBlocked: false,
      error,
      diagnostics: undefined,
    });
  }

  private reportBlocked(publisherId: string, local: boolean, error: string): void {
    this.reportShare({
      status: "failed",
      publisherId,
      local,
      hasAudio: false,
      encrypted: false,
      ...this.playback(),
      ...(local ? { senderProfile: this.screenShareSenderProfile } : {}),
      securityBlocked: true,
      error,
      diagnostics: undefined,
    });
  }

  // ---- publishing ----------------------------------------------------------------------------------------

  private localIdentity(): string | null {
    return this.session.room?.localParticipant.identity ?? null;
  }

  /** The local participant may publish the screen (and its audio). */
  hasScreenSharePermission(includeAudio: boolean): boolean {
    const livekit = this.session.livekit;
    const permissions = this.session.room?.localParticipant.permissions;
    if (!livekit || !permissions?.canPublish) return false;
    const allowed = permissions.canPublishSources ?? [];
    if (allowed.length === 0) return true;
    const sources = allowed.map((source) => livekit.Track.sourceFromProto(source) as string);
    return sources.includes(SCREEN) && (!includeAudio || sources.includes(GAME_AUDIO));
  }

  /** Waits up to 5 s for the media server to grant the publishing permission the lease brings. */
  waitForScreenSharePermission(includeAudio: boolean): Promise<void> {
    const livekit = this.session.livekit;
    const room = this.session.room;
    if (!livekit || !room || !room.localParticipant)
      return Promise.reject(new Error(streamSentences.permissionUnavailable));
    if (this.hasScreenSharePermission(includeAudio)) return Promise.resolve();
    return new Promise<void>((resolve, reject) => {
      let settled = false;
      const finish = (error?: Error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        room.off(livekit.RoomEvent.ParticipantPermissionsChanged, check);
        room.off(livekit.RoomEvent.Disconnected, check);
        if (error) reject(error);
        else resolve();
      };
      const check = () => {
        if (this.session.room !== room || !this.session.connected)
          finish(new Error(streamSentences.permissionInterrupted));
        else if (this.hasScreenSharePermission(includeAudio)) finish();
      };
      const timer = setTimeout(() => finish(new Error(streamSentences.permissionTimeout)), PERMISSION_WAIT_MS);
      room.on(livekit.RoomEvent.ParticipantPermissionsChanged, check);
      room.on(livekit.RoomEvent.Disconnected, check);
      check();
    });
  }

  /**
   * Shares the user's screen as this room's game stream. True when this device now streams; false
   * otherwise, with the reason reported (a start that a leave or a newer start superseded reports nothing).
   */
  async startScreenShare(
    includeAudio: boolean,
    senderProfile = "game",
    afterCapture?: () => Promise<unknown>,
  ): Promise<boolean> {
    this.screenShareSenderProfile = senderProfile;
    const room = this.session.room;
    const livekit = this.session.livekit;
    if (!room || !livekit || !this.session.connected) {
      this.reportFailedStart(streamSentences.joinFirst);
      return false;
    }
    if (typeof navigator === "undefined" || typeof navigator.mediaDevices?.getDisplayMedia !== "function") {
      this.reportFailedStart(streamSentences.noCapture);
      return false;
    }
    if (this.screenShareStarting) return false;
    const identity = room.localParticipant.identity;
    if (this.screenStreams.get(identity)?.local) {
      this.reportShare({ error: streamSentences.alreadyStreaming });
      return true;
    }
    const operation = ++this.screenShareOperation;
    this.screenShareStarting = true;
    this.reportShare({
      status: "starting",
      publisherId: identity,
      local: true,
      hasAudio: false,
      encrypted: false,
      audioVolume: this.screenShareAudioVolume,
      audioMuted: this.screenShareAudioMuted,
      quality: "source",
      senderProfile,
      securityBlocked: false,
      error: "",
      diagnostics: undefined,
    });
    const stale = () =>
      operation !== this.screenShareOperation || this.session.room !== room || !this.session.connected;
    const screenOff = () =>
      room.localParticipant.setScreenShareEnabled(false).then(
        () => undefined,
        () => undefined,
      );
    try {
      await this.waitForScreenSharePermission(includeAudio);
      const tracks = (await room.localParticipant.createScreenTracks({
        video: true,
        resolution: captureResolution(senderProfile),
        selfBrowserSurface: "exclude",
        surfaceSwitching: "include",
        systemAudio: includeAudio ? "include" : "exclude",
        contentHint: "motion",
        audio: includeAudio
          ? {
              autoGainControl: false,
              channelCount: 2,
              echoCancellation: false,
              noiseSuppression: false,
              restrictOwnAudio: true,
              sampleRate: 48000,
            }
          : false,
      } as Parameters<typeof room.localParticipant.createScreenTracks>[0])) as unknown as StreamTrack[];
      const stopAll = () => tracks.forEach((track) => (track.stop ? track.stop() : track.mediaStreamTrack?.stop()));
      try {
        if (afterCapture) await afterCapture();
        await this.waitForScreenSharePermission(includeAudio);
        const publication = stale()
          ? null
          : await this.publishCapturedScreenTracks(livekit, room, tracks, includeAudio, senderProfile);
        if (!publication || stale()) {
          await screenOff();
          stopAll();
          return false;
        }
        if (!publication.track) throw new Error(streamSentences.noVideoTrack);
        this.activateScreenShare(publication.track, publication, identity, true);
        if (this.screenVideoTrack === publication.track && this.screenShareLocal) {
          const audio = room.localParticipant.getTrackPublication(livekit.Track.Source.ScreenShareAudio) as
            StreamPublication | undefined;
          if (audio?.track && !isEncryptedPublication(audio)) this.rejectUnencryptedScreenAudio(audio, identity, true);
          else this.setScreenShareHasAudio(Boolean(audio?.track));
        }
        return this.screenStreams.get(identity)?.track === publication.track;
      } catch (failure) {
        await screenOff();
        stopAll();
        throw failure;
      }
    } catch (failure) {
      if (operation !== this.screenShareOperation) return false;
      await screenOff();
      this.clearScreenShare();
      this.reportFailedStart(screenShareErrorMessage(failure));
      return false;
    } finally {
      if (operation === this.screenShareOperation) this.screenShareStarting = false;
    }
  }

  private async publishCapturedScreenTracks(
    livekit: LiveKitModule,
    room: Room,
    tracks: StreamTrack[],
    includeAudio: boolean,
    profile: string,
  ): Promise<StreamPublication> {
    const video = tracks.find((track) => track.source === SCREEN);
    const audio = tracks.find((track) => track.source === GAME_AUDIO);
    if (!video || video.kind !== "video") throw new Error(streamSentences.noVideoTrack);
    await applyCaptureConstraints(video.mediaStreamTrack, profile).catch(() => undefined);
    const settings = video.mediaStreamTrack.getSettings?.() ?? {};
    const local = room.localParticipant;
    const publication = (await local.publishTrack(
      video as never,
      screenSharePublishOptions(livekit, profile, settings) as never,
    )) as unknown as StreamPublication;
    if (includeAudio && audio) await local.publishTrack(audio as never, gameAudioPublishOptions() as never);
    return publication;
  }

  /** Stops the user's own stream; a failure to turn sharing off reaches the caller after the stream is cleared. */
  async stopScreenShare(): Promise<void> {
    const identity = this.localIdentity();
    const room = this.session.room;
    if (!room || !identity || !this.screenStreams.get(identity)?.local) return;
    this.stoppingScreenShare = true;
    try {
      await room.localParticipant.setScreenShareEnabled(false);
    } finally {
      this.clearStream(identity);
      this.stoppingScreenShare = false;
    }
  }

  private localScreenShareEnded(): void {
    if (this.stoppingScreenShare) return;
    const room = this.session.room;
    this.stoppingScreenShare = true;
    this.clearScreenShare();
    void (room ? room.localParticipant.setScreenShareEnabled(false) : Promise.resolve())
      .catch(() => undefined)
      .finally(() => {
        this.stoppingScreenShare = false;
        this.onLocalScreenShareEnded();
      });
  }

  private stopRejectedLocalScreenShare(): void {
    const room = this.session.room;
    if (this.stoppingScreenShare || !room) return;
    this.stoppingScreenShare = true;
    void room.localParticipant
      .setScreenShareEnabled(false)
      .catch(() => undefined)
      .finally(() => {
        this.stoppingScreenShare = false;
        this.onLocalScreenShareEnded();
      });
  }

  // ---- receiving and focusing ----------------------------------------------------------------------------

  private participant(publisherId: string, local: boolean): ParticipantLike | undefined {
    const room = this.session.room;
    if (!room) return undefined;
    if (local) return room.localParticipant as unknown as ParticipantLike;
    return room.remoteParticipants.get(publisherId) as unknown as ParticipantLike | undefined;
  }

  /** Makes a received or published screen track a known stream; false when it is refused. */
  activateScreenShare(
    track: StreamTrack,
    publication: StreamPublication,
    publisherId: string,
    local: boolean,
  ): boolean {
    if (!isEncryptedPublication(publication)) {
      this.rejectUnencryptedScreenVideo(publication, publisherId, local);
      return false;
    }
    const audio = this.participant(publisherId, local)?.getTrackPublication(GAME_AUDIO);
    let audioRefused = false;
    if (audio?.track && !isEncryptedPublication(audio)) {
      if (local) {
        this.rejectUnencryptedScreenAudio(audio, publisherId, true);
        return false;
      }
      this.rejectUnencryptedScreenAudio(audio, publisherId, false);
      audioRefused = true;
    }
    const earlier = this.screenStreams.get(publisherId);
    const entry: StreamEntry = {
      track,
      publication,
      publisherId,
      local,
      hasAudio: Boolean(audio?.track) && !audioRefused,
      quality: local ? "source" : (earlier?.quality ?? this.screenShareQuality),
      audioVolume: earlier?.audioVolume ?? 1,
      audioMuted: earlier?.audioMuted ?? true,
    };
    this.screenStreams.set(publisherId, entry);
    const focused = local || this.screenPublisherId === null || this.screenPublisherId === publisherId;
    if (focused) this.focusEntry(entry);
    if (local && this.endedTrack?.track !== track.mediaStreamTrack) this.listenForCaptureEnd(track);
    if (!local) publication.setVideoQuality?.(this.videoQualityForPreference(entry.quality));
    const element = this.streamVideoElements.get(publisherId);
    if (element) this.attachVideo(track, element);
    if (focused) {
      if (this.screenVideoElement) this.attachVideo(track, this.screenVideoElement);
      if (this.popoutVideoElement) this.attachVideo(track, this.popoutVideoElement);
    }
    this.syncScreenSubscriptions();
    if (focused) this.screenShareHasAudio = entry.hasAudio;
    if (!local && entry.hasAudio && audio?.track) this.call.attachAudio(audio.track as never, publisherId, GAME_AUDIO);
    this.reportShare({
      status: "live",
      publisherId,
      local,
      hasAudio: entry.hasAudio,
      encrypted: true,
      audioVolume: this.screenShareAudioVolume,
      audioMuted: this.screenShareAudioMuted,
      quality: entry.quality,
      ...(local ? { senderProfile: this.screenShareSenderProfile } : {}),
      securityBlocked: false,
      error: audioRefused ? streamSentences.blockedRemoteAudio : "",
      diagnostics: undefined,
    });
    void this.measureFocusedStream().catch(() => undefined);
    return true;
  }

  private focusEntry(entry: StreamEntry): void {
    this.screenVideoTrack = entry.track;
    this.screenVideoPublication = entry.publication;
    this.screenPublisherId = entry.publisherId;
    this.screenShareLocal = entry.local;
    this.screenShareHasAudio = entry.hasAudio;
    this.screenShareQuality = entry.quality;
    this.screenShareAudioVolume = entry.audioVolume;
    this.screenShareAudioMuted = entry.audioMuted;
    this.videoBaseline = null;
  }

  private listenForCaptureEnd(track: StreamTrack): void {
    this.stopListeningForCaptureEnd();
    const media = track.mediaStreamTrack;
    if (!media || typeof media.addEventListener !== "function") return;
    const listener = () => this.localScreenShareEnded();
    media.addEventListener("ended", listener, { once: true });
    this.endedTrack = { track: media, listener };
  }

  private stopListeningForCaptureEnd(): void {
    if (this.endedTrack) this.endedTrack.track.removeEventListener?.("ended", this.endedTrack.listener);
    this.endedTrack = null;
  }

  private rejectUnencryptedScreenVideo(publication: StreamPublication, publisherId: string, local: boolean): void {
    const otherFocused =
      this.screenVideoTrack !== null &&
      this.screenVideoPublication !== null &&
      this.screenVideoPublication !== publication;
    if (!local) publication.setSubscribed?.(false);
    if (this.screenVideoPublication === publication) this.clearScreenShare(true);
    if (local) this.stopRejectedLocalScreenShare();
    if (otherFocused) this.reportShare({ error: streamSentences.blockedAdditional });
    else this.reportBlocked(publisherId, local, streamSentences.blockedVideo);
  }

  private rejectUnencryptedScreenAudio(publication: StreamPublication, publisherId: string, local: boolean): void {
    if (!local) publication.setSubscribed?.(false);
    const key = `${publisherId}:${GAME_AUDIO}`;
    if (this.call.audioElements.has(key)) this.call.removeAudioElement(key);
    if (local) {
      if (this.screenPublisherId === publisherId || this.screenShareLocal) this.clearScreenShare(true);
      this.stopRejectedLocalScreenShare();
      this.reportBlocked(publisherId, true, streamSentences.blockedLocalAudio);
    } else if (this.screenStreams.has(publisherId)) {
      this.setStreamHasAudio(publisherId, false);
      this.reportShare({ error: streamSentences.blockedRemoteAudio });
    }
  }

  private setScreenShareHasAudio(hasAudio: boolean): void {
    const identity = this.screenPublisherId;
    if (identity) this.setStreamHasAudio(identity, hasAudio);
  }

  private setStreamHasAudio(publisherId: string, hasAudio: boolean): void {
    const entry = this.screenStreams.get(publisherId);
    if (entry) entry.hasAudio = hasAudio;
    if (publisherId === this.screenPublisherId && this.screenShareHasAudio !== hasAudio) {
      this.screenShareHasAudio = hasAudio;
      this.reportShare({ hasAudio });
    }
  }

  /** Forgets the focused stream (its entry stays) and reports "idle"; only when forced or something is focused. */
  clearScreenShare(force = false): void {
    if (!force && this.screenVideoTrack === null && this.screenPublisherId === null) return;
    this.stopListeningForCaptureEnd();
    if (this.screenVideoTrack && this.screenVideoElement)
      this.detachVideo(this.screenVideoTrack, this.screenVideoElement);
    this.closeScreenSharePopout();
    if (this.screenPublisherId) {
      const key = `${this.screenPublisherId}:${GAME_AUDIO}`;
      if (this.call.audioElements.has(key)) this.call.removeAudioElement(key);
    }
    this.screenVideoTrack = null;
    this.screenVideoPublication = null;
    this.screenPublisherId = null;
    this.screenShareLocal = false;
    this.screenShareHasAudio = false;
    this.videoBaseline = null;
    this.reportShare({
      status: "idle",
      publisherId: null,
      local: false,
      hasAudio: false,
      encrypted: false,
      ...this.playback(),
      senderProfile: this.screenShareSenderProfile,
      securityBlocked: false,
      error: "",
      diagnostics: undefined,
    });
  }

  /** Forgets one stream; when it was focused the next known stream takes the focus. */
  clearStream(publisherId: string): void {
    const entry = this.screenStreams.get(publisherId);
    if (!entry) return;
    const element = this.streamVideoElements.get(publisherId);
    if (element) this.detachVideo(entry.track, element);
    this.streamVideoElements.delete(publisherId);
    const key = `${publisherId}:${GAME_AUDIO}`;
    if (this.call.audioElements.has(key)) this.call.removeAudioElement(key);
    this.screenStreams.delete(publisherId);
    if (this.screenPublisherId === publisherId) {
      this.clearScreenShare(true);
      const next = this.screenStreams.values().next().value as StreamEntry | undefined;
      if (next) this.activateScreenShare(next.track, next.publication, next.publisherId, next.local);
    }
    this.syncScreenSubscriptions();
  }

  /** The room goes away: every stream element is let go and the focus reported idle. */
  private clearFocusedStream(): void {
    for (const [identity, entry] of this.screenStreams) {
      const element = this.streamVideoElements.get(identity);
      if (element) this.detachVideo(entry.track, element);
    }
    this.clearScreenShare(true);
  }

  // ---- room events ------------------------------------------------------------------------------------------

  bindEvents(livekit: LiveKitModule, room: Room): void {
    const { RoomEvent } = livekit;
    const current = () => this.session.room === room;
    type Remote = { identity: string };
    room
      .on(RoomEvent.TrackPublished, (publication: unknown, participant: Remote) => {
        const pub = publication as StreamPublication;
        if (!current() || isEncryptedPublication(pub)) return;
        if (pub.source === SCREEN) this.rejectUnencryptedScreenVideo(pub, participant.identity, false);
        else if (pub.source === GAME_AUDIO) this.rejectUnencryptedScreenAudio(pub, participant.identity, false);
      })
      .on(RoomEvent.TrackSubscribed, (track: unknown, publication: unknown, participant: Remote) => {
        const pub = publication as StreamPublication;
        if (!current()) return;
        if (pub.source === SCREEN) {
          this.activateScreenShare(track as StreamTrack, pub, participant.identity, false);
        } else if (pub.source === GAME_AUDIO) {
          if (!isEncryptedPublication(pub)) {
            this.rejectUnencryptedScreenAudio(pub, participant.identity, false);
            return;
          }
          this.call.attachAudio(track as never, participant.identity, GAME_AUDIO);
          this.setStreamHasAudio(participant.identity, true);
        }
      })
      .on(RoomEvent.TrackUnsubscribed, (_track: unknown, publication: unknown, participant: Remote) => {
        const pub = publication as StreamPublication;
        if (!current()) return;
        if (pub.source === SCREEN) this.clearStream(participant.identity);
        else if (pub.source === GAME_AUDIO) this.setStreamHasAudio(participant.identity, false);
      })
      .on(RoomEvent.TrackUnpublished, (publication: unknown, participant: Remote) => {
        if (current() && (publication as StreamPublication).source === SCREEN) this.clearStream(participant.identity);
      })
      .on(RoomEvent.LocalTrackPublished, (publication: unknown, participant: Remote) => {
        const pub = publication as StreamPublication;
        if (!current()) return;
        if (pub.source === SCREEN && pub.track?.kind === "video") {
          this.activateScreenShare(pub.track, pub, participant.identity, true);
        } else if (pub.source === GAME_AUDIO && this.screenShareLocal) {
          if (isEncryptedPublication(pub)) this.setScreenShareHasAudio(true);
          else this.rejectUnencryptedScreenAudio(pub, participant.identity, true);
        }
      })
      .on(RoomEvent.LocalTrackUnpublished, (publication: unknown, participant: Remote) => {
        const pub = publication as StreamPublication;
        if (!current()) return;
        if (pub.source === GAME_AUDIO && this.screenShareLocal) this.setScreenShareHasAudio(false);
        else if (pub.source === SCREEN) this.clearStream(participant.identity);
      })
      .on(RoomEvent.TrackStreamStateChanged, (publication: unknown, streamState: unknown) => {
        if (!current() || publication !== this.screenVideoPublication) return;
        this.reportShare({ status: streamState === "paused" ? "paused" : "live" });
      });
  }

  /** The focused stream's publisher changed its encryption state. */
  focusedStreamEncryptionChanged(): void {
    const publication = this.screenVideoPublication;
    const publisherId = this.screenPublisherId;
    if (!publication || !publisherId) return;
    if (!isEncryptedPublication(publication)) {
      this.rejectUnencryptedScreenVideo(publication, publisherId, this.screenShareLocal);
      return;
    }
    const audio = this.participant(publisherId, this.screenShareLocal)?.getTrackPublication(GAME_AUDIO);
    if (audio?.track && !isEncryptedPublication(audio)) {
      this.rejectUnencryptedScreenAudio(audio, publisherId, this.screenShareLocal);
      return;
    }
    this.reportShare({ encrypted: true, securityBlocked: false });
  }

  /** After a reconnection: the streams still in the room are known again, the focus kept where it can be. */
  reestablishStreams(): void {
    const room = this.session.room;
    if (!room) return;
    const focused = this.screenPublisherId ? this.screenStreams.get(this.screenPublisherId) : undefined;
    if (focused) this.activateScreenShare(focused.track, focused.publication, focused.publisherId, focused.local);
    let found = false;
    const local = room.localParticipant.getTrackPublication(SCREEN as never) as unknown as
      StreamPublication | undefined;
    if (local?.track) {
      found = true;
      this.activateScreenShare(local.track, local, room.localParticipant.identity, true);
    }
    for (const participant of room.remoteParticipants.values()) {
      const remote = participant.getTrackPublication(SCREEN as never) as unknown as StreamPublication | undefined;
      if (remote?.track) {
        found = true;
        this.activateScreenShare(remote.track, remote, participant.identity, false);
      }
    }
    // Nothing left to show: the focus goes (an engine that showed nothing stays as it was).
    if (!found && (this.screenPublisherId !== null || this.screenStreams.size > 0)) this.clearScreenShare(true);
  }

  // ---- elements -------------------------------------------------------------------------------------------

  private attachVideo(track: StreamTrack, element: HTMLVideoElement): void {
    configureStreamVideo(element);
    track.attach(element);
    const refused = () => this.reportShare({ error: streamSentences.playbackRefused });
    try {
      const playing = element.play();
      if (playing && typeof playing.catch === "function") playing.catch(refused);
    } catch {
      refused();
    }
  }

  private detachVideo(track: StreamTrack, element: HTMLVideoElement): void {
    try {
      track.detach(element);
    } catch {
      // already detached
    }
  }

  /** Every remote stream is received exactly while some element shows it. */
  syncScreenSubscriptions(): void {
    for (const [identity, entry] of this.screenStreams) {
      if (entry.local) continue;
      const focused = identity === this.screenPublisherId;
      const shown =
        this.streamVideoElements.has(identity) ||
        (focused && (this.screenVideoElement !== null || this.popoutVideoElement !== null));
      entry.publication.setEnabled?.(shown);
    }
  }

  selectStream(publisherId: string): void {
    const entry = this.screenStreams.get(publisherId);
    if (!entry || publisherId === this.screenPublisherId) return;
    if (this.screenVideoTrack && this.screenVideoElement)
      this.detachVideo(this.screenVideoTrack, this.screenVideoElement);
    this.closeScreenSharePopout();
    this.focusEntry(entry);
    if (this.screenVideoElement) this.attachVideo(entry.track, this.screenVideoElement);
    this.syncScreenSubscriptions();
    this.reportShare({
      status: "live",
      publisherId,
      local: entry.local,
      hasAudio: entry.hasAudio,
      encrypted: true,
      quality: entry.quality,
      audioVolume: entry.audioVolume,
      audioMuted: entry.audioMuted,
      securityBlocked: false,
      error: "",
    });
  }

  attachScreenShareVideo(element: HTMLVideoElement | null): void {
    if (element === this.screenVideoElement) return;
    if (this.screenVideoTrack && this.screenVideoElement)
      this.detachVideo(this.screenVideoTrack, this.screenVideoElement);
    this.screenVideoElement = element;
    if (this.screenVideoTrack && element) this.attachVideo(this.screenVideoTrack, element);
    this.syncScreenSubscriptions();
  }

  attachStreamVideo(publisherId: string, element: HTMLVideoElement | null): void {
    const entry = this.screenStreams.get(publisherId);
    const before = this.streamVideoElements.get(publisherId);
    if (before && before !== element && entry) this.detachVideo(entry.track, before);
    if (element === null) {
      this.streamVideoElements.delete(publisherId);
    } else {
      this.streamVideoElements.set(publisherId, element);
      if (entry) this.attachVideo(entry.track, element);
    }
    this.syncScreenSubscriptions();
  }

  detachStreamVideo(publisherId: string, element: HTMLVideoElement): void {
    if (this.streamVideoElements.get(publisherId) !== element) return;
    const entry = this.screenStreams.get(publisherId);
    if (entry) this.detachVideo(entry.track, element);
    element.srcObject = null;
    this.streamVideoElements.delete(publisherId);
    this.syncScreenSubscriptions();
  }

  // ---- quality and game audio --------------------------------------------------------------------------------

  videoQualityForPreference(quality: string): unknown {
    return this.session.livekit ? videoQualityFor(this.session.livekit, quality) : quality;
  }

  async setScreenShareQuality(quality: string): Promise<void> {
    this.screenShareQuality = quality;
    this.videoBaseline = null;
    if (this.screenVideoPublication && !this.screenShareLocal)
      this.screenVideoPublication.setVideoQuality?.(this.videoQualityForPreference(quality));
    this.reportShare({ quality: this.screenShareLocal ? "source" : quality });
  }

  async setStreamQuality(publisherId: string, quality: string): Promise<void> {
    const entry = this.screenStreams.get(publisherId);
    if (!entry) return;
    entry.quality = entry.local ? "source" : quality;
    if (!entry.local) entry.publication.setVideoQuality?.(this.videoQualityForPreference(quality));
    if (publisherId === this.screenPublisherId) {
      this.videoBaseline = null;
      await this.setScreenShareQuality(quality);
    }
  }

  setStreamAudio(publisherId: string, volume: number, muted: boolean): void {
    const v = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    const entry = this.screenStreams.get(publisherId);
    if (entry) {
      entry.audioVolume = v;
      entry.audioMuted = muted;
    }
    const element = this.call.audioElements.get(`${publisherId}:${GAME_AUDIO}`);
    if (element) {
      const silent = this.session.preferences.deafened || muted;
      element.volume = silent ? 0 : v;
      element.muted = silent;
    }
    if (publisherId === this.screenPublisherId) {
      this.screenShareAudioVolume = v;
      this.screenShareAudioMuted = muted;
      this.reportShare({ audioVolume: v, audioMuted: muted });
    }
  }

  private gameAudioIdentities(): string[] {
    return [...this.call.audioElements.keys()]
      .filter((key) => key.endsWith(`:${GAME_AUDIO}`))
      .map((key) => key.slice(0, -GAME_AUDIO.length - 1));
  }

  setScreenShareAudioVolume(volume: number): void {
    const v = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    this.screenShareAudioVolume = v;
    for (const identity of this.gameAudioIdentities()) {
      this.setStreamAudio(identity, v, this.screenStreams.get(identity)?.audioMuted ?? this.screenShareAudioMuted);
    }
    this.reportShare({ audioVolume: v });
  }

  setScreenShareAudioMuted(muted: boolean): void {
    this.screenShareAudioMuted = muted;
    for (const identity of this.gameAudioIdentities()) {
      this.setStreamAudio(
        identity,
        this.screenStreams.get(identity)?.audioVolume ?? this.screenShareAudioVolume,
        muted,
      );
    }
    this.reportShare({ audioMuted: muted });
  }

  // ---- pop-out ------------------------------------------------------------------------------------------------

  async openScreenSharePopout(): Promise<boolean> {
    const track = this.screenVideoTrack;
    if (!track) return false;
    const element = this.screenVideoElement as
      (HTMLVideoElement & { requestPictureInPicture?: () => Promise<unknown> }) | null;
    if (
      element &&
      typeof document !== "undefined" &&
      document.pictureInPictureEnabled &&
      typeof element.requestPictureInPicture === "function"
    ) {
      try {
        await element.requestPictureInPicture();
        return true;
      } catch {
        // falls through to a window of its own
      }
    }
    this.closeScreenSharePopout();
    const popout = window.open("", POPOUT_NAME, POPOUT_FEATURES);
    if (!popout) {
      this.reportShare({ error: streamSentences.popoutBlocked });
      return false;
    }
    const doc = popout.document;
    doc.title = "Quillora Game Stream";
    doc.documentElement.setAttribute("style", "background:#05090c;color:#dce8e2;font-family:system-ui,sans-serif");
    doc.body.setAttribute("style", "margin:0;display:grid;place-items:center;min-height:100vh;background:#05090c");
    doc.body.replaceChildren();
    const video = doc.createElement("video");
    video.setAttribute("style", "display:block;width:100vw;height:100vh;object-fit:contain;background:#030608");
    video.setAttribute("aria-label", "Quillora game stream pop-out");
    doc.body.appendChild(video);
    this.popoutWindow = popout;
    this.popoutVideoElement = video;
    this.attachVideo(track, video);
    this.syncScreenSubscriptions();
    popout.addEventListener("unload", () => {
      if (this.popoutVideoElement !== video) return;
      if (this.screenVideoTrack) this.detachVideo(this.screenVideoTrack, video);
      this.popoutVideoElement = null;
      if (this.popoutWindow === popout) this.popoutWindow = null;
      this.syncScreenSubscriptions();
    });
    return true;
  }

  closeScreenSharePopout(): void {
    const video = this.popoutVideoElement;
    const popout = this.popoutWindow;
    if (video && this.screenVideoTrack) this.detachVideo(this.screenVideoTrack, video);
    this.popoutVideoElement = null;
    if (popout && !popout.closed) popout.close();
    this.popoutWindow = null;
    if (video || popout) this.syncScreenSubscriptions();
  }

  // ---- measuring --------------------------------------------------------------------------------------------

  /** Measures the focused stream (one pass with the voice measurement). */
  async measureFocusedStream(): Promise<void> {
    const track = this.screenVideoTrack;
    if (!track?.getRTCStatsReport) return;
    const publisherId = this.screenPublisherId;
    const report = await track.getRTCStatsReport();
    if (!report || this.screenVideoTrack !== track) return;
    const element = (publisherId ? this.streamVideoElements.get(publisherId) : undefined) ?? this.screenVideoElement;
    const playback = element?.getVideoPlaybackQuality?.();
    const settings = track.mediaStreamTrack?.getSettings?.() ?? {};
    const { figures, baseline } = videoDiagnosticsFrom(report, this.videoBaseline, this.session.now(), {
      sender: true,
      local: this.screenShareLocal,
      fallbackSize: { width: settings.width, height: settings.height },
      playbackDropped: playback?.droppedVideoFrames,
    });
    this.videoBaseline = baseline;
    this.reportShare({ diagnostics: figures });
  }
}
