// A member on the native media SDK (the one the Studio engine publishes through) for the end-to-end
// checks: joins a room on the fake service's loopback room server with a key of its choice, sounds a tone
// and, when asked, a moving screen; keeps the loudest sample it decoded from each member.
import { createRequire } from "node:module";
import path from "node:path";
import { here } from "./harness.mjs";

const require = createRequire(path.join(here, "../../web/package.json"));
const rtc = require("@livekit/rtc-node");

const SAMPLE_RATE = 48_000;
const FRAME_SAMPLES = SAMPLE_RATE / 100;
// The SDK decodes the first frames of a new track before decryption takes hold: skip them.
const SETTLE_FRAMES = 150;
const WIDTH = 320;
const HEIGHT = 180;
const STEP_MS = 10_000;

const bounded = (work) =>
  Promise.race([work.catch(() => undefined), new Promise((resolve) => setTimeout(resolve, STEP_MS))]);

/**
 * Joins with `grant` (url, token) under `key`; `screen` is "h264" or "vp8" for a screen beside the tone,
 * published once `beforeScreen` (say, taking the room's stream lease) is done.
 */
export async function nativeMember(grant, key, { screen, beforeScreen } = {}) {
  const room = new rtc.Room();
  const peaks = new Map();
  const readers = [];
  let running = true;
  let tone = Promise.resolve();
  let picture;
  room.on(rtc.RoomEvent.TrackSubscribed, (track, _publication, participant) => {
    if (track.kind !== rtc.TrackKind.KIND_AUDIO) return;
    const reader = new rtc.AudioStream(track, SAMPLE_RATE, 1).getReader();
    readers.push(reader);
    void (async () => {
      for (let count = 0; ; count++) {
        const { value, done } = await reader.read().catch(() => ({ done: true }));
        if (done || !value) return;
        if (count < SETTLE_FRAMES) continue;
        let peak = peaks.get(participant.identity) ?? 0;
        for (const sample of value.data) peak = Math.max(peak, Math.abs(sample));
        peaks.set(participant.identity, peak);
      }
    })();
  });
  const member = {
    room,
    peaks,
    async leave() {
      if (!running) return;
      running = false;
      clearInterval(picture);
      await bounded(Promise.all(readers.map((reader) => reader.cancel())));
      await bounded(tone);
      await bounded(room.disconnect());
    },
  };
  await room.connect(grant.url.replace(/^http/, "ws"), grant.token, {
    autoSubscribe: true,
    dynacast: false,
    encryption: {
      keyProviderOptions: { sharedKey: new TextEncoder().encode(key), ratchetWindowSize: 0, failureTolerance: -1 },
    },
  });
  const audio = new rtc.AudioSource(SAMPLE_RATE, 1);
  await room.localParticipant.publishTrack(
    rtc.LocalAudioTrack.createAudioTrack("microphone", audio),
    new rtc.TrackPublishOptions({ source: rtc.TrackSource.SOURCE_MICROPHONE }),
  );
  tone = (async () => {
    const samples = new Int16Array(FRAME_SAMPLES);
    for (let frame = 0; running; frame++) {
      for (let i = 0; i < FRAME_SAMPLES; i++)
        samples[i] = Math.round(8000 * Math.sin((2 * Math.PI * 440 * (frame * FRAME_SAMPLES + i)) / SAMPLE_RATE));
      await audio.captureFrame(new rtc.AudioFrame(samples, SAMPLE_RATE, 1, FRAME_SAMPLES)).catch(() => undefined);
    }
  })();
  if (screen) {
    await beforeScreen?.();
    const video = new rtc.VideoSource(WIDTH, HEIGHT);
    await room.localParticipant.publishTrack(
      rtc.LocalVideoTrack.createVideoTrack("screen", video),
      new rtc.TrackPublishOptions({
        source: rtc.TrackSource.SOURCE_SCREENSHARE,
        videoCodec: screen === "vp8" ? rtc.VideoCodec.VP8 : rtc.VideoCodec.H264,
        simulcast: false,
      }),
    );
    const pixels = new Uint8Array(WIDTH * HEIGHT * 4);
    let tick = 0;
    picture = setInterval(() => {
      pixels.fill(++tick % 256);
      video.captureFrame(new rtc.VideoFrame(pixels, WIDTH, HEIGHT, rtc.VideoBufferType.RGBA));
    }, 1000 / 15);
  }
  return member;
}

/** Releases the native SDK once every member has left. */
export const disposeNative = () => bounded(rtc.dispose());
