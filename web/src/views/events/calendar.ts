// The calendar's date math, reminders and the body of a new event. Every date here is local time.
import type { CrossroadsEvent, CrossroadsEventDraft, EventDestination } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { localDateText, safeLinkUrl } from "../../kit";

export type CalendarLayout = "agenda" | "week" | "month";
export const CALENDAR_LAYOUTS: CalendarLayout[] = ["agenda", "week", "month"];

export const eventCategories: Array<[string, string]> = [
  ["game_night", "Game Night"],
  ["tabletop", "Tabletop"],
  ["tournament", "Tournament"],
  ["watch_party", "Watch Party"],
  ["community", "Community"],
  ["other", "Other"],
];

export function eventCategoryLabel(category: string): string {
  return eventCategories.find(([id]) => id === category)?.[1] ?? "Other";
}

const DESTINATION_LABELS: Record<string, string> = {
  voice_room: "Voice room",
  hosted_game: "Game server",
  campaign_table: "Campaign Table",
  stream: "Stream",
  external: "External link",
  custom: "Meet-up",
};

export function destinationLabel(kind: string): string {
  return DESTINATION_LABELS[kind] ?? "Destination";
}

/** Local midnight of the Sunday on or before `date`. */
export function startOfWeek(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - date.getDay());
}

/** `n` local calendar days later, at the same wall-clock time (not n × 24 h, which slips at a DST change). */
export function addDays(date: Date, n: number): Date {
  return new Date(
    date.getFullYear(),
    date.getMonth(),
    date.getDate() + n,
    date.getHours(),
    date.getMinutes(),
    date.getSeconds(),
    date.getMilliseconds(),
  );
}

/** `n` calendar months later; a day the target month lacks becomes its last day (31 January → 28/29 February). */
export function addMonths(date: Date, n: number): Date {
  const lastDay = new Date(date.getFullYear(), date.getMonth() + n + 1, 0).getDate();
  return new Date(
    date.getFullYear(),
    date.getMonth() + n,
    Math.min(date.getDate(), lastDay),
    date.getHours(),
    date.getMinutes(),
    date.getSeconds(),
    date.getMilliseconds(),
  );
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

const midnight = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());

export interface CalendarRange {
  start: Date;
  end: Date;
  label: string;
}

/** The shown range: start inclusive, end exclusive. */
export function calendarRange(anchor: Date, layout: CalendarLayout): CalendarRange {
  if (layout === "month") {
    const start = startOfWeek(new Date(anchor.getFullYear(), anchor.getMonth(), 1));
    return {
      start,
      end: addDays(start, 42),
      label: localDateText(anchor, { month: "long", year: "numeric" }),
    };
  }
  if (layout === "week") {
    const start = startOfWeek(anchor);
    const end = addDays(start, 7);
    const short = (date: Date) => localDateText(date, { month: "short", day: "numeric" });
    return { start, end, label: `${short(start)} – ${short(addDays(end, -1))}` };
  }
  const start = midnight(anchor);
  return {
    start,
    end: addDays(start, 14),
    label: `${localDateText(start, { month: "long", day: "numeric" })} and beyond`,
  };
}

/** The anchor one range back (-1) or forward (+1). */
export function stepAnchor(anchor: Date, layout: CalendarLayout, n: number): Date {
  if (layout === "month") return addMonths(anchor, n);
  return addDays(anchor, (layout === "week" ? 7 : 14) * n);
}

/** The events of the list that start on `day`, in list order. */
export function eventsOn(events: CrossroadsEvent[], day: Date): CrossroadsEvent[] {
  return events.filter((event) => sameDay(new Date(event.startsAt), day));
}

/** Local days that have events, in the order of their first event in the list. */
export function groupByDay(events: CrossroadsEvent[]): Array<{ day: Date; events: CrossroadsEvent[] }> {
  const groups: Array<{ day: Date; events: CrossroadsEvent[] }> = [];
  for (const event of events) {
    const day = midnight(new Date(event.startsAt));
    const group = groups.find((entry) => sameDay(entry.day, day));
    if (group) group.events.push(event);
    else groups.push({ day, events: [event] });
  }
  return groups;
}

/** The next reminders when the bell is pressed: none → 24 h and 30 min → 30 min → off. */
export function cycleReminders(current: number[]): number[] {
  if (current.length === 0) return [1440, 30];
  if (current.includes(1440)) return [30];
  return [];
}

export function reminderNotice(minutes: number[]): string {
  if (minutes.length === 0) return "Event reminders turned off";
  return `Reminder set for ${minutes.includes(1440) ? "24 hours and 30 minutes" : "30 minutes"} before`;
}

/** The weekday picker's number of a date: Monday 0 to Sunday 6. */
export function weekdayNumber(date: Date): number {
  return (date.getDay() + 6) % 7;
}

export function toggleWeekday(chosen: number[], day: number): number[] {
  const next = chosen.includes(day) ? chosen.filter((entry) => entry !== day) : [...chosen, day];
  return next.sort((a, b) => a - b);
}

const pad = (n: number) => String(n).padStart(2, "0");

/** A date as a local date-and-time field value ("YYYY-MM-DDTHH:MM"). */
export function localInputValue(date: Date): string {
  return `${localDateValue(date)}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** A date as a local date field value ("YYYY-MM-DD"). */
export function localDateValue(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** A local date-and-time field value as an ISO instant; "" when it is not one. */
export function localInputToIso(value: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value);
  if (!match) return "";
  const [, y, mo, d, h, mi] = match.map(Number);
  const date = new Date(y, mo - 1, d, h, mi);
  return Number.isNaN(date.getTime()) ? "" : date.toISOString();
}

/** 23:59:59 local time of a date field's day, as an ISO instant. */
export function endOfLocalDay(value: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return "";
  const [, y, mo, d] = match.map(Number);
  return new Date(y, mo - 1, d, 23, 59, 59).toISOString();
}

/** Whether check-in is open now for the member. */
export function checkInOpen(event: CrossroadsEvent, memberId: string, now: number = Date.now()): boolean {
  if (!event.checkInOpensAt) return false;
  return Date.parse(event.checkInOpensAt) <= now && !event.checkedIn.includes(memberId);
}

export function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

/** An event link that may be opened: http or https only. */
export function safeEventUrl(url: string | undefined): string | null {
  return safeLinkUrl(url?.trim());
}

export const UNSAFE_LINK = "Use a web link that starts with https:// or http://";

export interface EventForm {
  title: string;
  category: string;
  description: string;
  startsAt: string;
  duration: number;
  capacity: string;
  allDay: boolean;
  repeat: boolean;
  frequency: "daily" | "weekly" | "monthly";
  interval: number;
  ends: "count" | "date";
  count: number;
  lastDate: string;
  weekdays: number[];
  destinationKind: string;
  destinationValue: string;
  highways: string[];
  city: boolean;
  capital: boolean;
}

export function initialEventForm(now: Date = new Date()): EventForm {
  return {
    title: "Town game night",
    category: "game_night",
    description: "Pick up where we left off and explore together.",
    startsAt: localInputValue(new Date(now.getTime() + 24 * 60 * 60_000)),
    duration: 120,
    capacity: "",
    allDay: false,
    repeat: false,
    frequency: "weekly",
    interval: 1,
    ends: "count",
    count: 4,
    lastDate: localDateValue(addDays(now, 28)),
    weekdays: [],
    destinationKind: "none",
    destinationValue: "",
    highways: [],
    city: false,
    capital: false,
  };
}

/** Whether "Publish event" may be pressed. */
export function canPublish(form: EventForm): boolean {
  return form.title.trim() !== "" && form.startsAt !== "" && !(form.repeat && form.ends === "date" && !form.lastDate);
}

type Audience = { kind: string; audienceId: string };

/** The Town first, then the chosen Highways in the order chosen, the first City and the Capital. */
export function eventAudiences(form: EventForm, state: GatewayState): Audience[] {
  const audiences: Audience[] = [{ kind: "town", audienceId: state.town.id }];
  for (const id of form.highways) audiences.push({ kind: "highway", audienceId: id });
  const city = state.cities[0];
  if (form.city && city) audiences.push({ kind: "city", audienceId: city.id });
  if (form.capital) audiences.push({ kind: "capital", audienceId: "capital" });
  return audiences;
}

/** The destination of the form, or an error sentence when its link is not a safe web address. */
export function eventDestination(
  form: EventForm,
  state: GatewayState,
): EventDestination | undefined | { error: string } {
  const value = form.destinationValue.trim();
  switch (form.destinationKind) {
    case "voice_room": {
      const room =
        state.town.voiceRooms.find((entry) => entry.id === form.destinationValue) ?? state.town.voiceRooms[0];
      const destination: EventDestination = { kind: "voice_room", label: room?.name ?? "Voice room" };
      if (room) destination.destinationId = room.id;
      return destination;
    }
    case "hosted_game":
      return { kind: "hosted_game", destinationId: state.town.server.id, label: state.town.server.name };
    case "campaign_table":
      return { kind: "campaign_table", destinationId: value, label: "Campaign Table" };
    case "external": {
      const url = safeEventUrl(value);
      return url ? { kind: "external", label: "External link", url } : { error: UNSAFE_LINK };
    }
    case "custom":
      return { kind: "custom", label: value };
    default:
      return undefined;
  }
}

/** The new event as sent, or an error sentence. */
export function eventDraft(
  form: EventForm,
  state: GatewayState,
  timezone = systemTimeZone(),
): CrossroadsEventDraft | { error: string } {
  const destination = eventDestination(form, state);
  if (destination && "error" in destination) return destination;
  const draft: CrossroadsEventDraft = {
    title: form.title.trim(),
    description: form.description.trim(),
    startsAt: localInputToIso(form.startsAt),
    durationMinutes: form.duration,
    timezone,
    allDay: form.allDay,
    category: form.category,
    audiences: eventAudiences(form, state),
    reminderMinutes: [1440, 30],
  };
  const capacity = form.capacity.trim() === "" ? NaN : Number(form.capacity);
  if (Number.isFinite(capacity)) draft.capacity = capacity;
  if (destination) draft.destination = destination;
  if (form.repeat) {
    draft.recurrence = {
      frequency: form.frequency,
      interval: form.interval,
      byWeekdays: form.frequency === "weekly" ? [...form.weekdays] : [],
    };
    if (form.ends === "count") draft.recurrence.occurrenceCount = form.count;
    else draft.recurrence.endsAt = endOfLocalDay(form.lastDate);
  }
  return draft;
}

/** The list with the created occurrences added, sorted by start compared as text. */
export function withCreated(events: CrossroadsEvent[], created: CrossroadsEvent[]): CrossroadsEvent[] {
  return [...events, ...created].sort((a, b) => (a.startsAt < b.startsAt ? -1 : a.startsAt > b.startsAt ? 1 : 0));
}

export function replaceEvent(events: CrossroadsEvent[], event: CrossroadsEvent): CrossroadsEvent[] {
  return events.map((entry) => (entry.id === event.id ? event : entry));
}
