import { describe, expect, it, vi } from "vitest";
import { ACCOUNTS, TOWNS } from "../../../../tests/fake-service/fixtures";
import { CommunityWorld } from "../../../../tests/fake-service/world";
import { memoryCallMemory, signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import { createFakeLiveKit, type FakeLiveKitScript } from "../../../voice/fakeLiveKit";
import { VoiceMedia } from "../../../voice/engine";
import { applyVoiceUpdate } from "../../../voice/options";
import { createPrototypeState } from "../../local/seed";
import { cloneState, type GatewayState } from "../../state";
import type { CommunityGatewayOptions } from "../context";
import * as account from "./account";
import * as roads from "./roads";
import * as voice from "./voice";
import type { VoiceContext } from "./voice";

interface Call {
  method: string;
  path: string;
  body?: unknown;
}

type Answer = unknown | Error | (() => Promise<unknown>);

const grantWire = {
  url: "wss://media.test",
  token: "t",
  e2ee_key: "k",
  room_name: "r",
  participant_identity: "corin",
  expires_at: "",
};

/** A gateway voice context over a real voice engine on the scripted SDK, and a service that logs calls. */
function setup(options: { answers?: Record<string, Answer>; sdk?: FakeLiveKitScript; confirm?: boolean } = {}) {
  const calls: Call[] = [];
  const answers: Record<string, Answer> = {
    "POST /towns/town-1/voice/lounge/media-session": grantWire,
    ...options.answers,
  };
  const sdk = createFakeLiveKit(options.sdk);
  const state: GatewayState = createPrototypeState(0);
  state.experienceMode = "community";
  state.town.id = "town-1";
  state.town.name = "Ember Hollow";
  state.town.voiceRooms = [
    {
      id: "lounge",
      name: "The Lounge",
      kind: "lounge",
      participants: [
        {
          profileId: "wick",
          muted: false,
          deafened: false,
          speaking: false,
          latencyMs: 0,
          volume: 1,
          connectionQuality: "unknown",
        },
      ],
    },
    { id: "quiet", name: "Quiet Build", kind: "quiet", participants: [] },
  ];
  const confirm = vi.fn(async () => options.confirm ?? true);
  const memory = memoryCallMemory();
  const gw: VoiceContext & { state: GatewayState } = {
    state,
    townId: "town-1",
    api: {
      async request<T>(path: string, init: RequestInit = {}): Promise<T> {
        const method = init.method ?? "GET";
        calls.push({ method, path, ...(init.body ? { body: JSON.parse(String(init.body)) } : {}) });
        const answer = answers[`${method} ${path}`] ?? {};
        if (answer instanceof Error) throw answer;
        if (typeof answer === "function") return (await (answer as () => Promise<unknown>)()) as T;
        return answer as T;
      },
    },
    voiceMedia: null as unknown as VoiceMedia,
    voiceSwitchSequence: 0,
    voiceSwitchFlight: Promise.resolve(),
    voiceTownId: null,
    voiceRoomId: null,
    voiceTownName: "",
    voiceRoomName: "",
    liveVoiceEnabled: true,
    nativeMobileVoice: false,
    callMemory: memory,
    voiceConnected: () => gw.voiceMedia.connected,
    mutate(change) {
      const draft = cloneState(gw.state);
      change(draft);
      gw.state = draft;
    },
    refresh: vi.fn(async () => undefined),
    persistLocalPreferences: vi.fn(async () => undefined),
    confirmVoiceSwitch: confirm,
  };
  // The engine's reports reach the state the way the gateway folds them in.
  gw.voiceMedia = new VoiceMedia(
    (patch) =>
      gw.mutate((draft) => {
        applyVoiceUpdate(draft, patch);
        if (patch.status === "connecting" || patch.status === "connected" || patch.status === "reconnecting")
          draft.voice.connection = patch.status;
        else if (patch.status) draft.voice.connection = "disconnected";
      }),
    async () => undefined,
    undefined,
    { loadSdk: async () => sdk.module, createWorker: () => ({ terminate() {} }) as unknown as Worker },
  );
  const service = () => calls.map((call) => `${call.method} ${call.path}`);
  return { gw, calls, service, sdk, confirm, memory };
}

const JOIN_LOUNGE = [
  "GET /towns/town-1/voice/lounge/preflight",
  "POST /towns/town-1/voice/lounge/join",
  "POST /towns/town-1/voice/lounge/media-session",
];

describe("joining voice rooms", () => {
  it("joins through preflight, join and media session, then shows the call", async () => {
    const { gw, service, sdk } = setup();
    await voice.joinVoice(gw, "lounge");
    expect(service()).toEqual(JOIN_LOUNGE);
    expect(sdk.keys).toEqual(["k"]);
    expect(gw.state.voice).toMatchObject({
      roomId: "lounge",
      townId: "town-1",
      townName: "Ember Hollow",
      roomName: "The Lounge",
      connection: "connected",
      mediaStatus: "connected",
      encrypted: true,
    });
    expect([gw.voiceTownId, gw.voiceRoomId]).toEqual(["town-1", "lounge"]);
    expect(gw.refresh).toHaveBeenCalledTimes(1);
  });

  it("without a microphone the join succeeds listen-only and the Voice view gets the plain line", async () => {
    const { gw, service } = setup({ sdk: { noMicrophone: true } });
    await voice.joinVoice(gw, "lounge");
    expect(service()).toEqual(JOIN_LOUNGE);
    expect(gw.state.voice).toMatchObject({
      roomId: "lounge",
      connection: "connected",
      mediaStatus: "connected",
      mediaError: "No microphone found — you can listen; choose a device in Settings to talk",
    });
  });

  it("joining the room already joined sends no request", async () => {
    const { gw, calls } = setup();
    await voice.joinVoice(gw, "lounge");
    calls.length = 0;
    await voice.joinVoice(gw, "lounge");
    expect(calls).toEqual([]);
  });

  it("without live voice the join is refused as unavailable; a Road join resolves without joining", async () => {
    const { gw, calls } = setup();
    gw.liveVoiceEnabled = false;
    await expect(voice.joinVoice(gw, "lounge")).rejects.toThrow(
      "Encrypted voice is not available on this community host",
    );
    await expect(roads.joinRoadVoice(gw, "town-2", "Far Town", "hall", "Hall")).resolves.toBeUndefined();
    expect(gw.state.voice).toMatchObject({
      mediaStatus: "unavailable",
      mediaError: "Encrypted voice is not available on this community host",
    });
    expect(calls).toEqual([]);
  });

  it("two joins back to back: the first is superseded before joining, the service sees one join", async () => {
    const { gw, service } = setup({ answers: { "POST /towns/town-1/voice/quiet/media-session": grantWire } });
    const first = voice.joinVoice(gw, "lounge");
    const second = voice.joinVoice(gw, "quiet");
    await expect(first).rejects.toThrow("Room switch superseded");
    await second;
    expect(service().filter((call) => call.endsWith("/join"))).toEqual(["POST /towns/town-1/voice/quiet/join"]);
    expect(gw.state.voice.roomId).toBe("quiet");
  });

  it("a switch overtaken while connecting is undone and told to the service", async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { gw, service } = setup({
      sdk: { connect: () => held },
      answers: { "POST /towns/town-1/voice/quiet/media-session": grantWire },
    });
    const first = voice.joinVoice(gw, "lounge");
    await vi.waitFor(() => expect(service()).toContain("POST /towns/town-1/voice/lounge/media-session"));
    const leave = voice.leaveVoice(gw);
    release();
    await leave;
    await expect(first).rejects.toThrow();
    const joins = service().filter((call) => call.endsWith("/join")).length;
    const leaves = service().filter((call) => call.endsWith("/voice/leave")).length;
    expect(leaves).toBeGreaterThanOrEqual(joins);
    expect(gw.state.voice).toMatchObject({ roomId: null, connection: "disconnected" });
  });

  it("switching rooms asks first; a refusal keeps the call and leaves nothing on the service", async () => {
    const { gw, service, confirm } = setup({ confirm: false });
    await voice.joinVoice(gw, "lounge");
    gw.state.voice.streams = [{ local: true } as GatewayState["voice"]["streams"][number]];
    const before = service().length;
    await expect(voice.joinVoice(gw, "quiet")).rejects.toThrow("Room switch cancelled");
    expect(confirm).toHaveBeenCalledWith("Ember Hollow · Quiet Build", true);
    expect(service().slice(before)).toEqual(["GET /towns/town-1/voice/quiet/preflight"]);
    expect(gw.state.voice).toMatchObject({ roomId: "lounge", connection: "connected" });
    expect(gw.voiceMedia.connected).toBe(true);
  });

  it("a refused preflight rejects with the service's sentence before anything is left", async () => {
    const { gw, service } = setup({
      answers: { "GET /towns/town-1/voice/quiet/preflight": new Error("This room is full") },
    });
    await voice.joinVoice(gw, "lounge");
    await expect(voice.joinVoice(gw, "quiet")).rejects.toThrow("This room is full");
    expect(service()).not.toContain("DELETE /towns/town-1/voice/leave");
    expect(gw.state.voice.roomId).toBe("lounge");
  });

  it("a failed media connection clears the call, shows the engine's sentence and tells the service to leave", async () => {
    const unreachable = "The voice server could not be reached. Check your connection and join again.";
    const { gw, service } = setup({
      sdk: {
        connect: () =>
          Promise.reject(
            Object.assign(new Error("could not establish pc connection"), { name: "ConnectionError", reason: 1 }),
          ),
      },
    });
    await expect(voice.joinVoice(gw, "lounge")).rejects.toThrow(unreachable);
    expect(service()).toEqual([...JOIN_LOUNGE, "DELETE /towns/town-1/voice/leave"]);
    expect(gw.state.voice).toMatchObject({
      roomId: null,
      townId: null,
      townName: "",
      roomName: "",
      connection: "disconnected",
      mediaStatus: "failed",
      encrypted: false,
      mediaError: unreachable,
    });
    expect([gw.voiceTownId, gw.voiceRoomId, gw.voiceTownName, gw.voiceRoomName]).toEqual([null, null, "", ""]);
  });

  it("a failure the engine rewords rejects with the new text and keeps the original as its cause", async () => {
    const original = new Error("Failed to execute 'setConfiguration' on 'RTCPeerConnection'");
    const { gw } = setup({ sdk: { connect: () => Promise.reject(original) } });
    const failure = (await voice.joinVoice(gw, "lounge").catch((error: unknown) => error)) as Error;
    expect(failure.message).toMatch(/^This browser could not configure voice/);
    expect(failure.cause).toBe(original);
  });
});

describe("a call cut short by a restart of the page", () => {
  it("is kept while joined and forgotten on leaving; a page that starts with one kept leaves it and says why", async () => {
    const first = setup();
    await voice.joinVoice(first.gw, "lounge");
    const kept = [...first.memory.kept.values()];
    expect(kept.map((text) => JSON.parse(text))).toEqual([
      { townId: "town-1", roomId: "lounge", roomName: "The Lounge" },
    ]);

    // The page starts again with that call kept: the service hears the leave, the Voice view the reason.
    const restarted = setup();
    restarted.memory.kept.set("quillora.voice-call", kept[0]);
    await voice.endInterruptedCall(restarted.gw);
    expect(restarted.service()).toEqual(["DELETE /towns/town-1/voice/leave"]);
    expect(restarted.gw.state.voice.mediaError).toBe(
      "Your voice call in The Lounge ended because Quillora's page restarted. Join the room again to talk.",
    );
    expect(restarted.memory.kept.size).toBe(0);
    await voice.endInterruptedCall(restarted.gw);
    expect(restarted.service()).toHaveLength(1);

    await voice.leaveVoice(first.gw);
    expect(first.memory.kept.size).toBe(0);
  });

  it.each([["not json"], ['{"roomId":"lounge"}'], ["null"]])(
    "a kept value %s is dropped without a request",
    async (text) => {
      const { gw, service, memory } = setup();
      memory.kept.set("quillora.voice-call", text);
      await voice.endInterruptedCall(gw);
      expect(service()).toEqual([]);
      expect(gw.state.voice.mediaError).toBe("");
      expect(memory.kept.size).toBe(0);
    },
  );
});

describe("leaving, mute and deafen", () => {
  it("a leave closes the media first, then tells the service, then clears the room", async () => {
    const { gw, service } = setup();
    await voice.joinVoice(gw, "lounge");
    await voice.leaveVoice(gw);
    expect(service().at(-1)).toBe("DELETE /towns/town-1/voice/leave");
    expect(gw.state.voice).toMatchObject({
      roomId: null,
      townId: null,
      connection: "disconnected",
      mediaStatus: "ready",
    });
    expect(gw.voiceMedia.connected).toBe(false);
  });

  it("a refused leave rejects with the media already closed", async () => {
    const { gw } = setup({ answers: { "DELETE /towns/town-1/voice/leave": new Error("Service unavailable") } });
    await voice.joinVoice(gw, "lounge");
    await expect(voice.leaveVoice(gw)).rejects.toThrow("Service unavailable");
    expect(gw.voiceMedia.connected).toBe(false);
  });

  it("deafening sends only {deafened} and shows the user muted and deafened", async () => {
    const { gw, calls } = setup();
    await voice.joinVoice(gw, "lounge");
    await voice.setDeafened(gw, true);
    expect(calls.at(-1)).toEqual({ method: "PATCH", path: "/towns/town-1/voice/state", body: { deafened: true } });
    expect(gw.state.voice).toMatchObject({ muted: true, deafened: true });
    await voice.setMuted(gw, false);
    expect(calls.at(-1)).toEqual({ method: "PATCH", path: "/towns/town-1/voice/state", body: { muted: false } });
  });

  it("outside a call mute is only local", async () => {
    const { gw, calls } = setup();
    await voice.setMuted(gw, true);
    expect(calls).toEqual([]);
    expect(gw.state.voice.muted).toBe(true);
  });
});

describe("stored voice choices and presence", () => {
  it("a volume of 2 is stored as 1.4 in the state and on every room's participant with that profile", async () => {
    const { gw } = setup();
    gw.state.town.voiceRooms[1].participants.push({ ...gw.state.town.voiceRooms[0].participants[0] });
    await voice.setParticipantVolume(gw, "wick", 2);
    expect(gw.state.voice.participantVolumes.wick).toBe(1.4);
    expect(gw.state.town.voiceRooms.flatMap((room) => room.participants).map((entry) => entry.volume)).toEqual([
      1.4, 1.4,
    ]);
    expect(gw.persistLocalPreferences).toHaveBeenCalled();
  });

  it.each([
    ["playing", `  ${"a".repeat(200)}  `, { status: "playing", activity: "a".repeat(120) }],
    ["playing", "   ", { status: "playing" }],
    ["online", "Valheim", { status: "online" }],
  ])("presence %s with %j sends %j", async (status, activity, body) => {
    const { gw, calls } = setup();
    const own = gw.state.town.profiles.find((profile) => profile.id === gw.state.currentProfileId)!;
    own.activitySource = "steam";
    own.steamAppId = 892970;
    await account.setPresence(gw, status, activity);
    expect(calls).toEqual([{ method: "POST", path: "/towns/town-1/presence", body }]);
    const after = gw.state.town.profiles.find((profile) => profile.id === gw.state.currentProfileId)!;
    expect(after).toMatchObject({ status });
    expect(after.game).toBe((body as { activity?: string }).activity);
    expect(after).not.toHaveProperty("activitySource");
    expect(after).not.toHaveProperty("steamAppId");
  });
});

describe("against the fake community service", () => {
  const fake = useFakeService();
  const media = {
    url: "wss://media.test",
    token: ({ room, identity }: { room: string; identity: string }) => `token:${room}:${identity}`,
  };
  const lastChange = () => fake.service.log.filter((entry) => entry.method !== "GET").at(-1);

  /** A voice engine on the scripted SDK `sdk`. */
  const engineOn =
    (sdk: ReturnType<typeof createFakeLiveKit>): NonNullable<CommunityGatewayOptions["voiceMedia"]> =>
    (callbacks) =>
      new VoiceMedia(callbacks.onUpdate, callbacks.onHeartbeat, callbacks.onLocalScreenShareEnded, {
        loadSdk: async () => sdk.module,
        createWorker: () => ({ terminate() {} }) as unknown as Worker,
      });

  /** The owner's gateway, loaded, over a service with media and a voice engine on the scripted SDK. */
  async function withMedia() {
    fake.world = new CommunityWorld(fake.service, { media, announceWrites: false });
    const sdk = createFakeLiveKit();
    const { gateway } = signedInGateway("owner", { voiceMedia: engineOn(sdk) });
    await gateway.load();
    return { gateway, sdk };
  }

  it("a page that starts again in the middle of a call takes the user out of the room and says why", async () => {
    fake.world = new CommunityWorld(fake.service, { media, announceWrites: false });
    const session = memoryCallMemory();
    const engine = () => engineOn(createFakeLiveKit());
    const before = signedInGateway("owner", { voiceMedia: engine(), callMemory: session }).gateway;
    await before.load();
    await before.joinVoice("room-ember-game");
    const inGameNight = (gateway: typeof before) =>
      gateway
        .state!.town.voiceRooms.find((room) => room.id === "room-ember-game")!
        .participants.some((entry) => entry.profileId === ACCOUNTS.owner.id);
    expect(inGameNight(before)).toBe(true);

    // The page's renderer ends: its media is gone without a leave; the new page finds the call kept.
    const after = signedInGateway("owner", { voiceMedia: engine(), callMemory: session }).gateway;
    await after.load();
    expect(inGameNight(after)).toBe(false);
    expect(after.state!.voice).toMatchObject({
      roomId: null,
      mediaError: "Your voice call in Game night ended because Quillora's page restarted. Join the room again to talk.",
    });
  });

  it("joins a room with the service's grant, deafens, and leaves; the snapshot shows the user in and out", async () => {
    const { gateway, sdk } = await withMedia();
    const calls = () =>
      fake.service.log
        .filter(
          (entry) => (entry.path.includes("/voice/") && entry.method !== "GET") || entry.path.endsWith("/preflight"),
        )
        .map((entry) => `${entry.method} ${entry.path}`);
    const inRoom = () =>
      gateway.state!.town.voiceRooms.find((room) =>
        room.participants.some((entry) => entry.profileId === ACCOUNTS.owner.id),
      )?.id;

    await gateway.joinVoice("room-ember-game");
    expect(calls()).toEqual([
      "GET /towns/town-ember/voice/room-ember-game/preflight",
      "POST /towns/town-ember/voice/room-ember-game/join",
      "POST /towns/town-ember/voice/room-ember-game/media-session",
    ]);
    expect(sdk.log).toContain("connect wss://media.test autoSubscribe=true");
    expect(sdk.keys).toHaveLength(1);
    expect(gateway.state!.voice).toMatchObject({
      roomId: "room-ember-game",
      roomName: "Game night",
      connection: "connected",
      encrypted: true,
    });
    expect(inRoom()).toBe("room-ember-game");

    await gateway.setDeafened(true);
    expect(lastChange()).toMatchObject({
      method: "PATCH",
      path: "/towns/town-ember/voice/state",
      body: { deafened: true },
    });
    expect(gateway.state!.voice).toMatchObject({ muted: true, deafened: true });

    await gateway.leaveVoice();
    expect(calls().at(-1)).toBe("DELETE /towns/town-ember/voice/leave");
    expect(gateway.state!.voice).toMatchObject({ roomId: null, connection: "disconnected", mediaStatus: "ready" });
    expect(inRoom()).toBeUndefined();
  });

  it("a refused heartbeat shows the call reconnecting until the service accepts one again", async () => {
    const { gateway } = await withMedia();
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      await gateway.joinVoice("room-ember-game");
      const heartbeat = "/towns/town-ember/voice/heartbeat";
      const heartbeats = () => fake.service.log.filter((entry) => entry.path === heartbeat).length;
      fake.service.on("POST", heartbeat, { status: 409, body: { detail: "Not in this room" } });
      await vi.advanceTimersByTimeAsync(20_000);
      await vi.waitFor(() =>
        expect(gateway.state!.voice).toMatchObject({ connection: "reconnecting", mediaStatus: "reconnecting" }),
      );
      fake.service.off("POST", heartbeat);
      await vi.advanceTimersByTimeAsync(20_000);
      await vi.waitFor(() => expect(heartbeats()).toBe(2));
      await vi.waitFor(() =>
        expect(gateway.state!.voice).toMatchObject({
          connection: "connected",
          mediaStatus: "connected",
          roomId: "room-ember-game",
        }),
      );
    } finally {
      vi.useRealTimers();
      await gateway.leaveVoice();
    }
  });

  it("a service without media for its rooms fails the join cleanly", async () => {
    const { gateway } = signedInGateway("owner");
    await gateway.load();
    await expect(gateway.joinVoice("room-ember-game")).rejects.toThrow("Voice media is not available on this host");
    expect(lastChange()).toMatchObject({ method: "DELETE", path: "/towns/town-ember/voice/leave" });
    expect(gateway.state!.voice).toMatchObject({ roomId: null, connection: "disconnected", mediaStatus: "failed" });
  });
});

const T = TOWNS.ember;
const skips = { answers: undefined };

const roomRows: OperationRow[] = [
  {
    name: "createVoiceRoom",
    call: (gw) => gw.createVoiceRoom("Raid room"),
    request: { method: "POST", path: () => `/towns/${T}/voice`, body: { name: "Raid room" } },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.voiceRooms.map((room) => room.name)).toContain("Raid room"),
  },
  {
    name: "renameVoiceRoom",
    call: (gw, id) => gw.renameVoiceRoom(id("room-ember-lounge"), "Den"),
    request: { method: "PATCH", path: (seg) => `/towns/${T}/voice/${seg("room-ember-lounge")}`, body: { name: "Den" } },
    noTown: skips,
    after: "refresh",
    check: (_a, state) =>
      expect(state.town.voiceRooms.find((room) => room.id === "room-ember-lounge")?.name).toBe("Den"),
  },
  {
    name: "renameVoiceRoom without manage_voice",
    account: "friend",
    call: (gw, id) => gw.renameVoiceRoom(id("room-ember-lounge"), "Den"),
    request: null,
    noTown: skips,
    after: "none",
  },
];

describe("voice room operations", () => {
  runOperationTable(roomRows);
});
