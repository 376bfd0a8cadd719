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
  recording: "Local recording requires the signed Studio engine",
  windowsStudio: "Studio engine required",
  clips: "Stream clips are enabled after the two-PC privacy test",
} as const;

const clampUnit = (value: number, fallback: number) =>
  Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : fallback;

function userName(draft: GatewayState, fallback: string): string {
  return draft.town.profiles.find((profile) => profile.id === draft.currentProfileId)?.displayName || fallback;
}

/** The family as the demo installs it. */
export const streamsOperations = {
  async startScreenShare(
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
  },
  async stopScreenShare(gw: DemoContext): Promise<void> {
    await gw.commit((draft) => {
      const previous = draft.voice.screenShare;
      const quality = !previous?.quality || previous.quality === "source" ? "balanced" : previous.quality;
      draft.voice.screenShare = {
        ...idleScreenShare(previous, quality),
        senderProfile: previous?.senderProfile ?? defaultSenderProfile,
      };
      dropLocalStreams(draft.voice);
    });
  },
  async setScreenShareQuality(gw: DemoContext, quality: string): Promise<void> {
    await gw.commit((draft) => {
      const share = { ...idleScreenShare(undefined, "balanced"), ...draft.voice.screenShare };
      share.quality = share.local ? "source" : quality;
      draft.voice.screenShare = share;
    });
  },
  async setScreenShareAudioVolume(gw: DemoContext, volume: number): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.screenShare.audioVolume = clampUnit(volume, draft.voice.screenShare.audioVolume ?? 1);
    });
  },
  async setScreenShareAudioMuted(gw: DemoContext, muted: boolean): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.screenShare.audioMuted = muted;
    });
  },
  async attachScreenShareVideo(_gw: DemoContext, _element: HTMLVideoElement | null): Promise<void> {},
  async openScreenSharePopout(_gw: DemoContext): Promise<boolean> {
    return false;
  },
  async attachStreamVideo(_gw: DemoContext, _streamId: string, _element: HTMLVideoElement | null): Promise<void> {},
  async detachStreamVideo(_gw: DemoContext, _streamId: string, _element: HTMLVideoElement | null): Promise<void> {},
  async setStreamQuality(gw: DemoContext, streamId: string, quality: string): Promise<void> {
    await gw.commit((draft) => {
      const stream = draft.voice.streams.find((entry) => entry.id === streamId);
      if (stream && !stream.local) stream.quality = quality;
    });
  },
  async setStreamAudio(gw: DemoContext, streamId: string, volume: number, muted: boolean): Promise<void> {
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
  },
  async setStreamAudience(gw: DemoContext, streamId: string, audience: string): Promise<void> {
    await gw.commit((draft) => {
      const stream = draft.voice.streams.find((entry) => entry.id === streamId);
      if (!stream?.local) return;
      stream.audience = audience;
      for (const beacon of draft.town.liveStreams) if (beacon.leaseId === stream.leaseId) beacon.audience = audience;
    });
  },
  async openStreamViewer(gw: DemoContext, streamId?: string): Promise<void> {
    const now = gw.iso();
    await gw.commit((draft) => {
      const stream = selectViewerStream(draft, streamId, now);
      draft.voice.selectedStreamId = stream?.id ?? null;
      draft.voice.streamViewerOpen = stream !== undefined;
    });
  },
  async closeStreamViewer(gw: DemoContext): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.streamViewerOpen = false;
    });
  },
  async setStreamViewerLayout(gw: DemoContext, layout: string): Promise<void> {
    await gw.commit((draft) => {
      draft.voice.streamViewerLayout = layout;
    });
  },
  async requestStreamClip(_gw: DemoContext, _leaseId: string, _durationSeconds: number): Promise<never> {
    throw new Error(streamSentences.clips);
  },
  async decideStreamClip(_gw: DemoContext, _clipId: string, _approve: boolean, _micIncluded: boolean): Promise<never> {
    throw new Error(streamSentences.clips);
  },
  async finalizeStreamClip(_gw: DemoContext, _clipId: string, _mediaAssetId: string, _caption: string): Promise<never> {
    throw new Error(streamSentences.clips);
  },
  // ---- the Studio: answers as a present engine; nothing is started --------------------------------------
  async probeStudioEngine(_gw: DemoContext): Promise<StudioEngineInfo> {
    return {
      available: true,
      version: `${appVersion}-prototype`,
      protocolVersion: 1,
      backend: "native",
      capabilities: ["quick-stream", "camera-overlay", "hdr-to-sdr", "local-recording"],
    };
  },
  async listStudioVideoDevices(_gw: DemoContext): Promise<StudioVideoDevice[]> {
    return [{ id: "", label: "Default camera" }];
  },
  async listStudioCaptureTargets(_gw: DemoContext): Promise<StudioCaptureTarget[]> {
    return [{ id: "primary", label: "Primary display", kind: "display" }];
  },
  async startStudioBroadcast(gw: DemoContext, options: StudioBroadcastOptions): Promise<void> {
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
  },
  async setStudioRecording(_gw: DemoContext, _active: boolean, _remuxMp4 = false): Promise<void> {
    throw new Error(streamSentences.recording);
  },
  async saveStudioReplay(_gw: DemoContext, _seconds: number): Promise<void> {
    throw new Error(streamSentences.windowsStudio);
  },
  async saveStudioExternalOutput(_gw: DemoContext, _serverUrl: string, _streamKey: string): Promise<void> {
    throw new Error(streamSentences.windowsStudio);
  },
  async clearStudioExternalOutput(_gw: DemoContext): Promise<void> {
    throw new Error(streamSentences.windowsStudio);
  },
  async setStudioExternalOutput(_gw: DemoContext, _active: boolean): Promise<void> {
    throw new Error(streamSentences.windowsStudio);
  },
  async addStudioBrowserSource(_gw: DemoContext, _url: string): Promise<string> {
    throw new Error(streamSentences.windowsStudio);
  },
  async removeStudioBrowserSource(_gw: DemoContext, _id: string): Promise<void> {
    throw new Error(streamSentences.windowsStudio);
  },
  async recoverStudioRecording(_gw: DemoContext, _id: string, _finishAsMp4: boolean): Promise<void> {
    throw new Error(streamSentences.windowsStudio);
  },
  async isStudioExternalOutputConfigured(_gw: DemoContext): Promise<boolean> {
    return false;
  },
  async listRecoverableStudioRecordings(_gw: DemoContext): Promise<StudioRecoverableRecording[]> {
    return [];
  },
} satisfies FamilyTable<StreamsGateway, DemoContext>;
