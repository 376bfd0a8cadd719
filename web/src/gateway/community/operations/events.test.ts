// Town events and the calendar against the fake service.
import { describe, expect } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import type { CrossroadsEvent } from "../../../community/records";

const T = TOWNS.ember;
const E = "crossroads-event";
const open = (sentence: string) => ({ fails: `Open a Town before ${sentence}` });
const skips = { answers: undefined };
const audiences = [
  { kind: "highway", audienceId: "highway-ember-lantern" },
  { kind: "capital", audienceId: "capital" },
];
const wireAudiences = [
  { kind: "highway", audience_id: "highway-ember-lantern" },
  { kind: "capital", audience_id: "capital" },
];

const rows: OperationRow[] = [
  {
    name: "createEvent",
    call: (gw) =>
      gw.createEvent({ title: "Base build", startsAt: "2026-06-11T18:00:00.000Z", description: "Walls first" }),
    request: {
      method: "POST",
      path: () => `/towns/${T}/events`,
      body: {
        title: "Base build",
        starts_at: "2026-06-11T18:00:00.000Z",
        description: "Walls first",
        kind: "scheduled",
      },
    },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.events.map((event) => event.title)).toContain("Base build"),
  },
  {
    name: "rsvp",
    call: (gw, id) => gw.rsvp(id("event-ember-horde"), "maybe"),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/events/${seg("event-ember-horde")}/rsvp`,
      body: { response: "maybe" },
    },
    noTown: skips,
    after: "refresh",
    check: (_a, state) =>
      expect(state.town.events.find((event) => event.id === "event-ember-horde")?.maybe).toContain("u-owner"),
  },
  {
    name: "loadCalendar, first page",
    call: (gw) => gw.loadCalendar("2026-06-01T00:00:00.000Z", "2026-07-01T00:00:00.000Z"),
    request: {
      method: "GET",
      path: () => `/towns/${T}/calendar`,
      query: "?start=2026-06-01T00%3A00%3A00.000Z&end=2026-07-01T00%3A00%3A00.000Z&limit=100",
    },
    noTown: open("loading its calendar"),
    after: "none",
    check: (page) => expect(page).toEqual({ items: [] }),
  },
  {
    name: "loadCalendar, a further page",
    call: (gw) => gw.loadCalendar("a", "b", "100"),
    request: { method: "GET", path: () => `/towns/${T}/calendar`, query: "?start=a&end=b&limit=100&cursor=100" },
    noTown: open("loading its calendar"),
    after: "none",
  },
  {
    name: "createCrossroadsEvent",
    call: (gw) =>
      gw.createCrossroadsEvent({
        title: "Crossroads night",
        startsAt: "2026-06-12T18:00:00.000Z",
        capacity: 12,
        audiences,
      }),
    request: {
      method: "POST",
      path: () => `/towns/${T}/crossroads/events`,
      body: {
        title: "Crossroads night",
        starts_at: "2026-06-12T18:00:00.000Z",
        capacity: 12,
        audiences: wireAudiences,
      },
    },
    noTown: open("creating an event"),
    after: "none",
    check: (events) => expect((events as CrossroadsEvent[]).map((event) => event.title)).toEqual(["Crossroads night"]),
  },
  {
    name: "updateCrossroadsEvent with only a scope and a title",
    call: (gw, id) => gw.updateCrossroadsEvent(id(E), { scope: "series", title: "Renamed" }),
    request: {
      method: "PATCH",
      path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}`,
      body: { scope: "series", title: "Renamed" },
    },
    noTown: open("editing an event"),
    after: "none",
  },
  {
    name: "updateCrossroadsEvent sends given false flags",
    call: (gw, id) => gw.updateCrossroadsEvent(id(E), { scope: "occurrence", clearCapacity: false, capacity: 0 }),
    request: {
      method: "PATCH",
      path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}`,
      body: { scope: "occurrence", capacity: 0, clear_capacity: false },
    },
    noTown: open("editing an event"),
    after: "none",
  },
  {
    name: "cancelCrossroadsEvent without a reason",
    call: (gw, id) => gw.cancelCrossroadsEvent(id(E), "future"),
    request: {
      method: "POST",
      path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}/cancel`,
      body: { scope: "future", reason: "" },
    },
    noTown: open("cancelling an event"),
    after: "none",
  },
  {
    name: "rsvpCrossroadsEvent",
    call: (gw, id) => gw.rsvpCrossroadsEvent(id(E), "declined"),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}/rsvp`,
      body: { response: "declined" },
    },
    noTown: open("responding to an event"),
    after: "none",
    check: (event) => expect(event).toMatchObject({ currentUserResponse: "declined", declined: ["u-owner"] }),
  },
  {
    name: "rsvpCrossroadsEvent for another Town, also with no Town open",
    call: (gw, id) => gw.rsvpCrossroadsEvent(id(E), "going", id(TOWNS.lantern)),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${seg(TOWNS.lantern)}/crossroads/events/${seg(E)}/rsvp`,
      body: { response: "going" },
    },
    noTown: "sends",
    after: "none",
    check: (event) => expect(event).toMatchObject({ townId: TOWNS.lantern }),
  },
  {
    name: "checkInCrossroadsEvent",
    call: (gw, id) => gw.checkInCrossroadsEvent(id(E)),
    request: { method: "POST", path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}/check-in`, body: null },
    noTown: open("checking in"),
    after: "none",
  },
  {
    name: "setEventReminders",
    call: (gw, id) => gw.setEventReminders(id(E), [1440, 30]),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}/reminders`,
      body: { minutes_before: [1440, 30] },
    },
    noTown: open("changing reminders"),
    after: "none",
    check: (event) => expect(event).toMatchObject({ reminderMinutes: [1440, 30] }),
  },
  {
    name: "previewEventAudiences sends a bare array",
    call: (gw) => gw.previewEventAudiences(audiences),
    request: { method: "POST", path: () => `/towns/${T}/crossroads/events/audience-preview`, body: wireAudiences },
    noTown: open("previewing audiences"),
    after: "none",
    check: (preview) =>
      expect(preview).toMatchObject({ denied: [{ kind: "capital", reason: "Not available" }], estimatedTowns: 2 }),
  },
  {
    name: "setCrossroadsEventAudiences sends a bare array",
    call: (gw, id) => gw.setCrossroadsEventAudiences(id(E), audiences),
    request: { method: "PUT", path: (seg) => `/towns/${T}/crossroads/events/${seg(E)}/audiences`, body: wireAudiences },
    noTown: open("changing event audiences"),
    after: "none",
  },
  {
    name: "issueCalendarFeed",
    call: (gw) => gw.issueCalendarFeed(),
    request: { method: "POST", path: () => `/towns/${T}/calendar/tokens` },
    noTown: open("creating a calendar feed"),
    after: "none",
    check: (feed) => expect(feed).toMatchObject({ feedUrl: "https://quillora.test/calendar.ics" }),
  },
  {
    name: "revokeCalendarFeed",
    call: (gw, id) => gw.revokeCalendarFeed(id("calendar-token-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/calendar/tokens/${seg("calendar-token-1")}` },
    noTown: skips,
    after: "none",
  },
];

describe("event operations", () => {
  runOperationTable(rows);
});
