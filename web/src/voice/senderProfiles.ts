// The fixed sender profiles of a game stream: capture size and rate, the full-quality bit rate and the
// two simulcast layers. No media SDK import: the demo and the views read this table too.

export interface StreamSenderProfile {
  label: string;
  target: string;
  bandwidth: string;
  detail: string;
  capture: { width: number; height: number; framesPerSecond: number };
  /** Bit/s of the full-quality encoding. */
  maxBitrate: number;
  simulcastLayers: ReadonlyArray<{ width: number; height: number; maxBitrate: number; maxFramerate: number }>;
}

const layer = (width: number, height: number, maxBitrate: number, maxFramerate: number) => ({
  width,
  height,
  maxBitrate,
  maxFramerate,
});

export const streamSenderProfiles: Readonly<Record<string, StreamSenderProfile>> = Object.freeze({
  efficient: {
    label: "Efficient",
    target: "720p60",
    bandwidth: "About 3–5 Mbps",
    detail: "For laptops, Wi-Fi, and larger rooms.",
    capture: { width: 1280, height: 720, framesPerSecond: 60 },
    maxBitrate: 4_000_000,
    simulcastLayers: [layer(640, 360, 400_000, 30), layer(960, 540, 1_200_000, 60)],
  },
  game: {
    label: "Game",
    target: "1080p60",
    bandwidth: "About 6–10 Mbps",
    detail: "Recommended balance for most games.",
    capture: { width: 1920, height: 1080, framesPerSecond: 60 },
    maxBitrate: 8_000_000,
    simulcastLayers: [layer(640, 360, 450_000, 30), layer(1280, 720, 3_000_000, 60)],
  },
  "game-120": {
    label: "Game 120",
    target: "1080p120",
    bandwidth: "About 14–28 Mbps",
    detail: "High-refresh 1080p for fast games on a strong wired PC.",
    capture: { width: 1920, height: 1080, framesPerSecond: 120 },
    maxBitrate: 20_000_000,
    simulcastLayers: [layer(640, 360, 700_000, 30), layer(1280, 720, 5_000_000, 60)],
  },
  high: {
    label: "High",
    target: "1440p60",
    bandwidth: "About 12–22 Mbps",
    detail: "Sharper text and detail on a strong wired link.",
    capture: { width: 2560, height: 1440, framesPerSecond: 60 },
    maxBitrate: 18_000_000,
    simulcastLayers: [layer(640, 360, 500_000, 30), layer(1280, 720, 3_500_000, 60)],
  },
  "high-120": {
    label: "High 120",
    target: "1440p120",
    bandwidth: "About 28–55+ Mbps",
    detail: "Enthusiast mode for 1440p high-refresh play; hardware encoding is strongly recommended.",
    capture: { width: 2560, height: 1440, framesPerSecond: 120 },
    maxBitrate: 42_000_000,
    simulcastLayers: [layer(960, 540, 2_000_000, 30), layer(1280, 720, 3_000_000, 60)],
  },
  source: {
    label: "Source",
    target: "Display-native up to 4K60",
    bandwidth: "About 25–60+ Mbps",
    detail: "Requests native detail; Windows or the browser may cap it.",
    capture: { width: 3840, height: 2160, framesPerSecond: 60 },
    maxBitrate: 40_000_000,
    simulcastLayers: [layer(640, 360, 500_000, 30), layer(1280, 720, 3_000_000, 60)],
  },
});

export const defaultSenderProfile = "game";

/** The profile of an id, or the default one for an unknown id. */
export function senderProfileOf(id: string | undefined): StreamSenderProfile {
  return streamSenderProfiles[id ?? defaultSenderProfile] ?? streamSenderProfiles[defaultSenderProfile];
}
