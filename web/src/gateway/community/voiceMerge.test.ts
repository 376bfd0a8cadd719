import { describe, expect, it } from "vitest";
import type { VoiceRoom } from "../../community/records";
import { createPrototypeState } from "../local/seed";
import type { VoiceState } from "../state";
import { mergeVoiceSnapshot, type VoiceMergeInput } from "./refresh";

const base = (): VoiceState => {
  const voice = createPrototypeState(0).voice;
  delete voice.diagnostics;
  return { ...voice, pushToTalk: true, qualityProfile: "hifi" };
};

const rooms: VoiceRoom[] = [
  {
    id: "lounge",
    name: "The Lounge",
    kind: "lounge",
    participants: [
      {
        profileId: "me",
        muted: true,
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

const inLounge = { voiceTownId: "town-1", voiceRoomId: "lounge", voiceTownName: "", voiceRoomName: "" };
const noCall = { voiceTownId: null, voiceRoomId: null, voiceTownName: "", voiceRoomName: "" };

function merge(change: {
  earlier?: Partial<VoiceState> | null;
  gw?: Partial<VoiceMergeInput["gw"]>;
  connected?: boolean;
  beacons?: VoiceMergeInput["beacons"];
}) {
  const earlier = change.earlier === null ? null : { ...base(), pushToTalk: false, ...change.earlier };
  return mergeVoiceSnapshot({
    base: base(),
    earlier,
    gw: {
      ...noCall,
      liveVoiceEnabled: true,
      streamViewerOpenIntent: false,
      streamViewerLayoutIntent: null,
      ...change.gw,
    },
    connected: change.connected ?? false,
    userId: "me",
    town: { id: "town-1", name: "Ember Hollow" },
    rooms,
    beacons: change.beacons ?? [],
    profiles: [],
    now: "2026-06-10T18:00:00.000Z",
  });
}

describe("the voice part of a snapshot", () => {
  it.each([
    [
      "a connected call keeps the room, the user's own mute and the encryption",
      { gw: inLounge, connected: true, earlier: { encrypted: true, muted: false, mediaStatus: "connected" } },
      {
        roomId: "lounge",
        townId: "town-1",
        townName: "Ember Hollow",
        roomName: "The Lounge",
        connection: "connected",
        mediaStatus: "connected",
        muted: true,
        encrypted: true,
      },
    ],
    [
      "a call still connecting stays in the state",
      { gw: inLounge, earlier: { connection: "connecting", mediaStatus: "connecting" } },
      { roomId: "lounge", connection: "connecting", mediaStatus: "connecting", encrypted: false },
    ],
    [
      "a failed call is gone but its status and text stay",
      {
        gw: inLounge,
        earlier: { connection: "disconnected", mediaStatus: "failed", mediaError: "Voice connection closed" },
      },
      {
        roomId: null,
        townId: null,
        townName: "",
        roomName: "",
        connection: "disconnected",
        mediaStatus: "failed",
        mediaError: "Voice connection closed",
      },
    ],
    [
      "no live voice says so even after a join",
      { gw: { ...inLounge, liveVoiceEnabled: false }, connected: true, earlier: { mediaStatus: "connected" } },
      { mediaStatus: "unavailable", mediaError: "Encrypted voice is not configured on this host" },
    ],
    [
      "outside a call the status rests at ready",
      { earlier: { mediaStatus: "connected", encrypted: true } },
      { roomId: null, connection: "disconnected", mediaStatus: "ready", encrypted: false },
    ],
  ])("%s", (_, input, expected) => {
    expect(merge(input as Parameters<typeof merge>[0])).toMatchObject(expected);
  });

  it("a first snapshot takes the stored choices and the default device lists", () => {
    const voice = merge({ earlier: null });
    expect(voice).toMatchObject({
      pushToTalk: true,
      qualityProfile: "hifi",
      inputDevices: [{ id: "default", label: "Default microphone" }],
      outputDevices: [{ id: "default", label: "Default speakers" }],
      microphoneTestActive: false,
      screenShare: { status: "idle", publisherId: null },
    });
    expect(voice).not.toHaveProperty("diagnostics");
  });

  it("a later snapshot keeps the page's choices, devices and measurements", () => {
    const diagnostics = { bitrateKbps: 40, codec: "opus" };
    const voice = merge({ earlier: { inputDevices: [{ id: "usb", label: "USB" }], diagnostics, pushToTalk: false } });
    expect(voice).toMatchObject({ pushToTalk: false, inputDevices: [{ id: "usb", label: "USB" }], diagnostics });
  });

  it("a stream marked failed returns to live keeping its text; a paused focused stream stays paused", () => {
    const beacon = (lease: string, holder: string) => ({
      lease_id: lease,
      town_id: "town-1",
      town_name: "Ember Hollow",
      room_id: "lounge",
      holder_user_id: holder,
      audience: "town",
    });
    const earlier = merge({ beacons: [beacon("L1", "ana"), beacon("L2", "bo")] });
    earlier.streams[0] = { ...earlier.streams[0], status: "failed", error: "Unencrypted stream blocked" };
    earlier.screenShare = { ...earlier.screenShare, publisherId: "bo", status: "paused" };
    const voice = merge({ earlier, beacons: [beacon("L1", "ana"), beacon("L2", "bo")] });
    expect(voice.streams.map((stream) => [stream.id, stream.status, stream.error])).toEqual([
      ["L1", "live", "Unencrypted stream blocked"],
      ["L2", "paused", ""],
    ]);
  });
});
