import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import type { ConnectedSession, GatewayState, SessionJoinResult } from "../../gateway";
import { SessionCard, sessionCountsLine } from "./SessionCard";

afterEach(cleanup);

const card: ConnectedSession = {
  id: "session-1",
  town_id: "town-sunday-survivors",
  town_name: "Sunday Survivors",
  host_name: "Wick",
  title: "Cave run",
  kind: "rally",
  phase: "live",
  starts_at: "2026-03-01T19:30:00Z",
  ends_at: "2026-03-01T22:00:00Z",
  destination_kind: "hosted_game",
  destination_label: "7 Days to Die",
  voice_room_id: "lounge",
  voice_room_name: "The Lounge",
  going: 4,
  checked_in: 2,
  waitlisted: 1,
  seats_available: 3,
  my_response: "going",
  feed_post_id: null,
  can_manage: true,
  recap_available: false,
  recap_published: false,
};

const GAME = { host: "10.0.0.5", port: 26900, app_id: 251570 };

function demo(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const state = createPrototypeState();
  change(state);
  return state;
}

function scripted(result: SessionJoinResult, more: Record<string, (...args: never[]) => unknown> = {}) {
  return fakeViewGateway({
    prepareSessionJoin: async () => ({}),
    commitSessionJoin: async () => result,
    launchSessionGame: async () =>
      "Game launch requested. Server address copied: 10.0.0.5:26900. Join it from the game's server browser.",
    loadSessions: async () => ({}),
    ...more,
  });
}

const join = () =>
  act(async () => void fireEvent.click(screen.getByRole("button", { name: /^(Join game \+ voice|Retry join)$/ })));
const text = (role: "status" | "alert") => screen.queryByRole(role)?.textContent ?? "";

describe("SessionCard joins", () => {
  it("opens neither voice nor the game for a waitlisted answer", async () => {
    const gateway = scripted({
      response: "waitlisted",
      waitlist_position: 3,
      voice: { room_id: "lounge" },
      game: GAME,
    });
    render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await join();
    expect(text("status")).toBe("You're on the waitlist · position 3. No game or voice connection was opened.");
    expect(gateway.calls()).toEqual(["prepareSessionJoin", "commitSessionJoin"]);
  });

  it("stops before the game when the voice switch was superseded", async () => {
    const gateway = scripted(
      { response: "going", voice: { room_id: "lounge" }, game: GAME },
      {
        joinVoice: () => Promise.reject(new Error("Voice switch superseded by a newer request")),
      },
    );
    render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await join();
    expect(text("alert")).toBe("Voice switch superseded by a newer request");
    expect(gateway.calls()).not.toContain("launchSessionGame");
    expect(screen.getByRole("button", { name: "Retry join" })).toBeTruthy();
  });

  it("reports a failed voice join beside a launched game, and a retry is the same request without a second launch", async () => {
    let voiceFails = true;
    const gateway = scripted(
      { response: "going", voice: { room_id: "lounge" }, game: GAME },
      {
        joinVoice: async () => {
          if (voiceFails) throw new Error("Microphone blocked");
        },
      },
    );
    render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await join();
    expect(text("status")).toBe(
      "Game launch requested. Server address copied: 10.0.0.5:26900. Join it from the game's server browser.",
    );
    expect(text("alert")).toBe("Voice: Microphone blocked");

    voiceFails = false;
    await join();
    const commits = gateway.mock("commitSessionJoin").mock.calls;
    expect(commits).toHaveLength(2);
    expect(commits[1]).toEqual(commits[0]);
    expect(commits[0][2]).toBe("all");
    expect(gateway.mock("launchSessionGame")).toHaveBeenCalledTimes(1);
    expect(gateway.mock("joinVoice")).toHaveBeenCalledTimes(2);
    expect(text("status")).toBe("Voice connected.");
    expect(text("alert")).toBe("");

    // Voice is joined now: a third try does not join it again.
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Join game + voice" })));
    expect(gateway.mock("joinVoice")).toHaveBeenCalledTimes(2);
  });

  it("gives each action its own request id", async () => {
    const gateway = scripted({ response: "going" });
    render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await join();
    fireEvent.click(screen.getByText("Game only"));
    await act(async () => {});
    const [all, game] = gateway.mock("commitSessionJoin").mock.calls;
    expect(game[2]).toBe("game");
    expect(game[1]).not.toBe(all[1]);
    expect(text("status")).toBe("You're Going. Check the session conversation for the plan.");
  });

  it("does nothing more once the Town changed during the join", async () => {
    let commit: (result: SessionJoinResult) => void = () => {};
    const gateway = scripted(
      { response: "going" },
      {
        commitSessionJoin: () => new Promise<SessionJoinResult>((resolve) => (commit = resolve)),
      },
    );
    const view = render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await join();
    view.rerender(
      <SessionCard card={card} state={demo((draft) => void (draft.town.id = "elsewhere"))} gateway={gateway} />,
    );
    await act(async () => commit({ response: "going", voice: { room_id: "lounge" }, game: GAME, space_id: "table" }));
    expect(gateway.calls()).toEqual(["prepareSessionJoin", "commitSessionJoin"]);
    expect(text("status")).toBe("");
  });
});

describe("SessionCard session tools", () => {
  it("does not open the memory editor when ending the rally fails", async () => {
    const gateway = scripted(
      { response: "going" },
      {
        endRally: async () => false,
        readSessionRecap: async () => ({ checked_in_count: 2, save_verification: "verified", body: "", revision: 1 }),
      },
    );
    render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await act(async () => void fireEvent.click(screen.getByText("Wrap up")));
    expect(text("alert")).toBe("This session needs attention");
    expect(gateway.calls()).not.toContain("readSessionRecap");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("ends the rally, opens the memory, publishes it and reloads the sessions", async () => {
    const gateway = scripted(
      { response: "going" },
      {
        endRally: async () => true,
        readSessionRecap: async () => ({
          checked_in_count: 2,
          save_verification: "verified",
          body: "We made it home.",
          revision: 4,
        }),
        publishSessionRecap: async () => ({}),
      },
    );
    render(<SessionCard card={card} state={demo()} gateway={gateway} />);
    await act(async () => void fireEvent.click(screen.getByText("Wrap up")));
    expect(screen.getByText("2 checked in. World save: verified. No voice or private chat was recorded.")).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Publish to Sunday Survivors" })));
    expect(gateway.mock("publishSessionRecap")).toHaveBeenCalledWith("session-1", "We made it home.", 4);
    expect(gateway.calls().filter((name) => name === "loadSessions")).toHaveLength(2);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows its counts and destination", () => {
    render(<SessionCard card={card} state={demo()} gateway={scripted({ response: "going" })} />);
    expect(screen.getByText("4 Going · 2 checked in · 1 waitlisted · 3 seats available")).toBeTruthy();
    expect(screen.getByText("7 Days to Die · The Lounge")).toBeTruthy();
  });

  it.each([
    [{ going: 1, checked_in: 0, waitlisted: 0, seats_available: 1 }, "1 Going · 0 checked in · 1 seat available"],
    [
      { going: 2, checked_in: 1, waitlisted: 2, seats_available: 0 },
      "2 Going · 1 checked in · 2 waitlisted · 0 seats available",
    ],
    [{ going: 3, checked_in: 3, waitlisted: 0, seats_available: null }, "3 Going · 3 checked in"],
    [
      { going: 1200, checked_in: 0, waitlisted: 0, seats_available: 1500 },
      "1,200 Going · 0 checked in · 1,500 seats available",
    ],
  ])("counts %j as %s", (counts, line) => {
    expect(sessionCountsLine(counts)).toBe(line);
  });
});

describe("date formatters and the page's start", () => {
  afterEach(() => vi.restoreAllMocks());

  it("are made on first use, not while the modules that format dates load", async () => {
    const made = vi.spyOn(Intl, "DateTimeFormat");
    vi.resetModules();
    const time = await import("../../kit/time");
    await import("./SessionCard");
    await import("./TonightView");
    expect(made).not.toHaveBeenCalled();
    expect(time.formatDateTime("2026-03-14T18:05:00.000Z")).toMatch(/, Mar 1[45], \d{1,2}:05\s?(AM|PM)$/);
    time.formatDateTime("2026-03-15T18:05:00.000Z");
    expect(made).toHaveBeenCalledTimes(1);
  });
});
