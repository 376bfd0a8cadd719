// A test page around the voice engine and the watch-only stream viewer: the round-trip tests drive it from
// headless Chromium. Screen capture is Chromium's fake camera handed out as the captured screen.
import { Room, Track, createLocalVideoTrack } from "livekit-client";
import { VoiceMedia } from "../../src/voice/engine";
import { StreamViewerMedia } from "../../src/voice/viewer";
import {
  defaultVoicePreferences,
  type MediaSessionGrant,
  type VoiceMediaUpdate,
  type VoicePreferences,
} from "../../src/voice/types";

interface Received {
  identity: string;
  audioLevel: number;
  totalAudioEnergy: number;
  packetsReceived: number;
  bytesReceived: number;
}

const updates: VoiceMediaUpdate[] = [];
let media: VoiceMedia | null = null;
let plainRoom: Room | null = null;
let viewer: StreamViewerMedia | null = null;
const viewerErrors: Array<{ streamId: string; message: string }> = [];
const viewerDiagnostics: Array<{ streamId: string; diagnostics: unknown }> = [];

// The capture picker hands out the fake camera at the size asked for.
if (navigator.mediaDevices) {
  navigator.mediaDevices.getDisplayMedia = (constraints?: DisplayMediaStreamOptions) =>
    navigator.mediaDevices.getUserMedia({ video: constraints?.video ?? true, audio: Boolean(constraints?.audio) });
}

async function received(room: Room | null): Promise<Received[]> {
  const out: Received[] = [];
  for (const participant of room?.remoteParticipants.values() ?? []) {
    for (const publication of participant.audioTrackPublications.values()) {
      const report = await publication.audioTrack?.getRTCStatsReport();
      report?.forEach((entry) => {
        if (entry.type !== "inbound-rtp") return;
        out.push({
          identity: participant.identity,
          audioLevel: entry.audioLevel ?? 0,
          totalAudioEnergy: entry.totalAudioEnergy ?? 0,
          packetsReceived: entry.packetsReceived ?? 0,
          bytesReceived: entry.bytesReceived ?? 0,
        });
      });
    }
  }
  return out;
}

const harness = {
  updates,
  async join(grant: MediaSessionGrant, preferences: Partial<VoicePreferences> = {}) {
    media = new VoiceMedia(
      (patch) => updates.push(patch),
      async () => undefined,
    );
    await media.connect(grant, { ...defaultVoicePreferences(), eventSoundsEnabled: false, ...preferences });
    return media.room?.localParticipant.isE2EEEnabled ?? false;
  },
  /** Joins without end-to-end encryption, straight through the SDK, and publishes the microphone. */
  async joinPlain(url: string, token: string) {
    plainRoom = new Room();
    await plainRoom.connect(url, token, { autoSubscribe: true });
    await plainRoom.localParticipant.setMicrophoneEnabled(true);
  },
  received: () => received(media?.room ?? plainRoom),
  playing: () =>
    [...document.querySelectorAll<HTMLAudioElement>("audio[data-voice-participant]")].map((element) => ({
      identity: element.dataset.voiceParticipant,
      source: element.dataset.voiceSource,
      paused: element.paused,
    })),
  subscribed: () =>
    [...((media?.room ?? plainRoom)?.remoteParticipants.values() ?? [])].flatMap((participant) =>
      [...participant.trackPublications.values()].map((publication) => ({
        identity: participant.identity,
        source: publication.source,
        encrypted: publication.isEncrypted,
        subscribed: publication.isSubscribed,
      })),
    ),
  microphonePublished: () => !!media?.room?.localParticipant.getTrackPublication(Track.Source.Microphone)?.track,
  connected: () => media?.connected ?? false,
  startMicrophoneTest: (listenback: boolean) => media!.startMicrophoneTest(listenback),
  stopMicrophoneTest: () => media!.stopMicrophoneTest(),
  /** Peak of what leaves a boosted voice's gain node over `ms`, read by an analyser hung on that node. */
  async boostedPeak(identity: string, volume: number, ms = 1500): Promise<number | null> {
    if (!media) return null;
    media.setParticipantVolume(identity, volume);
    const nodes = media.call.participantAudioGains.get(`${identity}:microphone`);
    const context = media.call.participantAudioContext;
    if (!nodes || !context) return null;
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    nodes.gain.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    const end = performance.now() + ms;
    while (performance.now() < end) {
      analyser.getFloatTimeDomainData(samples);
      for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    analyser.disconnect();
    return peak;
  },
  /** Shares the (fake) screen through the engine as the room's game stream. */
  startStream: (includeAudio: boolean, profile: string) => media!.startScreenShare(includeAudio, profile),
  streamPublished: () => {
    const publication = media?.room?.localParticipant.getTrackPublication(Track.Source.ScreenShare);
    const settings = publication?.track?.mediaStreamTrack.getSettings();
    return {
      published: Boolean(publication?.track),
      encrypted: publication?.isEncrypted ?? false,
      width: settings?.width,
      height: settings?.height,
    };
  },
  /** Publishes the fake camera as a screen, straight through a room without end-to-end encryption. */
  async publishPlainScreen() {
    const track = await createLocalVideoTrack({ resolution: { width: 640, height: 360 } });
    await plainRoom!.localParticipant.publishTrack(track, {
      source: Track.Source.ScreenShare,
      videoCodec: "h264",
      simulcast: false,
    });
  },
  /** Watches one stream in a watch-only room, shown in a video element of its own. */
  async watch(streamId: string, publisherId: string, grant: MediaSessionGrant, quality: string) {
    viewer ??= new StreamViewerMedia(
      (id, message) => viewerErrors.push({ streamId: id, message }),
      (id, diagnostics) => viewerDiagnostics.push({ streamId: id, diagnostics }),
    );
    await viewer.connect(streamId, publisherId, grant);
    const element = document.createElement("video");
    element.dataset.streamId = streamId;
    document.body.appendChild(element);
    viewer.attach(streamId, element);
    viewer.setQuality(streamId, quality);
  },
  /** Shows a member's game stream received in the voice room; answers its decoded size. */
  showStream(identity: string) {
    let element = document.querySelector<HTMLVideoElement>(`video[data-room-stream="${identity}"]`);
    if (!element) {
      element = document.createElement("video");
      element.dataset.roomStream = identity;
      document.body.appendChild(element);
      media?.attachStreamVideo(identity, element);
    }
    return {
      known: media?.streams.screenStreams.has(identity) ?? false,
      width: element.videoWidth,
      height: element.videoHeight,
    };
  },
  setWatchQuality: (streamId: string, quality: string) => viewer?.setQuality(streamId, quality),
  watched(streamId: string) {
    const element = document.querySelector<HTMLVideoElement>(`video[data-stream-id="${streamId}"]`);
    return {
      width: element?.videoWidth ?? 0,
      height: element?.videoHeight ?? 0,
      frames: element?.getVideoPlaybackQuality().totalVideoFrames ?? 0,
      errors: viewerErrors.filter((entry) => entry.streamId === streamId).map((entry) => entry.message),
      measured: viewerDiagnostics.filter((entry) => entry.streamId === streamId).length,
    };
  },
  async leave() {
    await viewer?.disconnectAll();
    await media?.disconnect();
    await plainRoom?.disconnect();
  },
};

export type VoiceHarness = typeof harness;

declare global {
  interface Window {
    voiceHarness: VoiceHarness;
  }
}

(window as unknown as { voiceHarness: VoiceHarness }).voiceHarness = harness;
