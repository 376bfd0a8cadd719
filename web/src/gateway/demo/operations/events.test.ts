import { describe, expect, it } from "vitest";
import type { TownEvent } from "../../../community/records";
import { createPrototypeState } from "../../local/seed";
import { NOW, demoHarness } from "../testHarness";
import { MAX_OCCURRENCES, eventSentences, occurrenceStart } from "./events";

const localDate = (iso: string) => {
  const date = new Date(iso);
  return [date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getHours(), date.getMinutes()];
};

describe("the calendar", () => {
  it("250 events page as 100, 100 and 50 with the cursors 100 and 200", async () => {
    const record = createPrototypeState(NOW);
    record.onboardingComplete = true;
    record.town.events = Array.from({ length: 250 }, (_, i): TownEvent => ({
      id: `e${i}`,
      title: `${i}`,
      startsAt: new Date(NOW + (250 - i) * 3_600_000).toISOString(),
      durationMinutes: 60,
      description: "",
      hostId: "corin",
      creatorId: "corin",
      going: [],
      maybe: [],
      kind: "scheduled",
      status: "upcoming",
      endedAt: null,
    }));
    const { gateway } = await demoHarness({ record, onboard: false });
    const start = new Date(NOW).toISOString();
    const end = new Date(NOW + 365 * 86_400_000).toISOString();
    const pages = [];
    let cursor: string | undefined;
    do {
      const page = await gateway.loadCalendar(start, end, cursor);
      pages.push(page);
      cursor = page.nextCursor;
    } while (cursor);
    expect(pages.map((page) => [page.items.length, page.nextCursor])).toEqual([
      [100, "100"],
      [100, "200"],
      [50, undefined],
    ]);
    expect(pages[0].items[0].id).toBe("e249");
    expect((await gateway.loadCalendar(start, end, "later")).items[0].id).toBe("e249");
    expect(
      (await gateway.loadCalendar(start, new Date(NOW + 3 * 3_600_000).toISOString())).items.map((item) => item.id),
    ).toEqual(["e249", "e248"]);
  });
});

describe("recurrence", () => {
  it.each([
    [
      "January 31",
      [2027, 0, 31],
      [
        [2027, 1, 31],
        [2027, 2, 28],
        [2027, 3, 31],
        [2027, 4, 30],
      ],
    ],
    [
      "a leap year",
      [2028, 0, 31],
      [
        [2028, 1, 31],
        [2028, 2, 29],
        [2028, 3, 31],
      ],
    ],
    [
      "the 15th",
      [2027, 10, 15],
      [
        [2027, 11, 15],
        [2027, 12, 15],
        [2028, 1, 15],
      ],
    ],
  ])("monthly from %s stays in each month, on its last day when shorter", (_name, [y, m, d], expected) => {
    const start = new Date(y, m, d, 19, 30);
    const dates = expected.map((_, o) =>
      localDate(occurrenceStart(start, { frequency: "monthly", interval: 1 }, o).toISOString()),
    );
    expect(dates).toEqual(expected.map(([ey, em, ed]) => [ey, em, ed, 19, 30]));
  });

  it("a weekly draft of three stores three events a week apart and answers them as one series", async () => {
    const { gateway, state } = await demoHarness();
    const monday = new Date(2026, 5, 15, 19, 0).toISOString();
    const answer = await gateway.createCrossroadsEvent({
      title: "League night",
      startsAt: monday,
      durationMinutes: 90,
      capacity: 12,
      recurrence: { frequency: "weekly", interval: 1, byWeekdays: [1], occurrenceCount: 3 },
      audiences: [{ kind: "town", audienceId: "x" }],
    });
    expect(answer.map((event) => localDate(event.startsAt))).toEqual([
      [2026, 6, 15, 19, 0],
      [2026, 6, 22, 19, 0],
      [2026, 6, 29, 19, 0],
    ]);
    expect(answer.map((event) => [event.occurrenceSequence, event.seriesId])).toEqual(
      answer.map((_event, o) => [o + 1, `series-${answer[0].id}`]),
    );
    // A later load of the range still knows the series and the capacity.
    const page = await gateway.loadCalendar(new Date(2026, 5, 1).toISOString(), new Date(2026, 6, 1).toISOString());
    expect(
      page.items.filter((event) => event.title === "League night").map((event) => [event.seriesId, event.capacity]),
    ).toEqual(answer.map(() => [`series-${answer[0].id}`, 12]));
    expect(answer[0]).toMatchObject({ capacity: 12, audiences: [{ id: `${answer[0].id}-audience-0`, kind: "town" }] });
    const stored = (await state()).town.events.filter((event) => event.title === "League night");
    expect(stored).toHaveLength(3);
    expect("capacity" in stored[0]).toBe(false);
  });

  it("a huge occurrence count is bounded; a friend may not manage events", async () => {
    const { gateway } = await demoHarness();
    const made = await gateway.createCrossroadsEvent({
      title: "Daily",
      startsAt: new Date(NOW).toISOString(),
      recurrence: { frequency: "daily", interval: 1, byWeekdays: [], occurrenceCount: 1e9 },
    });
    expect(made).toHaveLength(MAX_OCCURRENCES);
    await expect(gateway.createCrossroadsEvent({ title: "Someday" })).rejects.toThrow(eventSentences.start);
    await gateway.switchRole("friend");
    await expect(gateway.createCrossroadsEvent({ title: "x", startsAt: new Date(NOW).toISOString() })).rejects.toThrow(
      eventSentences.permission,
    );
  });
});

describe("events", () => {
  it("the host's event is announced; RSVPs move the user; cancelling ends it", async () => {
    const { gateway, state } = await demoHarness();
    await gateway.createEvent({
      title: "Boss fight",
      startsAt: new Date(NOW + 3_600_000).toISOString(),
      description: "",
    });
    let now = await state();
    const event = now.town.events[now.town.events.length - 1];
    expect(event).toMatchObject({ title: "Boss fight", durationMinutes: 120, going: ["corin"], kind: "scheduled" });
    expect(now.town.feed[0]).toMatchObject({ body: "New event: Boss fight", kind: "event", eventId: event.id });
    await gateway.switchRole("friend");
    await gateway.createEvent({ title: "Mine", startsAt: new Date(NOW).toISOString(), description: "" });
    await gateway.rsvp(event.id, "maybe");
    expect((await gateway.rsvpCrossroadsEvent(event.id, "declined")).declined).toEqual(["wick"]);
    await expect(gateway.rsvpCrossroadsEvent("gone", "going")).rejects.toThrow(eventSentences.notFound);
    await gateway.switchRole("host");
    const [cancelled] = await gateway.cancelCrossroadsEvent(event.id, "one", "Rain");
    expect(cancelled).toMatchObject({ status: "ended", cancellationReason: "Rain" });
    now = await state();
    expect(now.town.events.some((entry) => entry.title === "Mine")).toBe(false);
    expect(now.town.events.find((entry) => entry.id === event.id)).toMatchObject({
      status: "ended",
      going: ["corin"],
      maybe: [],
    });
  });
});
