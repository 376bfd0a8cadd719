// A test page around the voice engine: the round-trip tests drive it from headless Chromium.
import { Room, Track } from "livekit-client";
import { VoiceMedia } from "../../src/voice/streaming";
import { defaultVoicePreferences, type MediaSessionGrant, type VoiceMediaUpdate, type VoicePreferences } from "../../src/voice/types";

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
    media = new VoiceMedia((patch) => updates.push(patch), async () => undefined);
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
    [...(media?.room ?? plainRoom)?.remoteParticipants.values() ?? []].flatMap((participant) =>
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
    const nodes = media.participantAudioGains.get(`${identity}:microphone`);
    const context = media.participantAudioContext;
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
  async leave() {
    await media?.disconnect();
    await plainRoom?.disconnect();
  },
};

export type VoiceHarness = typeof harness;

(window as unknown as { voiceHarness: VoiceHarness }).voiceHarness = harness;
