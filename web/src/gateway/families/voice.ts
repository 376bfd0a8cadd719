// The voice family's contract: the Town's voice rooms and the user's voice choices. Both gateways implement
// it.

export interface VoiceGateway {
  joinVoice(roomId: string): Promise<void>;
  leaveVoice(): Promise<void>;
  setMuted(muted: boolean): Promise<void>;
  setDeafened(deafened: boolean): Promise<void>;
  setPushToTalk(enabled: boolean): Promise<void>;
  setDevices(inputDevice: string, outputDevice: string): Promise<void>;
  setParticipantVolume(profileId: string, volume: number): Promise<void>;
  setVoiceQuality(qualityProfile: string, dspProfile: string): Promise<void>;
  setVoiceEventSounds(enabled: boolean, volume: number): Promise<void>;
  setVoiceInputSensitivity(sensitivity: string): Promise<void>;
  startMicrophoneTest(listenback: boolean): Promise<void>;
  stopMicrophoneTest(): Promise<void>;
  createVoiceRoom(name: string): Promise<void>;
  renameVoiceRoom(roomId: string, name: string): Promise<void>;
}
