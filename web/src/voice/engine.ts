// The page's voice engine: at most one media room at a time, always joined with end-to-end encryption
// using the key of the room's media grant. It is made of four parts sharing one session: the room (join,
// leave, connection, heartbeat, measurements), the call (microphone, playback, mute, deafen,
// push-to-talk, cues), the devices (lists, choices, microphone test) and the game streams (publishing,
// receiving, focus, elements, pop-out). It never calls the community service: the gateway hands it
// grants and merges its reports.

import type { Room } from "livekit-client";
import { VoiceCall } from "./call";
import { VoiceDevices } from "./devices";
import { VoiceRoom } from "./room";
import { createE2EEWorker, type LiveKitModule } from "./sdk";
import { VoiceSession } from "./session";
import { GameStreams } from "./streaming";
import type { MediaSessionGrant, VoiceMediaUpdate, VoicePreferences } from "./types";

export interface VoiceMediaOptions {
  /** Loads the media SDK (tests hand in a scripted double). */
  loadSdk?: () => Promise<LiveKitModule>;
  /** Makes the room's encryption worker. */
  createWorker?: () => Worker;
  /** Monotonic clock in milliseconds. */
  now?: () => number;
}

export class VoiceMedia {
  readonly session: VoiceSession;
  readonly call: VoiceCall;
  readonly devices: VoiceDevices;
  readonly streams: GameStreams;
  readonly voiceRoom: VoiceRoom;

  constructor(
    readonly onUpdate: (patch: VoiceMediaUpdate) => void,
    readonly onHeartbeat: () => Promise<unknown>,
    readonly onLocalScreenShareEnded: () => void = () => undefined,
    options: VoiceMediaOptions = {},
  ) {
    this.session = new VoiceSession(onUpdate, options.now ?? (() => performance.now()), options.loadSdk);
    this.call = new VoiceCall(this.session);
    this.streams = new GameStreams(this.session, this.call, onLocalScreenShareEnded);
    // The call plays the streams' game audio by their choices.
    this.call.streams = this.streams;
    this.devices = new VoiceDevices(this.session, this.call);
    this.voiceRoom = new VoiceRoom(
      this.session,
      this.call,
      this.devices,
      this.streams,
      onHeartbeat,
      options.createWorker ?? createE2EEWorker,
    );
  }

  get room(): Room | null {
    return this.session.room;
  }

  get worker(): Worker | null {
    return this.voiceRoom.worker;
  }

  get preferences(): VoicePreferences {
    return this.session.preferences;
  }

  /** A room exists and it is connected. */
  get connected(): boolean {
    return this.session.connected;
  }

  loadLiveKit(): Promise<LiveKitModule> {
    return this.session.loadLiveKit();
  }

  // ---- the room ----------------------------------------------------------------------------------------

  connect(grant: MediaSessionGrant, preferences: VoicePreferences): Promise<void> {
    return this.voiceRoom.connect(grant, preferences);
  }

  disconnect(leave = true): Promise<void> {
    return this.voiceRoom.disconnect(leave);
  }

  measure(): Promise<void> {
    return this.voiceRoom.measure();
  }

  // ---- the call ----------------------------------------------------------------------------------------

  setMuted(muted: boolean): Promise<void> {
    return this.call.setMuted(muted);
  }

  setDeafened(deafened: boolean): Promise<void> {
    return this.call.setDeafened(deafened);
  }

  setParticipantVolume(identity: string, volume: number): void {
    this.call.setParticipantVolume(identity, volume);
  }

  setQuality(quality: string, dsp: string): Promise<void> {
    return this.call.setQuality(quality, dsp);
  }

  setVoiceEventSounds(enabled: boolean, volume: number): void {
    this.call.setVoiceEventSounds(enabled, volume);
  }

  setInputSensitivity(sensitivity: string): void {
    this.call.setInputSensitivity(sensitivity);
  }

  setPushToTalk(enabled: boolean): Promise<void> {
    return this.call.setPushToTalk(enabled);
  }

  // ---- devices -----------------------------------------------------------------------------------------

  setDevices(inputDevice: string, outputDevice: string): Promise<void> {
    return this.devices.setDevices(inputDevice, outputDevice);
  }

  refreshDevices(requestPermission: boolean): Promise<void> {
    return this.devices.refreshDevices(requestPermission);
  }

  startMicrophoneTest(listenback: boolean): Promise<void> {
    return this.devices.startMicrophoneTest(listenback);
  }

  stopMicrophoneTest(): Promise<void> {
    return this.devices.stopMicrophoneTest();
  }

  // ---- game streams ------------------------------------------------------------------------------------

  startScreenShare(
    includeAudio: boolean,
    senderProfile = "game",
    afterCapture?: () => Promise<unknown>,
  ): Promise<boolean> {
    return this.streams.startScreenShare(includeAudio, senderProfile, afterCapture);
  }

  stopScreenShare(): Promise<void> {
    return this.streams.stopScreenShare();
  }

  selectStream(publisherId: string): void {
    this.streams.selectStream(publisherId);
  }

  attachScreenShareVideo(element: HTMLVideoElement | null): void {
    this.streams.attachScreenShareVideo(element);
  }

  attachStreamVideo(publisherId: string, element: HTMLVideoElement | null): void {
    this.streams.attachStreamVideo(publisherId, element);
  }

  detachStreamVideo(publisherId: string, element: HTMLVideoElement): void {
    this.streams.detachStreamVideo(publisherId, element);
  }

  setScreenShareQuality(quality: string): Promise<void> {
    return this.streams.setScreenShareQuality(quality);
  }

  setStreamQuality(publisherId: string, quality: string): Promise<void> {
    return this.streams.setStreamQuality(publisherId, quality);
  }

  setStreamAudio(publisherId: string, volume: number, muted: boolean): void {
    this.streams.setStreamAudio(publisherId, volume, muted);
  }

  setScreenShareAudioVolume(volume: number): void {
    this.streams.setScreenShareAudioVolume(volume);
  }

  setScreenShareAudioMuted(muted: boolean): void {
    this.streams.setScreenShareAudioMuted(muted);
  }

  openScreenSharePopout(): Promise<boolean> {
    return this.streams.openScreenSharePopout();
  }

  closeScreenSharePopout(): void {
    this.streams.closeScreenSharePopout();
  }
}
