// The voice engine and what the gateway and the views need of it. The media SDK itself is loaded only
// when the engine first needs it.
export { VoiceMedia, microphoneLevel, voiceDiagnosticsFrom } from "./media";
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
