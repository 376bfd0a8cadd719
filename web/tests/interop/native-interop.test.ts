// The native media SDK (the one the Studio engine publishes through) and a real page in one room on the
// loopback room server, both with the room's end-to-end key: each decodes the other's voice, a wrong key
// decodes silence, and the native client's encrypted H.264 and VP8 screens show in the page's Watch.
import {
  AudioFrame,
  AudioSource,
  AudioStream,
  dispose,
  LocalAudioTrack,
  LocalVideoTrack,
  type RemoteTrack,
  Room,
  RoomEvent,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
  VideoBufferType,
  VideoCodec,
  VideoFrame,
  VideoSource,
} from "@livekit/rtc-node";
import { loadavg } from "node:os";
import { setTimeout as sleep } from "node:timers/promises";
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRoomServer } from "../media-server/server";
import { webRoot } from "../browser/paths";
import {
  FAKE_MEDIA_ARGS,
  launchChromium,
  openVoiceHarness,
  receivedFrom,
  roomGrant,
  serveFolder,
} from "../browser/server";

const harnessOut = `${webRoot}/.browser-build/voice`;
const ROOM = "studio";
const ROOM_KEY = "the studio's room key";
/** Received energy that only decoded sound reaches (the page's measure); silence stays at 0. */
const AUDIBLE = 0.01;
/** Peak sample the native side must see from decoded voice (Chromium's fake microphone beeps well above it). */
const AUDIBLE_SAMPLE = 1000;
const WAIT = { timeout: 25_000, polling: 200 };
/** A watch's first frames go through the room server's keyframe requests: on a loaded machine that takes longer. */
const WATCH_WAIT = { timeout: 45_000, polling: 200 };
const loadAverage = () =>
  loadavg()
    .map((value) => value.toFixed(1))
    .join(" ");

/** A native member: publishes a tone and, when asked, a moving screen; counts the frames it decoded from each member and keeps the loudest sample after the first SETTLE_FRAMES. */
interface NativeMember {
  room: Room;
  peaks: Map<string, number>;
  frames: Map<string, number>;
  stop: () => Promise<void>;
}

const SAMPLE_RATE = 48_000;
const FRAME_SAMPLES = SAMPLE_RATE / 100;
/**
 * Frames (10 ms each) a member skips before it measures a sender. The SDK decodes the first frames of a newly
 * subscribed track before its decryption takes hold: with any key, a burst of noise whose fading tail lasted
 * up to 48 frames over 35 runs. The voice itself, right key or wrong, is measured after that.
 */
const SETTLE_FRAMES = 150;
/** How long one step of a native member's leave may take. */
const STEP_MS = 10_000;
const WIDTH = 320;
const HEIGHT = 180;

/** Waits for one step of a leave, at most STEP_MS; a step that fails or stalls is reported and passed over. */
async function within(who: string, step: string, work: Promise<unknown>): Promise<void> {
  let bound: ReturnType<typeof setTimeout> | undefined;
  const stalled = new Promise<"stalled">((resolve) => (bound = setTimeout(() => resolve("stalled"), STEP_MS)));
  const outcome = await Promise.race([
    work.then(
      () => "done" as const,
      (error: unknown) => `failed: ${String(error)}`,
    ),
    stalled,
  ]);
  clearTimeout(bound);
  if (outcome !== "done")
    console.warn(`${who}: ${step} ${outcome === "stalled" ? `did not finish within ${STEP_MS} ms` : outcome}`);
}

/** Joins a native member; it is in `natives` from the start, so that teardown also ends one whose join failed halfway. */
async function nativeMember(identity: string, key: string, screen?: VideoCodec): Promise<NativeMember> {
  const room = new Room();
  const peaks = new Map<string, number>();
  const frames = new Map<string, number>();
  const readers: Array<ReadableStreamDefaultReader<AudioFrame>> = [];
  let running = true;
  let tone: Promise<void> = Promise.resolve();
  let picture: ReturnType<typeof setInterval> | undefined;
  let stopped: Promise<void> = Promise.resolve();
  const member: NativeMember = {
    room,
    peaks,
    frames,
    stop: () => {
      if (!running) return stopped;
      running = false;
      if (picture) clearInterval(picture);
      // Each step is bounded and named: on a loaded machine one of them once stalled without a trace.
      stopped = (async () => {
        await within(identity, "ending its audio readers", Promise.all(readers.map((reader) => reader.cancel())));
        await within(identity, "ending its tone", tone);
        await within(identity, "leaving the room", room.disconnect());
      })();
      return stopped;
    },
  };
  natives.push(member);
  room.on(RoomEvent.TrackSubscribed, (track: RemoteTrack, _publication, participant) => {
    if (track.kind !== TrackKind.KIND_AUDIO) return;
    const reader = new AudioStream(track, SAMPLE_RATE, 1).getReader();
    readers.push(reader);
    void (async () => {
      for (;;) {
        const { value, done } = await reader.read().catch(() => ({ value: undefined, done: true }));
        if (done || !value) return;
        const from = participant.identity;
        const count = frames.get(from) ?? 0;
        frames.set(from, count + 1);
        if (count < SETTLE_FRAMES) continue;
        let peak = peaks.get(from) ?? 0;
        for (const sample of value.data) peak = Math.max(peak, Math.abs(sample));
        peaks.set(from, peak);
      }
    })();
  });
  await room.connect(server.url.replace(/^http/, "ws"), server.token({ room: ROOM, identity }), {
    autoSubscribe: true,
    dynacast: false,
    // The room's shared key, as the page holds it: never ratcheted, so a frame that does not decrypt is
    // dropped at once (trying a window of derived keys on every such frame backs up the decryption).
    encryption: {
      keyProviderOptions: { sharedKey: new TextEncoder().encode(key), ratchetWindowSize: 0, failureTolerance: -1 },
    },
  });

  // A 440 Hz tone, paced by the audio source's own queue.
  const audio = new AudioSource(SAMPLE_RATE, 1);
  await room.localParticipant!.publishTrack(
    LocalAudioTrack.createAudioTrack("microphone", audio),
    new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }),
  );
  tone = (async () => {
    const samples = new Int16Array(FRAME_SAMPLES);
    for (let frame = 0; running; frame += 1) {
      for (let i = 0; i < FRAME_SAMPLES; i += 1)
        samples[i] = Math.round(8000 * Math.sin((2 * Math.PI * 440 * (frame * FRAME_SAMPLES + i)) / SAMPLE_RATE));
      await audio.captureFrame(new AudioFrame(samples, SAMPLE_RATE, 1, FRAME_SAMPLES)).catch(() => undefined);
    }
  })();

  // A screen whose picture changes every frame, 15 frames a second.
  if (screen !== undefined) {
    const video = new VideoSource(WIDTH, HEIGHT);
    await publishScreen(room, identity, video, screen);
    const pixels = new Uint8Array(WIDTH * HEIGHT * 4);
    let tick = 0;
    picture = setInterval(() => {
      tick += 1;
      pixels.fill(tick % 256);
      video.captureFrame(new VideoFrame(pixels, WIDTH, HEIGHT, VideoBufferType.RGBA));
    }, 1000 / 15);
  }

  return member;
}

const CODEC_NAMES = new Map([
  [VideoCodec.H264, "h264"],
  [VideoCodec.VP8, "vp8"],
]);

/**
 * Publishes a screen in `codec`. Once (1 run of 18, load 8) the SDK settled a screen asked for in H.264 on
 * VP8; such a publication is taken back and made again, with a warning naming what its offer listed, so
 * each codec's check sees that codec.
 */
async function publishScreen(room: Room, identity: string, video: VideoSource, codec: VideoCodec): Promise<void> {
  const settledOn = () => server.log.filter((event) => event.type === "codec" && event.identity === identity);
  for (let attempt = 1; ; attempt += 1) {
    const earlier = settledOn().length;
    const publication = await room.localParticipant!.publishTrack(
      LocalVideoTrack.createVideoTrack("screen", video),
      new TrackPublishOptions({ source: TrackSource.SOURCE_SCREENSHARE, videoCodec: codec, simulcast: false }),
    );
    for (let i = 0; i < 100 && settledOn().length === earlier; i += 1) await sleep(100);
    const settled = settledOn()[earlier]?.detail;
    if (settled?.codec === CODEC_NAMES.get(codec) || attempt === 3) return;
    console.warn(
      `${identity}: the native SDK settled its screen on ${JSON.stringify(settled)}, not ${CODEC_NAMES.get(codec)}; publishing it again`,
    );
    await room.localParticipant!.unpublishTrack(publication.sid!);
  }
}

/** The track id of a member's screen, as the room server announced it. */
const publishedScreen = (identity: string) =>
  server.log.find(
    (event) => event.type === "forward" && event.detail?.from === identity && event.detail?.codec !== "audio/opus",
  )?.detail?.track;

let server: LoopbackRoomServer;
let site: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const pageErrors: string[] = [];
let page: Page;
const natives: NativeMember[] = [];

const grant = (identity: string, options: { canPublish?: boolean } = {}) =>
  roomGrant(server, ROOM, ROOM_KEY, identity, options);

beforeAll(async () => {
  await build({ configFile: `${webRoot}/tests/voice/vite.config.ts` });
  server = new LoopbackRoomServer();
  await server.start();
  site = await serveFolder(harnessOut);
  browser = await launchChromium(FAKE_MEDIA_ARGS);
  page = await openVoiceHarness(browser, site.origin, "ana", pageErrors);
  expect(await page.evaluate((g) => window.voiceHarness.join(g), grant("ana"))).toBe(true);
  await Promise.all(
    [
      nativeMember("studio", ROOM_KEY, VideoCodec.H264),
      nativeMember("studio-vp8", ROOM_KEY, VideoCodec.VP8),
      nativeMember("intruder", "a wrong key"),
    ].map((joining) =>
      joining.catch((error: unknown) => {
        // What the room server did, and which requests it took long to answer.
        const log = server.log.filter((event) => event.type !== "forward" && event.type !== "layer");
        throw new Error(`${String(error)}; load ${loadAverage()}; the room server logged ${JSON.stringify(log)}`);
      }),
    ),
  );
});

afterAll(async () => {
  // Closing the browser ends the page's rooms; the native members leave on their own.
  await browser?.close();
  // The members' leave steps are bounded; the worker process ends with the run either way.
  await Promise.all(natives.map((native) => native.stop()));
  await within("the native SDK", "releasing itself", dispose());
  await site?.close();
  await server?.stop();
});

describe("the native media SDK beside a page on the loopback room server", () => {
  it("the native client and the page decode each other's voice with the room key", async () => {
    const [studio] = natives;
    await page.waitForFunction(
      async (audible) =>
        (await window.voiceHarness.received()).some(
          (entry) => entry.identity === "studio" && entry.totalAudioEnergy > audible,
        ),
      AUDIBLE,
      WAIT,
    );
    await expect.poll(() => studio.peaks.get("ana") ?? 0, WAIT).toBeGreaterThan(AUDIBLE_SAMPLE);
    const published = server.log
      .filter((event) => event.type === "publish" && event.identity === "studio")
      .map((event) => event.detail);
    expect(published).toEqual([
      { source: 2, encrypted: true },
      { source: 3, encrypted: true },
    ]);
  });

  it("a wrong key decodes silence on both sides while the voice keeps arriving", async () => {
    const intruder = natives[2];
    // Positive control at the same time: the right key decodes the page.
    await expect.poll(() => natives[0].peaks.get("ana") ?? 0, WAIT).toBeGreaterThan(AUDIBLE_SAMPLE);
    await expect.poll(() => intruder.frames.get("ana") ?? 0, WAIT).toBeGreaterThan(SETTLE_FRAMES + 200);
    expect(intruder.peaks.get("ana")).toBe(0);
    await page.waitForFunction(
      async () =>
        ((await window.voiceHarness.received()).find((entry) => entry.identity === "intruder")?.packetsReceived ?? 0) >
        100,
      undefined,
      WAIT,
    );
    expect((await receivedFrom(page, "intruder"))?.totalAudioEnergy).toBe(0);
    // The wrong-key member stays in the room for every check after this one.
    expect(server.members(ROOM)).toContain("intruder");
  });

  it.each([
    ["H.264", "video/h264", "N1", "studio"],
    ["VP8", "video/vp8", "N2", "studio-vp8"],
  ])(
    "an encrypted %s screen from the native client shows in Watch beside the wrong-key member",
    async (_name, codec, streamId, identity) => {
      expect(server.members(ROOM)).toContain("intruder");
      await page
        .evaluate(({ id, publisher, g }) => window.voiceHarness.watch(id, publisher, g, "source"), {
          id: streamId,
          publisher: identity,
          g: grant(`ana-watch-${streamId}`, { canPublish: false }),
        })
        .catch(async (error: unknown) => {
          // A session the viewer closed while it connected rejects with the SDK's own words: name its reason.
          const { errors } = await page.evaluate((id) => window.voiceHarness.watched(id), streamId);
          throw new Error(`${String(error)}; the viewer reported ${JSON.stringify(errors)}`);
        });
      await page
        .waitForFunction((id) => window.voiceHarness.watched(id).frames > 10, streamId, WATCH_WAIT)
        .catch(async (error: unknown) => {
          const seen = await page.evaluate((id) => window.voiceHarness.watched(id), streamId);
          // What the room server did for this watcher and with the publisher's screen.
          const routed = server.log.filter(
            (event) =>
              event.identity === `ana-watch-${streamId}` ||
              (event.identity === identity && event.type !== "forward") ||
              (event.type === "layer" && event.detail?.track === publishedScreen(identity)),
          );
          throw new Error(
            `${String(error)}; the viewer showed ${JSON.stringify(seen)}, load ${loadAverage()}; the room server logged ${JSON.stringify(routed)}`,
          );
        });
      const shown = await page.evaluate((id) => window.voiceHarness.watched(id), streamId);
      expect(shown).toMatchObject({ width: WIDTH, height: HEIGHT, errors: [] });
      // Forwarded in the codec the native client encoded, not a guess.
      expect(server.log).toContainEqual(
        expect.objectContaining({
          type: "forward",
          identity: `ana-watch-${streamId}`,
          detail: expect.objectContaining({ from: identity, codec }),
        }),
      );
      expect(pageErrors).toEqual([]);
    },
  );
});
