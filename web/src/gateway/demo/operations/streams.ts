// Streams and screen shares, the stream viewer, clips, and the Studio.

/** Operations of this family whose demo forms come with later work. */
export const streamsPendingOperations = [
  "addStudioBrowserSource", "attachScreenShareVideo", "attachStreamVideo", "clearStudioExternalOutput",
  "closeStreamViewer", "detachStreamVideo", "isStudioExternalOutputConfigured", "listRecoverableStudioRecordings",
  "listStudioCaptureTargets", "listStudioVideoDevices", "openScreenSharePopout", "openStreamViewer",
  "probeStudioEngine", "recoverStudioRecording", "removeStudioBrowserSource", "requestStreamClip",
  "saveStudioExternalOutput", "saveStudioReplay", "setScreenShareAudioMuted", "setScreenShareAudioVolume",
  "setScreenShareQuality", "setStreamAudience", "setStreamAudio", "setStreamQuality", "setStreamViewerLayout",
  "setStudioExternalOutput", "setStudioRecording", "startScreenShare", "startStudioBroadcast", "stopScreenShare",
] as const;
