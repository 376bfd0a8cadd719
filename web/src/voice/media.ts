// The page's voice engine: at most one media room at a time, always joined with end-to-end encryption
// using the key of the room's media grant. It captures and publishes the microphone, plays the other
// members, applies mute, deafen, push-to-talk and receive volumes, plays cues, lists devices, runs the
// microphone test, calls the gateway's heartbeat and measures the voice transport. It never calls the
// community service: the gateway hands it grants and merges its reports.

import type {
  LocalTrackPublication,
  Participant,
  RemoteParticipant,
  RemoteTrack,
  RemoteTrackPublication,
  Room,
  TrackPublication,
} from "livekit-client";
import { audioContextConstructor, playVoiceCue, routeAudioContext, type VoiceCueKind } from "./cues";
import {
  audioCaptureOptions,
  audioPublishOptions,
  clampCueVolume,
  clampParticipantVolume,
  isMissingDevice,
  mapConnectionQuality,
  voiceErrorMessage,
  voiceSentences,
} from "./options";
import { createE2EEWorker, isEncryptedPublication, loadLiveKitModule, type LiveKitModule } from "./sdk";
import {
  defaultVoicePreferences,
  type MediaDevice,
  type MediaSessionGrant,
  type ScreenShareState,
  type VoiceDiagnostics,
  type VoiceMediaUpdate,
  type VoicePreferences,
} from "./types";

const HEARTBEAT_MS = 20_000;
const DIAGNOSTICS_MS = 2_000;
const CUE_GAP_MS = 120;
const MIC_TEST_TICK_MS = 66;
const MIC_TEST_FFT = 512;
const LISTENBACK_GAIN = 0.65;
const PUSH_TO_TALK_KEY = "Alt";
const MICROPHONE = "microphone";
const GAME_AUDIO = "screen_share_audio";

export interface VoiceMediaOptions {
  /** Loads the media SDK (tests hand in a scripted double). */
  loadSdk?: () => Promise<LiveKitModule>;
  /** Makes the room's encryption worker. */
  createWorker?: () => Worker;
  /** Monotonic clock in milliseconds. */
  now?: () => number;
}

/** One received game stream, as far as the voice half needs it (the stream half keeps the rest). */
export interface ScreenStreamEntry {
  publisherId: string;
  local: boolean;
  hasAudio: boolean;
  quality: string;
  audioVolume: number;
  audioMuted: boolean;
  [key: string]: unknown;
}

interface GainNodes {
  source: AudioNode;
  gain: GainNode;
}

const sourceOf = (key: string) => key.slice(key.lastIndexOf(":") + 1);
const identityOf = (key: string) => key.slice(0, key.lastIndexOf(":"));
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The voice half of the engine; `VoiceMedia` (streaming.ts) adds the game streams to the same room. */
export class VoiceCallMedia {
  readonly onUpdate: (patch: VoiceMediaUpdate) => void;
  readonly onHeartbeat: () => Promise<unknown>;
  readonly onLocalScreenShareEnded: () => void;

  livekit: LiveKitModule | null = null;
  room: Room | null = null;
  worker: Worker | null = null;
  audioElements = new Map<string, HTMLAudioElement>();
  audioTracks = new Map<string, RemoteTrack>();
  volumes = new Map<string, number>();
  participantAudioContext: AudioContext | null = null;
  participantAudioGains = new Map<string, GainNodes>();
  diagnosticsTimer: ReturnType<typeof setInterval> | null = null;
  diagnosticsInFlight = false;
  heartbeatTimer: ReturnType<typeof setInterval> | null = null;
  /** The last heartbeat was refused: the status shows "reconnecting" until one is accepted. */
  heartbeatRefused = false;
  previousStats: { bytes: number; time: number } | null = null;
  manualDisconnect = false;
  /** In the room without a microphone: none could be found when one was to be opened. */
  listenOnly = false;
  preferences: VoicePreferences = defaultVoicePreferences();
  participantCuesReady = false;
  lastParticipantCueAt = Number.NEGATIVE_INFINITY;
  micTestStream: MediaStream | null = null;
  micTestContext: AudioContext | null = null;
  micTestTimer: ReturnType<typeof setInterval> | null = null;

  // Shared with the game-stream half: the focused stream and the received streams.
  screenPublisherId: string | null = null;
  screenShareAudioVolume = 1;
  screenShareAudioMuted = false;
  screenShareQuality = "balanced";
  screenShareStarting = false;
  screenShareOperation = 0;
  screenStreams = new Map<string, ScreenStreamEntry>();
  streamVideoElements = new Map<string, HTMLVideoElement>();
  previousVideoStats: Record<string, number> | null = null;

  private readonly loadSdk: () => Promise<LiveKitModule>;
  private readonly createWorker: () => Worker;
  protected readonly now: () => number;
  private sdkLoading: Promise<LiveKitModule> | null = null;
  private keyListenersInstalled = false;

  constructor(
    onUpdate: (patch: VoiceMediaUpdate) => void,
    onHeartbeat: () => Promise<unknown>,
    onLocalScreenShareEnded: () => void = () => undefined,
    options: VoiceMediaOptions = {},
  ) {
    this.onUpdate = onUpdate;
    this.onHeartbeat = onHeartbeat;
    this.onLocalScreenShareEnded = onLocalScreenShareEnded;
    this.loadSdk = options.loadSdk ?? loadLiveKitModule;
    this.createWorker = options.createWorker ?? createE2EEWorker;
    this.now = options.now ?? (() => performance.now());
  }

  /** A room exists and it is connected. */
  get connected(): boolean {
    return this.room !== null && (this.room.state as string) === "connected";
  }

  /** Loads the SDK once and keeps it. */
  async loadLiveKit(): Promise<LiveKitModule> {
    if (this.livekit) return this.livekit;
    this.sdkLoading ??= this.loadSdk().finally(() => {
      this.sdkLoading = null;
    });
    const livekit = await this.sdkLoading;
    // The SDK reports its routine steps as warnings; the page's console keeps only its errors.
    if (typeof livekit.setLogLevel === "function") livekit.setLogLevel("error");
    this.livekit = livekit;
    return livekit;
  }

  // ---- joining and leaving --------------------------------------------------------------------------

  /** Leaves any room silently, then joins the grant's room with end-to-end encryption. */
  async connect(grant: MediaSessionGrant, preferences: VoicePreferences): Promise<void> {
    await this.disconnect(false);
    const livekit = await this.loadLiveKit();
    this.preferences = { ...preferences, participantVolumes: { ...preferences.participantVolumes } };
    this.volumes = new Map(
      Object.entries(this.preferences.participantVolumes).map(([identity, volume]) => [identity, clampParticipantVolume(volume)]),
    );
    this.manualDisconnect = false;
    this.listenOnly = false;
    this.onUpdate({ status: "connecting", error: "", encrypted: false });

    let room: Room | null = null;
    const stale = () => this.room !== room;
    try {
      // Never a room without its key: a grant that carries none does not join.
      if (typeof grant.e2eeKey !== "string" || grant.e2eeKey === "") throw new Error(voiceSentences.joinFailed);
      const keyProvider = new livekit.ExternalE2EEKeyProvider();
      this.worker = this.createWorker();
      room = new livekit.Room({
        adaptiveStream: false,
        dynacast: true,
        audioCaptureDefaults: audioCaptureOptions(this.preferences),
        publishDefaults: { ...audioPublishOptions(this.preferences), ...this.streamPublishDefaults(livekit) },
        encryption: { keyProvider, worker: this.worker },
      });
      this.room = room;
      this.bindRoomEvents(livekit, room);
      this.bindStreamEvents(livekit, room);

      await keyProvider.setKey(grant.e2eeKey);
      await room.setE2EEEnabled(true);
      await room.connect(grant.url, grant.token, { autoSubscribe: true });
      if (stale()) throw new Error(voiceSentences.closed);
      await room.startAudio();
      this.restoreAudioPreferences();
      await this.refreshDevices(true);
      if (stale()) throw new Error(voiceSentences.closed);
      if (this.preferences.outputDevice !== "default") {
        await room.switchActiveDevice("audiooutput", this.preferences.outputDevice).catch(() => undefined);
      }
      if (this.microphoneShouldBeLive()) await this.setMicrophone(room, true, false);
      if (stale()) throw new Error(voiceSentences.closed);

      this.onUpdate({
        status: "connected",
        encrypted: room.localParticipant.isE2EEEnabled,
        error: this.listenOnly ? voiceSentences.noMicrophone : "",
      });
      this.participantCuesReady = true;
      if (this.preferences.eventSoundsEnabled && !this.preferences.deafened) this.cue("join");
      this.startDiagnostics();
      this.startHeartbeat();
      this.syncPushToTalkListeners();
    } catch (error) {
      // A room that a leave or a newer join already took down is not reported again.
      if (!stale()) {
        this.onUpdate({ status: "failed", encrypted: false, error: voiceErrorMessage(error) });
        await this.disconnect(false);
      } else if (room) {
        room.removeAllListeners();
      }
      throw error;
    }
  }

  /** Leaves the room: `leave` is the user's own leave (cue and "ready"), false a silent teardown. */
  async disconnect(leave = true): Promise<void> {
    const room = this.room;
    if (leave && room && this.preferences.eventSoundsEnabled && !this.preferences.deafened) this.cue("leave");
    this.participantCuesReady = false;
    this.manualDisconnect = leave;
    this.screenShareOperation += 1;
    this.screenShareStarting = false;
    this.stopTimers();
    this.removePushToTalkListeners();
    this.removeAllAudioElements();
    this.clearFocusedStream();
    this.screenStreams.clear();
    this.streamVideoElements.clear();
    if (room) {
      // Forgotten first, so that the room's own "disconnected" event is known as ours.
      this.room = null;
      try {
        await room.localParticipant.setMicrophoneEnabled(false);
      } catch {
        // the microphone goes with the room anyway
      }
      try {
        await room.disconnect(true);
      } catch {
        // nothing left to close
      }
      room.removeAllListeners();
    }
    this.worker?.terminate();
    this.worker = null;
    this.previousStats = null;
    this.previousVideoStats = null;
    if (leave) this.onUpdate({ status: "ready", encrypted: false, activeSpeakerIds: [] });
  }

  // ---- room events ------------------------------------------------------------------------------------

  private bindRoomEvents(livekit: LiveKitModule, room: Room): void {
    const { RoomEvent } = livekit;
    const { Microphone } = livekit.Track.Source;
    const current = () => this.room === room;
    room
      .on(RoomEvent.ParticipantConnected, () => {
        if (current()) this.playParticipantCue("join");
      })
      .on(RoomEvent.ParticipantDisconnected, () => {
        if (current()) this.playParticipantCue("leave");
      })
      .on(RoomEvent.TrackSubscribed, (track: RemoteTrack, publication: RemoteTrackPublication, participant: RemoteParticipant) => {
        if (!current() || track.kind !== "audio" || publication.source !== Microphone) return;
        // A voice that is not end-to-end encrypted is never played.
        if (!isEncryptedPublication(publication)) {
          publication.setSubscribed(false);
          return;
        }
        this.attachAudio(track, participant.identity, MICROPHONE);
      })
      .on(RoomEvent.TrackUnsubscribed, (track: RemoteTrack, publication: RemoteTrackPublication, participant: RemoteParticipant) => {
        if (!current() || track.kind !== "audio") return;
        const key = `${participant.identity}:${publication.source}`;
        if (this.audioTracks.get(key) === track) this.removeAudioElement(key);
      })
      .on(RoomEvent.ActiveSpeakersChanged, (speakers: Participant[]) => {
        if (current()) this.onUpdate({ activeSpeakerIds: speakers.map((speaker) => speaker.identity) });
      })
      .on(RoomEvent.TrackMuted, (publication: TrackPublication, participant: Participant) => {
        if (current() && publication.source === Microphone) this.onUpdate({ participantMuted: { [participant.identity]: true } });
      })
      .on(RoomEvent.TrackUnmuted, (publication: TrackPublication, participant: Participant) => {
        if (current() && publication.source === Microphone) this.onUpdate({ participantMuted: { [participant.identity]: false } });
      })
      .on(RoomEvent.ConnectionQualityChanged, (quality: unknown, participant: Participant) => {
        if (current()) this.onUpdate({ participantQuality: { [participant.identity]: mapConnectionQuality(quality) } });
      })
      .on(RoomEvent.Reconnecting, () => {
        if (!current()) return;
        this.participantCuesReady = false;
        this.onUpdate(this.screenPublisherId ? { status: "reconnecting", screenShare: { status: "paused" } } : { status: "reconnecting" });
      })
      .on(RoomEvent.Reconnected, () => {
        if (!current()) return;
        this.participantCuesReady = true;
        this.heartbeatRefused = false;
        this.onUpdate({ status: "connected", error: "" });
        this.reestablishStreams();
      })
      .on(RoomEvent.MediaDevicesChanged, () => {
        if (current()) void this.refreshDevices(false);
      })
      .on(RoomEvent.MediaDevicesError, (error: Error) => {
        // A missing microphone is named by the call that wanted it.
        if (current() && !isMissingDevice(error)) this.onUpdate({ error: `Voice device problem: ${messageOf(error)}` });
      })
      .on(RoomEvent.EncryptionError, (error: Error, participant?: Participant) => {
        if (!current()) return;
        const text = `Encryption failed: ${messageOf(error)}`;
        // Media of one member that cannot be decrypted is dropped and named, but does not end this call;
        // otherwise any member with a wrong key could close everybody's room.
        if (participant && participant.identity !== room.localParticipant.identity) {
          this.onUpdate({ error: text });
          return;
        }
        this.onUpdate({ status: "failed", encrypted: false, error: text });
        void this.disconnect(false);
      })
      .on(RoomEvent.ParticipantEncryptionStatusChanged, (encrypted: boolean, participant?: Participant) => {
        if (!current()) return;
        if (!participant || participant.identity === room.localParticipant.identity) {
          this.onUpdate({ encrypted: room.localParticipant.isE2EEEnabled });
        } else if (participant.identity === this.screenPublisherId) {
          this.focusedStreamEncryptionChanged(encrypted);
        }
      })
      .on(RoomEvent.Disconnected, () => {
        // A room the engine closed itself is no longer current; only an outside end is reported.
        if (!current()) return;
        this.participantCuesReady = false;
        if (!this.manualDisconnect) this.onUpdate({ status: "failed", encrypted: false, error: voiceSentences.closed });
        void this.disconnect(false);
      });
  }

  // ---- the stream half's hooks (game streams are published and received by the stream half) ----------

  /** Listens to the room's game-stream events. */
  protected bindStreamEvents(_livekit: LiveKitModule, _room: Room): void {}

  /** Room-wide publish defaults of the default game-stream sender profile; none until streams are published. */
  protected streamPublishDefaults(_livekit: LiveKitModule): Record<string, unknown> {
    return {};
  }

  /** After a reconnection: the stream half re-establishes its streams. */
  protected reestablishStreams(): void {}

  /** The focused stream's publisher changed its encryption state. */
  protected focusedStreamEncryptionChanged(_encrypted: boolean): void {}

  /** Measures the focused stream (one pass with the voice measurement). */
  protected async measureFocusedStream(): Promise<void> {}

  /** Forgets the focused game stream and reports it idle. */
  protected clearFocusedStream(): void {
    this.screenPublisherId = null;
    this.onUpdate({
      screenShare: {
        status: "idle",
        publisherId: null,
        local: false,
        hasAudio: false,
        encrypted: false,
        securityBlocked: false,
        error: "",
        diagnostics: undefined,
      } satisfies Partial<ScreenShareState>,
    });
  }

  // ---- playing other members ----------------------------------------------------------------------------

  /** Plays a remote audio track in a hidden element registered under "<identity>:<source>". */
  attachAudio(track: RemoteTrack, identity: string, source: string): void {
    const key = `${identity}:${source}`;
    if (this.audioElements.has(key)) {
      if (this.audioTracks.get(key) === track) return;
      this.removeAudioElement(key);
    }
    const element = document.createElement("audio");
    element.autoplay = true;
    element.dataset.voiceParticipant = identity;
    element.dataset.voiceSource = source;
    element.style.display = "none";
    document.body.appendChild(element);
    track.attach(element);
    this.audioElements.set(key, element);
    this.audioTracks.set(key, track);
    const deafened = this.preferences.deafened;
    if (source === GAME_AUDIO) {
      const entry = this.screenStreams.get(identity);
      const muted = deafened || (entry ? entry.audioMuted : true);
      element.muted = muted;
      element.volume = muted ? 0 : entry?.audioVolume ?? 1;
    } else {
      element.muted = deafened;
      this.applyParticipantVolume(key, element, this.volumes.get(identity) ?? 1);
    }
    const refused = (error: unknown) => {
      if (error instanceof Error && error.name === "NotAllowedError") this.onUpdate({ error: voiceSentences.playbackBlocked });
    };
    try {
      void element.play()?.catch(refused);
    } catch (error) {
      refused(error);
    }
  }

  /** Sets a voice's volume: the element's own up to 100 %, a gain node above (and ever after). */
  applyParticipantVolume(key: string, element: HTMLAudioElement, volume: number): void {
    const v = clampParticipantVolume(volume);
    const deafened = this.preferences.deafened;
    const nodes = this.participantAudioGains.get(key);
    if (nodes) {
      element.volume = 1;
      nodes.gain.gain.value = deafened ? 0 : v;
      return;
    }
    if (v <= 1) {
      element.volume = v;
      return;
    }
    const context = this.boostContext();
    if (!context) {
      element.volume = 1;
      return;
    }
    try {
      // The track itself feeds the gain: an element playing a received stream gives Web Audio only
      // silence. The element stays attached (that keeps the stream flowing) but is muted.
      const track = this.audioTracks.get(key)?.mediaStreamTrack;
      if (!track) throw new Error("no track to boost");
      const source = context.createMediaStreamSource(new MediaStream([track]));
      const gain = context.createGain();
      gain.gain.value = deafened ? 0 : v;
      source.connect(gain);
      gain.connect(context.destination);
      element.volume = 1;
      element.muted = true;
      this.participantAudioGains.set(key, { source, gain });
    } catch {
      element.volume = 1;
    }
  }

  private boostContext(): AudioContext | null {
    try {
      if (!this.participantAudioContext || this.participantAudioContext.state === "closed") {
        const Context = audioContextConstructor();
        if (!Context) return null;
        this.participantAudioContext = new Context();
      }
      const context = this.participantAudioContext;
      routeAudioContext(context, this.preferences.outputDevice);
      if (context.state === "suspended") void context.resume().catch(() => undefined);
      return context;
    } catch {
      return null;
    }
  }

  removeAudioElement(key: string): void {
    const element = this.audioElements.get(key);
    const track = this.audioTracks.get(key);
    if (element) {
      element.muted = true;
      try {
        track?.detach(element);
      } catch {
        // already detached
      }
      element.srcObject = null;
      element.remove();
    }
    const nodes = this.participantAudioGains.get(key);
    if (nodes) {
      try {
        nodes.source.disconnect();
        nodes.gain.disconnect();
      } catch {
        // already disconnected
      }
    }
    this.audioElements.delete(key);
    this.audioTracks.delete(key);
    this.participantAudioGains.delete(key);
  }

  removeAllAudioElements(): void {
    for (const key of [...this.audioElements.keys()]) this.removeAudioElement(key);
    this.participantAudioGains.clear();
    const context = this.participantAudioContext;
    this.participantAudioContext = null;
    if (context && context.state !== "closed") void context.close().catch(() => undefined);
  }

  /** Re-applies deafen, stream mute and volumes to every element. */
  restoreAudioPreferences(): void {
    const deafened = this.preferences.deafened;
    for (const [key, element] of this.audioElements) {
      const identity = identityOf(key);
      if (sourceOf(key) === GAME_AUDIO) {
        const entry = this.screenStreams.get(identity);
        const muted = deafened || (entry ? entry.audioMuted : this.screenShareAudioMuted);
        element.muted = muted;
        element.volume = muted ? 0 : entry ? entry.audioVolume : this.screenShareAudioVolume;
      } else {
        const nodes = this.participantAudioGains.get(key);
        // A boosted voice plays through its gain; its element stays silent.
        element.muted = deafened || nodes !== undefined;
        if (nodes) nodes.gain.gain.value = deafened ? 0 : this.volumes.get(identity) ?? 1;
      }
    }
  }

  // ---- the user's choices --------------------------------------------------------------------------------

  private microphoneShouldBeLive(): boolean {
    return !this.preferences.muted && !this.preferences.deafened && !this.preferences.pushToTalk;
  }

  /**
   * Turns the microphone on or off. Without any microphone the call goes on listen-only, saying so
   * (`report` false leaves the saying to the caller); one found again later clears that line.
   */
  private async setMicrophone(room: Room, enabled: boolean, report = true): Promise<void> {
    if (!enabled) {
      await room.localParticipant.setMicrophoneEnabled(false);
      return;
    }
    try {
      await room.localParticipant.setMicrophoneEnabled(true, audioCaptureOptions(this.preferences), audioPublishOptions(this.preferences));
    } catch (error) {
      if (!isMissingDevice(error)) throw error;
      this.listenOnly = true;
      if (report) this.onUpdate({ error: voiceSentences.noMicrophone });
      return;
    }
    if (this.listenOnly) {
      this.listenOnly = false;
      if (report) this.onUpdate({ error: "" });
    }
  }

  async setMuted(muted: boolean): Promise<void> {
    this.preferences.muted = muted;
    if (this.room) await this.setMicrophone(this.room, this.microphoneShouldBeLive());
  }

  async setDeafened(deafened: boolean): Promise<void> {
    this.preferences.deafened = deafened;
    this.restoreAudioPreferences();
    if (deafened) await this.setMuted(true);
  }

  async setDevices(inputDevice: string, outputDevice: string): Promise<void> {
    const input = inputDevice || "default";
    const output = outputDevice || "default";
    this.preferences.inputDevice = input;
    this.preferences.outputDevice = output;
    if (this.room) {
      await this.room.switchActiveDevice("audioinput", input).catch(() => undefined);
      await this.room.switchActiveDevice("audiooutput", output).catch(() => undefined);
      // A call that found no microphone tries the chosen one.
      if (this.listenOnly && this.microphoneShouldBeLive()) await this.setMicrophone(this.room, true);
    }
    if (this.participantAudioContext) routeAudioContext(this.participantAudioContext, output);
    this.onUpdate({ inputDevice: input, outputDevice: output });
  }

  setParticipantVolume(identity: string, volume: number): void {
    const v = clampParticipantVolume(volume);
    this.volumes.set(identity, v);
    this.preferences.participantVolumes[identity] = v;
    const key = `${identity}:${MICROPHONE}`;
    const element = this.audioElements.get(key);
    if (element) this.applyParticipantVolume(key, element, v);
  }

  /** Records the quality; a live microphone is published again with the new options. */
  async setQuality(quality: string, dsp: string): Promise<void> {
    this.preferences.quality = quality;
    this.preferences.dsp = dsp;
    const room = this.room;
    if (!room || !this.microphoneShouldBeLive()) return;
    const publication = this.microphonePublication();
    if (publication?.track) await room.localParticipant.unpublishTrack(publication.track, true);
    else await room.localParticipant.setMicrophoneEnabled(false);
    await this.setMicrophone(room, true);
  }

  setVoiceEventSounds(enabled: boolean, volume: number): void {
    this.preferences.eventSoundsEnabled = enabled;
    this.preferences.eventSoundsVolume = clampCueVolume(volume);
  }

  setInputSensitivity(sensitivity: string): void {
    this.preferences.sensitivity = sensitivity;
  }

  async setPushToTalk(enabled: boolean): Promise<void> {
    this.preferences.pushToTalk = enabled;
    this.syncPushToTalkListeners();
    if (!this.room) return;
    if (enabled) await this.room.localParticipant.setMicrophoneEnabled(false);
    else await this.setMuted(this.preferences.muted);
  }

  // ---- push-to-talk ------------------------------------------------------------------------------------

  private readonly onKeyDown = (event: KeyboardEvent): void => {
    if (event.key !== PUSH_TO_TALK_KEY || event.repeat || !this.room || this.preferences.deafened) return;
    event.preventDefault();
    void this.setMicrophone(this.room, true).catch(() => undefined);
  };

  private readonly onKeyUp = (event: KeyboardEvent): void => {
    if (event.key !== PUSH_TO_TALK_KEY || !this.room) return;
    event.preventDefault();
    void this.setMicrophone(this.room, false).catch(() => undefined);
  };

  private syncPushToTalkListeners(): void {
    this.removePushToTalkListeners();
    if (!this.preferences.pushToTalk || typeof window === "undefined") return;
    window.addEventListener("keydown", this.onKeyDown);
    window.addEventListener("keyup", this.onKeyUp);
    this.keyListenersInstalled = true;
  }

  private removePushToTalkListeners(): void {
    if (!this.keyListenersInstalled) return;
    window.removeEventListener("keydown", this.onKeyDown);
    window.removeEventListener("keyup", this.onKeyUp);
    this.keyListenersInstalled = false;
  }

  // ---- cues ----------------------------------------------------------------------------------------------

  private cue(kind: VoiceCueKind): void {
    playVoiceCue(kind, this.preferences.eventSoundsVolume, this.preferences.outputDevice);
  }

  /** A member cue: only while cues may play, and at most one per 120 ms. */
  private playParticipantCue(kind: VoiceCueKind): void {
    if (!this.participantCuesReady || !this.preferences.eventSoundsEnabled || this.preferences.deafened) return;
    const now = this.now();
    if (now - this.lastParticipantCueAt < CUE_GAP_MS) return;
    this.lastParticipantCueAt = now;
    this.cue(kind);
  }

  // ---- devices -------------------------------------------------------------------------------------------

  /** Lists the audio devices, falls back from vanished ones and reports. */
  async refreshDevices(requestPermission: boolean): Promise<void> {
    const livekit = await this.loadLiveKit();
    const list = (permission: boolean) =>
      Promise.all([livekit.Room.getLocalDevices("audioinput", permission), livekit.Room.getLocalDevices("audiooutput", false)]);
    let inputs: MediaDeviceInfo[];
    let outputs: MediaDeviceInfo[];
    try {
      // Without a microphone there is no permission to ask for: the devices are listed as they are.
      [inputs, outputs] = await list(requestPermission).catch((error) => {
        if (requestPermission && isMissingDevice(error)) return list(false);
        throw error;
      });
    } catch (error) {
      this.onUpdate({ error: (error instanceof Error && error.message) || voiceSentences.devicesUnlisted });
      return;
    }
    const inputDevices = deviceList(inputs, voiceSentences.defaultMicrophone, "Microphone");
    const outputDevices = deviceList(outputs, voiceSentences.defaultSpeakers, "Speakers");
    const notes: string[] = [];
    if (this.preferences.inputDevice !== "default" && !inputDevices.some((device) => device.id === this.preferences.inputDevice)) {
      this.preferences.inputDevice = "default";
      await this.room?.switchActiveDevice("audioinput", "default").catch(() => undefined);
      notes.push(voiceSentences.microphoneVanished);
    }
    if (this.preferences.outputDevice !== "default" && !outputDevices.some((device) => device.id === this.preferences.outputDevice)) {
      this.preferences.outputDevice = "default";
      await this.room?.switchActiveDevice("audiooutput", "default").catch(() => undefined);
      notes.push(voiceSentences.speakersVanished);
    }
    this.onUpdate({
      inputDevices,
      outputDevices,
      inputDevice: this.preferences.inputDevice,
      outputDevice: this.preferences.outputDevice,
      ...(notes.length > 0 ? { error: notes.join(" ") } : {}),
    });
  }

  // ---- microphone test -----------------------------------------------------------------------------------

  private microphonePublication(): LocalTrackPublication | undefined {
    if (!this.livekit || !this.room) return undefined;
    return this.room.localParticipant.getTrackPublication(this.livekit.Track.Source.Microphone);
  }

  /** Starts the level meter (and, with listenback, plays the microphone back). */
  async startMicrophoneTest(listenback: boolean): Promise<void> {
    await this.stopMicrophoneTest();
    const livekit = await this.loadLiveKit();
    const published = this.microphonePublication()?.track?.mediaStreamTrack;
    let stream: MediaStream;
    if (published) {
      stream = new MediaStream([published.clone()]);
    } else {
      const track = await livekit.createLocalAudioTrack(audioCaptureOptions(this.preferences));
      stream = new MediaStream([track.mediaStreamTrack]);
    }
    const Context = audioContextConstructor();
    if (!Context) {
      stream.getTracks().forEach((track) => track.stop());
      throw new Error("Web Audio is not available");
    }
    const context = new Context();
    const source = context.createMediaStreamSource(stream);
    const analyser = context.createAnalyser();
    analyser.fftSize = MIC_TEST_FFT;
    source.connect(analyser);
    if (listenback) {
      const gain = context.createGain();
      gain.gain.value = LISTENBACK_GAIN;
      source.connect(gain);
      gain.connect(context.destination);
    }
    this.micTestStream = stream;
    this.micTestContext = context;
    this.onUpdate({ microphoneTestActive: true, microphoneListenback: listenback, microphoneTestLevel: 0 });
    const samples = new Uint8Array(MIC_TEST_FFT);
    this.micTestTimer = setInterval(() => {
      analyser.getByteTimeDomainData(samples);
      this.onUpdate({ microphoneTestLevel: microphoneLevel(samples, this.preferences.sensitivity) });
    }, MIC_TEST_TICK_MS);
  }

  async stopMicrophoneTest(): Promise<void> {
    if (this.micTestTimer !== null) clearInterval(this.micTestTimer);
    this.micTestTimer = null;
    this.micTestStream?.getTracks().forEach((track) => track.stop());
    this.micTestStream = null;
    const context = this.micTestContext;
    this.micTestContext = null;
    if (context) await context.close().catch(() => undefined);
    this.onUpdate({ microphoneTestActive: false, microphoneTestLevel: 0, microphoneListenback: false });
  }

  // ---- heartbeat and diagnostics --------------------------------------------------------------------------

  /** Every 20 s; a refusal reports "reconnecting", and the next accepted one "connected" while the room is. */
  private startHeartbeat(): void {
    if (this.heartbeatTimer !== null) clearInterval(this.heartbeatTimer);
    const room = this.room;
    this.heartbeatRefused = false;
    this.heartbeatTimer = setInterval(() => {
      Promise.resolve()
        .then(() => this.onHeartbeat())
        .then(
          () => {
            if (this.room !== room || !this.heartbeatRefused || !this.connected) return;
            this.heartbeatRefused = false;
            this.onUpdate({ status: "connected" });
          },
          () => {
            if (this.room !== room) return;
            this.heartbeatRefused = true;
            this.onUpdate({ status: "reconnecting" });
          },
        );
    }, HEARTBEAT_MS);
  }

  private startDiagnostics(): void {
    if (this.diagnosticsTimer !== null) clearInterval(this.diagnosticsTimer);
    void this.measure();
    this.diagnosticsTimer = setInterval(() => void this.measure(), DIAGNOSTICS_MS);
  }

  private stopTimers(): void {
    if (this.diagnosticsTimer !== null) clearInterval(this.diagnosticsTimer);
    if (this.heartbeatTimer !== null) clearInterval(this.heartbeatTimer);
    this.diagnosticsTimer = null;
    this.heartbeatTimer = null;
  }

  /** One measurement pass; a pass due while the previous one runs is skipped. */
  async measure(): Promise<void> {
    if (this.diagnosticsInFlight) return;
    this.diagnosticsInFlight = true;
    try {
      await Promise.all([this.measureVoice().catch(() => undefined), this.measureFocusedStream().catch(() => undefined)]);
    } finally {
      this.diagnosticsInFlight = false;
    }
  }

  private async measureVoice(): Promise<void> {
    const track = this.microphonePublication()?.track;
    const report = track ? await track.getRTCStatsReport() : undefined;
    if (!report) return;
    const diagnostics = voiceDiagnosticsFrom(report, this.previousStats, this.now());
    this.previousStats = diagnostics.baseline;
    this.onUpdate({ diagnostics: diagnostics.figures });
  }
}

// ---- pure helpers ----------------------------------------------------------------------------------------

function deviceList(devices: MediaDeviceInfo[], defaultLabel: string, unnamed: string): MediaDevice[] {
  const listed = devices.filter((device) => device.deviceId !== "default");
  return [
    { id: "default", label: defaultLabel },
    ...listed.map((device, index) => ({ id: device.deviceId, label: device.label || `${unnamed} ${index + 1}` })),
  ];
}

/** The test meter's level: min(1, rms × multiplier) over unsigned 8-bit time-domain samples. */
export function microphoneLevel(samples: Uint8Array, sensitivity: string): number {
  let sum = 0;
  for (const sample of samples) {
    const centred = (sample - 128) / 128;
    sum += centred * centred;
  }
  const rms = samples.length > 0 ? Math.sqrt(sum / samples.length) : 0;
  const multiplier = sensitivity === "soft" ? 2.8 : sensitivity === "strong" ? 5.4 : 4;
  return Math.min(1, rms * multiplier);
}

type StatsEntry = Record<string, unknown> & { type?: string; id?: string };
const numberOr = (value: unknown, fallback = 0) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** The voice figures of one statistics report against the previous byte count. */
export function voiceDiagnosticsFrom(
  report: { forEach(callback: (entry: StatsEntry) => void): void },
  previous: { bytes: number; time: number } | null,
  time: number,
): { figures: VoiceDiagnostics; baseline: { bytes: number; time: number } } {
  const entries: StatsEntry[] = [];
  report.forEach((entry) => entries.push(entry));
  const codecs = new Map<string, string>();
  for (const entry of entries) if (entry.type === "codec" && typeof entry.id === "string") codecs.set(entry.id, String(entry.mimeType ?? ""));
  let bytes = 0;
  let codec = "Opus";
  let roundTrip = 0;
  let jitter = 0;
  let lost = 0;
  let received = 0;
  for (const entry of entries) {
    if (entry.type === "outbound-rtp" && entry.kind === "audio") {
      bytes += numberOr(entry.bytesSent);
      const mime = codecs.get(String(entry.codecId)) || "audio/opus";
      codec = mime.slice(mime.lastIndexOf("/") + 1);
    } else if (entry.type === "remote-inbound-rtp" && entry.kind === "audio") {
      roundTrip = Math.max(roundTrip, numberOr(entry.roundTripTime) * 1000);
      jitter = Math.max(jitter, numberOr(entry.jitter) * 1000);
      lost += Math.max(0, numberOr(entry.packetsLost));
      received += Math.max(0, numberOr(entry.packetsReceived));
    }
  }
  const seconds = previous ? (time - previous.time) / 1000 : 0;
  const bitrate = previous && seconds > 0 ? Math.max(0, ((bytes - previous.bytes) * 8) / seconds / 1000) : 0;
  const loss = lost + received > 0 ? Math.round((lost / (received + lost)) * 100 * 100) / 100 : 0;
  return {
    figures: {
      bitrateKbps: Math.round(bitrate),
      roundTripMs: Math.round(roundTrip),
      jitterMs: Math.round(jitter),
      packetLossPercent: loss,
      codec,
    },
    baseline: { bytes, time },
  };
}
