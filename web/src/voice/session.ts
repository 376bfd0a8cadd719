// What every part of the voice engine shares: the report channel, the clock, the media SDK once loaded,
// the one media room and the user's voice preferences in force.

import type { LocalTrackPublication, Room } from "livekit-client";
import { loadLiveKitModule, type LiveKitModule } from "./sdk";
import { defaultVoicePreferences, type VoiceMediaUpdate, type VoicePreferences } from "./types";

export const MICROPHONE = "microphone";
export const GAME_AUDIO = "screen_share_audio";

export const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class VoiceSession {
  livekit: LiveKitModule | null = null;
  room: Room | null = null;
  preferences: VoicePreferences = defaultVoicePreferences();
  private sdkLoading: Promise<LiveKitModule> | null = null;

  constructor(
    readonly onUpdate: (patch: VoiceMediaUpdate) => void,
    readonly now: () => number,
    private readonly loadSdk: () => Promise<LiveKitModule> = loadLiveKitModule,
  ) {}

  /** A room exists and it is connected. */
  get connected(): boolean {
    return this.room !== null && (this.room.state as string) === "connected";
  }

  /** Loads the SDK once and keeps it. */
  async loadLiveKit(): Promise<LiveKitModule> {
    if (this.livekit) return this.livekit;
    this.sdkLoading ??= this.loadSdk().finally(() => {
      this.sdkLoading = null;
    });
    const livekit = await this.sdkLoading;
    // The SDK reports its routine steps as warnings; the page's console keeps only its errors.
    if (typeof livekit.setLogLevel === "function") livekit.setLogLevel("error");
    this.livekit = livekit;
    return livekit;
  }

  /** The published microphone of the room, if any. */
  microphonePublication(): LocalTrackPublication | undefined {
    if (!this.livekit || !this.room) return undefined;
    return this.room.localParticipant.getTrackPublication(this.livekit.Track.Source.Microphone);
  }
}
