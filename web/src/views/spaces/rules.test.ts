import { describe, expect, it, vi } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import {
  canaryPercent,
  defaultSessionStart,
  freeVoiceRooms,
  isConnected,
  openOutsideLink,
  parseTableEntry,
  roleLabel,
  rollResultText,
  seatButtonLabel,
  spaceSentences,
} from "./rules";

describe("log commands", () => {
  it.each([
    ["/ROLL 2d6+1", { kind: "roll", argument: "2d6+1" }],
    ["  /scene  The   hidden gate ", { kind: "command", command: "scene", argument: "The hidden gate" }],
    ["/coin", { kind: "command", command: "coin", argument: "" }],
    ["/Choose north | south", { kind: "command", command: "choose", argument: "north | south" }],
    ["/dance wildly", { kind: "unknown" }],
    ["/ roll 1d20", { kind: "unknown" }],
    ["  We open the door.  ", { kind: "text", body: "We open the door." }],
  ])("%j", (text, expected) => {
    expect(parseTableEntry(text)).toEqual(expected);
  });
});

describe("roll results", () => {
  it.each([
    [{ results: [4, 2], modifier: -2 }, "4 + 2 \u2212 2"],
    [{ results: [4, 2], modifier: 0 }, "4 + 2"],
    [{ results: [6], modifier: 3 }, "6 + 3"],
    [{ results: [6], modifier: "x" }, "6"],
    [{ results: [6], modifier: Number.NaN }, "6"],
    [{ command: "coin" }, null],
    [null, null],
  ])("%j → %j", (payload, expected) => {
    expect(rollResultText(payload)).toBe(expected);
  });
});

describe("seat and voice", () => {
  const state = createPrototypeState();
  const voice = (extra: Partial<typeof state.voice>) => ({ ...state, voice: { ...state.voice, ...extra } });
  it.each([
    ["in the room of this Town", { connection: "connected", townId: state.town.id, roomId: "quiet" }, true],
    ["with no voice Town", { connection: "connecting", townId: null, roomId: "quiet" }, true],
    ["in another Town", { connection: "connected", townId: "elsewhere", roomId: "quiet" }, false],
    ["in another room", { connection: "connected", townId: state.town.id, roomId: "lounge" }, false],
    ["disconnected", { connection: "disconnected", townId: state.town.id, roomId: "quiet" }, false],
  ] as const)("connected %s: %s", (_case, extra, expected) => {
    expect(isConnected(voice(extra), { voiceRoomId: "quiet" })).toBe(expected);
  });

  it.each([
    [true, true, "At the Table"],
    [true, false, "At the Table"],
    [false, true, "Join Table"],
    [false, false, "Take a seat"],
  ])("connected %s, seated %s: %s", (connected, seated, label) => {
    expect(seatButtonLabel(connected, seated)).toBe(label);
  });

  it("shows a role's first underscore as a space and offers only rooms no table uses", () => {
    expect(roleLabel("co_gm_helper")).toBe("co gm_helper");
    const taken = state.town.voiceRooms[0].id;
    expect(freeVoiceRooms(state, [{ voiceRoomId: taken }]).map((room) => room.id)).not.toContain(taken);
  });
});

describe("session dialog start", () => {
  it("is a day ahead, on the hour, in local time", () => {
    expect(defaultSessionStart(new Date(2026, 2, 9, 13, 37, 12, 500))).toBe("2026-03-10T13:00");
    expect(defaultSessionStart(new Date(2026, 11, 31, 23, 5))).toBe("2027-01-01T23:00");
  });
});

describe("canary progress", () => {
  it.each([
    [2, 4, 50],
    [6, 4, 100],
    [0, 0, 0],
    [3, 0, 0],
  ])("%i of %i → %i %", (recorded, target, percent) => {
    expect(canaryPercent(recorded, target)).toBe(percent);
  });
});

describe("outside links", () => {
  const openers = (host: boolean, window: Window | null = {} as Window) => ({
    openExternal: vi.fn(async () => host),
    openWindow: vi.fn(() => window),
  });

  it("goes through the desktop host's opener when there is one", async () => {
    const o = openers(true);
    expect(await openOutsideLink("https://vtt.example/table", o)).toBe(true);
    expect(o.openWindow).not.toHaveBeenCalled();
  });

  it("opens a new window without a feature string and cuts its way back", async () => {
    const opened = { opener: {} } as unknown as Window;
    const o = openers(false, opened);
    expect(await openOutsideLink("https://vtt.example/table", o)).toBe(true);
    expect(o.openWindow).toHaveBeenCalledWith("https://vtt.example/table");
    expect(opened.opener).toBeNull();
  });

  it("reports only a refused window as refused", async () => {
    expect(await openOutsideLink("https://vtt.example/table", openers(false, null))).toBe(false);
  });

  it.each(["javascript:alert(1)", "http://vtt.example/", "data:text/html,hi", "not a link"])(
    "refuses %s outside the host",
    async (url) => {
      const o = openers(false);
      await expect(openOutsideLink(url, o)).rejects.toThrow(spaceSentences.httpsOnly);
      expect(o.openWindow).not.toHaveBeenCalled();
    },
  );
});
