import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CalendarPage, CrossroadsEvent } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import EventsView from "./EventsView";

configure({ asyncUtilTimeout: 5000 });

const desktop = vi.hoisted(() => ({ opened: [] as string[], inHost: true }));
vi.mock("../../platform/desktop", () => ({
  openExternalUrl: async (url: string) => {
    if (!desktop.inHost) return false;
    desktop.opened.push(url);
    return true;
  },
}));
const clipboard = vi.hoisted(() => ({ accept: true }));
vi.mock("../../platform/clipboard", () => ({ copyText: async () => clipboard.accept }));

function event(id: string, changes: Partial<CrossroadsEvent> = {}): CrossroadsEvent {
  return {
    id,
    townId: "town",
    title: id,
    description: "",
    startsAt: new Date(Date.now() + 3_600_000).toISOString(),
    durationMinutes: 60,
    timezone: "America/New_York",
    allDay: false,
    category: "game_night",
    creatorId: "u",
    status: "scheduled",
    cancellationReason: "",
    going: [],
    maybe: [],
    declined: [],
    waitlisted: [],
    checkedIn: [],
    reminderMinutes: [],
    audiences: [],
    createdAt: "",
    updatedAt: "",
    ...changes,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

let state: GatewayState;
beforeEach(() => {
  state = createPrototypeState();
  desktop.opened = [];
  desktop.inHost = true;
  clipboard.accept = true;
  // A narrow window opens the agenda, which lists every loaded event.
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(max-width: 680px)",
    media: query,
    addEventListener() {},
    removeEventListener() {},
  }));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the Town calendar", () => {
  it("shows only the latest range's answer, whatever order the answers arrive in, and drops an old Town's", async () => {
    const loads: Array<{ start: string; answer: ReturnType<typeof deferred<CalendarPage>> }> = [];
    const gateway = fakeViewGateway({
      loadCalendar: (start: string) => {
        const answer = deferred<CalendarPage>();
        loads.push({ start, answer });
        return answer.promise;
      },
    });
    const view = render(<EventsView state={state} gateway={gateway} notice={() => {}} />);
    await waitFor(() => expect(loads).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Next range" }));
    await waitFor(() => expect(loads).toHaveLength(2));
    expect(Date.parse(loads[1].start) - Date.parse(loads[0].start)).toBeGreaterThan(13 * 86_400_000);
    await act(async () => loads[1].answer.resolve({ items: [event("Second range")] }));
    await act(async () => loads[0].answer.resolve({ items: [event("First range")] }));
    expect(screen.getByText("Second range")).toBeTruthy();
    expect(screen.queryByText("First range")).toBeNull();
    // A failed old load does not cover the newer range with its error either.
    view.rerender(
      <EventsView
        state={{ ...state, town: { ...state.town, id: "other-town" } }}
        gateway={gateway}
        notice={() => {}}
      />,
    );
    await waitFor(() => expect(loads).toHaveLength(3));
    view.rerender(
      <EventsView
        state={{ ...state, town: { ...state.town, id: "third-town" } }}
        gateway={gateway}
        notice={() => {}}
      />,
    );
    await waitFor(() => expect(loads).toHaveLength(4));
    await act(async () => loads[3].answer.resolve({ items: [event("Third Town night")] }));
    await act(async () => loads[2].answer.reject(new Error("Old Town failed")));
    expect(screen.getByText("Third Town night")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("reads the range again, keeping what it shows, when an events message tells of another member's change", async () => {
    const answers = [[event("Horde night")], [event("Horde night", { going: ["u2"] }), event("Crafting hour")]];
    const later = deferred<CalendarPage>();
    let calls = 0;
    const gateway = fakeViewGateway({
      loadCalendar: async () => (calls++ === 0 ? { items: answers[0] } : later.promise),
    });
    render(<EventsView state={state} gateway={gateway} notice={() => {}} />);
    await screen.findByText("Horde night");
    act(() => void window.dispatchEvent(new Event("quillora:sessions-changed")));
    expect(calls).toBe(2);
    expect(screen.getByText("Horde night")).toBeTruthy();
    await act(async () => later.resolve({ items: answers[1] }));
    expect(screen.getByText("Crafting hour")).toBeTruthy();
  });

  it("keeps the list on a failed load and offers to try again", async () => {
    let calls = 0;
    const gateway = fakeViewGateway({
      loadCalendar: async () => {
        calls += 1;
        if (calls === 2) throw new Error("");
        return { items: [event("Kept night")] };
      },
    });
    render(<EventsView state={state} gateway={gateway} notice={() => {}} />);
    await screen.findByText("Kept night");
    fireEvent.click(screen.getByRole("button", { name: "Next range" }));
    expect((await screen.findByRole("alert")).textContent).toContain("The Town calendar could not be loaded");
    expect(screen.getByText("Kept night")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it.each([
    [true, "Private calendar link copied"],
    [false, "The private calendar link could not be copied to the clipboard"],
  ])("subscribing with a clipboard that accepts: %s", async (accept, expected) => {
    clipboard.accept = accept;
    const notice = vi.fn();
    const gateway = fakeViewGateway({
      loadCalendar: async () => ({ items: [] }),
      issueCalendarFeed: async () => ({
        id: "f",
        feedUrl: "webcal://calendar.example/f.ics",
        tokenPrefix: "f",
        createdAt: "",
      }),
    });
    render(<EventsView state={state} gateway={gateway} notice={notice} />);
    fireEvent.click(screen.getByRole("button", { name: "Subscribe" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith(expected));
  });

  it("opens only web links, through the host's opener, and cycles reminders with the event's Town", async () => {
    const notice = vi.fn();
    const reminded = event("Linked night", {
      townId: "elsewhere",
      reminderMinutes: [1440, 30],
      destination: { kind: "external", label: "External link", url: "https://example.com/night" },
    });
    const unsafe = event("Script night", {
      destination: { kind: "external", label: "External link", url: "javascript:alert(1)" },
    });
    const gateway = fakeViewGateway({
      loadCalendar: async () => ({ items: [reminded, unsafe] }),
      setEventReminders: async (id: string, minutes: number[]) => ({ ...reminded, id, reminderMinutes: minutes }),
    });
    const open = vi.fn();
    vi.stubGlobal("open", open);
    render(<EventsView state={state} gateway={gateway} notice={notice} />);
    const [first, second] = await screen.findAllByRole("button", { name: "Join" });
    fireEvent.click(first);
    await waitFor(() => expect(desktop.opened).toEqual(["https://example.com/night"]));
    fireEvent.click(second);
    await waitFor(() =>
      expect(notice).toHaveBeenCalledWith("This event link is not a web address, so it was not opened"),
    );
    expect(desktop.opened).toHaveLength(1);
    expect(open).not.toHaveBeenCalled();
    desktop.inHost = false;
    fireEvent.click(first);
    await waitFor(() =>
      expect(open).toHaveBeenCalledWith("https://example.com/night", "_blank", "noopener,noreferrer"),
    );

    fireEvent.click(screen.getAllByRole("button", { name: "Reminding" })[0]);
    await waitFor(() => expect(notice).toHaveBeenCalledWith("Reminder set for 30 minutes before"));
    expect(gateway.mock("setEventReminders")).toHaveBeenCalledWith("Linked night", [30], "elsewhere");
  });

  it("publishes a weekly event only after the preview allows it", async () => {
    const notice = vi.fn();
    let denied = true;
    const created = [event("Raid night", { seriesId: "s" }), event("Raid night 2", { seriesId: "s" })];
    const gateway = fakeViewGateway({
      loadCalendar: async () => ({ items: [] }),
      previewEventAudiences: async () =>
        denied
          ? { allowed: [], denied: [{ kind: "capital", reason: "The Capital is closed" }], estimatedTowns: 0 }
          : { allowed: [], denied: [], estimatedTowns: 2 },
      createCrossroadsEvent: async () => created,
    });
    render(<EventsView state={state} gateway={gateway} notice={notice} />);
    fireEvent.click(await screen.findByRole("button", { name: "Create event" }));
    const dialog = await screen.findByRole("dialog", { name: "Plan a Town event" });
    fireEvent.change(dialog.querySelector("input")!, { target: { value: "Raid night" } });
    fireEvent.click(screen.getByLabelText("Repeat this event"));
    fireEvent.click(screen.getByRole("button", { name: "Wed" }));
    fireEvent.click(screen.getByRole("button", { name: "Mon" }));
    fireEvent.click(screen.getByLabelText("Quillora Capital"));
    fireEvent.click(screen.getByRole("button", { name: "Publish event" }));
    await screen.findByText("The Capital is closed");
    expect(gateway.mock("createCrossroadsEvent")).not.toHaveBeenCalled();
    denied = false;
    fireEvent.click(screen.getByLabelText("Quillora Capital"));
    fireEvent.click(screen.getByRole("button", { name: "Publish event" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith("2 event dates created"));
    expect(gateway.mock("createCrossroadsEvent").mock.calls[0][0]).toMatchObject({
      title: "Raid night",
      recurrence: { frequency: "weekly", byWeekdays: [0, 2], occurrenceCount: 4 },
      audiences: [{ kind: "town", audienceId: state.town.id }],
    });
    expect(screen.getAllByText("Raid night").length).toBeGreaterThan(0);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["a recurring event for this and future dates", "s", "future", "Event series updated"],
    ["a single event", undefined, undefined, "Event updated"],
  ])("saves %s untouched, keeping its start to the second", async (_case, seriesId, scope, expected) => {
    const notice = vi.fn();
    const startsAt = "2030-05-04T18:30:45.000Z";
    const gateway = fakeViewGateway({
      loadCalendar: async () => ({ items: [event("Long campaign", { seriesId, startsAt })] }),
      updateCrossroadsEvent: async () => [],
    });
    render(<EventsView state={state} gateway={gateway} notice={notice} />);
    fireEvent.click(await screen.findByRole("button", { name: "Manage Long campaign" }));
    const applyTo = screen.queryByLabelText("APPLY TO");
    expect(applyTo === null).toBe(seriesId === undefined);
    if (scope) fireEvent.change(applyTo!, { target: { value: scope } });
    fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith(expected));
    expect(gateway.mock("updateCrossroadsEvent").mock.calls[0]).toEqual([
      "Long campaign",
      { scope: scope ?? "occurrence", title: "Long campaign", description: "", startsAt },
    ]);
    await waitFor(() => expect(gateway.mock("loadCalendar")).toHaveBeenCalledTimes(2));
  });

  it("refuses a script link in the dialog before anything is sent", async () => {
    const gateway = fakeViewGateway({ loadCalendar: async () => ({ items: [] }) });
    render(<EventsView state={state} gateway={gateway} notice={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Create event" }));
    fireEvent.change(screen.getByLabelText("Destination type"), { target: { value: "external" } });
    fireEvent.change(screen.getByLabelText("Destination"), { target: { value: "javascript:alert(1)" } });
    fireEvent.click(screen.getByRole("button", { name: "Publish event" }));
    await screen.findByText(/starts with https:\/\//);
    expect(gateway.calls()).not.toContain("previewEventAudiences");
    expect(gateway.calls()).not.toContain("createCrossroadsEvent");
  });
});
