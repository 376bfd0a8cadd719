import { describe, expect, it } from "vitest";
import { createFakeLiveKit } from "./fakeLiveKit";
import {
  expectedStreamFramerate,
  fitLayerToCapture,
  formatElapsed,
  screenShareErrorMessage,
  screenSharePublishOptions,
  streamHealthLabel,
  videoDiagnosticsFrom,
} from "./streamOptions";

const presets = createFakeLiveKit().module;

describe("fitting simulcast layers to the capture", () => {
  it.each([
    [1366, 768, 1280, 720, 1280, 718],
    [1366, 768, 640, 360, 640, 358],
    [1920, 1200, 1280, 720, 1152, 720],
    [1920, 1200, 640, 360, 576, 360],
    [2560, 1080, 1280, 720, 1280, 540],
    [1280, 720, 1280, 720, 1280, 720],
    [800, 600, 1280, 720, 800, 600],
    [1, 1, 640, 360, 2, 2],
  ])("%ix%i in a %ix%i layer gives %ix%i", (cw, ch, lw, lh, width, height) => {
    expect(fitLayerToCapture(cw, ch, lw, lh)).toEqual({ width, height });
  });

  it("publishes H.264 simulcast with the profile's layers fitted to the captured size", () => {
    const options = screenSharePublishOptions(presets, "game", { width: 1366, height: 768 });
    expect(options).toMatchObject({
      simulcast: true,
      videoCodec: "h264",
      degradationPreference: "maintain-framerate",
      screenShareEncoding: { maxBitrate: 8_000_000, maxFramerate: 60, priority: "high" },
      screenShareSimulcastLayers: [
        { width: 640, height: 358, maxBitrate: 450_000, maxFramerate: 30, priority: "high" },
        { width: 1280, height: 718, maxBitrate: 3_000_000, maxFramerate: 60, priority: "high" },
      ],
    });
    // Without a known capture size the layers keep their own.
    const unknown = screenSharePublishOptions(presets, "efficient", { width: 1280 }).screenShareSimulcastLayers;
    expect(unknown).toMatchObject([
      { width: 640, height: 360 },
      { width: 960, height: 540 },
    ]);
  });
});

describe("start failure texts", () => {
  const dom = (name: string) => Object.assign(new Error("x"), { name });
  it.each([
    [dom("NotAllowedError"), "Screen sharing was cancelled. Your microphone is still live."],
    [dom("AbortError"), "Screen sharing was cancelled. Your microphone is still live."],
    [dom("NotFoundError"), "Linux did not offer a screen or game window to capture."],
    [dom("NotReadableError"), "That screen cannot be captured right now. Try another window or display."],
    [new Error("no lease"), "Game stream could not start: no lease"],
    ["odd", "Game stream could not start on this device."],
  ])("%s", (failure, text) => {
    expect(screenShareErrorMessage(failure)).toBe(text);
  });
});

describe("stream health and time", () => {
  const live = {
    bitrateKbps: 2400,
    framesPerSecond: 30,
    framesDecoded: 900,
    packetLossPercent: 0,
    jitterMs: 4,
    freezeCount: 0,
  };
  it.each([
    ["no figures yet", undefined, 30, "Measuring"],
    ["no bit rate yet", { ...live, bitrateKbps: 0, framesDecoded: 0 }, 30, "Measuring"],
    ["frames decoded but none now", { ...live, framesPerSecond: 0 }, 30, "No new video frames"],
    ["3 % loss", { ...live, packetLossPercent: 3 }, 30, "Unstable"],
    ["60 ms jitter", { ...live, jitterMs: 60 }, 30, "Unstable"],
    ["1 % loss", { ...live, packetLossPercent: 1 }, 30, "Watch network"],
    ["a freeze", { ...live, freezeCount: 1 }, 30, "Watch network"],
    ["an encoder limit", { ...live, qualityLimitationReason: "cpu" }, 30, "Encoder: cpu"],
    ["20 of 30 fps", { ...live, framesPerSecond: 20 }, 30, "Sender frame-limited"],
    ["22 of 30 fps", { ...live, framesPerSecond: 22 }, 30, "Stable"],
  ])("%s", (_, diagnostics, expected, label) => {
    expect(streamHealthLabel(diagnostics, expected)).toBe(label);
  });

  it.each([
    [0, "0:00"],
    [65, "1:05"],
    [3725, "62:05"],
    [-4, "0:00"],
  ])("%i s reads %s", (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });

  it.each([
    [undefined, "data-saver", 60, 30],
    [undefined, "balanced", 120, 60],
    [undefined, "source", 120, 120],
    ["game-120", "source", 30, 120],
    ["game-120", "balanced", 30, 60],
    ["high-120", "data-saver", 30, 30],
  ])("profile %s at %s expects %i → %i fps", (profile, quality, fallback, fps) => {
    expect(expectedStreamFramerate(profile, quality, fallback)).toBe(fps);
  });
});

describe("stream figures", () => {
  const report = (entries: Array<Record<string, unknown>>) => ({
    forEach: (cb: (entry: Record<string, unknown>) => void) => entries.forEach(cb),
  });
  it("a viewer counts local inbound video only; the first pass has no rate and the second measures it", () => {
    const first = videoDiagnosticsFrom(
      report([
        { type: "codec", id: "c1", mimeType: "video/H264" },
        {
          type: "inbound-rtp",
          kind: "video",
          codecId: "c1",
          bytesReceived: 1000,
          framesDecoded: 10,
          frameWidth: 1280,
          frameHeight: 718,
          packetsReceived: 100,
          packetsLost: 0,
        },
        { type: "inbound-rtp", kind: "audio", bytesReceived: 999_999 },
        { type: "inbound-rtp", kind: "video", isRemote: true, bytesReceived: 999_999 },
      ]),
      null,
      1000,
      { sender: false },
    );
    expect(first.figures).toMatchObject({
      width: 1280,
      height: 718,
      bitrateKbps: 0,
      framesPerSecond: 0,
      codec: "H264",
      packetLossPercent: 0,
    });
    const second = videoDiagnosticsFrom(
      report([
        {
          type: "inbound-rtp",
          kind: "video",
          bytesReceived: 251_000,
          framesDecoded: 70,
          packetsReceived: 197,
          packetsLost: 3,
        },
      ]),
      first.baseline,
      3000,
      { sender: false },
    );
    expect(second.figures).toMatchObject({
      bitrateKbps: 1000,
      framesPerSecond: 30,
      packetLossPercent: 3,
      codec: "UNKNOWN",
    });
    expect(second.figures).not.toHaveProperty("senderLayers");
  });

  it("a sender reports its layers, capture and encoder limit", () => {
    const { figures } = videoDiagnosticsFrom(
      report([
        { type: "media-source", kind: "video", framesPerSecond: 60, width: 1366, height: 768 },
        {
          type: "outbound-rtp",
          kind: "video",
          frameWidth: 640,
          frameHeight: 358,
          framesPerSecond: 30,
          bytesSent: 10,
          powerEfficientEncoder: true,
          qualityLimitationReason: "bandwidth",
        },
        {
          type: "outbound-rtp",
          kind: "video",
          frameWidth: 1280,
          frameHeight: 718,
          bytesSent: 20,
          active: false,
          powerEfficientEncoder: false,
        },
      ]),
      null,
      0,
      { sender: true, local: true },
    );
    expect(figures).toMatchObject({
      width: 1280,
      height: 718,
      captureFramesPerSecond: 60,
      captureWidth: 1366,
      powerEfficientEncoder: true,
      qualityLimitationReason: "bandwidth",
      senderLayers: [
        { width: 640, height: 358, framesPerSecond: 30, active: true },
        { width: 1280, height: 718, framesPerSecond: 0, active: false },
      ],
    });
  });
});
