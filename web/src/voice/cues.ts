// The join and leave cues: two sine tones through one gain envelope, on one audio context shared for
// the page's lifetime and suspended shortly after each cue.

import { clampCueVolume } from "./options";

export type VoiceCueKind = "join" | "leave";

const CUE_TONES: Record<VoiceCueKind, readonly [number, number]> = {
  join: [523.25, 698.46],
  leave: [587.33, 392],
};
const SECOND_TONE_AT = 0.085;
const PEAK_AT = 0.018;
const END_AT = 0.22;
const SUSPEND_AFTER_MS = 420;
const SILENT = 0.0001;

/** An audio context that may be routed to an output device (newer engines only). */
export type RoutableAudioContext = AudioContext & { setSinkId?: (deviceId: string) => Promise<void> };

export function audioContextConstructor(): (new () => AudioContext) | null {
  if (typeof window === "undefined") return null;
  const scope = window as unknown as {
    AudioContext?: new () => AudioContext;
    webkitAudioContext?: new () => AudioContext;
  };
  return scope.AudioContext ?? scope.webkitAudioContext ?? null;
}

/** Routes a context to an output device when it can choose one; failures are ignored. */
export function routeAudioContext(context: AudioContext, outputDevice: string): void {
  const routable = context as RoutableAudioContext;
  if (outputDevice === "default" || typeof routable.setSinkId !== "function") return;
  try {
    void routable.setSinkId(outputDevice).catch(() => undefined);
  } catch {
    // the device cannot be chosen: the cue plays on the default output
  }
}

let cueContext: AudioContext | null = null;
let suspendTimer: ReturnType<typeof setTimeout> | null = null;

function scheduleCue(context: AudioContext, kind: VoiceCueKind, volume: number): void {
  const t = context.currentTime;
  const gain = context.createGain();
  gain.gain.setValueAtTime(SILENT, t);
  gain.gain.exponentialRampToValueAtTime(Math.max(SILENT, clampCueVolume(volume) * 0.085), t + PEAK_AT);
  gain.gain.exponentialRampToValueAtTime(SILENT, t + END_AT);
  gain.connect(context.destination);
  CUE_TONES[kind].forEach((frequency, index) => {
    const tone = context.createOscillator();
    tone.type = "sine";
    tone.frequency.value = frequency;
    tone.connect(gain);
    tone.start(t + index * SECOND_TONE_AT);
    tone.stop(t + END_AT);
  });
  suspendTimer = setTimeout(() => {
    suspendTimer = null;
    if (context.state === "running") void context.suspend().catch(() => undefined);
  }, SUSPEND_AFTER_MS);
}

/** Plays the "join" or "leave" cue. Every failure is swallowed. */
export function playVoiceCue(kind: VoiceCueKind, volume = 0.45, outputDevice = "default"): void {
  try {
    if (volume <= 0) return;
    const Context = audioContextConstructor();
    if (!Context) return;
    if (!cueContext || cueContext.state === "closed") cueContext = new Context();
    const context = cueContext;
    routeAudioContext(context, outputDevice);
    if (suspendTimer !== null) {
      clearTimeout(suspendTimer);
      suspendTimer = null;
    }
    if (context.state === "suspended") {
      void context
        .resume()
        .then(() => scheduleCue(context, kind, volume))
        .catch(() => undefined);
    } else {
      scheduleCue(context, kind, volume);
    }
  } catch {
    // cues are decoration; nothing of the call depends on them
  }
}
