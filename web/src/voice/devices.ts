// The devices part of the voice engine: lists the audio inputs and outputs, falls back from vanished ones,
// switches the chosen ones and runs the microphone test.

import type { Room } from "livekit-client";
import type { VoiceCall } from "./call";
import { audioContextConstructor, routeAudioContext } from "./cues";
import { audioCaptureOptions, isMissingDevice, voiceSentences } from "./options";
import type { LiveKitModule } from "./sdk";
import { messageOf, type VoiceSession } from "./session";
import type { MediaDevice } from "./types";

const MIC_TEST_TICK_MS = 66;
const MIC_TEST_FFT = 512;
const LISTENBACK_GAIN = 0.65;

export class VoiceDevices {
  micTestStream: MediaStream | null = null;
  micTestContext: AudioContext | null = null;
  micTestTimer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly session: VoiceSession,
    private readonly call: VoiceCall,
  ) {}

  bindEvents(livekit: LiveKitModule, room: Room): void {
    const { RoomEvent } = livekit;
    const current = () => this.session.room === room;
    room
      .on(RoomEvent.MediaDevicesChanged, () => {
        if (current()) void this.refreshDevices(false);
      })
      .on(RoomEvent.MediaDevicesError, (error: Error) => {
        // A missing microphone is named by the call that wanted it.
        if (current() && !isMissingDevice(error))
          this.session.onUpdate({ error: `Voice device problem: ${messageOf(error)}` });
      });
  }

  async setDevices(inputDevice: string, outputDevice: string): Promise<void> {
    const input = inputDevice || "default";
    const output = outputDevice || "default";
    this.session.preferences.inputDevice = input;
    this.session.preferences.outputDevice = output;
    if (this.session.room) {
      await this.session.room.switchActiveDevice("audioinput", input).catch(() => undefined);
      await this.session.room.switchActiveDevice("audiooutput", output).catch(() => undefined);
      // A call that found no microphone tries the chosen one.
      if (this.call.listenOnly && this.call.microphoneShouldBeLive())
        await this.call.setMicrophone(this.session.room, true);
    }
    if (this.call.participantAudioContext) routeAudioContext(this.call.participantAudioContext, output);
    this.session.onUpdate({ inputDevice: input, outputDevice: output });
  }

  /** Lists the audio devices, falls back from vanished ones and reports. */
  async refreshDevices(requestPermission: boolean): Promise<void> {
    const livekit = await this.session.loadLiveKit();
    const list = (permission: boolean) =>
      Promise.all([
        livekit.Room.getLocalDevices("audioinput", permission),
        livekit.Room.getLocalDevices("audiooutput", false),
      ]);
    let inputs: MediaDeviceInfo[];
    let outputs: MediaDeviceInfo[];
    try {
      // Without a microphone there is no permission to ask for: the devices are listed as they are.
      [inputs, outputs] = await list(requestPermission).catch((error) => {
        if (requestPermission && isMissingDevice(error)) return list(false);
        throw error;
      });
    } catch (error) {
      this.session.onUpdate({ error: (error instanceof Error && error.message) || voiceSentences.devicesUnlisted });
      return;
    }
    const inputDevices = deviceList(inputs, voiceSentences.defaultMicrophone, "Microphone");
    const outputDevices = deviceList(outputs, voiceSentences.defaultSpeakers, "Speakers");
    const notes: string[] = [];
    if (
      this.session.preferences.inputDevice !== "default" &&
      !inputDevices.some((device) => device.id === this.session.preferences.inputDevice)
    ) {
      this.session.preferences.inputDevice = "default";
      await this.session.room?.switchActiveDevice("audioinput", "default").catch(() => undefined);
      notes.push(voiceSentences.microphoneVanished);
    }
    if (
      this.session.preferences.outputDevice !== "default" &&
      !outputDevices.some((device) => device.id === this.session.preferences.outputDevice)
    ) {
      this.session.preferences.outputDevice = "default";
      await this.session.room?.switchActiveDevice("audiooutput", "default").catch(() => undefined);
      notes.push(voiceSentences.speakersVanished);
    }
    this.session.onUpdate({
      inputDevices,
      outputDevices,
      inputDevice: this.session.preferences.inputDevice,
      outputDevice: this.session.preferences.outputDevice,
      ...(notes.length > 0 ? { error: notes.join(" ") } : {}),
    });
  }

  // ---- microphone test -----------------------------------------------------------------------------------

  /** Starts the level meter (and, with listenback, plays the microphone back). */
  async startMicrophoneTest(listenback: boolean): Promise<void> {
    await this.stopMicrophoneTest();
    const livekit = await this.session.loadLiveKit();
    const published = this.session.microphonePublication()?.track?.mediaStreamTrack;
    let stream: MediaStream;
    if (published) {
      stream = new MediaStream([published.clone()]);
    } else {
      const track = await livekit.createLocalAudioTrack(audioCaptureOptions(this.session.preferences));
      stream = new MediaStream([track.mediaStreamTrack]);
    }
    const Context = audioContextConstructor();
    if (!Context) {
      stream.getTracks().forEach((track) => track.stop());
      throw new Error("Web Audio is not available");
    }
    const context = new Context();
    const source = context.createMediaStreamSource(stream);
    const analyser = context.createAnalyser();
    analyser.fftSize = MIC_TEST_FFT;
    source.connect(analyser);
    if (listenback) {
      const gain = context.createGain();
      gain.gain.value = LISTENBACK_GAIN;
      source.connect(gain);
      gain.connect(context.destination);
    }
    this.micTestStream = stream;
    this.micTestContext = context;
    this.session.onUpdate({ microphoneTestActive: true, microphoneListenback: listenback, microphoneTestLevel: 0 });
    const samples = new Uint8Array(MIC_TEST_FFT);
    this.micTestTimer = setInterval(() => {
      analyser.getByteTimeDomainData(samples);
      this.session.onUpdate({ microphoneTestLevel: microphoneLevel(samples, this.session.preferences.sensitivity) });
    }, MIC_TEST_TICK_MS);
  }

  async stopMicrophoneTest(): Promise<void> {
    if (this.micTestTimer !== null) clearInterval(this.micTestTimer);
    this.micTestTimer = null;
    this.micTestStream?.getTracks().forEach((track) => track.stop());
    this.micTestStream = null;
    const context = this.micTestContext;
    this.micTestContext = null;
    if (context) await context.close().catch(() => undefined);
    this.session.onUpdate({ microphoneTestActive: false, microphoneTestLevel: 0, microphoneListenback: false });
  }
}

// ---- pure helpers ----------------------------------------------------------------------------------------

function deviceList(devices: MediaDeviceInfo[], defaultLabel: string, unnamed: string): MediaDevice[] {
  const listed = devices.filter((device) => device.deviceId !== "default");
  return [
    { id: "default", label: defaultLabel },
    ...listed.map((device, index) => ({ id: device.deviceId, label: device.label || `${unnamed} ${index + 1}` })),
  ];
}

/** The test meter's level: min(1, rms × multiplier) over unsigned 8-bit time-domain samples. */
export function microphoneLevel(samples: Uint8Array, sensitivity: string): number {
  let sum = 0;
  for (const sample of samples) {
    const centred = (sample - 128) / 128;
    sum += centred * centred;
  }
  const rms = samples.length > 0 ? Math.sqrt(sum / samples.length) : 0;
  const multiplier = sensitivity === "soft" ? 2.8 : sensitivity === "strong" ? 5.4 : 4;
  return Math.min(1, rms * multiplier);
}
