// Game-stream options, texts and figures shared by the publisher, the watch-only viewer and the Watch
// overlay. No SDK import at run time: the SDK module is handed in where its classes are needed.

import type { LiveKitModule } from "./sdk";
import { SYSTEM_NAME } from "../platform/system";
import { senderProfileOf, streamSenderProfiles } from "./senderProfiles";
import type { StreamDiagnostics } from "./types";

export const streamDefaults = Object.freeze({
  defaultSenderProfile: "game",
  defaultViewerQuality: "balanced",
  gameAudioBitrate: 160_000,
});

export const streamSentences = {
  joinFirst: "Join a voice room before starting a game stream.",
  noCapture: `Screen capture is not supported by this ${SYSTEM_NAME} webview.`,
  alreadyStreaming: "You are already streaming in this Town.",
  permissionUnavailable: "Game streaming permission is unavailable because voice disconnected",
  permissionInterrupted: "Game streaming permission was interrupted because voice disconnected",
  permissionTimeout: "Game streaming permission did not reach this device; try again",
  noVideoTrack: `${SYSTEM_NAME} returned no video track`,
  cancelled: "Screen sharing was cancelled. Your microphone is still live.",
  nothingToCapture: `${SYSTEM_NAME} did not offer a screen or game window to capture.`,
  wrongState: `Start the stream from the Stream Game button so ${SYSTEM_NAME} can open the picker.`,
  unreadable: "That screen cannot be captured right now. Try another window or display.",
  couldNotStart: "Game stream could not start on this device.",
  blockedVideo:
    "Quillora blocked this game stream because its screen publication did not report LiveKit end-to-end encryption. Voice remains connected.",
  blockedAdditional: "Quillora rejected an additional screen publication that was not end-to-end encrypted.",
  blockedLocalAudio:
    "Quillora stopped this game stream because its game-audio publication did not report LiveKit end-to-end encryption. Voice remains connected.",
  blockedRemoteAudio: "Quillora blocked unencrypted game audio. The encrypted video can keep playing.",
  playbackRefused: "Press play or return to Quillora to resume the game stream.",
  popoutBlocked: `${SYSTEM_NAME} blocked the stream pop-out. Allow pop-ups for Quillora and try again.`,
  viewerBlocked: "Quillora blocked a stream track that was not end-to-end encrypted.",
  viewerClosed: "The live stream connection closed.",
  viewerOpenFailed: "The live stream could not be opened",
} as const;

/** A simulcast layer inside the layer's box with the capture's aspect ratio, never scaled up, even sides. */
export function fitLayerToCapture(cw: number, ch: number, lw: number, lh: number): { width: number; height: number } {
  const n = Math.max(1, cw / lw, ch / lh);
  return { width: Math.max(2, 2 * Math.floor(cw / n / 2)), height: Math.max(2, 2 * Math.floor(ch / n / 2)) };
}

/** The capture request of a sender profile. */
export function captureResolution(profileId?: string): { width: number; height: number; frameRate: number } {
  const { capture } = senderProfileOf(profileId);
  return { width: capture.width, height: capture.height, frameRate: capture.framesPerSecond };
}

/** Caps a captured video track at its profile's size and rate. */
export async function applyCaptureConstraints(
  track: { applyConstraints?(constraints: MediaTrackConstraints): Promise<void> },
  profileId?: string,
): Promise<void> {
  const { capture } = senderProfileOf(profileId);
  await track.applyConstraints?.({
    width: { ideal: capture.width, max: capture.width },
    height: { ideal: capture.height, max: capture.height },
    frameRate: { ideal: capture.framesPerSecond, max: capture.framesPerSecond },
  });
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

/** H.264 simulcast with the profile's two layers fitted to what was actually captured. */
export function screenSharePublishOptions(
  sdk: Pick<LiveKitModule, "VideoPreset">,
  profileId = "game",
  captured: { width?: number; height?: number } = {},
): Record<string, unknown> {
  const profile = senderProfileOf(profileId);
  const fits = finite(captured.width) && finite(captured.height);
  return {
    simulcast: true,
    videoCodec: "h264",
    degradationPreference: "maintain-framerate",
    screenShareEncoding: {
      maxBitrate: profile.maxBitrate,
      maxFramerate: profile.capture.framesPerSecond,
      priority: "high",
    },
    screenShareSimulcastLayers: profile.simulcastLayers.map((layer) => {
      const size = fits ? fitLayerToCapture(captured.width!, captured.height!, layer.width, layer.height) : layer;
      return new sdk.VideoPreset(size.width, size.height, layer.maxBitrate, layer.maxFramerate, "high");
    }),
  };
}

export function gameAudioPublishOptions(): Record<string, unknown> {
  return {
    audioPreset: { maxBitrate: streamDefaults.gameAudioBitrate, priority: "high" },
    dtx: false,
    red: false,
    forceStereo: true,
  };
}

/** The user text of a failed start. */
export function screenShareErrorMessage(failure: unknown): string {
  const name = typeof failure === "object" && failure !== null ? (failure as { name?: unknown }).name : undefined;
  switch (name) {
    case "NotAllowedError":
    case "AbortError":
      return streamSentences.cancelled;
    case "NotFoundError":
      return streamSentences.nothingToCapture;
    case "InvalidStateError":
      return streamSentences.wrongState;
    case "NotReadableError":
      return streamSentences.unreadable;
  }
  if (failure instanceof Error && failure.message) return `Game stream could not start: ${failure.message}`;
  return streamSentences.couldNotStart;
}

/** The SDK's requested video quality of a viewer quality. */
export function videoQualityFor(sdk: Pick<LiveKitModule, "VideoQuality">, quality: string): unknown {
  if (quality === "data-saver") return sdk.VideoQuality.LOW;
  if (quality === "source") return sdk.VideoQuality.HIGH;
  return sdk.VideoQuality.MEDIUM;
}

/** The frame rate a viewer may expect of a stream. */
export function expectedStreamFramerate(senderProfile: unknown, quality: string, fallback = 30): number {
  const profile = typeof senderProfile === "string" ? streamSenderProfiles[senderProfile] : undefined;
  if (!profile) {
    if (quality === "data-saver") return Math.min(fallback, 30);
    if (quality === "balanced") return Math.min(fallback, 60);
    return fallback;
  }
  const capture = profile.capture.framesPerSecond;
  if (quality === "balanced") return profile.simulcastLayers[1]?.maxFramerate ?? capture;
  if (quality === "data-saver") return profile.simulcastLayers[0]?.maxFramerate ?? capture;
  return capture;
}

/** A short health label of a stream's figures; the first matching row wins. */
export function streamHealthLabel(diagnostics: StreamDiagnostics | undefined | null, expected = 30): string {
  const d = diagnostics ?? undefined;
  const fps = d?.framesPerSecond ?? 0;
  if (d && (d.framesDecoded ?? 0) > 0 && fps === 0) return "No new video frames";
  if (!d || !d.bitrateKbps) return "Measuring";
  const loss = d.packetLossPercent ?? 0;
  const jitter = d.jitterMs ?? 0;
  if (loss >= 3 || jitter >= 60) return "Unstable";
  if (loss >= 1 || jitter >= 30 || (d.freezeCount ?? 0) > 0) return "Watch network";
  if (d.qualityLimitationReason) return `Encoder: ${d.qualityLimitationReason}`;
  if (fps > 0 && fps < expected * 0.7) return "Sender frame-limited";
  return "Stable";
}

/** "<minutes>:<ss>"; minutes do not wrap at an hour. */
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// ---- stream figures -----------------------------------------------------------------------------------------

type StatsEntry = Record<string, unknown>;
export interface StatsReport {
  forEach(callback: (entry: StatsEntry) => void): void;
}
export interface VideoBaseline {
  bytes: number;
  frames: number;
  received: number;
  lost: number;
  time: number;
}

const num = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;
const isVideo = (entry: StatsEntry) => entry.kind === "video" || entry.mediaType === "video";

/**
 * The figures of one video statistics report against the previous pass. `sender` counts the sending
 * side too (outbound and remote-inbound entries, capture and layers); a watch-only viewer counts only
 * the local inbound entries.
 */
export function videoDiagnosticsFrom(
  report: StatsReport,
  previous: VideoBaseline | null,
  time: number,
  options: {
    sender: boolean;
    local?: boolean;
    fallbackSize?: { width?: number; height?: number };
    playbackDropped?: number;
  },
): { figures: StreamDiagnostics; baseline: VideoBaseline } {
  const entries: StatsEntry[] = [];
  report.forEach((entry) => entries.push(entry));
  const codecs = new Map<string, string>();
  for (const entry of entries)
    if (entry.type === "codec" && typeof entry.id === "string") codecs.set(entry.id, String(entry.mimeType ?? ""));
  const counted = new Set(options.sender ? ["outbound-rtp", "inbound-rtp", "remote-inbound-rtp"] : ["inbound-rtp"]);
  let bytes = 0;
  let frames = 0;
  let fps: number | undefined;
  let area = -1;
  let width: number | undefined;
  let height: number | undefined;
  let dropped = 0;
  let jitter = 0;
  let received = 0;
  let lost = 0;
  let freezes = 0;
  let codec = "Unknown";
  const reasons: string[] = [];
  const layers: Array<{ width: number; height: number; framesPerSecond: number; active: boolean }> = [];
  let powerEfficient: boolean | undefined;
  const capture: { captureFramesPerSecond?: number; captureWidth?: number; captureHeight?: number } = {};
  for (const entry of entries) {
    if (options.sender && options.local && entry.type === "media-source" && isVideo(entry)) {
      if (num(entry.framesPerSecond) !== undefined)
        capture.captureFramesPerSecond = Math.round(num(entry.framesPerSecond)!);
      if (num(entry.width) !== undefined) capture.captureWidth = Math.round(num(entry.width)!);
      if (num(entry.height) !== undefined) capture.captureHeight = Math.round(num(entry.height)!);
    }
    if (!counted.has(String(entry.type)) || !isVideo(entry)) continue;
    if (!options.sender && entry.isRemote === true) continue;
    if (entry.type === "outbound-rtp") {
      const active = entry.active !== false;
      layers.push({
        width: num(entry.frameWidth) ?? 0,
        height: num(entry.frameHeight) ?? 0,
        framesPerSecond: num(entry.framesPerSecond) ?? 0,
        active,
      });
      if (active && typeof entry.powerEfficientEncoder === "boolean")
        powerEfficient = (powerEfficient ?? true) && entry.powerEfficientEncoder;
    }
    bytes += num(entry.bytesSent) ?? num(entry.bytesReceived) ?? 0;
    const entryFrames = num(entry.framesEncoded) ?? num(entry.framesDecoded) ?? 0;
    frames = options.sender ? Math.max(frames, entryFrames) : frames + entryFrames;
    const rate = num(entry.framesPerSecond);
    if (rate !== undefined) fps = Math.max(fps ?? 0, rate);
    const w = num(entry.frameWidth);
    const h = num(entry.frameHeight);
    if (w !== undefined && h !== undefined && w * h > area) {
      area = w * h;
      width = w;
      height = h;
    }
    dropped += num(entry.framesDropped) ?? num(entry.framesDiscardedOnSend) ?? num(entry.framesDiscarded) ?? 0;
    if (entry.type === "inbound-rtp" || entry.type === "remote-inbound-rtp") {
      jitter = Math.max(jitter, (num(entry.jitter) ?? 0) * 1000);
      received += Math.max(0, num(entry.packetsReceived) ?? 0);
      lost += Math.max(0, num(entry.packetsLost) ?? 0);
      if (entry.type === "inbound-rtp") freezes += num(entry.freezeCount) ?? 0;
    }
    const mime = codecs.get(String(entry.codecId)) ?? "video/unknown";
    codec = mime.slice(mime.lastIndexOf("/") + 1);
    const reason = entry.qualityLimitationReason;
    if (typeof reason === "string" && reason !== "none" && !reasons.includes(reason)) reasons.push(reason);
  }
  width ??= options.fallbackSize?.width;
  height ??= options.fallbackSize?.height;
  if (options.playbackDropped !== undefined) dropped = Math.max(dropped, options.playbackDropped);
  const seconds = previous ? (time - previous.time) / 1000 : 0;
  let bitrate = 0;
  let loss = 0;
  if (previous && seconds > 0) {
    bitrate = bytes >= previous.bytes ? ((bytes - previous.bytes) * 8) / seconds / 1000 : 0;
    if (fps === undefined && frames >= previous.frames) fps = (frames - previous.frames) / seconds;
    const dr = Math.max(0, received - previous.received);
    const dl = Math.max(0, lost - previous.lost);
    loss = dr + dl > 0 ? (dl / (dr + dl)) * 100 : 0;
  }
  const figures: StreamDiagnostics = {
    width: Math.round(width ?? 0),
    height: Math.round(height ?? 0),
    framesPerSecond: Math.round(fps ?? 0),
    bitrateKbps: Math.round(bitrate),
    codec: codec.toUpperCase(),
    droppedFrames: Math.round(dropped),
    jitterMs: Math.round(jitter),
    packetLossPercent: Math.round(loss * 100) / 100,
    framesDecoded: Math.round(frames),
    freezeCount: Math.round(freezes),
  };
  if (options.sender) {
    if (reasons.length > 0) figures.qualityLimitationReason = reasons.join(", ");
    Object.assign(figures, capture);
    if (powerEfficient !== undefined) figures.powerEfficientEncoder = powerEfficient;
    if (layers.length > 0) figures.senderLayers = layers;
  }
  return { figures, baseline: { bytes, frames, received, lost, time } };
}
