// What the Voice view calls on the gateway; both gateways offer it.
import type { KitVoiceGateway } from "../../kit";

type Done = Promise<unknown> | unknown;

export interface VoiceViewGateway extends KitVoiceGateway {
  joinVoice(roomId: string): Promise<unknown>;
  leaveVoice(): Promise<unknown>;
  createVoiceRoom(name: string): Promise<unknown>;
  renameVoiceRoom(roomId: string, name: string): Promise<unknown>;
  setParticipantVolume(profileId: string, volume: number): Done;
  setDevices(inputDevice: string, outputDevice: string): Done;
  setVoiceInputSensitivity(sensitivity: string): Done;
  startMicrophoneTest(listenback: boolean): Done;
  stopMicrophoneTest(): Done;
  setPushToTalk(enabled: boolean): Done;
  setVoiceQuality(qualityProfile: string, dspProfile: string): Done;
}
