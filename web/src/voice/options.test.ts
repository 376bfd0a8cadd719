import { describe, expect, it } from "vitest";
import {
  applyVoiceUpdate,
  audioCaptureOptions,
  audioPublishOptions,
  clampCueVolume,
  mapConnectionQuality,
} from "./options";
import { singleConnectionReceives } from "./sdk";
import { SCREEN_SHARE_DEFAULTS, defaultVoicePreferences, type VoiceUpdateTarget } from "./types";

describe("microphone options", () => {
  it.each([
    ["clear", "conversation", 1, true, 96_000, true, true, false],
    ["clear", "music", 1, false, 96_000, false, true, false],
    ["hifi", "conversation", 2, true, 256_000, false, false, true],
    ["studio", "music", 2, false, 510_000, false, false, true],
  ])("%s with %s processing", (quality, dsp, channels, processing, maxBitrate, dtx, red, forceStereo) => {
    const preferences = { ...defaultVoicePreferences(), quality, dsp };
    expect(audioCaptureOptions(preferences)).toEqual({
      sampleRate: 48_000,
      channelCount: channels,
      echoCancellation: processing,
      noiseSuppression: processing,
      autoGainControl: processing,
      voiceIsolation: processing,
    });
    expect(audioPublishOptions(preferences)).toEqual({
      audioPreset: { maxBitrate, priority: "high" },
      dtx,
      red,
      forceStereo,
    });
  });

  it("asks for the exact chosen microphone, never for the default one", () => {
    expect(audioCaptureOptions({ ...defaultVoicePreferences(), inputDevice: "usb-1" }).deviceId).toEqual({
      exact: "usb-1",
    });
    expect(audioCaptureOptions(defaultVoicePreferences())).not.toHaveProperty("deviceId");
  });

  it("clamps cue volumes and maps connection qualities", () => {
    expect([3, -1, Number.NaN, 1.5].map(clampCueVolume)).toEqual([2, 0, 0.45, 1.5]);
    expect(["excellent", "good", "poor", "lost", "unknown", 7].map(mapConnectionQuality)).toEqual([
      "excellent",
      "good",
      "poor",
      "poor",
      "unknown",
      "unknown",
    ]);
  });
});

describe("applyVoiceUpdate", () => {
  const state = (): VoiceUpdateTarget => ({
    voice: {
      mediaStatus: "connected",
      mediaError: "old",
      encrypted: true,
      inputDevices: [{ id: "default", label: "Default microphone" }],
      outputDevices: [],
      inputDevice: "usb",
      outputDevice: "default",
      microphoneTestActive: false,
      microphoneTestLevel: 0,
      microphoneListenback: false,
      screenShare: { ...SCREEN_SHARE_DEFAULTS, status: "live", publisherId: "ana", audioVolume: 0.4 },
    },
    town: {
      voiceRooms: [
        { participants: [{ profileId: "ana", speaking: false, muted: false, connectionQuality: "unknown" }] },
        { participants: [{ profileId: "bo", speaking: true, muted: true, connectionQuality: "good" }] },
      ],
    },
  });

  it("writes what the patch carries and nothing else", () => {
    const next = applyVoiceUpdate(state(), {
      error: "",
      inputDevices: [],
      inputDevice: "",
      outputDevice: "desk",
      activeSpeakerIds: ["ana"],
      participantMuted: { bo: false },
      participantQuality: { ana: "poor", bo: "" as never },
      screenShare: { status: "paused" },
    });
    expect(next.voice).toMatchObject({
      mediaStatus: "connected",
      mediaError: "",
      encrypted: true,
      inputDevices: [],
      inputDevice: "usb",
      outputDevice: "desk",
      screenShare: { status: "paused", publisherId: "ana", audioVolume: 0.4, quality: "balanced" },
    });
    expect(next.town.voiceRooms.flatMap((room) => room.participants)).toEqual([
      { profileId: "ana", speaking: true, muted: false, connectionQuality: "poor" },
      { profileId: "bo", speaking: false, muted: false, connectionQuality: "good" },
    ]);
  });

  it("fills a missing screen share record with the defaults", () => {
    const target = state();
    (target.voice as { screenShare?: unknown }).screenShare = undefined;
    expect(applyVoiceUpdate(target, { screenShare: { status: "starting", local: true } }).voice.screenShare).toEqual({
      ...SCREEN_SHARE_DEFAULTS,
      status: "starting",
      local: true,
    });
  });
});

describe("receiving on the publishing connection", () => {
  it.each([
    [
      "the host's engine",
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36",
      false,
    ],
    [
      "an older Chromium",
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chromium/96.0.4664.45 Safari/537.36",
      false,
    ],
    ["Chromium 103", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/103.0.5060.53 Safari/537.36", true],
    [
      "Debian's Chromium",
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36",
      true,
    ],
    ["Firefox", "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", true],
  ])("%s", (_name, userAgent, receives) => {
    expect(singleConnectionReceives(userAgent)).toBe(receives);
  });
});
