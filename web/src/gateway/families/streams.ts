// The streams family's contract: screen sharing, game streams, clips and the Studio engine. Both gateways
// implement it.

import type { FeedPost, StreamClip } from "../../community/records";

export interface StudioEngineInfo {
  available: boolean;
  version: string;
  protocolVersion: number;
  backend: string;
  capabilities: string[];
  error?: string;
}

export interface StudioVideoDevice {
  id: string;
  label: string;
}

export interface StudioCaptureTarget {
  id: string;
  label: string;
  kind: "display" | "window" | string;
}

export interface StudioRecoverableRecording {
  id: string;
  sizeBytes: number;
  modifiedUnixSeconds: number;
}

export interface StudioBroadcastOptions {
  mode: string;
  senderProfile?: string;
  captureTargetKind?: string;
  captureTargetId?: string;
  cameraDeviceId?: string;
  cameraCorner?: string;
  cameraWidthPercent?: number;
  cameraShape?: string;
  cameraMirrored?: boolean;
  includeSystemAudio?: boolean;
  includeMicrophone?: boolean;
}

export interface StreamsGateway {
  startScreenShare(includeAudio: boolean, senderProfile?: string): Promise<void>;
  stopScreenShare(): Promise<void>;
  setScreenShareQuality(quality: string): Promise<void>;
  setScreenShareAudioVolume(volume: number): Promise<void>;
  setScreenShareAudioMuted(muted: boolean): Promise<void>;
  attachScreenShareVideo(element: HTMLVideoElement | null): Promise<void>;
  openScreenSharePopout(): Promise<boolean>;
  /** Shows the stream in `element`; `fresh` closes a watch-only session that showed nothing and opens it anew. */
  attachStreamVideo(streamId: string, element: HTMLVideoElement | null, options?: { fresh?: boolean }): Promise<void>;
  detachStreamVideo(streamId: string, element: HTMLVideoElement | null): Promise<void>;
  setStreamQuality(streamId: string, quality: string): Promise<void>;
  setStreamAudio(streamId: string, volume: number, muted: boolean): Promise<void>;
  setStreamAudience(streamId: string, audience: string): Promise<void>;
  openStreamViewer(streamId?: string): Promise<void>;
  closeStreamViewer(): Promise<void>;
  setStreamViewerLayout(layout: string): Promise<void>;
  requestStreamClip(leaseId: string, durationSeconds: number): Promise<StreamClip>;
  decideStreamClip(clipId: string, approve: boolean, micIncluded: boolean): Promise<StreamClip>;
  finalizeStreamClip(clipId: string, mediaAssetId: string, caption: string): Promise<FeedPost>;
  probeStudioEngine(): Promise<StudioEngineInfo>;
  listStudioVideoDevices(): Promise<StudioVideoDevice[]>;
  listStudioCaptureTargets(): Promise<StudioCaptureTarget[]>;
  startStudioBroadcast(options: StudioBroadcastOptions): Promise<void>;
  setStudioRecording(active: boolean, remuxMp4?: boolean): Promise<void>;
  saveStudioReplay(seconds: number): Promise<void>;
  saveStudioExternalOutput(serverUrl: string, streamKey: string): Promise<void>;
  clearStudioExternalOutput(): Promise<void>;
  setStudioExternalOutput(active: boolean): Promise<void>;
  addStudioBrowserSource(url: string): Promise<string>;
  removeStudioBrowserSource(id: string): Promise<void>;
  recoverStudioRecording(id: string, finishAsMp4: boolean): Promise<void>;
  isStudioExternalOutputConfigured(): Promise<boolean>;
  listRecoverableStudioRecordings(): Promise<StudioRecoverableRecording[]>;
}
