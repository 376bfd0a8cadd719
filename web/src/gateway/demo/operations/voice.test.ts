import { afterEach, describe, expect, it, vi } from "vitest";
import type { GatewayState } from "../../state";
import { PrototypeGateway } from "../gateway";
import { HOST_PERSONA } from "../seed";
import { DEMO_JOIN_MS } from "./voice";

async function setup() {
  const gateway = new PrototypeGateway({ persistence: { load: async () => null, save: async () => undefined, clear: async () => undefined } });
  let state = await gateway.load();
  gateway.subscribe((next) => (state = next));
  return { gateway, state: () => state };
}

const roomsOf = (state: GatewayState, profileId = HOST_PERSONA) =>
  state.town.voiceRooms.filter((room) => room.participants.some((entry) => entry.profileId === profileId)).map((room) => room.id);

afterEach(() => {
  vi.useRealTimers();
});

describe("demo voice", () => {
  it("a join shows connecting, then the user in the room after 420 ms; the next join moves the user", async () => {
    vi.useFakeTimers();
    const { gateway, state } = await setup();
    const joining = gateway.joinVoice("quiet");
    await vi.advanceTimersByTimeAsync(0);
    expect(state().voice).toMatchObject({ connection: "connecting", roomId: "quiet", roomName: "Quiet Build" });
    expect(roomsOf(state())).toEqual([]);
    await vi.advanceTimersByTimeAsync(DEMO_JOIN_MS);
    await joining;
    expect(state().voice.connection).toBe("connected");
    expect(state().town.voiceRooms.find((room) => room.id === "quiet")!.participants).toEqual([
      expect.objectContaining({ profileId: HOST_PERSONA, latencyMs: 34, speaking: false }),
    ]);

    const next = gateway.joinVoice("lounge");
    await vi.advanceTimersByTimeAsync(DEMO_JOIN_MS);
    await next;
    expect(roomsOf(state())).toEqual(["lounge"]);
  });

  it("a leave during the join wins: disconnected and in no room", async () => {
    vi.useFakeTimers();
    const { gateway, state } = await setup();
    const joining = gateway.joinVoice("lounge");
    await vi.advanceTimersByTimeAsync(0);
    await gateway.leaveVoice();
    await vi.advanceTimersByTimeAsync(DEMO_JOIN_MS);
    await joining;
    expect(state().voice).toMatchObject({ connection: "disconnected", roomId: null, townId: null, roomName: "" });
    expect(roomsOf(state())).toEqual([]);
  });

  it("a full Town or an unknown room changes nothing", async () => {
    const { gateway, state } = await setup();
    const others = state().town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
    await gateway.joinVoice("missing");
    expect(state().voice.connection).toBe("disconnected");
    (gateway as unknown as { state: GatewayState }).state.town.voiceLimit = others;
    await gateway.joinVoice("quiet");
    expect(state().voice.connection).toBe("disconnected");
  });

  it("deafening mutes and undeafening keeps the mute; volumes and cue volumes are clamped", async () => {
    const { gateway, state } = await setup();
    await gateway.setDeafened(true);
    expect(state().voice).toMatchObject({ deafened: true, muted: true });
    await gateway.setDeafened(false);
    expect(state().voice).toMatchObject({ deafened: false, muted: true });
    await gateway.setParticipantVolume("wick", 3);
    expect(state().voice.participantVolumes.wick).toBe(1.4);
    expect(state().town.voiceRooms.flatMap((room) => room.participants).find((entry) => entry.profileId === "wick")!.volume).toBe(1.4);
    await gateway.setParticipantVolume("wick", Number.NaN);
    expect(state().voice.participantVolumes.wick).toBe(1);
    await gateway.setVoiceEventSounds(true, 5);
    expect(state().voice.eventSoundsVolume).toBe(2);
  });

  it("presence while playing names the game, or a game; other statuses name none", async () => {
    const { gateway, state } = await setup();
    const own = () => state().town.profiles.find((profile) => profile.id === HOST_PERSONA)!;
    await gateway.setPresence("playing", "  Valheim ");
    expect(own()).toMatchObject({ status: "playing", game: "Valheim" });
    await gateway.setPresence("playing");
    expect(own().game).toBe("a game");
    await gateway.setPresence("online", "Valheim");
    expect(own()).not.toHaveProperty("game");
  });

  it("the microphone test shows a fixed level and opens nothing", async () => {
    const { gateway, state } = await setup();
    await gateway.startMicrophoneTest(true);
    expect(state().voice).toMatchObject({ microphoneTestActive: true, microphoneListenback: true, microphoneTestLevel: 0.68 });
    await gateway.stopMicrophoneTest();
    expect(state().voice).toMatchObject({ microphoneTestActive: false, microphoneListenback: false, microphoneTestLevel: 0 });
  });
});
