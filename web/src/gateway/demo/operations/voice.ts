// Voice rooms: joining, leaving, devices, mute, volumes, quality and the microphone test.

/** Operations of this family whose demo forms come with later work. */
export const voicePendingOperations = [
  "createVoiceRoom", "joinVoice", "leaveVoice", "renameVoiceRoom", "setDeafened", "setDevices", "setMuted",
  "setParticipantVolume", "setPushToTalk", "setVoiceEventSounds", "setVoiceInputSensitivity", "setVoiceQuality",
  "startMicrophoneTest", "stopMicrophoneTest",
] as const;
