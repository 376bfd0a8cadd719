// The room part of the voice engine: joins the grant's room with end-to-end encryption, leaves it, follows
// its connection (reconnecting, encryption failures, an end from outside), calls the gateway's heartbeat
// and runs the measurement passes. The call, devices and streams parts do the rest in the same room.

import type { Participant, Room } from "livekit-client";
import type { VoiceCall } from "./call";
import type { VoiceDevices } from "./devices";
import { audioCaptureOptions, audioPublishOptions, mediaFailureMessage, voiceSentences } from "./options";
import { singleConnectionReceives, type LiveKitModule } from "./sdk";
import type { VoiceSession } from "./session";
import type { GameStreams } from "./streaming";
import type { MediaSessionGrant, VoicePreferences } from "./types";

const HEARTBEAT_MS = 20_000;
const DIAGNOSTICS_MS = 2_000;
/** The SDK's own connect timeout (signal and media each), and the join's deadline a little past it. */
const SDK_CONNECT_TIMEOUT_MS = 15_000;
export const JOIN_DEADLINE_MS = SDK_CONNECT_TIMEOUT_MS + 5_000;

export class VoiceRoom {
  worker: Worker | null = null;
  diagnosticsTimer: ReturnType<typeof setInterval> | null = null;
  diagnosticsInFlight = false;
  heartbeatTimer: ReturnType<typeof setInterval> | null = null;
  /** The last heartbeat was refused: the status shows "reconnecting" until one is accepted. */
  heartbeatRefused = false;
  /** True while the engine itself leaves the room as a user leave. */
  manualDisconnect = false;
  /** Members whose audio could not be decrypted in this call: each is named once. */
  undecryptable = new Set<string>();
  /** The room once its connection opened: only an opened room's end is "Voice connection closed". */
  openedRoom: Room | null = null;
  /** Send time of the latest heartbeat answered: an older answer that lands later changes nothing. */
  heartbeatAnsweredAt = Number.NEGATIVE_INFINITY;

  constructor(
    private readonly session: VoiceSession,
    private readonly call: VoiceCall,
    private readonly devices: VoiceDevices,
    private readonly streams: GameStreams,
    private readonly onHeartbeat: () => Promise<unknown>,
    private readonly createWorker: () => Worker,
  ) {}

  // ---- joining and leaving --------------------------------------------------------------------------

  /** Leaves any room silently, then joins the grant's room with end-to-end encryption. */
  async connect(grant: MediaSessionGrant, preferences: VoicePreferences): Promise<void> {
    await this.disconnect(false);
    const livekit = await this.session.loadLiveKit();
    this.session.preferences = { ...preferences, participantVolumes: { ...preferences.participantVolumes } };
    this.call.begin();
    this.manualDisconnect = false;
    this.undecryptable.clear();
    this.openedRoom = null;
    this.session.onUpdate({ status: "connecting", error: "", encrypted: false });

    let room: Room | null = null;
    const stale = () => this.session.room !== room;
    try {
      // Never a room without its key: a grant that carries none does not join.
      if (typeof grant.e2eeKey !== "string" || grant.e2eeKey === "") throw new Error(voiceSentences.joinFailed);
      const keyProvider = new livekit.ExternalE2EEKeyProvider();
      this.worker = this.createWorker();
      room = new livekit.Room({
        adaptiveStream: false,
        dynacast: true,
        audioCaptureDefaults: audioCaptureOptions(this.session.preferences),
        publishDefaults: audioPublishOptions(this.session.preferences),
        encryption: { keyProvider, worker: this.worker },
        singlePeerConnection: singleConnectionReceives(),
      });
      this.session.room = room;
      this.call.bindEvents(livekit, room);
      this.bindEvents(livekit, room);
      this.devices.bindEvents(livekit, room);
      this.streams.bindEvents(livekit, room);

      await keyProvider.setKey(grant.e2eeKey);
      await room.setE2EEEnabled(true);
      await this.connectWithin(room, grant);
      this.openedRoom = room;
      if (stale()) throw new Error(voiceSentences.closed);
      await room.startAudio();
      this.call.restoreAudioPreferences();
      await this.devices.refreshDevices(true);
      if (stale()) throw new Error(voiceSentences.closed);
      if (this.session.preferences.outputDevice !== "default") {
        await room.switchActiveDevice("audiooutput", this.session.preferences.outputDevice).catch(() => undefined);
      }
      if (this.call.microphoneShouldBeLive()) await this.call.setMicrophone(room, true, false);
      if (stale()) throw new Error(voiceSentences.closed);

      this.session.onUpdate({
        status: "connected",
        encrypted: room.localParticipant.isE2EEEnabled,
        error: this.call.listenOnly ? this.call.listenOnlyReason : "",
      });
      this.call.participantCuesReady = true;
      if (this.session.preferences.eventSoundsEnabled && !this.session.preferences.deafened) this.call.cue("join");
      this.startDiagnostics();
      this.startHeartbeat();
      this.call.syncPushToTalkListeners();
    } catch (error) {
      // A room that a leave or a newer join already took down is not reported again. Callers get the
      // engine's sentence, never the SDK's words.
      const text = mediaFailureMessage(error);
      if (!stale()) {
        this.session.onUpdate({ status: "failed", encrypted: false, error: text });
        await this.disconnect(false);
      } else if (room) {
        room.removeAllListeners();
      }
      throw error instanceof Error && error.message === text ? error : new Error(text, { cause: error });
    }
  }

  /**
   * Connects within the join's deadline: the SDK retries some refusals without end (a server without the
   * path it asks for), so past the deadline the join fails as unreachable and the caller takes it down.
   */
  private async connectWithin(room: Room, grant: MediaSessionGrant): Promise<void> {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const deadline = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(voiceSentences.unreachable)), JOIN_DEADLINE_MS);
    });
    const connecting = room.connect(grant.url, grant.token, {
      autoSubscribe: true,
      peerConnectionTimeout: SDK_CONNECT_TIMEOUT_MS,
      websocketTimeout: SDK_CONNECT_TIMEOUT_MS,
    });
    connecting.catch(() => undefined);
    try {
      await Promise.race([connecting, deadline]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** Leaves the room: `leave` is the user's own leave (cue and "ready"), false a silent teardown. */
  async disconnect(leave = true): Promise<void> {
    const room = this.session.room;
    if (leave && room && this.session.preferences.eventSoundsEnabled && !this.session.preferences.deafened)
      this.call.cue("leave");
    this.manualDisconnect = leave;
    this.stopTimers();
    this.call.end();
    this.streams.reset();
    if (room) {
      // Forgotten first, so that the room's own "disconnected" event is known as ours.
      this.session.room = null;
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
    this.call.previousStats = null;
    if (leave) this.session.onUpdate({ status: "ready", encrypted: false, activeSpeakerIds: [] });
  }

  // ---- the room's connection ----------------------------------------------------------------------------

  private bindEvents(livekit: LiveKitModule, room: Room): void {
    const { RoomEvent } = livekit;
    const current = () => this.session.room === room;
    room
      .on(RoomEvent.Reconnecting, () => {
        if (!current()) return;
        this.call.participantCuesReady = false;
        this.session.onUpdate(
          this.streams.screenPublisherId
            ? { status: "reconnecting", screenShare: { status: "paused" } }
            : { status: "reconnecting" },
        );
      })
      .on(RoomEvent.Reconnected, () => {
        if (!current()) return;
        this.call.participantCuesReady = true;
        this.heartbeatRefused = false;
        this.session.onUpdate({ status: "connected", error: "" });
        this.streams.reestablishStreams();
      })
      .on(RoomEvent.EncryptionError, (_error: Error, participant?: Participant) => {
        if (!current()) return;
        // Only our own sending failing to encrypt ends the call. Media of another member that cannot be
        // decrypted is dropped and that member named once; an error that names nobody (a frame of a
        // member who already left) is no reason to end the call either: any member with a wrong key
        // could otherwise close everybody's room.
        if (participant?.identity === room.localParticipant.identity) {
          this.session.onUpdate({ status: "failed", encrypted: false, error: voiceSentences.encryptionFailed });
          void this.disconnect(false);
          return;
        }
        if (!participant || this.undecryptable.has(participant.identity)) return;
        this.undecryptable.add(participant.identity);
        this.session.onUpdate({ error: voiceSentences.cannotDecrypt(participant.name || participant.identity) });
      })
      .on(RoomEvent.ParticipantEncryptionStatusChanged, (_encrypted: boolean, participant?: Participant) => {
        if (!current()) return;
        if (!participant || participant.identity === room.localParticipant.identity) {
          this.session.onUpdate({ encrypted: room.localParticipant.isE2EEEnabled });
        } else if (participant.identity === this.streams.screenPublisherId) {
          this.streams.focusedStreamEncryptionChanged();
        }
      })
      .on(RoomEvent.Disconnected, () => {
        // A room the engine closed itself is no longer current; only an outside end is reported. A join
        // that never opened reports what failed from `connect` instead.
        if (!current() || this.openedRoom !== room) return;
        this.call.participantCuesReady = false;
        if (!this.manualDisconnect)
          this.session.onUpdate({ status: "failed", encrypted: false, error: voiceSentences.closed });
        void this.disconnect(false);
      });
  }

  // ---- heartbeat and diagnostics --------------------------------------------------------------------------

  /** Every 20 s; a refusal reports "reconnecting", and the next accepted one "connected" while the room is. */
  private startHeartbeat(): void {
    if (this.heartbeatTimer !== null) clearInterval(this.heartbeatTimer);
    const room = this.session.room;
    this.heartbeatRefused = false;
    this.heartbeatAnsweredAt = Number.NEGATIVE_INFINITY;
    // Answers count in the order the heartbeats were sent: one that lands after a later one's is stale.
    const answered = (sentAt: number) => {
      if (this.session.room !== room || sentAt < this.heartbeatAnsweredAt) return false;
      this.heartbeatAnsweredAt = sentAt;
      return true;
    };
    this.heartbeatTimer = setInterval(() => {
      const sentAt = this.session.now();
      Promise.resolve()
        .then(() => this.onHeartbeat())
        .then(
          () => {
            if (!answered(sentAt) || !this.heartbeatRefused || !this.session.connected) return;
            this.heartbeatRefused = false;
            this.session.onUpdate({ status: "connected" });
          },
          () => {
            if (!answered(sentAt)) return;
            this.heartbeatRefused = true;
            this.session.onUpdate({ status: "reconnecting" });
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
      await Promise.all([
        this.call.measureVoice().catch(() => undefined),
        this.streams.measureFocusedStream().catch(() => undefined),
      ]);
    } finally {
      this.diagnosticsInFlight = false;
    }
  }
}
