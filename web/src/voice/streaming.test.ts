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
import { VoiceMedia } from "./engine";
import { defaultVoicePreferences, type ScreenShareState, type VoiceMediaUpdate } from "./types";

const engines: VoiceMedia[] = [];

function setup(script: FakeLiveKitScript = {}) {
  const sdk = createFakeLiveKit(script);
  const updates: VoiceMediaUpdate[] = [];
  const ended = vi.fn();
  const media = new VoiceMedia(
    (patch) => updates.push(patch),
    async () => undefined,
    ended,
    {
      loadSdk: async () => sdk.module,
      createWorker: () => ({ terminate() {} }) as unknown as Worker,
    },
  );
  engines.push(media);
  const join = () => media.connect(grant, defaultVoicePreferences());
  const shares = () =>
    updates.filter((update) => update.screenShare).map((update) => update.screenShare as Partial<ScreenShareState>);
  return { sdk, media, updates, shares, ended, join };
}

/** A remote member's screen (and game audio) arriving in the room. */
function remoteStream(
  sdk: ReturnType<typeof createFakeLiveKit>,
  identity: string,
  options: { video?: unknown; audio?: unknown } = {},
) {
  const video = new FakePublication(
    "screen_share",
    "video" in options ? options.video : true,
    new FakeRemoteTrack("video"),
  );
  const audio =
    "audio" in options
      ? new FakePublication("screen_share_audio", options.audio, new FakeRemoteTrack("audio"))
      : undefined;
  sdk.room.remoteParticipants.set(identity, {
    identity,
    getTrackPublication: (source: string) =>
      source === "screen_share" ? video : source === "screen_share_audio" ? audio : undefined,
  });
  sdk.room.emit(fakeRoomEvent.TrackSubscribed, video.track, video, { identity });
  return { video, audio, track: video.track as FakeRemoteTrack };
}

beforeEach(() => {
  vi.stubGlobal("AudioContext", FakeAudioContext);
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { getDisplayMedia: async () => undefined },
  });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(async () => undefined);
});

afterEach(async () => {
  vi.useRealTimers();
  for (const media of engines.splice(0)) await media.disconnect(false);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("starting a game stream", () => {
  it("refuses outside a connected room without opening the picker", async () => {
    const { sdk, media, shares } = setup();
    expect(await media.startScreenShare(false)).toBe(false);
    expect(sdk.log).not.toContain("createScreenTracks");
    expect(shares().at(-1)).toMatchObject({
      status: "failed",
      error: "Join a voice room before starting a game stream.",
      securityBlocked: false,
    });
  });

  it("publishes the capture as H.264 simulcast with fitted layers, live and encrypted, after the lease renewal", async () => {
    const { sdk, media, shares, join, updates } = setup();
    await join();
    updates.length = 0;
    const order: string[] = [];
    const afterCapture = vi.fn(async () => void order.push(`renew after ${sdk.log.at(-1)}`));
    expect(await media.startScreenShare(false, "game", afterCapture)).toBe(true);
    expect(order).toEqual(["renew after createScreenTracks"]);
    expect(sdk.room.localParticipant.pickerOptions[0]).toMatchObject({
      resolution: { width: 1920, height: 1080, frameRate: 60 },
      selfBrowserSurface: "exclude",
      systemAudio: "exclude",
      contentHint: "motion",
      audio: false,
    });
    expect(sdk.room.localParticipant.screenPublishOptions[0]).toMatchObject({
      videoCodec: "h264",
      simulcast: true,
      screenShareSimulcastLayers: [
        { width: 640, height: 358 },
        { width: 1280, height: 718 },
      ],
    });
    expect(shares().map((share) => share.status)).toEqual(["starting", "live"]);
    expect(shares().at(-1)).toMatchObject({
      publisherId: "me",
      local: true,
      encrypted: true,
      quality: "source",
      senderProfile: "game",
    });
    // Starting again while streaming keeps the stream.
    expect(await media.startScreenShare(false)).toBe(true);
    expect(shares().at(-1)).toEqual({ error: "You are already streaming in this Town." });
  });

  it("a second start while the picker is open returns false and leaves the first alone", async () => {
    let pick: (sources: string[]) => void = () => undefined;
    const { sdk, media, join } = setup({ picker: () => new Promise((resolve) => (pick = resolve)) });
    await join();
    const first = media.startScreenShare(false);
    await vi.waitFor(() => expect(sdk.log).toContain("createScreenTracks"));
    expect(await media.startScreenShare(false)).toBe(false);
    pick(["screen_share"]);
    expect(await first).toBe(true);
    expect(sdk.log.filter((entry) => entry === "createScreenTracks")).toHaveLength(1);
  });

  it("a cancelled picker reports the cancellation and keeps the call", async () => {
    const { media, shares, join } = setup({
      picker: () => Promise.reject(Object.assign(new Error("denied"), { name: "NotAllowedError" })),
    });
    await join();
    expect(await media.startScreenShare(true)).toBe(false);
    expect(shares().at(-1)).toMatchObject({
      status: "failed",
      error: "Screen sharing was cancelled. Your microphone is still live.",
    });
    expect(media.connected).toBe(true);
  });

  it("leaving while the picker is open ends with false, stops the capture and reports no failure", async () => {
    let pick: (sources: string[]) => void = () => undefined;
    const { sdk, media, shares, join } = setup({ picker: () => new Promise((resolve) => (pick = resolve)) });
    await join();
    const start = media.startScreenShare(true);
    await vi.waitFor(() => expect(sdk.log).toContain("createScreenTracks"));
    await media.disconnect(true);
    pick(["screen_share", "screen_share_audio"]);
    expect(await start).toBe(false);
    expect(sdk.log).toEqual(expect.arrayContaining(["stop screen_share", "stop screen_share_audio"]));
    expect(sdk.log).not.toContain("publishTrack screen_share");
    expect(shares().filter((share) => share.status === "failed")).toEqual([]);
  });

  it("waits 5 s for the publishing permission, then fails with its sentence", async () => {
    vi.useFakeTimers();
    const { sdk, media, shares, join } = setup({
      permissions: { canPublish: true, canPublishSources: ["microphone"] },
    });
    await join();
    const start = media.startScreenShare(false);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(shares().at(-1)?.status).toBe("starting");
    await vi.advanceTimersByTimeAsync(1);
    expect(await start).toBe(false);
    expect(shares().at(-1)?.error).toBe(
      "Game stream could not start: Game streaming permission did not reach this device; try again",
    );
    expect(sdk.log).not.toContain("createScreenTracks");
  });

  it("a permission granted while waiting lets the picker open", async () => {
    const { sdk, media, join } = setup({ permissions: { canPublish: true, canPublishSources: ["microphone"] } });
    await join();
    const start = media.startScreenShare(true);
    await Promise.resolve();
    sdk.room.localParticipant.permissions = {
      canPublish: true,
      canPublishSources: ["screen_share", "screen_share_audio"],
    };
    sdk.room.emit(fakeRoomEvent.ParticipantPermissionsChanged, undefined, sdk.room.localParticipant);
    expect(await start).toBe(true);
  });

  it.each([
    ["video", (source: string) => (source === "screen_share" ? undefined : true), "screen publication"],
    ["game audio", (source: string) => (source === "screen_share_audio" ? false : true), "game-audio publication"],
  ])("refuses its own unencrypted %s: blocked, sharing turned off", async (_, publishEncrypted, words) => {
    const { sdk, media, shares, ended, join } = setup({
      picker: () => ["screen_share", "screen_share_audio"],
      publishEncrypted,
    });
    await join();
    expect(await media.startScreenShare(true)).toBe(false);
    const blocked = shares().find((share) => share.securityBlocked);
    expect(blocked).toMatchObject({ status: "failed", local: true, encrypted: false });
    expect(blocked?.error).toContain(words);
    await vi.waitFor(() => expect(ended).toHaveBeenCalled());
    expect(sdk.log).toContain("setScreenShareEnabled false");
    expect(media.streams.screenStreams.get("me")).toBeUndefined();
  });
});

describe("receiving game streams", () => {
  it("refuses a remote screen that is not encrypted; with another stream focused only the additional error shows", async () => {
    const { media, shares, join, sdk } = setup();
    await join();
    const blocked = remoteStream(sdk, "ana", { video: "yes" });
    expect(blocked.video.subscribed).toBe(false);
    expect(shares().at(-1)).toMatchObject({ status: "failed", publisherId: "ana", securityBlocked: true });
    expect(media.streams.screenStreams.size).toBe(0);

    remoteStream(sdk, "bo");
    const late = remoteStream(sdk, "cy", { video: false });
    expect(late.video.subscribed).toBe(false);
    expect(shares().at(-1)).toEqual({
      error: "Quillora rejected an additional screen publication that was not end-to-end encrypted.",
    });
    expect(media.streams.screenPublisherId).toBe("bo");
  });

  it("keeps a remote stream's video when its game audio is unencrypted", async () => {
    const { media, shares, join, sdk } = setup();
    await join();
    const { audio } = remoteStream(sdk, "ana", { audio: undefined });
    expect(audio?.subscribed).toBe(false);
    expect(media.streams.screenStreams.get("ana")).toMatchObject({ hasAudio: false, audioMuted: true });
    expect(shares().at(-1)).toMatchObject({
      status: "live",
      hasAudio: false,
      error: "Quillora blocked unencrypted game audio. The encrypted video can keep playing.",
    });
  });

  it("receives a remote stream only while an element shows it", async () => {
    const { media, join, sdk } = setup();
    await join();
    const { video, track } = remoteStream(sdk, "ana");
    expect(video.enabled).toBe(false);
    const tile = document.createElement("video");
    media.attachStreamVideo("ana", tile);
    expect(video.enabled).toBe(true);
    expect(track.attached).toContain(tile);
    expect(tile.dataset.quilloraScreenShare).toBe("true");
    expect(tile.muted).toBe(true);
    media.detachStreamVideo("ana", document.createElement("video"));
    expect(video.enabled).toBe(true);
    media.detachStreamVideo("ana", tile);
    expect(video.enabled).toBe(false);
    expect(track.attached).not.toContain(tile);
  });

  it("ending the focused stream focuses the next, then reports idle", async () => {
    const { media, shares, join, sdk } = setup();
    await join();
    const ana = remoteStream(sdk, "ana");
    const bo = remoteStream(sdk, "bo");
    expect(media.streams.screenPublisherId).toBe("ana");
    sdk.room.emit(fakeRoomEvent.TrackUnsubscribed, ana.track, ana.video, { identity: "ana" });
    expect(media.streams.screenPublisherId).toBe("bo");
    expect(shares().at(-1)).toMatchObject({ status: "live", publisherId: "bo" });
    sdk.room.emit(fakeRoomEvent.TrackUnpublished, bo.video, { identity: "bo" });
    expect(media.streams.screenPublisherId).toBeNull();
    expect(shares().at(-1)).toMatchObject({ status: "idle", publisherId: null });
  });

  it("one stream's game audio follows its own volume and mute, clamped to 0..1", async () => {
    const { media, join, sdk } = setup();
    await join();
    const { audio } = remoteStream(sdk, "ana", { audio: true });
    sdk.room.emit(fakeRoomEvent.TrackSubscribed, audio!.track, audio, { identity: "ana" });
    const element = media.call.audioElements.get("ana:screen_share_audio")!;
    expect(element.muted).toBe(true);
    media.setStreamAudio("ana", 1.7, false);
    expect([element.volume, element.muted]).toEqual([1, false]);
    media.setStreamAudio("ana", 0.4, true);
    expect([element.volume, element.muted]).toEqual([0, true]);
  });
});
