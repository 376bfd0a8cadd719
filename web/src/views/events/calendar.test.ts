import { afterAll, describe, expect, it } from "vitest";
import type { CrossroadsEvent } from "../../community/records";
import { createPrototypeState } from "../../gateway/local/seed";
import {
  addMonths,
  calendarRange,
  cycleReminders,
  endOfLocalDay,
  eventDraft,
  groupByDay,
  initialEventForm,
  localInputToIso,
  reminderNotice,
  safeEventUrl,
  startOfWeek,
  stepAnchor,
  toggleWeekday,
  weekdayNumber,
  type CalendarLayout,
  type EventForm,
} from "./calendar";

// A zone with a DST change (10 March 2024), so day arithmetic by 24 h would slip an hour.
// Set before the tables below build their dates.
const previousTz = process.env.TZ;
process.env.TZ = "America/New_York";
afterAll(() => {
  process.env.TZ = previousTz;
});

const local = (date: Date) =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")} ${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;

describe("calendar ranges", () => {
  it.each<[string, Date, CalendarLayout, string, string]>([
    ["month over the DST change", new Date(2024, 2, 10, 15, 0), "month", "2024-02-25 00:00", "2024-04-07 00:00"],
    ["week holding the DST change", new Date(2024, 2, 10, 15, 0), "week", "2024-03-10 00:00", "2024-03-17 00:00"],
    [
      "agenda from the anchor's midnight",
      new Date(2024, 2, 8, 21, 30),
      "agenda",
      "2024-03-08 00:00",
      "2024-03-22 00:00",
    ],
    ["month of 31 January", new Date(2025, 0, 31, 12, 0), "month", "2024-12-29 00:00", "2025-02-09 00:00"],
  ])("%s", (_case, anchor, layout, start, end) => {
    const range = calendarRange(anchor, layout);
    expect([local(range.start), local(range.end)]).toEqual([start, end]);
  });

  it("labels the week with its first and last day and the agenda with its start", () => {
    expect(calendarRange(new Date(2024, 2, 13), "week").label).toMatch(/Mar 10 – .*Mar 16/);
    expect(calendarRange(new Date(2024, 2, 13), "agenda").label).toMatch(/March 13 and beyond/);
  });

  it.each<[string, Date, CalendarLayout, number, string]>([
    ["next week across DST keeps the wall clock", new Date(2024, 2, 8, 19, 0), "week", 1, "2024-03-15 19:00"],
    ["next agenda is 14 days", new Date(2024, 2, 1, 9, 0), "agenda", 1, "2024-03-15 09:00"],
    ["previous agenda", new Date(2024, 2, 15, 9, 0), "agenda", -1, "2024-03-01 09:00"],
    ["next month from 31 January clamps to 29 February", new Date(2024, 0, 31, 12, 0), "month", 1, "2024-02-29 12:00"],
    [
      "next month from 31 January 2025 clamps to 28 February",
      new Date(2025, 0, 31, 12, 0),
      "month",
      1,
      "2025-02-28 12:00",
    ],
    ["previous month from 31 March", new Date(2025, 2, 31, 12, 0), "month", -1, "2025-02-28 12:00"],
    ["next month from 30 December crosses the year", new Date(2024, 11, 30, 8, 0), "month", 1, "2025-01-30 08:00"],
  ])("%s", (_case, anchor, layout, n, expected) => {
    expect(local(stepAnchor(anchor, layout, n))).toBe(expected);
  });

  it("steps month by month from 31 January without skipping a month", () => {
    let anchor = new Date(2025, 0, 31);
    const months: number[] = [];
    for (let i = 0; i < 3; i++) {
      anchor = addMonths(anchor, 1);
      months.push(anchor.getMonth());
    }
    expect(months).toEqual([1, 2, 3]);
  });

  it("starts the week on Sunday and numbers weekdays from Monday", () => {
    expect(local(startOfWeek(new Date(2024, 2, 16, 23, 0)))).toBe("2024-03-10 00:00");
    expect(local(startOfWeek(new Date(2024, 2, 10, 0, 0)))).toBe("2024-03-10 00:00");
    // 11 March 2024 is a Monday, 17 March a Sunday.
    expect([11, 12, 13, 14, 15, 16, 17].map((day) => weekdayNumber(new Date(2024, 2, day)))).toEqual([
      0, 1, 2, 3, 4, 5, 6,
    ]);
    expect(toggleWeekday(toggleWeekday([], 2), 0)).toEqual([0, 2]);
    expect(toggleWeekday([0, 2], 0)).toEqual([2]);
  });

  it("groups agenda days in the order of their first event", () => {
    const at = (id: string, startsAt: string) => ({ id, startsAt }) as CrossroadsEvent;
    const groups = groupByDay([
      at("b", "2024-03-12T15:00:00Z"),
      at("a", "2024-03-11T15:00:00Z"),
      at("c", "2024-03-12T18:00:00Z"),
    ]);
    expect(groups.map((group) => group.events.map((event) => event.id))).toEqual([["b", "c"], ["a"]]);
  });
});

describe("reminders", () => {
  it.each([
    [[], [1440, 30], "Reminder set for 24 hours and 30 minutes before"],
    [[1440, 30], [30], "Reminder set for 30 minutes before"],
    [[1440], [30], "Reminder set for 30 minutes before"],
    [[30], [], "Event reminders turned off"],
    [[60], [], "Event reminders turned off"],
  ])("%j becomes %j", (current, next, notice) => {
    expect(cycleReminders(current)).toEqual(next);
    expect(reminderNotice(next)).toBe(notice);
  });
});

describe("a new event's body", () => {
  const state = createPrototypeState(Date.UTC(2024, 2, 8, 17));
  state.highways = [
    {
      id: "h1",
      state: "active",
      townA: { id: state.town.id, name: state.town.name, accent: "" },
      townB: { id: "t2", name: "Riverside", accent: "" },
    },
    {
      id: "h2",
      state: "active",
      townA: { id: "t3", name: "Hilltop", accent: "" },
      townB: { id: state.town.id, name: state.town.name, accent: "" },
    },
  ] as never;
  state.cities = [{ id: "city-1", name: "Riverlands" }] as never;
  const form = (changes: Partial<EventForm>): EventForm => ({
    ...initialEventForm(new Date(2024, 2, 8, 12)),
    ...changes,
  });

  it("sends a weekly Mon+Wed series ending at 23:59:59 local on the last date", () => {
    const draft = eventDraft(
      form({
        repeat: true,
        frequency: "weekly",
        weekdays: toggleWeekday(toggleWeekday([], 2), 0),
        ends: "date",
        lastDate: "2024-04-05",
      }),
      state,
      "America/New_York",
    );
    expect(draft).toMatchObject({
      recurrence: { frequency: "weekly", interval: 1, byWeekdays: [0, 2], endsAt: "2024-04-06T03:59:59.000Z" },
      reminderMinutes: [1440, 30],
      timezone: "America/New_York",
    });
    expect("recurrence" in draft && draft.recurrence && "occurrenceCount" in draft.recurrence).toBe(false);
    expect(endOfLocalDay("2024-01-15")).toBe("2024-01-16T04:59:59.000Z");
  });

  it("ends after a count without an end date, and sends no weekdays for other frequencies", () => {
    const draft = eventDraft(
      form({ repeat: true, frequency: "monthly", weekdays: [1], ends: "count", count: 6 }),
      state,
    );
    expect("recurrence" in draft && draft.recurrence).toEqual({
      frequency: "monthly",
      interval: 1,
      byWeekdays: [],
      occurrenceCount: 6,
    });
    expect("recurrence" in eventDraft(form({ repeat: false }), state)).toBe(false);
  });

  it("reads the start as local time and leaves an empty capacity out", () => {
    const draft = eventDraft(form({ startsAt: "2024-03-10T19:30", capacity: "", title: "  Raid  " }), state);
    expect(draft).toMatchObject({ startsAt: "2024-03-10T23:30:00.000Z", title: "Raid" });
    expect("capacity" in draft).toBe(false);
    expect(eventDraft(form({ capacity: "12" }), state)).toMatchObject({ capacity: 12 });
    expect(localInputToIso("")).toBe("");
  });

  it("lists the Town first, then Highways in the order chosen, the City and the Capital", () => {
    const draft = eventDraft(form({ highways: ["h2", "h1"], city: true, capital: true }), state);
    expect("audiences" in draft && draft.audiences).toEqual([
      { kind: "town", audienceId: state.town.id },
      { kind: "highway", audienceId: "h2" },
      { kind: "highway", audienceId: "h1" },
      { kind: "city", audienceId: "city-1" },
      { kind: "capital", audienceId: "capital" },
    ]);
  });

  it.each<[string, string, object]>([
    [
      "voice_room",
      "",
      { kind: "voice_room", destinationId: state.town.voiceRooms[0].id, label: state.town.voiceRooms[0].name },
    ],
    [
      "voice_room",
      state.town.voiceRooms[1].id,
      { kind: "voice_room", destinationId: state.town.voiceRooms[1].id, label: state.town.voiceRooms[1].name },
    ],
    ["hosted_game", "", { kind: "hosted_game", destinationId: state.town.server.id, label: state.town.server.name }],
    ["campaign_table", "space-1", { kind: "campaign_table", destinationId: "space-1", label: "Campaign Table" }],
    [
      "external",
      " https://example.com/night ",
      { kind: "external", label: "External link", url: "https://example.com/night" },
    ],
    ["custom", "The old mill", { kind: "custom", label: "The old mill" }],
  ])("destination %s %j", (destinationKind, destinationValue, expected) => {
    expect(eventDraft(form({ destinationKind, destinationValue }), state)).toMatchObject({ destination: expected });
  });

  it.each(["javascript:alert(1)", "data:text/html,hi", "file:///etc/passwd", "example.com", ""])(
    "refuses the link %j before sending",
    (url) => {
      expect(eventDraft(form({ destinationKind: "external", destinationValue: url }), state)).toEqual({
        error: expect.stringContaining("https://"),
      });
      expect(safeEventUrl(url)).toBeNull();
    },
  );
});
