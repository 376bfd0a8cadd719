// Streams and screen shares, the stream viewer, clips, and the Studio. Nothing is captured or sent: a
// local stream is "live" at once with its sender profile's figures, and the Studio answers as a present
// engine that refuses recording and the other outputs.

import type { GameStream } from "../../../community/records";
import { appVersion } from "../../../config";
import { defaultSenderProfile, streamSenderProfiles } from "../../../voice/senderProfiles";
import type {
  StreamsGateway,
  StudioBroadcastOptions,
  StudioCaptureTarget,
  StudioEngineInfo,
  StudioRecoverableRecording,
  StudioVideoDevice,
} from "../../interface";
import type { GatewayState, ScreenShareState } from "../../state";
import { selectViewerStream } from "../../streams";
import { type DemoContext, dropLocalStreams, idleScreenShare } from "../core";
import type { FamilyTable } from "../../install";

export const streamSentences = {
  joinFirst: "Join a voice room before starting a game stream.",
  recording: "Local recording requires the signed Windows Studio engine",
  windowsStudio: "Windows Studio required",
  clips: "Stream clips are enabled after the two-PC privacy test",
} as const;

const clampUnit = (value: number, fallback: number) =>
  Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : fallback;

function userName(draft: GatewayState, fallback: string): string {
  return draft.town.profiles.find((profile) => profile.id === draft.currentProfileId)?.displayName || fallback;
}

export async function startScreenShare(
  gw: DemoContext,
  includeAudio: boolean,
  senderProfile: string = defaultSenderProfile,
): Promise<void> {
  const profileId = streamSenderProfiles[senderProfile] ? senderProfile : defaultSenderProfile;
  const profile = streamSenderProfiles[profileId];
  const streamId = gw.demoId("demo-stream");
  const startedAt = gw.iso();
  await gw.commit((draft) => {
    const voice = draft.voice;
    const previous = voice.screenShare;
    if (voice.connection !== "connected") {
      voice.screenShare = {
        ...idleScreenShare(previous, previous?.quality ?? "balanced"),
        status: "failed",
        senderProfile: profileId,
        error: streamSentences.joinFirst,
      };
      return;
    }
    if (previous?.status === "live" || previous?.status === "paused") return;
    const share: ScreenShareState = {
      status: "live",
      publisherId: draft.currentProfileId,
      local: true,
      hasAudio: includeAudio,
      encrypted: true,
      audioVolume: previous?.audioVolume ?? 1,
      audioMuted: previous?.audioMuted ?? false,
      quality: "source",
      senderProfile: profileId,
      error: "",
      diagnostics: {
        width: profile.capture.width,
        height: profile.capture.height,
        framesPerSecond: profile.capture.framesPerSecond,
        bitrateKbps: Math.round(profile.maxBitrate / 1000),
        codec: "VP8",
        droppedFrames: 0,
      },
    };
    voice.screenShare = share;
    const stream: GameStream = {
      ...share,
      id: streamId,
      leaseId: streamId,
      publisherId: draft.currentProfileId,
      publisherProfileId: draft.currentProfileId,
      publisherName: userName(draft, "Town member"),
      townId: draft.town.id,
      townName: draft.town.name,
      roomId: voice.roomId ?? "",
      roomName: draft.town.voiceRooms.find((room) => room.id === voice.roomId)?.name ?? "Voice",
      startedAt,
      audience: "town",
      error: "",
      publisherMode: "legacy_web",
      compositionMode: "screen",
      microphoneIncluded: false,
      cameraIncluded: false,
      outputWidth: profile.capture.width,
      outputHeight: profile.capture.height,
      outputFps: profile.capture.framesPerSecond,
    };
    voice.streams.push(stream);
  });
}

export async function stopScreenShare(gw: DemoContext): Promise<void> {
  await gw.commit((draft) => {
    const previous = draft.voice.screenShare;
    const quality = !previous?.quality || previous.quality === "source" ? "balanced" : previous.quality;
    draft.voice.screenShare = {
      ...idleScreenShare(previous, quality),
      senderProfile: previous?.senderProfile ?? defaultSenderProfile,
    };
    dropLocalStreams(draft.voice);
  });
}

export async function setScreenShareQuality(gw: DemoContext, quality: string): Promise<void> {
  await gw.commit((draft) => {
    const share = { ...idleScreenShare(undefined, "balanced"), ...draft.voice.screenShare };
    share.quality = share.local ? "source" : quality;
    draft.voice.screenShare = share;
  });
}

export async function setScreenShareAudioVolume(gw: DemoContext, volume: number): Promise<void> {
  await gw.commit((draft) => {
    draft.voice.screenShare.audioVolume = clampUnit(volume, draft.voice.screenShare.audioVolume ?? 1);
  });
}

export async function setScreenShareAudioMuted(gw: DemoContext, muted: boolean): Promise<void> {
  await gw.commit((draft) => {
    draft.voice.screenShare.audioMuted = muted;
  });
}

export async function attachScreenShareVideo(_gw: DemoContext, _element: HTMLVideoElement | null): Promise<void> {}

export async function openScreenSharePopout(_gw: DemoContext): Promise<boolean> {
  return false;
}

export async function attachStreamVideo(
  _gw: DemoContext,
  _streamId: string,
  _element: HTMLVideoElement | null,
): Promise<void> {}

export async function detachStreamVideo(
  _gw: DemoContext,
  _streamId: string,
  _element: HTMLVideoElement | null,
): Promise<void> {}

export async function setStreamQuality(gw: DemoContext, streamId: string, quality: string): Promise<void> {
  await gw.commit((draft) => {
    const stream = draft.voice.streams.find((entry) => entry.id === streamId);
    if (stream && !stream.local) stream.quality = quality;
  });
}

export async function setStreamAudio(gw: DemoContext, streamId: string, volume: number, muted: boolean): Promise<void> {
  await gw.commit((draft) => {
    const voice = draft.voice;
    const stream = voice.streams.find((entry) => entry.id === streamId);
    if (!stream) return;
    stream.audioVolume = clampUnit(volume, stream.audioVolume);
    stream.audioMuted = muted;
    if (!muted) voice.audibleStreamId = streamId;
    else if (voice.audibleStreamId === streamId) voice.audibleStreamId = null;
    // At most one stream is audible.
    for (const other of voice.streams) if (other !== stream) other.audioMuted = true;
  });
}

export async function setStreamAudience(gw: DemoContext, streamId: string, audience: string): Promise<void> {
  await gw.commit((draft) => {
    const stream = draft.voice.streams.find((entry) => entry.id === streamId);
    if (!stream?.local) return;
    stream.audience = audience;
    for (const beacon of draft.town.liveStreams) if (beacon.leaseId === stream.leaseId) beacon.audience = audience;
  });
}

export async function openStreamViewer(gw: DemoContext, streamId?: string): Promise<void> {
  const now = gw.iso();
  await gw.commit((draft) => {
    const stream = selectViewerStream(draft, streamId, now);
    draft.voice.selectedStreamId = stream?.id ?? null;
    draft.voice.streamViewerOpen = stream !== undefined;
  });
}

export async function closeStreamViewer(gw: DemoContext): Promise<void> {
  await gw.commit((draft) => {
    draft.voice.streamViewerOpen = false;
  });
}

export async function setStreamViewerLayout(gw: DemoContext, layout: string): Promise<void> {
  await gw.commit((draft) => {
    draft.voice.streamViewerLayout = layout;
  });
}

export async function requestStreamClip(_gw: DemoContext, _leaseId: string, _durationSeconds: number): Promise<never> {
  throw new Error(streamSentences.clips);
}

export async function decideStreamClip(
  _gw: DemoContext,
  _clipId: string,
  _approve: boolean,
  _micIncluded: boolean,
): Promise<never> {
  throw new Error(streamSentences.clips);
}

export async function finalizeStreamClip(
  _gw: DemoContext,
  _clipId: string,
  _mediaAssetId: string,
  _caption: string,
): Promise<never> {
  throw new Error(streamSentences.clips);
}

// ---- the Studio: answers as a present engine; nothing is started --------------------------------------
export async function probeStudioEngine(_gw: DemoContext): Promise<StudioEngineInfo> {
  return {
    available: true,
    version: `${appVersion}-prototype`,
    protocolVersion: 1,
    backend: "native",
    capabilities: ["quick-stream", "camera-overlay", "hdr-to-sdr", "local-recording"],
  };
}

export async function listStudioVideoDevices(_gw: DemoContext): Promise<StudioVideoDevice[]> {
  return [{ id: "", label: "Default camera" }];
}

export async function listStudioCaptureTargets(_gw: DemoContext): Promise<StudioCaptureTarget[]> {
  return [{ id: "primary", label: "Primary display", kind: "display" }];
}

export async function startStudioBroadcast(gw: DemoContext, options: StudioBroadcastOptions): Promise<void> {
  const hasAudio = Boolean(options.includeSystemAudio || options.includeMicrophone);
  const profileId = streamSenderProfiles[options.senderProfile ?? ""]
    ? (options.senderProfile as string)
    : defaultSenderProfile;
  await gw.startScreenShare(hasAudio, profileId);
  const capture = streamSenderProfiles[profileId].capture;
  const studioId = gw.demoId("studio");
  const startedAt = gw.iso();
  await gw.commit((draft) => {
    const voice = draft.voice;
    if (voice.screenShare.status !== "live" || !voice.roomId) return;
    const publisherId = `studio:${studioId}`;
    voice.screenShare.publisherId = publisherId;
    dropLocalStreams(voice);
    voice.streams.unshift({
      id: studioId,
      leaseId: studioId,
      townId: draft.town.id,
      townName: draft.town.name,
      roomId: voice.roomId,
      roomName: draft.town.voiceRooms.find((room) => room.id === voice.roomId)?.name ?? "Voice room",
      publisherId,
      publisherProfileId: draft.currentProfileId,
      publisherName: userName(draft, "You"),
      startedAt,
      audience: "town",
      publisherMode: "native_studio",
      compositionMode: options.mode,
      cameraIncluded: true,
      microphoneIncluded: Boolean(options.includeMicrophone),
      outputWidth: capture.width,
      outputHeight: capture.height,
      outputFps: capture.framesPerSecond,
      status: "live",
      local: true,
      hasAudio,
      encrypted: true,
      audioVolume: 1,
      audioMuted: false,
      quality: "source",
      senderProfile: profileId,
      error: "",
    });
  });
}

export async function setStudioRecording(_gw: DemoContext, _active: boolean, _remuxMp4 = false): Promise<void> {
  throw new Error(streamSentences.recording);
}

export async function saveStudioReplay(_gw: DemoContext, _seconds: number): Promise<void> {
  throw new Error(streamSentences.windowsStudio);
}

export async function saveStudioExternalOutput(
  _gw: DemoContext,
  _serverUrl: string,
  _streamKey: string,
): Promise<void> {
  throw new Error(streamSentences.windowsStudio);
}

export async function clearStudioExternalOutput(_gw: DemoContext): Promise<void> {
  throw new Error(streamSentences.windowsStudio);
}

export async function setStudioExternalOutput(_gw: DemoContext, _active: boolean): Promise<void> {
  throw new Error(streamSentences.windowsStudio);
}

export async function addStudioBrowserSource(_gw: DemoContext, _url: string): Promise<string> {
  throw new Error(streamSentences.windowsStudio);
}

export async function removeStudioBrowserSource(_gw: DemoContext, _id: string): Promise<void> {
  throw new Error(streamSentences.windowsStudio);
}

export async function recoverStudioRecording(_gw: DemoContext, _id: string, _finishAsMp4: boolean): Promise<void> {
  throw new Error(streamSentences.windowsStudio);
}

export async function isStudioExternalOutputConfigured(_gw: DemoContext): Promise<boolean> {
  return false;
}

export async function listRecoverableStudioRecordings(_gw: DemoContext): Promise<StudioRecoverableRecording[]> {
  return [];
}

/** The family as the demo installs it. */
export const streamsOperations = {
  startScreenShare,
  stopScreenShare,
  setScreenShareQuality,
  setScreenShareAudioVolume,
  setScreenShareAudioMuted,
  attachScreenShareVideo,
  openScreenSharePopout,
  attachStreamVideo,
  detachStreamVideo,
  setStreamQuality,
  setStreamAudio,
  setStreamAudience,
  openStreamViewer,
  closeStreamViewer,
  setStreamViewerLayout,
  requestStreamClip,
  decideStreamClip,
  finalizeStreamClip,
  probeStudioEngine,
  listStudioVideoDevices,
  listStudioCaptureTargets,
  startStudioBroadcast,
  setStudioRecording,
  saveStudioReplay,
  saveStudioExternalOutput,
  clearStudioExternalOutput,
  setStudioExternalOutput,
  addStudioBrowserSource,
  removeStudioBrowserSource,
  recoverStudioRecording,
  isStudioExternalOutputConfigured,
  listRecoverableStudioRecordings,
} satisfies FamilyTable<StreamsGateway, DemoContext>;
