// The voice engine and what the gateway and the views need of it. The media SDK itself is loaded only
// when the engine first needs it.
export { VoiceCallMedia, microphoneLevel, voiceDiagnosticsFrom } from "./media";
export { VoiceMedia, configureStreamVideo } from "./streaming";
export type { StreamEntry, StreamPublication, StreamTrack } from "./streaming";
export * from "./streamOptions";
export type { ScreenStreamEntry, VoiceMediaOptions } from "./media";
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
