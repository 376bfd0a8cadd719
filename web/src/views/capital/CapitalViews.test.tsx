import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CapitalOverview, OpenTable } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { CapitalDirectoryView, CapitalHomeView, OVERVIEW_REFRESH_MS } from "./CapitalViews";
import { clampSeats, formatCountdown, headline, joinStep, mapPoint } from "./rules";

const NOW = Date.UTC(2026, 0, 10, 18, 0);
const minutes = (n: number) => new Date(NOW + n * 60_000).toISOString();

function overview(changes: Partial<CapitalOverview> = {}): CapitalOverview {
  return {
    generatedAt: "",
    timezone: "UTC",
    pulse: { activeNow: 7, voiceNow: 0, streamsNow: 0, openTablesNow: 0, startingSoon: 0 },
    capabilities: {
      featureEnabled: true,
      canHostOpenTable: true,
      hostBlockReason: "",
      maxTableMinutes: 240,
      maxTableSeats: 32,
    },
    openTables: [],
    voiceRooms: [],
    streams: [],
    startingSoon: [],
    anchorProgramming: [],
    bridgedMoments: [],
    connectedTowns: [],
    people: [],
    ...changes,
  };
}

const table = (title: string): OpenTable =>
  ({
    event: { id: `e-${title}`, title, description: "", currentUserResponse: undefined },
    host: { displayName: "Host" },
    sourceTown: { name: "Oak" },
    endsAt: minutes(90),
    seatsRemaining: 3,
    waitlistCount: 0,
    destinationReady: true,
  }) as unknown as OpenTable;

describe("capital rules", () => {
  it.each([
    [-5, "0m"],
    [59.4, "59m"],
    [59.6, "1h 0m"],
    [125, "2h 5m"],
  ])("a countdown %s minutes ahead reads %s", (ahead, text) => {
    expect(formatCountdown(minutes(ahead), NOW)).toBe(text);
  });

  it.each<[number, number, Array<[number, number]>]>([
    [1, 0, [[50, 18]]],
    [2, 1, [[79.44, 66]]],
    [5, 1, [[82.34, 40.11]]],
  ])("with %i Towns, Town %i sits at %j", (n, a, [[x, y]]) => {
    const point = mapPoint(a, n);
    expect(point.x).toBeCloseTo(x, 1);
    expect(point.y).toBeCloseTo(y, 1);
  });

  it.each<[string | number, number]>([
    ["40", 32],
    ["", 2],
    ["1", 2],
    ["8", 8],
    ["abc", 2],
  ])("seats %j become %i", (value, seats) => {
    expect(clampSeats(value)).toBe(seats);
  });

  it("heads the concourse with a table, else the streams, else the next event", () => {
    const state = createPrototypeState(NOW);
    state.town.events = [];
    const stream = { id: "s", audience: "capital" } as GatewayState["voice"]["streams"][number];
    expect(headline(overview({ openTables: [table("Co-op run")] }), state)).toBe("Co-op run has seats right now.");
    expect(headline(null, { ...state, voice: { ...state.voice, streams: [stream] } })).toBe(
      "1 signal is live across the network.",
    );
    expect(headline(null, { ...state, voice: { ...state.voice, streams: [stream, { ...stream, id: "t" }] } })).toBe(
      "2 signals are live across the network.",
    );
    expect(headline(null, state)).toBe("Bring a Town. Leave with a party.");
  });

  it.each<[object, object]>([
    [{ outcome: "waitlisted" }, { notice: "You’re #? on the waitlist.", action: "none" }],
    [
      { outcome: "waitlisted", waitlistPosition: 3 },
      { notice: "You’re #3 on the waitlist.", action: "none" },
    ],
    [{ outcome: "already_joined" }, { notice: "Your seat is already reserved.", action: "none" }],
    [
      {
        outcome: "joined",
        action: { kind: "voice_room", destinationId: "r", label: "Den", requiresVoiceConfirmation: true },
      },
      { action: "voice", id: "r", confirm: true },
    ],
    [
      {
        outcome: "joined",
        action: { kind: "stream", destinationId: "s", label: "", requiresVoiceConfirmation: false },
      },
      { action: "stream", id: "s" },
    ],
    [
      {
        outcome: "joined",
        action: { kind: "campaign_table", destinationId: "c", label: "", requiresVoiceConfirmation: false },
      },
      { action: "navigate", view: "spaces" },
    ],
    [
      {
        outcome: "joined",
        action: { kind: "hosted_game", destinationId: "g", label: "", requiresVoiceConfirmation: false },
      },
      { notice: "Seat reserved. You’re in.", action: "navigate", view: "server" },
    ],
  ])("joining with %j", (result, step) => {
    expect(joinStep({ eventId: "e", ...result } as never)).toMatchObject(step);
  });
});

describe("the Capital home", () => {
  let state: GatewayState;
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    state = createPrototypeState(NOW);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("polls every 15 s, starts over when the key changes, and drops an answer for the Town it left", async () => {
    const answers: Array<(value: CapitalOverview | undefined) => void> = [];
    const gateway = fakeViewGateway({ loadCapitalOverview: () => new Promise((resolve) => answers.push(resolve)) });
    const view = render(<CapitalHomeView state={state} gateway={gateway} />);
    expect(answers).toHaveLength(1);
    await act(async () => answers[0](overview({ openTables: [table("First table")] })));
    expect(screen.getByText("First table has seats right now.")).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(OVERVIEW_REFRESH_MS - 1));
    expect(answers).toHaveLength(1);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(answers).toHaveLength(2);
    // Nothing from the service keeps the last overview.
    await act(async () => answers[1](undefined));
    expect(screen.getByText("First table has seats right now.")).toBeTruthy();

    // A change of the key loads at once and restarts the 15 s.
    await act(async () => void vi.advanceTimersByTime(5_000));
    const busier = {
      ...state,
      town: {
        ...state.town,
        voiceRooms: state.town.voiceRooms.map((room, i) =>
          i === 0 ? { ...room, participants: [{ profileId: "p" } as never] } : room,
        ),
      },
    };
    view.rerender(<CapitalHomeView state={busier} gateway={gateway} />);
    expect(answers).toHaveLength(3);
    await act(async () => void vi.advanceTimersByTime(OVERVIEW_REFRESH_MS - 1));
    expect(answers).toHaveLength(3);

    // A switch of Town while a load is out: its late answer is not shown.
    view.rerender(
      <CapitalHomeView state={{ ...busier, town: { ...busier.town, id: "elsewhere" } }} gateway={gateway} />,
    );
    expect(answers).toHaveLength(4);
    await act(async () => answers[2](overview({ openTables: [table("Old Town table")] })));
    expect(screen.queryByText("Old Town table has seats right now.")).toBeNull();
    await act(async () => answers[3](overview({ openTables: [table("New Town table")] })));
    expect(screen.getByText("New Town table has seats right now.")).toBeTruthy();
  });

  it("says a waitlist place in its inline notice and reloads after a join", async () => {
    let loads = 0;
    const gateway = fakeViewGateway({
      loadCapitalOverview: async () => {
        loads += 1;
        return overview({ openTables: [table("Co-op run")] });
      },
      joinCapitalOpenTable: async () => ({ eventId: "e-Co-op run", outcome: "waitlisted" }),
    });
    render(<CapitalHomeView state={state} gateway={gateway} />);
    await act(async () => undefined);
    fireEvent.click(screen.getByRole("button", { name: "Take a seat" }));
    await act(async () => undefined);
    expect(screen.getByRole("status").textContent).toContain("You’re #? on the waitlist.");
    expect(gateway.mock("joinCapitalOpenTable")).toHaveBeenCalledWith("e-Co-op run");
    expect(loads).toBe(2);
    expect(gateway.calls()).not.toContain("joinVoice");
  });

  it.each([
    [1, ["1 active road", "1 trusted Highway", "1 connected Town"]],
    [3, ["3 active roads", "3 trusted Highways", "3 connected Towns"]],
  ])("counts %i Roads and Towns in the singular or plural", (n, texts) => {
    const road = state.highways[0];
    const towns = Array.from({ length: n }, (_, i) => ({ ...state.townDirectory[0], id: `town-${i}`, name: `T${i}` }));
    const counted: GatewayState = {
      ...state,
      townDirectory: [...towns, ...state.townDirectory.filter((town) => town.isCapital)],
      highways: towns.map((town, i) => ({
        ...road,
        id: `road-${i}`,
        state: "active",
        townA: { ...road.townA, id: towns[0].id },
        townB: { ...road.townB, id: town.id },
      })),
    };
    render(<CapitalHomeView state={counted} gateway={fakeViewGateway()} />);
    for (const text of texts) expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });

  it("marks the current Town in the directory", () => {
    render(<CapitalDirectoryView state={state} gateway={fakeViewGateway()} />);
    const here = screen.getByRole("button", { name: "You are here" }) as HTMLButtonElement;
    expect(here.disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Enter Capital" })).toBeTruthy();
  });
});
