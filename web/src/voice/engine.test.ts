import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  FakeAudioContext,
  FakePublication,
  FakeRemoteTrack,
  createFakeLiveKit,
  fakeGrant as grant,
  fakeRoomEvent,
  type FakeLiveKitScript,
} from "./fakeLiveKit";
import { voiceDiagnosticsFrom } from "./call";
import { microphoneLevel } from "./devices";
import { VoiceMedia } from "./engine";
import { voiceErrorMessage } from "./options";
import { JOIN_DEADLINE_MS } from "./room";
import { defaultVoicePreferences, type VoiceMediaUpdate, type VoicePreferences } from "./types";

const engines: VoiceMedia[] = [];
let sdkRoom: { disconnect(): Promise<void> } | undefined;

/** A connection failure as the media SDK gives it: a ConnectionError with its reason number. */
const sdkConnectionError = (message: string, reason: number) =>
  Object.assign(new Error(message), { name: "ConnectionError", reason });

function setup(script: FakeLiveKitScript = {}) {
  const sdk = createFakeLiveKit(script);
  const updates: VoiceMediaUpdate[] = [];
  const heartbeat = vi.fn(async () => undefined);
  const workers: Array<{ terminated: boolean }> = [];
  let clock = 1_000;
  const media = new VoiceMedia((patch) => updates.push(patch), heartbeat, undefined, {
    loadSdk: async () => sdk.module,
    createWorker: () => {
      const worker = { terminated: false, terminate: () => (worker.terminated = true) };
      workers.push(worker);
      return worker as unknown as Worker;
    },
    now: () => clock,
  });
  engines.push(media);
  const join = (preferences: Partial<VoicePreferences> = {}) =>
    media.connect(grant, { ...defaultVoicePreferences(), ...preferences });
  return { sdk, media, updates, heartbeat, workers, join, advance: (ms: number) => (clock += ms) };
}

const statuses = (updates: VoiceMediaUpdate[]) =>
  updates.filter((update) => update.status).map((update) => update.status);
const oscillatorCount = () => FakeAudioContext.oscillatorsMade;
/** Lets a cue whose context first resumes get scheduled. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function subscribe(
  sdk: ReturnType<typeof createFakeLiveKit>,
  identity: string,
  options: { encrypted?: boolean; source?: string } = {},
) {
  const track = new FakeRemoteTrack("audio");
  const publication = new FakePublication(
    options.source ?? "microphone",
    "encrypted" in options ? options.encrypted : true,
  );
  sdk.room.emit(fakeRoomEvent.TrackSubscribed, track, publication, { identity });
  return { track, publication };
}

class FakeMediaStream {
  constructor(private readonly tracks: unknown[]) {}
  getTracks() {
    return this.tracks;
  }
}

beforeEach(() => {
  FakeAudioContext.instances = [];
  vi.stubGlobal("AudioContext", FakeAudioContext);
  vi.stubGlobal("MediaStream", FakeMediaStream);
});

afterEach(async () => {
  vi.useRealTimers();
  for (const media of engines.splice(0)) await media.disconnect(false);
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("joining a room", () => {
  it("hands over the key, enables encryption, then connects, plays, lists devices and opens the microphone", async () => {
    const { sdk, media, updates, join } = setup({ outputs: [{ deviceId: "desk", label: "Desk speakers" }] });
    await join({ outputDevice: "desk" });

    expect(sdk.log).toEqual([
      "new Room",
      "setKey",
      "setE2EEEnabled true",
      "connect wss://media.test autoSubscribe=true",
      "startAudio",
      "getLocalDevices audioinput true",
      "getLocalDevices audiooutput false",
      "switchActiveDevice audiooutput desk",
      "setMicrophoneEnabled true",
    ]);
    expect(sdk.keys).toEqual(["shared room key"]);
    const options = sdk.room.options as { encryption: { keyProvider: unknown; worker: unknown } };
    expect(options).toMatchObject({ adaptiveStream: false, dynacast: true, singlePeerConnection: true });
    expect(options.encryption.keyProvider).toBeInstanceOf(sdk.module.ExternalE2EEKeyProvider);
    expect(options.encryption.worker).toBe(media.worker);
    expect(updates.find((update) => update.status)).toEqual({ status: "connecting", error: "", encrypted: false });
    expect(updates).toContainEqual({ status: "connected", encrypted: true, error: "" });
    expect(media.connected).toBe(true);
  });

  it.each([
    ["muted", { muted: true }],
    ["deafened", { deafened: true }],
    ["on push-to-talk", { pushToTalk: true }],
  ])("leaves the microphone closed when %s", async (_, preferences) => {
    const { sdk, join } = setup();
    await join(preferences);
    expect(sdk.log).not.toContain("setMicrophoneEnabled true");
  });

  it("tears down a previous room silently before joining the next", async () => {
    const { sdk, updates, join, workers } = setup();
    await join();
    updates.length = 0;
    await join();
    expect(sdk.rooms).toHaveLength(2);
    expect(sdk.rooms[0].state).toBe("disconnected");
    expect(workers[0].terminated).toBe(true);
    expect(statuses(updates)).toEqual(["connecting", "connected"]);
  });

  it.each([
    [
      "the media server cannot be reached",
      {
        connect: () => Promise.reject(sdkConnectionError("could not establish signal connection: Failed to fetch", 1)),
      },
      "The voice server could not be reached. Check your connection and join again.",
    ],
    [
      "the media server refuses the token",
      {
        connect: () => {
          // The SDK ends the room it never opened, then rejects.
          void sdkRoom?.disconnect();
          return Promise.reject(sdkConnectionError("could not establish signal connection: invalid token", 0));
        },
      },
      "The voice server refused this join. Join again; if it keeps happening, sign in again.",
    ],
    [
      "the microphone cannot be opened",
      {
        microphone: (enabled: boolean) => {
          if (enabled) throw Object.assign(new Error("Could not start audio source"), { name: "NotReadableError" });
        },
      },
      "Encrypted voice could not connect",
    ],
  ])("a join that fails because %s leaves no room, worker, timer or listener", async (_, script, message) => {
    vi.useFakeTimers();
    const added = vi.spyOn(window, "addEventListener");
    const { sdk, media, updates, workers, join } = setup(script as FakeLiveKitScript);
    sdkRoom = sdk.room;
    await expect(join({ pushToTalk: false })).rejects.toThrow(message);

    expect(updates.filter((update) => update.status).at(-1)).toEqual({
      status: "failed",
      encrypted: false,
      error: message,
    });
    expect(updates.some((update) => update.error === "Voice connection closed")).toBe(false);
    expect(media.room).toBeNull();
    expect(sdk.room.state).toBe("disconnected");
    expect(sdk.room.listenerTotal()).toBe(0);
    expect(workers[0].terminated).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    expect(added.mock.calls.filter(([type]) => type === "keydown" || type === "keyup")).toEqual([]);
  });

  it("a join the server never completes ends at its deadline with a sentence, and a later join tries again", async () => {
    vi.useFakeTimers();
    let hang = true;
    const { sdk, media, updates, workers, join } = setup({
      connect: () => (hang ? new Promise<void>(() => undefined) : undefined),
    });
    const joining = join();
    const outcome = expect(joining).rejects.toThrow("The voice server could not be reached.");
    await vi.advanceTimersByTimeAsync(JOIN_DEADLINE_MS - 1);
    expect(statuses(updates)).toEqual(["connecting"]);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(updates.filter((update) => update.status).at(-1)).toEqual({
      status: "failed",
      encrypted: false,
      error: "The voice server could not be reached. Check your connection and join again.",
    });
    expect(media.room).toBeNull();
    expect(sdk.room.state).toBe("disconnected");
    expect(workers[0].terminated).toBe(true);

    hang = false;
    await join();
    expect(media.connected).toBe(true);
  });

  it("never joins with a grant that carries no key", async () => {
    const { sdk, media, updates } = setup();
    await expect(media.connect({ ...grant, e2eeKey: "" }, defaultVoicePreferences())).rejects.toThrow(
      "Encrypted voice could not connect",
    );
    expect(sdk.rooms).toHaveLength(0);
    expect(updates.filter((update) => update.status).at(-1)).toEqual({
      status: "failed",
      encrypted: false,
      error: "Encrypted voice could not connect",
    });
  });

  it.each([
    [new Error("socket closed"), "socket closed"],
    [
      sdkConnectionError("could not establish signal connection: Failed to fetch", 1),
      "The voice server could not be reached. Check your connection and join again.",
    ],
    [
      sdkConnectionError("could not establish pc connection", 5),
      "The voice server could not be reached. Check your connection and join again.",
    ],
    [
      sdkConnectionError("could not establish signal connection: 401", 0),
      "The voice server refused this join. Join again; if it keeps happening, sign in again.",
    ],
    [
      Object.assign(new Error("Permission denied"), { name: "NotAllowedError" }),
      "Microphone access was refused — you can listen; allow the microphone to talk",
    ],
    ["not an error", "Encrypted voice could not connect"],
    [new Error(""), "Encrypted voice could not connect"],
    [
      new Error("Failed to execute 'setConfiguration' on 'RTCPeerConnection': unsupported"),
      "This browser could not configure voice. Open Quillora in current Chrome or Edge, or use the Android app, and try again.",
    ],
  ])("words the failure %s as %j", (error, text) => {
    expect(voiceErrorMessage(error)).toBe(text);
  });
});

describe("leaving and losing the room", () => {
  it("a user leave plays the leave cue and reports ready, never a failure", async () => {
    const { media, updates, join } = setup();
    await join();
    const before = oscillatorCount();
    updates.length = 0;
    await media.disconnect();
    await settle();
    expect(oscillatorCount()).toBe(before + 2);
    expect(updates.at(-1)).toEqual({ status: "ready", encrypted: false, activeSpeakerIds: [] });
    expect(statuses(updates)).toEqual(["ready"]);
  });

  it("a room closed from outside is reported as a failure and torn down", async () => {
    const { sdk, media, updates, workers, join } = setup();
    await join();
    subscribe(sdk, "ana");
    updates.length = 0;
    await sdk.room.disconnect();
    expect(updates).toContainEqual({ status: "failed", encrypted: false, error: "Voice connection closed" });
    await vi.waitFor(() => expect(workers[0].terminated).toBe(true));
    expect(media.room).toBeNull();
    expect(document.querySelectorAll("audio")).toHaveLength(0);
  });

  it("a decryption failure of one member is named but keeps the call; a local encryption failure ends it", async () => {
    const { sdk, media, updates, join } = setup();
    await join();
    updates.length = 0;
    const undecryptable = new Error("InvalidKey: Decryption failed: ");
    for (let i = 0; i < 3; i++) {
      sdk.room.emit(fakeRoomEvent.EncryptionError, undecryptable, { identity: "ana", name: "Ana Reed" });
      sdk.room.emit(fakeRoomEvent.EncryptionError, undecryptable, { identity: "bo" });
    }
    // A frame of a member who already left names nobody: no reason to end the call either.
    sdk.room.emit(fakeRoomEvent.EncryptionError, undecryptable);
    expect(updates).toEqual([
      { error: "Ana Reed's audio cannot be decrypted: their key does not match this room, so they are silent to you." },
      { error: "bo's audio cannot be decrypted: their key does not match this room, so they are silent to you." },
    ]);
    expect(media.room).not.toBeNull();

    sdk.room.emit(fakeRoomEvent.EncryptionError, new Error("MissingKey: key set not found"), { identity: "me" });
    expect(updates).toContainEqual({
      status: "failed",
      encrypted: false,
      error: "Encryption failed: your voice could not be encrypted, so the call was closed. Join again.",
    });
    await vi.waitFor(() => expect(media.room).toBeNull());
    expect(updates.filter((update) => update.status === "failed")).toHaveLength(1);
  });
});

describe("playing other members", () => {
  it("plays an encrypted voice in a hidden element and never plays an unencrypted one", async () => {
    const { sdk, join } = setup();
    await join();
    const voice = subscribe(sdk, "ana");
    const element = document.querySelector("audio")!;
    expect(element.dataset).toMatchObject({ voiceParticipant: "ana", voiceSource: "microphone" });
    expect(element.style.display).toBe("none");
    expect(voice.track.attached).toEqual([element]);

    for (const encrypted of [false, undefined]) {
      const plain = subscribe(sdk, `plain-${String(encrypted)}`, { encrypted: encrypted as boolean });
      expect(plain.track.attached).toEqual([]);
      expect(plain.publication.subscribed).toBe(false);
    }
    expect(document.querySelectorAll("audio")).toHaveLength(1);

    sdk.room.emit(fakeRoomEvent.TrackUnsubscribed, voice.track, voice.publication, { identity: "ana" });
    expect(document.querySelectorAll("audio")).toHaveLength(0);
  });

  it("routes a boost above 100 % from the track through a gain node and keeps that path; clamps odd volumes", async () => {
    const { sdk, media, join } = setup();
    await join({ participantVolumes: { ana: 1.2 } });
    const { track } = subscribe(sdk, "ana");
    const element = document.querySelector("audio")!;
    const boost = FakeAudioContext.instances.find((context) => context.streamSources.includes(track.mediaStreamTrack))!;
    // The element keeps the stream flowing but stays silent: the voice is heard through the gain.
    expect(element).toMatchObject({ volume: 1, muted: true });
    expect(boost.gains[0].gain.value).toBe(1.2);

    media.setParticipantVolume("ana", 0.5);
    expect(element).toMatchObject({ volume: 1, muted: true });
    expect(boost.gains[0].gain.value).toBe(0.5);
    expect(boost.gains).toHaveLength(1);

    for (const [given, stored] of [
      [3, 1.4],
      [Number.NaN, 1],
      [-1, 0],
      [0.8, 0.8],
    ] as const) {
      media.setParticipantVolume("bo", given);
      expect(media.call.volumes.get("bo")).toBe(stored);
      expect(media.preferences.participantVolumes.bo).toBe(stored);
    }

    subscribe(sdk, "cy");
    media.setParticipantVolume("cy", 0.3);
    expect(document.querySelector<HTMLAudioElement>('[data-voice-participant="cy"]')!.volume).toBeCloseTo(0.3);
  });

  it("deafening silences every voice and boost; undeafening restores them but keeps the microphone muted", async () => {
    const { sdk, media, join } = setup();
    await join({ participantVolumes: { ana: 1.3 } });
    subscribe(sdk, "ana");
    subscribe(sdk, "bo");
    const boost = FakeAudioContext.instances.find((context) => context.streamSources.length > 0)!;

    await media.setDeafened(true);
    expect([...document.querySelectorAll("audio")].map((element) => element.muted)).toEqual([true, true]);
    expect(boost.gains[0].gain.value).toBe(0);
    expect(media.preferences.muted).toBe(true);
    expect(sdk.log.at(-1)).toBe("setMicrophoneEnabled false");

    await media.setDeafened(false);
    // The boosted voice plays through its gain, the other through its element.
    expect([...document.querySelectorAll("audio")].map((element) => element.muted)).toEqual([true, false]);
    expect(boost.gains[0].gain.value).toBe(1.3);
    expect(sdk.log.at(-1)).toBe("setMicrophoneEnabled false");
  });
});

describe("push-to-talk", () => {
  const press = (type: "keydown" | "keyup", key: string, repeat = false) => {
    const event = new KeyboardEvent(type, { key, repeat, cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it.each([
    { case: "Alt down opens the microphone", type: "keydown", key: "Alt", opens: "true" },
    { case: "Alt up closes it", type: "keyup", key: "Alt", opens: "false" },
    { case: "an auto-repeated Alt does nothing", type: "keydown", key: "Alt", repeat: true, opens: null },
    { case: "another key does nothing", type: "keydown", key: "Control", opens: null },
    { case: "muting does not stop push-to-talk", type: "keydown", key: "Alt", muted: true, opens: "true" },
    { case: "being deafened blocks Alt down", type: "keydown", key: "Alt", deafened: true, opens: null },
    { case: "being deafened does not block Alt up", type: "keyup", key: "Alt", deafened: true, opens: "false" },
  ] as const)("$case", async (row) => {
    const { sdk, join } = setup();
    await join({ pushToTalk: true, muted: "muted" in row && row.muted, deafened: "deafened" in row && row.deafened });
    sdk.log.length = 0;
    const prevented = press(row.type, row.key, "repeat" in row && row.repeat);
    await Promise.resolve();
    expect(sdk.log).toEqual(row.opens === null ? [] : [`setMicrophoneEnabled ${row.opens}`]);
    expect(prevented).toBe(row.opens !== null);
  });

  it("listens only while push-to-talk is on and never twice", async () => {
    const { sdk, media, join } = setup();
    await join({ pushToTalk: true });
    await media.setPushToTalk(true);
    sdk.log.length = 0;
    press("keydown", "Alt");
    expect(sdk.log).toEqual(["setMicrophoneEnabled true"]);

    await media.setPushToTalk(false);
    expect(sdk.log.at(-1)).toBe("setMicrophoneEnabled true");
    sdk.log.length = 0;
    press("keyup", "Alt");
    expect(sdk.log).toEqual([]);
  });
});

describe("member cues", () => {
  it("plays at most one cue per 120 ms, none while deafened or with cues off", async () => {
    const { sdk, media, join, advance } = setup();
    await join();
    await settle();
    const start = oscillatorCount();
    sdk.room.emit(fakeRoomEvent.ParticipantConnected, { identity: "ana" });
    advance(60);
    sdk.room.emit(fakeRoomEvent.ParticipantConnected, { identity: "bo" });
    await settle();
    expect(oscillatorCount()).toBe(start + 2);
    advance(61);
    sdk.room.emit(fakeRoomEvent.ParticipantDisconnected, { identity: "ana" });
    await settle();
    expect(oscillatorCount()).toBe(start + 4);

    advance(500);
    media.setVoiceEventSounds(false, 0.45);
    sdk.room.emit(fakeRoomEvent.ParticipantConnected, { identity: "cy" });
    media.setVoiceEventSounds(true, 0.45);
    await media.setDeafened(true);
    sdk.room.emit(fakeRoomEvent.ParticipantConnected, { identity: "dee" });
    await settle();
    expect(oscillatorCount()).toBe(start + 4);
  });

  it("plays no cue while reconnecting", async () => {
    const { sdk, join, advance } = setup();
    await join();
    await settle();
    const start = oscillatorCount();
    sdk.room.emit(fakeRoomEvent.Reconnecting);
    advance(500);
    sdk.room.emit(fakeRoomEvent.ParticipantConnected, { identity: "ana" });
    await settle();
    expect(oscillatorCount()).toBe(start);
  });
});

describe("devices", () => {
  it("falls back from a vanished microphone and speakers with one note holding both", async () => {
    const { sdk, media, updates } = setup({
      inputs: [
        { deviceId: "default", label: "Default" },
        { deviceId: "usb", label: "" },
        { deviceId: "headset", label: "" },
      ],
      outputs: [{ deviceId: "hdmi", label: "HDMI" }],
    });
    media.preferences.inputDevice = "gone-mic";
    media.preferences.outputDevice = "gone-speakers";
    await media.refreshDevices(false);
    expect(updates).toEqual([
      {
        inputDevices: [
          { id: "default", label: "Linux default microphone" },
          { id: "usb", label: "Microphone 1" },
          { id: "headset", label: "Microphone 2" },
        ],
        outputDevices: [
          { id: "default", label: "Linux default speakers" },
          { id: "hdmi", label: "HDMI" },
        ],
        inputDevice: "default",
        outputDevice: "default",
        error:
          "Your microphone disconnected. Quillora safely switched to the Linux default. Your speakers disconnected, so Quillora switched to the Linux default.",
      },
    ]);
    expect(sdk.log).toContain("getLocalDevices audioinput false");
  });

  it("reports a listing failure", async () => {
    const { media, updates } = setup({ devicesError: new Error("NotReadableError") });
    await media.refreshDevices(true);
    expect(updates).toEqual([{ error: "NotReadableError" }]);
  });
});

describe("without a microphone", () => {
  const LISTEN_ONLY = "No microphone found — you can listen; choose a device in Settings to talk";
  const raw = (updates: VoiceMediaUpdate[]) =>
    updates.filter((update) => update.error?.includes("Requested device not found"));

  it("joins listen-only with one clear line; a device chosen in Settings opens the microphone", async () => {
    const { sdk, media, updates, join } = setup({
      noMicrophone: true,
      outputs: [{ deviceId: "desk", label: "Desk speakers" }],
    });
    await join();
    expect(statuses(updates)).toEqual(["connecting", "connected"]);
    expect(updates.at(-1)).toEqual({ status: "connected", encrypted: true, error: LISTEN_ONLY });
    expect(raw(updates)).toEqual([]);
    // The speakers are still listed.
    expect(updates).toContainEqual(
      expect.objectContaining({
        outputDevices: [
          { id: "default", label: "Linux default speakers" },
          { id: "desk", label: "Desk speakers" },
        ],
      }),
    );
    expect(media.connected).toBe(true);
    expect(sdk.room.localParticipant.microphone).toBeNull();

    sdk.script.noMicrophone = false;
    updates.length = 0;
    await media.setDevices("usb", "");
    expect(sdk.room.localParticipant.microphone?.enabled).toBe(true);
    expect(updates).toEqual([{ error: "" }, { inputDevice: "usb", outputDevice: "default" }]);
  });

  it("a refused microphone joins listen-only with its own line, never the browser's words", async () => {
    const { sdk, media, updates, join } = setup({
      microphone: (enabled: boolean) => {
        if (enabled) throw Object.assign(new Error("Permission denied"), { name: "NotAllowedError" });
      },
    });
    await join();
    expect(updates.at(-1)).toEqual({
      status: "connected",
      encrypted: true,
      error: "Microphone access was refused — you can listen; allow the microphone to talk",
    });
    expect(updates.some((update) => update.error?.includes("Permission denied"))).toBe(false);
    expect(media.connected).toBe(true);
    expect(sdk.room.localParticipant.microphone).toBeNull();
  });

  it("a muted join stays quiet until unmuting, which keeps the call and names the missing microphone", async () => {
    const { media, updates, join } = setup({ noMicrophone: true });
    await join({ muted: true });
    expect(updates.at(-1)).toEqual({ status: "connected", encrypted: true, error: "" });
    updates.length = 0;
    await media.setMuted(false);
    expect(updates).toEqual([{ error: LISTEN_ONLY }]);
    expect(media.connected).toBe(true);
  });
});

describe("microphone test", () => {
  it.each([
    ["a full-scale square wave", [0, 255], "balanced", 1],
    ["silence", [128], "balanced", 0],
    ["a quarter-scale square wave, balanced", [96, 160], "balanced", 1],
    ["a quarter-scale square wave, soft", [96, 160], "soft", 0.7],
  ])("reads %s at sensitivity %s as %d", (_, pattern, sensitivity, level) => {
    const samples = Uint8Array.from({ length: 512 }, (_, index) => pattern[index % pattern.length]);
    expect(microphoneLevel(samples, sensitivity)).toBeCloseTo(level, 5);
  });

  it("meters every 66 ms and stops cleanly", async () => {
    vi.useFakeTimers();
    FakeAudioContext.analyserSamples = [0, 255];
    const { sdk, media, updates } = setup();
    await media.startMicrophoneTest(true);
    expect(sdk.log).toContain("createLocalAudioTrack");
    expect(updates.at(-1)).toEqual({ microphoneTestActive: true, microphoneListenback: true, microphoneTestLevel: 0 });
    vi.advanceTimersByTime(66);
    expect(updates.at(-1)).toEqual({ microphoneTestLevel: 1 });
    const context = media.devices.micTestContext as unknown as FakeAudioContext;
    expect(context.gains.map((node) => node.gain.value)).toEqual([0.65]);
    await media.stopMicrophoneTest();
    expect(context.state).toBe("closed");
    expect(vi.getTimerCount()).toBe(0);
    expect(updates.at(-1)).toEqual({
      microphoneTestActive: false,
      microphoneTestLevel: 0,
      microphoneListenback: false,
    });
  });
});

describe("heartbeat and diagnostics", () => {
  it("a refused heartbeat reports reconnecting; the reconnected event reports connected again", async () => {
    vi.useFakeTimers();
    const { sdk, heartbeat, updates, join } = setup();
    await join();
    heartbeat.mockRejectedValueOnce(new Error("refused"));
    updates.length = 0;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(heartbeat).toHaveBeenCalledTimes(1);
    expect(updates).toContainEqual({ status: "reconnecting" });
    sdk.room.emit(fakeRoomEvent.Reconnected);
    expect(updates.at(-1)).toEqual({ status: "connected", error: "" });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(heartbeat).toHaveBeenCalledTimes(2);
  });

  it("answers count in the order the heartbeats were sent: a refusal landing after a later acceptance changes nothing", async () => {
    vi.useFakeTimers();
    const { heartbeat, updates, join, advance } = setup();
    await join();
    let refuseFirst: (error: Error) => void = () => undefined;
    let acceptSecond: () => void = () => undefined;
    heartbeat
      .mockImplementationOnce(() => new Promise((_, reject) => (refuseFirst = reject)))
      .mockImplementationOnce(() => new Promise<undefined>((resolve) => (acceptSecond = () => resolve(undefined))));
    updates.length = 0;
    advance(20_000);
    await vi.advanceTimersByTimeAsync(20_000);
    advance(20_000);
    await vi.advanceTimersByTimeAsync(20_000);
    acceptSecond();
    await vi.advanceTimersByTimeAsync(0);
    refuseFirst(new Error("refused"));
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses(updates)).toEqual([]);
  });

  it("an accepted heartbeat after refusals reports connected again, once, unless the room itself is reconnecting", async () => {
    vi.useFakeTimers();
    const { sdk, heartbeat, updates, join } = setup();
    await join();
    heartbeat.mockRejectedValueOnce(new Error("refused")).mockRejectedValueOnce(new Error("refused"));
    updates.length = 0;
    await vi.advanceTimersByTimeAsync(5 * 20_000);
    expect(statuses(updates)).toEqual(["reconnecting", "reconnecting", "connected"]);

    // While the media connection itself is reconnecting, the service's word does not make it connected.
    heartbeat.mockRejectedValueOnce(new Error("refused"));
    sdk.room.state = "reconnecting";
    sdk.room.emit(fakeRoomEvent.Reconnecting);
    updates.length = 0;
    await vi.advanceTimersByTimeAsync(3 * 20_000);
    expect(statuses(updates)).toEqual(["reconnecting"]);
    sdk.room.state = "connected";
    sdk.room.emit(fakeRoomEvent.Reconnected);
    await vi.advanceTimersByTimeAsync(2 * 20_000);
    expect(statuses(updates)).toEqual(["reconnecting", "connected"]);
  });

  it("a heartbeat answered after the leave reports nothing", async () => {
    const { heartbeat, media, updates, join } = setup();
    vi.useFakeTimers();
    await join();
    let refuse: (error: Error) => void = () => undefined;
    heartbeat.mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    await vi.advanceTimersByTimeAsync(20_000);
    await media.disconnect();
    updates.length = 0;
    refuse(new Error("refused"));
    await vi.advanceTimersByTimeAsync(0);
    expect(updates).toEqual([]);
  });

  it("measures the first pass at a bit rate of 0 and later ones against the previous byte count", () => {
    const report = (bytes: number, extra: Array<Record<string, unknown>> = []) => ({
      forEach: (callback: (entry: Record<string, unknown>) => void) =>
        [
          { type: "codec", id: "c1", mimeType: "audio/opus" },
          { type: "outbound-rtp", kind: "audio", bytesSent: bytes, codecId: "c1" },
          ...extra,
        ].forEach(callback),
    });
    const first = voiceDiagnosticsFrom(report(10_000), null, 0);
    expect(first.figures).toEqual({ bitrateKbps: 0, roundTripMs: 0, jitterMs: 0, packetLossPercent: 0, codec: "opus" });
    const remote = [
      {
        type: "remote-inbound-rtp",
        kind: "audio",
        roundTripTime: 0.0424,
        jitter: 0.0031,
        packetsLost: 1,
        packetsReceived: 299,
      },
      {
        type: "remote-inbound-rtp",
        kind: "audio",
        roundTripTime: 0.01,
        jitter: 0.001,
        packetsLost: -4,
        packetsReceived: 0,
      },
    ];
    const second = voiceDiagnosticsFrom(report(60_000, remote), first.baseline, 2_000);
    expect(second.figures).toEqual({
      bitrateKbps: 200,
      roundTripMs: 42,
      jitterMs: 3,
      packetLossPercent: 0.33,
      codec: "opus",
    });
  });
});
