// The voice engine and what the gateway and the views need of it. The media SDK itself is loaded only
// when the engine first needs it.
export { VoiceMedia } from "./engine";
export type { VoiceMediaOptions } from "./engine";
export { voiceDiagnosticsFrom } from "./call";
export type { ScreenStreamEntry } from "./call";
export { microphoneLevel } from "./devices";
export { configureStreamVideo } from "./streaming";
export type { StreamEntry, StreamPublication, StreamTrack } from "./streaming";
export * from "./streamOptions";
export { playVoiceCue } from "./cues";
export type { VoiceCueKind } from "./cues";
export {
  applyVoiceUpdate,
  audioCaptureOptions,
  audioPublishOptions,
  clampCueVolume,
  clampParticipantVolume,
  mapConnectionQuality,
  voiceErrorMessage,
  voiceQualityBitrates,
  voiceSentences,
} from "./options";
export { isEncryptedPublication } from "./sdk";
export * from "./types";
