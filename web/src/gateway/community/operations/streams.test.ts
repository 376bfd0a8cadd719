import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/fixtures";
import { fixtureSession, memoryCallMemory, MemoryStore, TestPage } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import { FakeSocket } from "../../../../tests/gateway/fakeSocket";
import type { StudioCommands } from "../../../platform/commands";
import { streamLeaseSentences } from "./streams";
import {
  createFakeLiveKit,
  FakePublication,
  FakeRemoteTrack,
  fakeRoomEvent,
  type FakeLiveKitScript,
} from "../../../voice/fakeLiveKit";
import { VoiceMedia } from "../../../voice/engine";
import { StreamViewerMedia } from "../../../voice/viewer";
import { defaultVoicePreferences, type MediaSessionGrant } from "../../../voice/types";
import { createPrototypeState } from "../../local/seed";
import { CommunityGateway } from "../gateway";
import { screenShareLeaseSchedule } from "./streams";

const USER = "u-owner";
const LEASE_PATH = "/towns/t1/voice/lounge/screen-share-lease";
const grantWire = (key = "k") => ({
  url: "wss://media.test",
  token: "t",
  e2ee_key: key,
  room_name: "r",
  participant_identity: USER,
  expires_at: "",
});
const leaseWire = (overrides: Record<string, unknown> = {}) => ({
  lease_id: "L1",
  holder_user_id: USER,
  livekit_permissions_updated: true,
  renew_after_seconds: 30,
  expires_in_seconds: 90,
  ...overrides,
});

type Answer = unknown | Error | (() => unknown);

interface Call {
  method: string;
  path: string;
  body?: unknown;
}

function setup(
  options: { answers?: Record<string, Answer>; sdk?: FakeLiveKitScript; capabilities?: Record<string, unknown> } = {},
) {
  const calls: Call[] = [];
  const order: string[] = [];
  const answers: Record<string, Answer> = {
    [`POST ${LEASE_PATH}`]: leaseWire(),
    [`PUT ${LEASE_PATH}/L1`]: leaseWire(),
    "POST /towns/t1/voice/streams/L9/media-session": grantWire("stream key"),
    ...options.answers,
  };
  const sdk = createFakeLiveKit(options.sdk);
  const viewerSdk = createFakeLiveKit();
  const studioCalls: string[] = [];
  const studio = new Proxy({} as StudioCommands, {
    get:
      (_, name: string) =>
      async (...args: unknown[]) => {
        studioCalls.push(`${name}${args.length ? ` ${JSON.stringify(args)}` : ""}`);
        const answer = options.answers?.[`studio ${name}`];
        if (answer instanceof Error) throw answer;
        return answer;
      },
  });
  const gateway = new CommunityGateway(fixtureSession("owner"), {
    WebSocket: FakeSocket,
    page: new TestPage(true),
    preferences: new MemoryStore(),
    reload: () => undefined,
    callMemory: memoryCallMemory(),
    studio,
    voiceMedia: (callbacks) =>
      new VoiceMedia(callbacks.onUpdate, callbacks.onHeartbeat, callbacks.onLocalScreenShareEnded, {
        loadSdk: async () => sdk.module,
        createWorker: () => ({ terminate() {} }) as unknown as Worker,
      }),
    streamViewerMedia: (callbacks) =>
      new StreamViewerMedia(callbacks.onError, callbacks.onDiagnostics, {
        loadSdk: async () => viewerSdk.module,
        createWorker: () => ({ terminate() {} }) as unknown as Worker,
      }),
  });
  const state = createPrototypeState(Date.parse("2026-06-10T18:00:00.000Z"));
  state.experienceMode = "community";
  state.town.id = "t1";
  state.town.name = "Town one";
  state.clientCapabilities = {
    ...state.clientCapabilities,
    platform: "browser",
    studioNative: false,
    studioWebcam: false,
    studioRecording: false,
    studioExternalRtmp: false,
    studioBrowserSources: false,
    ...options.capabilities,
  } as never;
  state.voice.streams = [];
  state.town.liveStreams = [];
  gateway.state = state;
  gateway.townId = "t1";
  vi.spyOn(gateway, "refreshSnapshot").mockResolvedValue(undefined);
  vi.spyOn(gateway.api, "request").mockImplementation(async (path: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    calls.push({ method, path, ...(init.body ? { body: JSON.parse(String(init.body)) } : {}) });
    order.push(`${method} ${path}`);
    const answer = answers[`${method} ${path}`] ?? {};
    if (answer instanceof Error) throw answer;
    return (typeof answer === "function" ? await (answer as () => unknown)() : answer) as never;
  });
  const media = gateway.voiceMedia as VoiceMedia;
  const joinCall = async () => {
    await media.connect(
      {
        url: "wss://media.test",
        token: "t",
        e2eeKey: "k",
        roomName: "r",
        participantIdentity: USER,
        expiresAt: "",
      } as MediaSessionGrant,
      defaultVoicePreferences(),
    );
    gateway.voiceTownId = "t1";
    gateway.voiceRoomId = "lounge";
    gateway.mutate((draft) => {
      draft.voice.roomId = "lounge";
      draft.voice.townId = "t1";
    });
  };
  const share = () => gateway.state!.voice.screenShare;
  return { gateway, media, sdk, viewerSdk, calls, order, studioCalls, joinCall, share, answers };
}

beforeEach(() => {
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { getDisplayMedia: async () => undefined },
  });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(async () => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the lease schedule", () => {
  it.each([
    ["renew 30 s, expires in 90 s", 30, 90, 30_000, 89_500],
    ["renew 20 s, no expiry given", 20, undefined, 20_000, 59_500],
    ["renew 30 s, expires in 30 s", 30, 30, 29_000, 29_500],
    ["renew 60 s, expires in 1 s", 60, 1, 500, 1_000],
    ["a non-numeric renewal counts as 0", "soon", 90, 1_000, 89_500],
    ["a non-numeric renewal without expiry", Number.NaN, undefined, 1_000, 4_500],
  ])("%s", async (_, renew, expires, renewMs, expiryMs) => {
    // The schedule the gateway applies to an accepted lease, timer by timer.
    vi.useFakeTimers();
    const { gateway, joinCall, order } = setup({
      answers: {
        [`POST ${LEASE_PATH}`]: leaseWire({ renew_after_seconds: renew, expires_in_seconds: expires }),
        [`PUT ${LEASE_PATH}/L1`]: leaseWire({ renew_after_seconds: renew, expires_in_seconds: expires }),
      },
    });
    await joinCall();
    const started = gateway.startScreenShare(false);
    await vi.advanceTimersByTimeAsync(0);
    await started;
    const timers = [gateway.screenShareLeaseRenewTimer, gateway.screenShareLeaseExpiryTimer];
    expect(timers.every((timer) => timer !== null)).toBe(true);
    order.length = 0;
    await vi.advanceTimersByTimeAsync(renewMs - 1);
    expect(order.filter((call) => call.startsWith("PUT"))).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(order.filter((call) => call.startsWith("PUT"))).toHaveLength(1);
    const lease = gateway.screenShareLease!;
    expect(screenShareLeaseSchedule(lease.renewAfterSeconds, lease.expiresInSeconds)).toEqual({ renewMs, expiryMs });
    await gateway.stopScreenShare();
  });
});

describe("web-view game streams under a lease", () => {
  it("asks for the profile's lease, renews it right after the picker and goes live", async () => {
    const { gateway, joinCall, calls, share } = setup();
    await joinCall();
    await gateway.startScreenShare(true, "efficient");
    expect(
      calls.filter((call) => call.path.startsWith(LEASE_PATH)).map((call) => [call.method, call.path, call.body]),
    ).toEqual([
      ["POST", LEASE_PATH, { width: 1280, height: 720, fps: 60 }],
      ["PUT", `${LEASE_PATH}/L1`, undefined],
    ]);
    expect(share()).toMatchObject({ status: "live", local: true, encrypted: true, senderProfile: "efficient" });
    expect(gateway.screenShareLease).toMatchObject({
      leaseId: "L1",
      publisherMode: "legacy_web",
      participantIdentity: USER,
    });
  });

  it.each([
    ["permission not updated", leaseWire({ livekit_permissions_updated: false })],
    ["a lease for another member", leaseWire({ holder_user_id: "u-friend" })],
  ])("a lease answer with %s fails the start and holds no lease", async (_, answer) => {
    const { gateway, joinCall, sdk, share } = setup({ answers: { [`POST ${LEASE_PATH}`]: answer } });
    await joinCall();
    await gateway.startScreenShare(false);
    expect(share()).toMatchObject({
      status: "failed",
      error: "The community host did not grant this game stream permission",
    });
    expect(gateway.screenShareLease).toBeNull();
    expect(sdk.log).not.toContain("createScreenTracks");
  });

  it("a refused lease request without a message shows the room's one-stream rule", async () => {
    const { gateway, joinCall, share } = setup({ answers: { [`POST ${LEASE_PATH}`]: new Error("") } });
    await joinCall();
    await gateway.startScreenShare(false);
    expect(share()).toMatchObject({ status: "failed", error: "This voice room already has a game stream." });
  });

  it("a refused renewal stops the stream, deletes the lease and keeps the call", async () => {
    vi.useFakeTimers();
    const { gateway, joinCall, sdk, order, share, answers, media } = setup();
    await joinCall();
    const started = gateway.startScreenShare(false);
    await vi.advanceTimersByTimeAsync(0);
    await started;
    expect(share().status).toBe("live");
    answers[`PUT ${LEASE_PATH}/L1`] = new Error("Lease not found");
    order.length = 0;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(order.filter((call) => call.includes(LEASE_PATH))).toEqual([
      `PUT ${LEASE_PATH}/L1`,
      `DELETE ${LEASE_PATH}/L1`,
    ]);
    expect(sdk.log).toContain("setScreenShareEnabled false");
    expect(share()).toMatchObject({
      status: "failed",
      error: "The room stream lease expired. Your microphone is still connected.",
    });
    expect(gateway.screenShareLease).toBeNull();
    expect(media.connected).toBe(true);
    // The released lease's expiry timer does nothing later.
    await vi.advanceTimersByTimeAsync(90_000);
    expect(order.filter((call) => call.startsWith("DELETE"))).toHaveLength(1);
  });

  it("stopping while the picker is open cancels the start: lease deleted, idle, no failure, nothing published", async () => {
    let pick: (sources: string[]) => void = () => undefined;
    const { gateway, joinCall, sdk, order, share } = setup({
      sdk: { picker: () => new Promise((resolve) => (pick = resolve)) },
    });
    await joinCall();
    const statuses: string[] = [];
    gateway.subscribe((state) => statuses.push(state.voice.screenShare.status));
    const start = gateway.startScreenShare(false);
    await vi.waitFor(() => expect(sdk.log).toContain("createScreenTracks"));
    await gateway.stopScreenShare();
    expect(order).toContain(`DELETE ${LEASE_PATH}/L1`);
    expect(share()).toMatchObject({ status: "idle", error: "" });
    pick(["screen_share"]);
    await start;
    expect(sdk.log).not.toContain("publishTrack screen_share");
    expect(statuses).not.toContain("failed");
    expect(share().status).toBe("idle");
    expect(gateway.suppressCancelledScreenShareUpdates).toBe(false);
  });

  it("two quick starts open one picker; the second resolves when the first settles", async () => {
    const { gateway, joinCall, sdk, calls } = setup();
    await joinCall();
    await Promise.all([gateway.startScreenShare(false), gateway.startScreenShare(false)]);
    expect(sdk.log.filter((entry) => entry === "createScreenTracks")).toHaveLength(1);
    expect(calls.filter((call) => call.method === "POST" && call.path === LEASE_PATH)).toHaveLength(1);
  });

  it("leaving the room during a live stream releases the lease before the media closes", async () => {
    const { gateway, joinCall, sdk, order } = setup();
    await joinCall();
    await gateway.startScreenShare(false);
    const mark = sdk.log.length;
    await gateway.leaveVoice();
    const deleted = order.indexOf(`DELETE ${LEASE_PATH}/L1`);
    expect(deleted).toBeGreaterThanOrEqual(0);
    expect(sdk.log.slice(mark)).toContain("disconnect");
    expect(order.indexOf("DELETE /towns/t1/voice/leave")).toBeGreaterThan(deleted);
  });

  it("without a connected room the start fails at once and asks for nothing", async () => {
    const { gateway, calls, share } = setup();
    await gateway.startScreenShare(false, "high");
    expect(calls).toEqual([]);
    expect(share()).toMatchObject({
      status: "failed",
      senderProfile: "high",
      error: "Join a voice room before starting a game stream.",
    });
  });
});

describe("stream audience", () => {
  const withStream = (local: boolean, permissions: string[] = []) => {
    const harness = setup();
    harness.gateway.state!.currentPermissions = permissions;
    harness.gateway.state!.voice.streams = [{ id: "L1", leaseId: "L1", local, audience: "town" }] as never;
    harness.gateway.state!.town.liveStreams = [{ leaseId: "L1", audience: "town" }] as never;
    return harness;
  };

  it.each([
    [
      "another member's stream",
      false,
      ["broadcast_to_capital"],
      "capital",
      false,
      "Only the streamer can change this audience",
    ],
    ["Capital without the permission", true, [], "capital", true, "Your Town role cannot share streams to Capital"],
    [
      "a stream whose lease is gone",
      true,
      ["broadcast_to_capital"],
      "capital",
      false,
      "The game stream lease is no longer active",
    ],
  ])("%s is refused before any request", async (_, local, permissions, audience, holdLease, sentence) => {
    const { gateway, calls } = withStream(local, permissions);
    if (holdLease) gateway.screenShareLease = { leaseId: "L1", townId: "t1", roomId: "lounge" } as never;
    await expect(gateway.setStreamAudience("L1", audience)).rejects.toThrow(sentence);
    expect(calls).toEqual([]);
  });

  it("shares the own stream to the Capital and marks the stream and its beacon", async () => {
    const { gateway, calls } = withStream(true, ["broadcast_to_capital"]);
    gateway.screenShareLease = { leaseId: "L1", townId: "t1", roomId: "lounge" } as never;
    await gateway.setStreamAudience("L1", "capital");
    expect(calls).toEqual([{ method: "PATCH", path: `${LEASE_PATH}/L1/audience`, body: { audience: "capital" } }]);
    expect(gateway.state!.voice.streams[0].audience).toBe("capital");
    expect(gateway.state!.town.liveStreams[0].audience).toBe("capital");
  });
});

describe("the stream viewer", () => {
  const stream = (id: string, roomId = "den") =>
    ({
      id,
      leaseId: id,
      roomId,
      publisherId: `p-${id}`,
      quality: "balanced",
      audioVolume: 1,
      audioMuted: true,
      status: "live",
      error: "",
    }) as never;

  it("keeps a watch-only session 900 ms after its last element and reuses it when a tile comes back", async () => {
    const { gateway, viewerSdk, calls } = setup();
    gateway.state!.voice.streams = [stream("L9")];
    const tile = document.createElement("video");
    await gateway.attachStreamVideo("L9", tile);
    expect(viewerSdk.log).toEqual(expect.arrayContaining(["setKey", "setE2EEEnabled true"]));
    expect(viewerSdk.keys).toEqual(["stream key"]);
    vi.useFakeTimers();
    await gateway.detachStreamVideo("L9", tile);
    await vi.advanceTimersByTimeAsync(899);
    const again = document.createElement("video");
    await gateway.attachStreamVideo("L9", again);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(viewerSdk.rooms).toHaveLength(1);
    expect(viewerSdk.room.state).toBe("connected");
    // Re-attaching asks for the media session again; the connection stays the same.
    expect(calls.filter((call) => call.path.endsWith("/media-session"))).toHaveLength(2);
    await gateway.detachStreamVideo("L9", again);
    await vi.advanceTimersByTimeAsync(900);
    expect(viewerSdk.room.state).toBe("disconnected");
  });

  it("a fresh attach (Try again) closes the session that showed nothing and opens a new one", async () => {
    const { gateway, viewerSdk } = setup();
    gateway.state!.voice.streams = [stream("L9")];
    const tile = document.createElement("video");
    await gateway.attachStreamVideo("L9", tile);
    await gateway.detachStreamVideo("L9", tile);
    await gateway.attachStreamVideo("L9", document.createElement("video"), { fresh: true });
    expect(viewerSdk.rooms).toHaveLength(2);
    expect(viewerSdk.rooms.map((room) => room.state)).toEqual(["disconnected", "connected"]);
  });

  it("a stream of the joined voice room is shown by the call and opens no watch-only session", async () => {
    const { gateway, joinCall, viewerSdk, calls } = setup();
    await joinCall();
    gateway.state!.voice.streams = [stream("L9", "lounge")];
    const shown = vi.spyOn(gateway.voiceMedia, "attachStreamVideo");
    const tile = document.createElement("video");
    await gateway.attachStreamVideo("L9", tile);
    expect(shown).toHaveBeenCalledWith("p-L9", tile);
    expect(viewerSdk.rooms).toHaveLength(0);
    expect(calls.filter((call) => call.path.endsWith("/media-session"))).toEqual([]);
  });

  it.each([
    ["the media server cannot be reached", "could not establish signal connection: Failed to fetch"],
    ["the viewer's join fails otherwise", "pc connection failed: ICE failed"],
  ])("when %s the stream fails with a sentence, never the SDK's words", async (_, raw) => {
    const { gateway, viewerSdk } = setup();
    viewerSdk.script.connect = () => Promise.reject(new Error(raw));
    gateway.state!.voice.streams = [stream("L9")];
    await gateway.attachStreamVideo("L9", document.createElement("video"));
    await vi.waitFor(() => expect(gateway.state!.voice.streams[0].status).toBe("failed"));
    expect(gateway.state!.voice.streams[0].error).toBe("The live stream could not be opened");
  });

  it("refuses an unencrypted stream track and marks the stream failed", async () => {
    const { gateway, viewerSdk } = setup();
    gateway.state!.voice.streams = [stream("L9")];
    await gateway.attachStreamVideo("L9", document.createElement("video"));
    const publication = new FakePublication("screen_share", false, null);
    viewerSdk.room.emit(fakeRoomEvent.TrackSubscribed, new FakeRemoteTrack("video"), publication, { identity: "p-L9" });
    expect(publication.subscribed).toBe(false);
    expect(gateway.state!.voice.streams[0]).toMatchObject({
      status: "failed",
      error: "Quillora blocked a stream track that was not end-to-end encrypted.",
    });
  });

  it("asks only for the streamer's screen and game audio; only the streamer's key failure fails the stream", async () => {
    const { gateway, viewerSdk } = setup();
    gateway.state!.voice.streams = [stream("L9")];
    const offer = (source: string) => Object.assign(new FakePublication(source, true), { subscribed: false });
    const present = { screen: offer("screen_share"), microphone: offer("microphone") };
    // The streamer's screen is already in the room when the session connects.
    viewerSdk.script.connect = () => {
      viewerSdk.room.remoteParticipants.set("p-L9", {
        identity: "p-L9",
        trackPublications: new Map(Object.entries(present)),
      } as never);
    };
    await gateway.attachStreamVideo("L9", document.createElement("video"));
    expect(viewerSdk.log).toContain("connect wss://media.test autoSubscribe=false");
    const later = {
      gameAudio: offer("screen_share_audio"),
      otherVoice: offer("microphone"),
      otherScreen: offer("screen_share"),
    };
    viewerSdk.room.emit(fakeRoomEvent.TrackPublished, later.gameAudio, { identity: "p-L9" });
    viewerSdk.room.emit(fakeRoomEvent.TrackPublished, later.otherVoice, { identity: "dee" });
    viewerSdk.room.emit(fakeRoomEvent.TrackPublished, later.otherScreen, { identity: "dee" });
    expect(
      [present.screen, present.microphone, later.gameAudio, later.otherVoice, later.otherScreen].map(
        (publication) => publication.subscribed,
      ),
    ).toEqual([true, false, true, false, false]);

    viewerSdk.room.emit(fakeRoomEvent.EncryptionError, new Error("InvalidKey: decryption failed"), { identity: "dee" });
    expect(gateway.state!.voice.streams[0]).toMatchObject({ status: "live", error: "" });
    expect(viewerSdk.room.state).toBe("connected");
    viewerSdk.room.emit(fakeRoomEvent.EncryptionError, new Error("InvalidKey: decryption failed"), {
      identity: "p-L9",
    });
    expect(gateway.state!.voice.streams[0]).toMatchObject({
      status: "failed",
      error: "Stream encryption failed: InvalidKey: decryption failed",
    });
    await vi.waitFor(() => expect(viewerSdk.room.state).toBe("disconnected"));
  });

  it("unmuting one stream mutes every other; muting it leaves none audible", async () => {
    const { gateway } = setup();
    gateway.state!.voice.streams = [stream("A"), stream("B")];
    await gateway.setStreamAudio("A", 0.8, false);
    expect(gateway.state!.voice.audibleStreamId).toBe("A");
    await gateway.setStreamAudio("B", 2, false);
    expect(gateway.state!.voice.streams.map((entry) => [entry.id, entry.audioMuted, entry.audioVolume])).toEqual([
      ["A", true, 0.8],
      ["B", false, 1],
    ]);
    expect(gateway.state!.voice.audibleStreamId).toBe("B");
    await gateway.setStreamAudio("B", 1, true);
    expect(gateway.state!.voice.audibleStreamId).toBeNull();
  });

  it("opening Watch on a beacon without a stream makes a live, muted, balanced stream and selects it", async () => {
    const { gateway } = setup();
    gateway.state!.town.liveStreams = [
      {
        leaseId: "L7",
        townId: "t1",
        townName: "Town one",
        roomId: "den",
        roomName: "",
        publisherId: "u-friend",
        publisherName: "Wick",
        expiresAt: "",
        audience: "town",
      },
    ];
    await gateway.openStreamViewer();
    expect(gateway.state!.voice).toMatchObject({ selectedStreamId: "L7", streamViewerOpen: true });
    expect(gateway.state!.voice.streams[0]).toMatchObject({
      id: "L7",
      status: "live",
      audioMuted: true,
      quality: "balanced",
      roomName: "Voice room",
    });
    await gateway.closeStreamViewer();
    expect(gateway.state!.voice.streamViewerOpen).toBe(false);
    expect(gateway.streamViewerOpenIntent).toBe(false);
  });
});

describe("Studio operations", () => {
  it("in a browser the probe answers the not-enabled record and gated operations refuse, invoking nothing", async () => {
    const { gateway, studioCalls } = setup();
    expect(await gateway.probeStudioEngine()).toEqual({
      available: false,
      version: "",
      protocolVersion: 1,
      backend: "unavailable",
      capabilities: [],
      error: streamLeaseSentences.engineNotEnabled,
    });
    expect(await gateway.listStudioVideoDevices()).toEqual([]);
    expect(await gateway.isStudioExternalOutputConfigured()).toBe(false);
    await expect(gateway.setStudioRecording(true)).rejects.toThrow(streamLeaseSentences.recordingWindowsOnly);
    await expect(gateway.addStudioBrowserSource("https://overlay.test")).rejects.toThrow(
      "Browser sources are not enabled for this Town.",
    );
    await expect(gateway.startStudioBroadcast({ mode: "screen" })).rejects.toThrow(
      "Join a voice room before opening the Studio transmitter.",
    );
    expect(studioCalls).toEqual([]);
  });

  it("a failed Studio start stops the engine, releases the lease and reports the failure", async () => {
    const { gateway, joinCall, studioCalls, order, share } = setup({
      capabilities: { platform: "windows", studioNative: true, studioWebcam: true },
      answers: {
        "studio deviceBinding": "binding",
        "studio engineStart": new Error("Studio engine rejected the request."),
      },
    });
    await joinCall();
    await expect(gateway.startStudioBroadcast({ mode: "screen_camera", includeMicrophone: true })).rejects.toThrow(
      "Studio engine rejected the request.",
    );
    expect(order).toEqual([`POST ${LEASE_PATH}`, `POST ${LEASE_PATH}/L1/publisher-session`, `DELETE ${LEASE_PATH}/L1`]);
    expect(studioCalls.map((call) => call.split(" ")[0])).toEqual(["deviceBinding", "engineStart", "engineStop"]);
    expect(share()).toMatchObject({
      status: "failed",
      quality: "balanced",
      error: "Studio engine rejected the request.",
    });
    expect(gateway.screenShareLease).toBeNull();
  });
});

const T = TOWNS.ember;
const open = (sentence: string) => ({ fails: `Open a Town before ${sentence}` });

const clipRows: OperationRow[] = [
  {
    name: "requestStreamClip",
    call: (gw) => gw.requestStreamClip("lease-ember-friend", 30),
    request: {
      method: "POST",
      path: () => `/towns/${T}/stream-clips`,
      body: { lease_id: "lease-ember-friend", duration_seconds: 30 },
    },
    noTown: open("requesting a clip"),
    after: "none",
  },
  {
    name: "decideStreamClip",
    call: (gw, id) => gw.decideStreamClip(id("clip-1"), true, false),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/stream-clips/${seg("clip-1")}`,
      body: { approve: true, mic_included: false },
    },
    noTown: open("reviewing a clip request"),
    after: "none",
  },
  {
    name: "finalizeStreamClip",
    call: (gw, id) => gw.finalizeStreamClip(id("clip-1"), "media-1", "Clutch"),
    request: {
      method: "POST",
      path: (seg) => `/towns/${T}/stream-clips/${seg("clip-1")}/finalize`,
      body: { media_asset_id: "media-1", caption: "Clutch" },
    },
    noTown: open("publishing a clip"),
    after: "none",
    check: (post) => expect(post).toMatchObject({ body: "Clutch" }),
  },
];

describe("stream clip operations", () => {
  runOperationTable(clipRows);
});
