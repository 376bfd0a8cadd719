// The call part of the voice engine: plays the other members (hidden audio elements, receive volumes,
// boosts through Web Audio), turns the microphone on and off for mute, deafen and push-to-talk (and goes
// listen-only when there is none), plays the cues and measures the voice transport.

import type {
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
  isRefusedDevice,
  mapConnectionQuality,
  voiceSentences,
} from "./options";
import { isEncryptedPublication, type LiveKitModule } from "./sdk";
import { GAME_AUDIO, MICROPHONE, type VoiceSession } from "./session";
import type { VoiceDiagnostics } from "./types";

const CUE_GAP_MS = 120;
const PUSH_TO_TALK_KEY = "Alt";

/** One received game stream, as far as the call needs it to play its game audio. */
export interface ScreenStreamEntry {
  publisherId: string;
  local: boolean;
  hasAudio: boolean;
  quality: string;
  audioVolume: number;
  audioMuted: boolean;
  [key: string]: unknown;
}

/** The game streams' playback choices that the game-audio elements follow. */
export interface GameAudioChoices {
  readonly screenStreams: ReadonlyMap<string, ScreenStreamEntry>;
  readonly screenShareAudioVolume: number;
  readonly screenShareAudioMuted: boolean;
}

interface GainNodes {
  source: AudioNode;
  gain: GainNode;
}

const sourceOf = (key: string) => key.slice(key.lastIndexOf(":") + 1);
const identityOf = (key: string) => key.slice(0, key.lastIndexOf(":"));

export class VoiceCall {
  audioElements = new Map<string, HTMLAudioElement>();
  audioTracks = new Map<string, RemoteTrack>();
  volumes = new Map<string, number>();
  participantAudioContext: AudioContext | null = null;
  participantAudioGains = new Map<string, GainNodes>();
  previousStats: { bytes: number; time: number } | null = null;
  participantCuesReady = false;
  lastParticipantCueAt = Number.NEGATIVE_INFINITY;
  /** In the room without a microphone: none could be found when one was to be opened. */
  listenOnly = false;
  /** Why the call is listen-only: no microphone, or access to it refused. */
  listenOnlyReason: string = voiceSentences.noMicrophone;
  private keyListenersInstalled = false;

  /** The game streams whose audio this call plays (the engine hands in its streams part). */
  streams: GameAudioChoices = { screenStreams: new Map(), screenShareAudioVolume: 1, screenShareAudioMuted: false };

  constructor(private readonly session: VoiceSession) {}

  /** A new call: the stored receive volumes apply, and the microphone is looked for again. */
  begin(): void {
    this.volumes = new Map(
      Object.entries(this.session.preferences.participantVolumes).map(([identity, volume]) => [
        identity,
        clampParticipantVolume(volume),
      ]),
    );
    this.listenOnly = false;
  }

  /** The call's end: no member cues, no key listeners, no audio elements. */
  end(): void {
    this.participantCuesReady = false;
    this.removePushToTalkListeners();
    this.removeAllAudioElements();
  }

  // ---- room events ------------------------------------------------------------------------------------

  bindEvents(livekit: LiveKitModule, room: Room): void {
    const { RoomEvent } = livekit;
    const { Microphone } = livekit.Track.Source;
    const current = () => this.session.room === room;
    room
      .on(RoomEvent.ParticipantConnected, () => {
        if (current()) this.playParticipantCue("join");
      })
      .on(RoomEvent.ParticipantDisconnected, () => {
        if (current()) this.playParticipantCue("leave");
      })
      .on(
        RoomEvent.TrackSubscribed,
        (track: RemoteTrack, publication: RemoteTrackPublication, participant: RemoteParticipant) => {
          if (!current() || track.kind !== "audio" || publication.source !== Microphone) return;
          // A voice that is not end-to-end encrypted is never played.
          if (!isEncryptedPublication(publication)) {
            publication.setSubscribed(false);
            return;
          }
          this.attachAudio(track, participant.identity, MICROPHONE);
        },
      )
      .on(
        RoomEvent.TrackUnsubscribed,
        (track: RemoteTrack, publication: RemoteTrackPublication, participant: RemoteParticipant) => {
          if (!current() || track.kind !== "audio") return;
          const key = `${participant.identity}:${publication.source}`;
          if (this.audioTracks.get(key) === track) this.removeAudioElement(key);
        },
      )
      .on(RoomEvent.ActiveSpeakersChanged, (speakers: Participant[]) => {
        if (current()) this.session.onUpdate({ activeSpeakerIds: speakers.map((speaker) => speaker.identity) });
      })
      .on(RoomEvent.TrackMuted, (publication: TrackPublication, participant: Participant) => {
        if (current() && publication.source === Microphone)
          this.session.onUpdate({ participantMuted: { [participant.identity]: true } });
      })
      .on(RoomEvent.TrackUnmuted, (publication: TrackPublication, participant: Participant) => {
        if (current() && publication.source === Microphone)
          this.session.onUpdate({ participantMuted: { [participant.identity]: false } });
      })
      .on(RoomEvent.ConnectionQualityChanged, (quality: unknown, participant: Participant) => {
        if (current())
          this.session.onUpdate({ participantQuality: { [participant.identity]: mapConnectionQuality(quality) } });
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
    const deafened = this.session.preferences.deafened;
    if (source === GAME_AUDIO) {
      const entry = this.streams.screenStreams.get(identity);
      const muted = deafened || (entry ? entry.audioMuted : true);
      element.muted = muted;
      element.volume = muted ? 0 : (entry?.audioVolume ?? 1);
    } else {
      element.muted = deafened;
      this.applyParticipantVolume(key, element, this.volumes.get(identity) ?? 1);
    }
    const refused = (error: unknown) => {
      if (error instanceof Error && error.name === "NotAllowedError")
        this.session.onUpdate({ error: voiceSentences.playbackBlocked });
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
    const deafened = this.session.preferences.deafened;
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
      routeAudioContext(context, this.session.preferences.outputDevice);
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
    const deafened = this.session.preferences.deafened;
    for (const [key, element] of this.audioElements) {
      const identity = identityOf(key);
      if (sourceOf(key) === GAME_AUDIO) {
        const entry = this.streams.screenStreams.get(identity);
        const muted = deafened || (entry ? entry.audioMuted : this.streams.screenShareAudioMuted);
        element.muted = muted;
        element.volume = muted ? 0 : entry ? entry.audioVolume : this.streams.screenShareAudioVolume;
      } else {
        const nodes = this.participantAudioGains.get(key);
        // A boosted voice plays through its gain; its element stays silent.
        element.muted = deafened || nodes !== undefined;
        if (nodes) nodes.gain.gain.value = deafened ? 0 : (this.volumes.get(identity) ?? 1);
      }
    }
  }

  // ---- the user's choices --------------------------------------------------------------------------------

  microphoneShouldBeLive(): boolean {
    return (
      !this.session.preferences.muted && !this.session.preferences.deafened && !this.session.preferences.pushToTalk
    );
  }

  /**
   * Turns the microphone on or off. Without any microphone the call goes on listen-only, saying so
   * (`report` false leaves the saying to the caller); one found again later clears that line.
   */
  async setMicrophone(room: Room, enabled: boolean, report = true): Promise<void> {
    if (!enabled) {
      await room.localParticipant.setMicrophoneEnabled(false);
      return;
    }
    try {
      await room.localParticipant.setMicrophoneEnabled(
        true,
        audioCaptureOptions(this.session.preferences),
        audioPublishOptions(this.session.preferences),
      );
    } catch (error) {
      const refused = isRefusedDevice(error);
      if (!refused && !isMissingDevice(error)) throw error;
      this.listenOnly = true;
      this.listenOnlyReason = refused ? voiceSentences.microphoneRefused : voiceSentences.noMicrophone;
      if (report) this.session.onUpdate({ error: this.listenOnlyReason });
      return;
    }
    if (this.listenOnly) {
      this.listenOnly = false;
      if (report) this.session.onUpdate({ error: "" });
    }
  }

  async setMuted(muted: boolean): Promise<void> {
    this.session.preferences.muted = muted;
    if (this.session.room) await this.setMicrophone(this.session.room, this.microphoneShouldBeLive());
  }

  async setDeafened(deafened: boolean): Promise<void> {
    this.session.preferences.deafened = deafened;
    this.restoreAudioPreferences();
    if (deafened) await this.setMuted(true);
  }

  setParticipantVolume(identity: string, volume: number): void {
    const v = clampParticipantVolume(volume);
    this.volumes.set(identity, v);
    this.session.preferences.participantVolumes[identity] = v;
    const key = `${identity}:${MICROPHONE}`;
    const element = this.audioElements.get(key);
    if (element) this.applyParticipantVolume(key, element, v);
  }

  /** Records the quality; a live microphone is published again with the new options. */
  async setQuality(quality: string, dsp: string): Promise<void> {
    this.session.preferences.quality = quality;
    this.session.preferences.dsp = dsp;
    const room = this.session.room;
    if (!room || !this.microphoneShouldBeLive()) return;
    const publication = this.session.microphonePublication();
    if (publication?.track) await room.localParticipant.unpublishTrack(publication.track, true);
    else await room.localParticipant.setMicrophoneEnabled(false);
    await this.setMicrophone(room, true);
  }

  setVoiceEventSounds(enabled: boolean, volume: number): void {
    this.session.preferences.eventSoundsEnabled = enabled;
    this.session.preferences.eventSoundsVolume = clampCueVolume(volume);
  }

  setInputSensitivity(sensitivity: string): void {
    this.session.preferences.sensitivity = sensitivity;
  }

  async setPushToTalk(enabled: boolean): Promise<void> {
    this.session.preferences.pushToTalk = enabled;
    this.syncPushToTalkListeners();
    if (!this.session.room) return;
    if (enabled) await this.session.room.localParticipant.setMicrophoneEnabled(false);
    else await this.setMuted(this.session.preferences.muted);
  }

  // ---- push-to-talk ------------------------------------------------------------------------------------

  private readonly onKeyDown = (event: KeyboardEvent): void => {
    if (event.key !== PUSH_TO_TALK_KEY || event.repeat || !this.session.room || this.session.preferences.deafened)
      return;
    event.preventDefault();
    void this.setMicrophone(this.session.room, true).catch(() => undefined);
  };

  private readonly onKeyUp = (event: KeyboardEvent): void => {
    if (event.key !== PUSH_TO_TALK_KEY || !this.session.room) return;
    event.preventDefault();
    void this.setMicrophone(this.session.room, false).catch(() => undefined);
  };

  syncPushToTalkListeners(): void {
    this.removePushToTalkListeners();
    if (!this.session.preferences.pushToTalk || typeof window === "undefined") return;
    window.addEventListener("keydown", this.onKeyDown);
    window.addEventListener("keyup", this.onKeyUp);
    this.keyListenersInstalled = true;
  }

  removePushToTalkListeners(): void {
    if (!this.keyListenersInstalled) return;
    window.removeEventListener("keydown", this.onKeyDown);
    window.removeEventListener("keyup", this.onKeyUp);
    this.keyListenersInstalled = false;
  }

  // ---- cues ----------------------------------------------------------------------------------------------

  cue(kind: VoiceCueKind): void {
    playVoiceCue(kind, this.session.preferences.eventSoundsVolume, this.session.preferences.outputDevice);
  }

  /** A member cue: only while cues may play, and at most one per 120 ms. */
  private playParticipantCue(kind: VoiceCueKind): void {
    if (!this.participantCuesReady || !this.session.preferences.eventSoundsEnabled || this.session.preferences.deafened)
      return;
    const now = this.session.now();
    if (now - this.lastParticipantCueAt < CUE_GAP_MS) return;
    this.lastParticipantCueAt = now;
    this.cue(kind);
  }

  // ---- measuring --------------------------------------------------------------------------------------

  async measureVoice(): Promise<void> {
    const track = this.session.microphonePublication()?.track;
    const report = track ? await track.getRTCStatsReport() : undefined;
    if (!report) return;
    const diagnostics = voiceDiagnosticsFrom(report, this.previousStats, this.session.now());
    this.previousStats = diagnostics.baseline;
    this.session.onUpdate({ diagnostics: diagnostics.figures });
  }
}

// ---- pure helpers ----------------------------------------------------------------------------------------

type StatsEntry = Record<string, unknown> & { type?: string; id?: string };
const numberOr = (value: unknown, fallback = 0) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

/** The voice figures of one statistics report against the previous byte count. */
export function voiceDiagnosticsFrom(
  report: { forEach(callback: (entry: StatsEntry) => void): void },
  previous: { bytes: number; time: number } | null,
  time: number,
): { figures: VoiceDiagnostics; baseline: { bytes: number; time: number } } {
  const entries: StatsEntry[] = [];
  report.forEach((entry) => entries.push(entry));
  const codecs = new Map<string, string>();
  for (const entry of entries)
    if (entry.type === "codec" && typeof entry.id === "string") codecs.set(entry.id, String(entry.mimeType ?? ""));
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
