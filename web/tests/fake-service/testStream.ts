// Test pictures for game streams nobody publishes: when the fake service runs as a program with voice media,
// a stream lease held by a member who is not in the room (a fixture stream, a lease taken through the control
// path) gets a moving picture, published on the native media SDK under the holder's identity and the room's
// key, from the first time somebody watches it until the lease ends.
import type { StreamGrant, TestStreams } from "./world";

type Rtc = typeof import("@livekit/rtc-node");

const WIDTH = 640;
const HEIGHT = 360;
const FRAMES_PER_SECOND = 15;
const BAR_COLOURS = [
  [235, 235, 235],
  [235, 235, 16],
  [16, 235, 235],
  [16, 235, 16],
  [235, 16, 235],
  [235, 16, 16],
  [16, 16, 235],
] as const;

/** Colour bars that scroll sideways and a white square that bounces, so a frozen picture is plain to see. */
export function paintTestFrame(pixels: Uint8Array, tick: number): void {
  const shift = (tick * 4) % WIDTH;
  const barWidth = WIDTH / BAR_COLOURS.length;
  const box = 48;
  const span = WIDTH - box;
  const travel = (tick * 6) % (2 * span);
  const boxX = travel < span ? travel : 2 * span - travel;
  const boxY = (HEIGHT - box) / 2;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const inBox = x >= boxX && x < boxX + box && y >= boxY && y < boxY + box;
      const [r, g, b] = inBox ? [255, 255, 255] : BAR_COLOURS[Math.floor(((x + shift) % WIDTH) / barWidth)];
      const at = (y * WIDTH + x) * 4;
      pixels[at] = r;
      pixels[at + 1] = g;
      pixels[at + 2] = b;
      pixels[at + 3] = 255;
    }
  }
}

async function publish(rtc: Rtc, grant: StreamGrant): Promise<() => Promise<void>> {
  const room = new rtc.Room();
  await room.connect(grant.url.replace(/^http/, "ws"), grant.token, {
    autoSubscribe: false,
    dynacast: false,
    encryption: {
      keyProviderOptions: {
        sharedKey: new TextEncoder().encode(grant.key),
        ratchetWindowSize: 0,
        failureTolerance: -1,
      },
    },
  });
  const source = new rtc.VideoSource(WIDTH, HEIGHT);
  await room.localParticipant!.publishTrack(
    rtc.LocalVideoTrack.createVideoTrack("screen", source),
    new rtc.TrackPublishOptions({
      source: rtc.TrackSource.SOURCE_SCREENSHARE,
      videoCodec: rtc.VideoCodec.VP8,
      simulcast: false,
    }),
  );
  const pixels = new Uint8Array(WIDTH * HEIGHT * 4);
  let tick = 0;
  const timer = setInterval(() => {
    paintTestFrame(pixels, tick++);
    source.captureFrame(new rtc.VideoFrame(pixels, WIDTH, HEIGHT, rtc.VideoBufferType.RGBA));
  }, 1000 / FRAMES_PER_SECOND);
  return async () => {
    clearInterval(timer);
    await room.disconnect();
  };
}

/** Test streams on the native media SDK (loaded here, so a service without voice media never loads it). */
export async function nativeTestStreams(): Promise<TestStreams & { close(): Promise<void> }> {
  const rtc: Rtc = await import("@livekit/rtc-node");
  const running = new Map<string, Promise<(() => Promise<void>) | null>>();
  const end = async (lease: string) => {
    const stop = await running.get(lease);
    running.delete(lease);
    await stop?.().catch(() => undefined);
  };
  return {
    start(lease, grant) {
      if (running.has(lease)) return;
      const started = publish(rtc, grant).catch((error: unknown) => {
        console.error(`fake-service: the test stream of ${lease} did not start: ${String(error)}`);
        running.delete(lease);
        return null;
      });
      running.set(lease, started);
    },
    stop(lease) {
      void end(lease);
    },
    async close() {
      await Promise.all([...running.keys()].map(end));
      await rtc.dispose();
    },
  };
}
