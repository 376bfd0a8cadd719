import { describe, expect, it } from "vitest";
import type { GameStream } from "../../../community/records";
import { appVersion } from "../../../config";
import type { GatewayState } from "../../state";
import { createPrototypeState } from "../../local/seed";
import { NOW, demoHarness, flush } from "../testHarness";
import { streamSentences } from "./streams";
import { VOICE_JOIN_DELAY_MS } from "./voice";

const roomOf = (state: GatewayState, profileId: string) =>
  state.town.voiceRooms.find((room) => room.participants.some((entry) => entry.profileId === profileId))?.id;

const hasLiveLocalStream = (state: GatewayState) =>
  state.voice.streams.some((stream) => stream.local && stream.status === "live");

async function inRoom(roomId = "quiet") {
  const harness = await demoHarness();
  await harness.gateway.joinVoice(roomId);
  return harness;
}

describe("joining and leaving voice", () => {
  it("shows connecting, then after 420 ms puts the user in the room with latency 34; a second join moves them", async () => {
    const { gateway, waits, release, state } = await demoHarness({ holdWaits: true });
    const joining = gateway.joinVoice("quiet");
    await flush();
    let now = await state();
    expect(now.voice).toMatchObject({
      connection: "connecting",
      roomId: "quiet",
      roomName: "Quiet Build",
      townId: now.town.id,
    });
    expect(roomOf(now, "corin")).toBeUndefined();
    expect(waits).toEqual([VOICE_JOIN_DELAY_MS]);
    await release();
    await joining;
    now = await state();
    expect(now.voice.connection).toBe("connected");
    expect(now.town.voiceRooms.find((room) => room.id === "quiet")?.participants).toMatchObject([
      { profileId: "corin", latencyMs: 34, speaking: false, muted: false },
    ]);

    const moving = gateway.joinVoice("lounge");
    await flush();
    await release();
    await moving;
    expect(roomOf(await state(), "corin")).toBe("lounge");
  });

  it.each([
    [true, "lounge"],
    [false, "quiet"],
  ])("asks before moving a connected user to another room; answered %s, ends in %s", async (answer, room) => {
    const asked: string[] = [];
    const { gateway, state } = await demoHarness({
      options: { confirmVoiceSwitch: async (name) => (asked.push(name), answer) },
    });
    await gateway.joinVoice("quiet");
    expect(asked).toEqual([]);
    const moving = gateway.joinVoice("lounge");
    if (answer) await moving;
    else await expect(moving).rejects.toThrow("Room switch cancelled");
    expect(asked).toEqual(["Sunday Survivors · The Lounge"]);
    expect(roomOf(await state(), "corin")).toBe(room);
  });

  it("a leave right after a join wins: disconnected, in no room", async () => {
    const { gateway, release, state } = await demoHarness({ holdWaits: true });
    const joining = gateway.joinVoice("lounge");
    await flush();
    await gateway.leaveVoice();
    await release();
    await joining;
    const now = await state();
    expect(now.voice).toMatchObject({ connection: "disconnected", roomId: null, townId: null });
    expect(roomOf(now, "corin")).toBeUndefined();
  });

  it("a full Town and an unknown room are ignored without a change", async () => {
    const record = createPrototypeState(NOW);
    record.onboardingComplete = true;
    record.town.server.maxPlayers = 3; // the voice limit follows: three others are already in rooms
    const { gateway, store } = await demoHarness({ record, onboard: false });
    const saves = store.saves;
    await gateway.joinVoice("quiet");
    await gateway.joinVoice("attic");
    expect(store.saves).toBe(saves);
  });

  it("deafening mutes and undeafening keeps the mute; the user's participant entry follows", async () => {
    const { gateway, state } = await inRoom();
    await gateway.setDeafened(true);
    await gateway.setDeafened(false);
    const now = await state();
    expect(now.voice).toMatchObject({ muted: true, deafened: false });
    expect(now.town.voiceRooms.find((room) => room.id === "quiet")?.participants[0]).toMatchObject({
      muted: true,
      deafened: false,
    });
    await gateway.setMuted(false);
    expect((await state()).voice.muted).toBe(false);
  });

  it.each([
    [3, 1.4],
    [-1, 0],
    [Number.NaN, 1],
    [0.5, 0.5],
  ])("a participant volume of %s is stored as %s", async (volume, stored) => {
    const { gateway, state } = await inRoom("lounge");
    await gateway.setParticipantVolume("wick", volume);
    const now = await state();
    expect(now.voice.participantVolumes.wick).toBe(stored);
    expect(
      now.town.voiceRooms.find((room) => room.id === "lounge")?.participants.find((p) => p.profileId === "wick")
        ?.volume,
    ).toBe(stored);
  });

  it.each([
    [5, 2],
    [Number.NaN, 0.45],
    [-3, 0],
  ])("event sounds at %s are stored as %s", async (volume, stored) => {
    const { gateway, state } = await demoHarness();
    await gateway.setVoiceEventSounds(false, volume);
    expect((await state()).voice).toMatchObject({ eventSoundsEnabled: false, eventSoundsVolume: stored });
  });
});

describe("game streams", () => {
  it("outside a call the share fails with the sentence and adds no stream", async () => {
    const { gateway, state } = await demoHarness();
    await gateway.startScreenShare(true);
    const now = await state();
    expect(now.voice.screenShare).toMatchObject({
      status: "failed",
      error: streamSentences.joinFirst,
      senderProfile: "game",
    });
    expect(now.voice.streams).toEqual([]);
  });

  it("in a call the default profile streams 1920x1080 at 60 fps and 8000 kbps; a second start changes nothing", async () => {
    const { gateway, state } = await inRoom();
    await gateway.startScreenShare(true);
    await gateway.startScreenShare(false, "source");
    const now = await state();
    expect(now.voice.screenShare).toMatchObject({
      status: "live",
      local: true,
      hasAudio: true,
      quality: "source",
      diagnostics: { width: 1920, height: 1080, framesPerSecond: 60, bitrateKbps: 8000, codec: "VP8" },
    });
    expect(now.voice.streams).toMatchObject([
      { local: true, status: "live", roomId: "quiet", roomName: "Quiet Build", publisherName: "Corin Ashdown" },
    ]);
    await gateway.setScreenShareQuality("data-saver");
    expect((await state()).voice.screenShare.quality).toBe("source");
  });

  it.each([
    ["leaving voice", (gateway: Awaited<ReturnType<typeof demoHarness>>["gateway"]) => gateway.leaveVoice()],
    ["switching role", (gateway: Awaited<ReturnType<typeof demoHarness>>["gateway"]) => gateway.switchRole("friend")],
    ["stopping the share", (gateway: Awaited<ReturnType<typeof demoHarness>>["gateway"]) => gateway.stopScreenShare()],
  ])("%s ends the local stream, also in the stored record", async (_name, end) => {
    const { gateway, state, store } = await inRoom();
    await gateway.startScreenShare(false);
    await end(gateway);
    const now = await state();
    expect(hasLiveLocalStream(now)).toBe(false);
    expect(now.voice.streams).toEqual([]);
    expect(now.voice.screenShare).toMatchObject({ status: "idle", local: false });
    expect(hasLiveLocalStream(store.record as GatewayState)).toBe(false);
  });

  it("at most one stream is audible", async () => {
    const record = createPrototypeState(NOW);
    record.onboardingComplete = true;
    const remote = (id: string): GameStream => ({
      id,
      leaseId: id,
      townId: record.town.id,
      townName: record.town.name,
      roomId: "lounge",
      roomName: "The Lounge",
      publisherId: "wick",
      publisherProfileId: "wick",
      publisherName: "Wick",
      startedAt: new Date(NOW).toISOString(),
      audience: "town",
      publisherMode: "legacy_web",
      compositionMode: "screen",
      cameraIncluded: false,
      microphoneIncluded: false,
      outputWidth: 1280,
      outputHeight: 720,
      outputFps: 30,
      status: "live",
      error: "",
      local: false,
      hasAudio: true,
      encrypted: true,
      audioVolume: 1,
      audioMuted: true,
      quality: "balanced",
    });
    record.voice.streams = [remote("a"), remote("b")];
    const { gateway, state } = await demoHarness({ record, onboard: false });
    await gateway.setStreamAudio("a", 0.7, false);
    await gateway.setStreamAudio("b", 2, false);
    let now = await state();
    expect(now.voice.audibleStreamId).toBe("b");
    expect(now.voice.streams.map((stream) => [stream.id, stream.audioMuted, stream.audioVolume])).toEqual([
      ["a", true, 0.7],
      ["b", false, 1],
    ]);
    await gateway.setStreamAudio("b", 1, true);
    now = await state();
    expect(now.voice.audibleStreamId).toBeNull();
    await gateway.openStreamViewer("b");
    expect((await state()).voice).toMatchObject({ selectedStreamId: "b", streamViewerOpen: true });
  });

  it("the Studio answers as a present engine and refuses recording and outputs", async () => {
    const { gateway, state } = await inRoom();
    expect(await gateway.probeStudioEngine()).toMatchObject({
      available: true,
      version: `${appVersion}-prototype`,
      backend: "native",
    });
    await expect(gateway.setStudioRecording(true)).rejects.toThrow(streamSentences.recording);
    await expect(gateway.saveStudioReplay(30)).rejects.toThrow(streamSentences.windowsStudio);
    await expect(gateway.addStudioBrowserSource("https://example.test")).rejects.toThrow(streamSentences.windowsStudio);
    await gateway.startStudioBroadcast({ mode: "game", senderProfile: "high", includeMicrophone: true });
    const now = await state();
    expect(now.voice.streams).toHaveLength(1);
    expect(now.voice.streams[0]).toMatchObject({
      publisherMode: "native_studio",
      outputWidth: 2560,
      outputHeight: 1440,
      hasAudio: true,
    });
    expect(now.voice.screenShare.publisherId).toBe(`studio:${now.voice.streams[0].id}`);
  });
});
