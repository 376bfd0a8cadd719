import { describe, expect, it } from "vitest";
import { createPrototypeState } from "../gateway/local/seed";
import type { GatewayState } from "../gateway";
import { layoutSize, voiceStripStatus } from "./layout";
import {
  destinationsFor,
  hasSomethingToWatch,
  moreDestinations,
  phoneDestinations,
  readHand,
  townCrest,
  unreadSuffix,
  writeHand,
} from "./navigation";

const NOW = Date.parse("2026-03-01T20:00:00Z");

function state(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const draft = createPrototypeState(NOW);
  change(draft);
  return draft;
}

describe("layoutSize", () => {
  it.each([
    [1500, 1.3, "auto", "compact"],
    [1500, 0.9, "auto", "wide"],
    [1240, 1, "auto", "wide"],
    [1239, 1, "auto", "compact"],
    [760, 1, "auto", "compact"],
    [759, 1, "auto", "narrow"],
    [1600, 1, "compact", "compact"],
    [1239, 1, "expanded", "compact"],
    [1600, 1, "expanded", "wide"],
    [900, 1.3, "expanded", "narrow"],
  ])("%i px at %f with %s is %s", (width, scale, preference, expected) => {
    expect(layoutSize(width, scale, preference)).toBe(expected);
  });
});

describe("voiceStripStatus", () => {
  type Voice = Partial<GatewayState["voice"]>;
  const strip = (voice: Voice, mode: GatewayState["experienceMode"] = "community") =>
    voiceStripStatus(
      state((draft) => {
        draft.experienceMode = mode;
        Object.assign(draft.voice, { townId: draft.town.id, roomId: "lounge", roomName: "Old name", ...voice });
      }),
    );

  it.each<[string, Voice, GatewayState["experienceMode"], boolean, string]>([
    ["disconnected", { connection: "disconnected", mediaStatus: "connected" }, "community", false, "Not connected"],
    [
      "media failed",
      { connection: "connected", mediaStatus: "failed" },
      "community",
      false,
      "Connection needs attention",
    ],
    [
      "media reconnecting",
      { connection: "connected", mediaStatus: "reconnecting" },
      "community",
      false,
      "Reconnecting",
    ],
    ["joined, media not yet", { connection: "connected", mediaStatus: "connecting" }, "community", false, "Connecting"],
    ["connected", { connection: "connected", mediaStatus: "connected" }, "community", true, "Connected"],
    ["muted", { connection: "connected", mediaStatus: "connected", muted: true }, "community", true, "Muted"],
    [
      "deafened wins over muted",
      { connection: "connected", mediaStatus: "connected", muted: true, deafened: true },
      "community",
      true,
      "Deafened",
    ],
    ["the demo needs no media", { connection: "connected", mediaStatus: "ready" }, "prototype", true, "Connected"],
    ["connecting", { connection: "connecting", mediaStatus: "ready" }, "community", false, "Connecting"],
  ])("%s", (_name, voice, mode, connected, status) => {
    const result = strip(voice, mode);
    expect([result.connected, result.status]).toEqual([connected, status]);
  });

  it("names the room and Town of the voice Town, falling back to the voice record and the current Town", () => {
    const here = strip({ connection: "connected", mediaStatus: "connected" });
    expect([here.room, here.town]).toEqual(["The Lounge", "Sunday Survivors"]);
    const elsewhere = voiceStripStatus(
      state((draft) => {
        Object.assign(draft.voice, {
          connection: "connected",
          townId: "gone",
          townName: "Far Town",
          roomId: "x",
          roomName: "Den",
        });
      }),
    );
    expect([elsewhere.room, elsewhere.town]).toEqual(["Den", "Far Town"]);
    const bare = voiceStripStatus(
      state((draft) => Object.assign(draft.voice, { townId: "gone", townName: "", roomName: "" })),
    );
    expect([bare.room, bare.town]).toEqual(["Voice", "Sunday Survivors"]);
  });
});

describe("the Watch decision", () => {
  const stream = (status: string) =>
    ({ ...state().voice.streams[0], id: status, status }) as GatewayState["voice"]["streams"][number];
  const beacon = (expiresAt: string) => ({
    leaseId: "lease",
    townId: "t",
    townName: "T",
    roomId: "r",
    roomName: "R",
    publisherId: "p",
    publisherName: "P",
    expiresAt,
    audience: "town",
  });
  it.each<[string, string[], string[], boolean]>([
    ["nothing at all", [], [], false],
    ["only idle streams", ["idle", "idle"], [], false],
    ["a live stream", ["idle", "live"], [], true],
    ["a failed stream still opens the overlay", ["failed"], [], true],
    ["an expired Town stream", [], ["2026-03-01T19:59:59Z"], false],
    ["a Town stream ending later", [], ["2026-03-01T20:00:01Z"], true],
    ["an unreadable expiry", [], ["soon"], false],
  ])("%s", (_name, statuses, expiries, expected) => {
    const current = state((draft) => {
      draft.voice.streams = statuses.map(stream);
      draft.town.liveStreams = expiries.map(beacon);
    });
    expect(hasSomethingToWatch(current, NOW)).toBe(expected);
  });
});

describe("destinations", () => {
  const ids = (list: ReadonlyArray<{ id: string }>) => list.map((entry) => entry.id);
  const labels = (list: ReadonlyArray<{ label: string }>) => list.map((entry) => entry.label);

  it("lists each rail from the registry in its order", () => {
    expect(labels(destinationsFor(false))).toEqual([
      "Tonight",
      "Voice",
      "Feed",
      "Watch",
      "Game Spaces",
      "Events",
      "Chats",
      "Roads",
      "Server",
    ]);
    expect(ids(destinationsFor(true))).toEqual([
      "capital-home",
      "voice",
      "feed",
      "watch",
      "capital-live",
      "events",
      "messages",
      "capital-directory",
    ]);
    expect(labels(destinationsFor(true))).toEqual([
      "Capital Home",
      "Voice Plaza",
      "Commons",
      "Watch",
      "Live",
      "Events",
      "Chats",
      "Town Gates",
    ]);
  });

  it("orders the phone bar for each hand and place", () => {
    expect(labels(phoneDestinations(false, "right"))).toEqual(["Tonight", "Chats", "Voice", "More"]);
    expect(labels(phoneDestinations(false, "left"))).toEqual(["More", "Voice", "Chats", "Tonight"]);
    expect(phoneDestinations(true, "right")[0]).toMatchObject({ id: "capital-home", label: "Capital" });
  });

  it("lists in More what the phone bar does not hold", () => {
    expect(labels(moreDestinations(true))).toEqual(["Commons", "Watch", "Live", "Events", "Town Gates"]);
    expect(ids(moreDestinations(false))).toEqual(["feed", "watch", "spaces", "events", "roads", "server"]);
  });

  it.each([
    ["Sunday Survivors", "SS"],
    ["  night   owls ", "no"],
    ["solo", "s"],
    ["a b c", "ab"],
    ["", ""],
    ["😀 Club", "😀C"],
    ["Tab\tSeparated", "TS"],
  ])("the crest of %j is %j", (name, crest) => {
    expect(townCrest(name)).toBe(crest);
  });

  it.each([
    [0, ""],
    [1, " (1)"],
    [99, " (99)"],
    [150, " (99+)"],
  ])("%i unread notifications read %j", (count, suffix) => {
    expect(unreadSuffix(count)).toBe(suffix);
  });
});

describe("the phone hand", () => {
  it("reads left only from 'left' and survives a storage that throws", () => {
    const stored = new Map<string, string>();
    const storage = {
      getItem: (key: string) => stored.get(key) ?? null,
      setItem: (key: string, value: string) => void stored.set(key, value),
    };
    expect(readHand(storage)).toBe("right");
    writeHand("left", storage);
    expect(stored.get("quillora.phone-hand")).toBe("left");
    expect(readHand(storage)).toBe("left");
    stored.set("quillora.phone-hand", "LEFT");
    expect(readHand(storage)).toBe("right");
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(readHand(broken)).toBe("right");
    expect(() => writeHand("left", broken)).not.toThrow();
  });
});
