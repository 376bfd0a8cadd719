// Town events, the calendar and its feed, Crossroads events, RSVPs and reminders. The stored events carry
// only what a local event holds; series, capacity, destination, reminders, audiences and check-ins are kept
// in memory for the page's lifetime and added to every answer.

import type {
  AudiencePreview,
  CalendarFeed,
  CalendarPage,
  CrossroadsEvent,
  CrossroadsEventDraft,
  EventAudience,
  EventRecurrence,
  TownEvent,
} from "../../../community/records";
import type { CrossroadsEventChanges, EventsGateway } from "../../interface";
import { cloneState } from "../../state";
import { type DemoContext } from "../core";
import { toDemoCrossroadsEvent } from "../../local/seed";
import type { FamilyTable } from "../../install";

export const eventSentences = {
  permission: "You do not have permission to manage events",
  notFound: "Event not found",
  start: "Choose when the event starts",
} as const;

const CALENDAR_PAGE = 100;
/** The most occurrences one recurring draft makes: a larger count would freeze the page. */
export const MAX_OCCURRENCES = 100;
const CALENDAR_FEED_HOST = "calendar.quillora.invalid";

type Audience = { kind: string; audienceId: string };

const withAudienceIds = (eventId: string, audiences: Audience[]): EventAudience[] =>
  audiences.map((audience, index) => ({ ...cloneState(audience), id: `${eventId}-audience-${index}` }));

/**
 * The start of occurrence `o` (from 0): days, weeks of 7 days or calendar months after `start`, in local
 * time. A month without the start's day ends the occurrence on its last day (31 January → 28/29 February).
 */
export function occurrenceStart(
  start: Date,
  recurrence: Pick<EventRecurrence, "frequency" | "interval"> | undefined,
  o: number,
): Date {
  const step = Math.max(1, Math.floor(recurrence?.interval ?? 1)) * o;
  const next = new Date(start.getTime());
  if (!recurrence || o === 0) return next;
  if (recurrence.frequency === "monthly") {
    const month = start.getMonth() + step;
    const lastDay = new Date(start.getFullYear(), month + 1, 0).getDate();
    next.setFullYear(start.getFullYear(), month, Math.min(start.getDate(), lastDay));
    return next;
  }
  next.setDate(start.getDate() + step * (recurrence.frequency === "weekly" ? 7 : 1));
  return next;
}

// ---- the family's own helpers ----------------------------------------------------------------------------------
function requireEventManager(gw: DemoContext): void {
  if (!gw.can("manage_events")) throw new Error(eventSentences.permission);
}

function requireEvent(gw: DemoContext, eventId: string): TownEvent {
  const event = gw.state.town.events.find((entry) => entry.id === eventId);
  if (!event) throw new Error(eventSentences.notFound);
  return event;
}

function crossroads(gw: DemoContext, event: TownEvent): CrossroadsEvent {
  const details = cloneState(gw.memory.eventDetails.get(event.id) ?? {});
  return { ...toDemoCrossroadsEvent(event, gw.state.town.id, gw.state.currentProfileId), ...details };
}

/** Keeps details of an event that the stored record cannot hold, and answers the event with them. */
function remember(gw: DemoContext, eventId: string, details: Partial<CrossroadsEvent>): CrossroadsEvent {
  gw.memory.eventDetails.set(eventId, { ...gw.memory.eventDetails.get(eventId), ...cloneState(details) });
  return crossroads(gw, requireEvent(gw, eventId));
}

/** The family as the demo installs it. */
export const eventsOperations = {
  async createEvent(gw: DemoContext, input: { title: string; startsAt: string; description: string }): Promise<void> {
    if (!gw.isHost()) return;
    const { event, post } = gw.newEventWithPost(input.title, input.startsAt, input.description);
    await gw.commit((draft) => {
      draft.town.events.push(event);
      draft.town.feed.unshift(post);
    });
  },
  async rsvp(gw: DemoContext, eventId: string, response: "going" | "maybe" | string): Promise<void> {
    await gw.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event || event.status === "ended") return;
      const me = draft.currentProfileId;
      event.going = event.going.filter((id) => id !== me);
      event.maybe = event.maybe.filter((id) => id !== me);
      if (response === "going") event.going.push(me);
      else if (response === "maybe") event.maybe.push(me);
    });
  },
  async loadCalendar(gw: DemoContext, start: string, end: string, cursor?: string): Promise<CalendarPage> {
    const from = Date.parse(start);
    const to = Date.parse(end);
    const events = gw.state.town.events
      .filter((event) => {
        const at = Date.parse(event.startsAt);
        return at >= from && at < to;
      })
      .map((event) => crossroads(gw, event))
      .sort((a, b) => (a.startsAt < b.startsAt ? -1 : a.startsAt > b.startsAt ? 1 : 0));
    const offset = Math.max(0, Number.parseInt(cursor ?? "", 10) || 0);
    const items = events.slice(offset, offset + CALENDAR_PAGE);
    const page: CalendarPage = { items };
    if (offset + items.length < events.length) page.nextCursor = String(offset + items.length);
    return page;
  },
  async createCrossroadsEvent(gw: DemoContext, draft: CrossroadsEventDraft): Promise<CrossroadsEvent[]> {
    requireEventManager(gw);
    const recurrence = draft.recurrence;
    const requested = Math.floor(recurrence?.occurrenceCount ?? 1);
    const count = Math.min(MAX_OCCURRENCES, Math.max(1, Number.isFinite(requested) ? requested : 1));
    const start = new Date(draft.startsAt ?? "");
    if (Number.isNaN(start.getTime())) throw new Error(eventSentences.start);
    const events: TownEvent[] = Array.from({ length: count }, (_, o) =>
      gw.newTownEvent({
        title: draft.title ?? "",
        startsAt: occurrenceStart(start, recurrence, o).toISOString(),
        durationMinutes: draft.durationMinutes ?? 120,
        description: draft.description ?? "",
      }),
    );
    await gw.commit((state) => {
      state.town.events.push(...cloneState(events));
    });
    return events.map((event, o) => {
      const details: Partial<CrossroadsEvent> = {};
      if (recurrence) {
        details.seriesId = `series-${events[0].id}`;
        details.occurrenceSequence = o + 1;
      }
      if (draft.timezone !== undefined) details.timezone = draft.timezone;
      if (draft.allDay !== undefined) details.allDay = draft.allDay;
      if (draft.category !== undefined) details.category = draft.category;
      if (draft.capacity !== undefined && draft.capacity !== null) details.capacity = draft.capacity;
      if (draft.destination) details.destination = cloneState(draft.destination);
      if (draft.reminderMinutes) details.reminderMinutes = [...draft.reminderMinutes];
      if (draft.audiences) details.audiences = withAudienceIds(event.id, draft.audiences);
      return remember(gw, event.id, details);
    });
  },
  async updateCrossroadsEvent(
    gw: DemoContext,
    eventId: string,
    changes: CrossroadsEventChanges,
  ): Promise<CrossroadsEvent[]> {
    requireEventManager(gw);
    requireEvent(gw, eventId);
    let changed: TownEvent | undefined;
    await gw.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event) return;
      if (changes.title !== undefined) event.title = changes.title;
      if (changes.description !== undefined) event.description = changes.description;
      if (changes.startsAt !== undefined) event.startsAt = changes.startsAt;
      if (changes.durationMinutes !== undefined) event.durationMinutes = changes.durationMinutes;
      changed = cloneState(event);
    });
    if (!changed) throw new Error(eventSentences.notFound);
    return [crossroads(gw, changed)];
  },
  async cancelCrossroadsEvent(
    gw: DemoContext,
    eventId: string,
    _scope: string,
    reason = "",
  ): Promise<CrossroadsEvent[]> {
    requireEventManager(gw);
    requireEvent(gw, eventId);
    const cancelledAt = gw.iso();
    let cancelled: TownEvent | undefined;
    await gw.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event) return;
      event.status = "ended";
      cancelled = cloneState(event);
    });
    if (!cancelled) throw new Error(eventSentences.notFound);
    return [remember(gw, eventId, { cancelledAt, cancellationReason: reason })];
  },
  async rsvpCrossroadsEvent(
    gw: DemoContext,
    eventId: string,
    response: string,
    _townId?: string,
  ): Promise<CrossroadsEvent> {
    let answered: TownEvent | undefined;
    await gw.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event) return;
      const me = draft.currentProfileId;
      event.going = event.going.filter((id) => id !== me);
      event.maybe = event.maybe.filter((id) => id !== me);
      if (response === "going") event.going.push(me);
      else if (response === "maybe") event.maybe.push(me);
      answered = cloneState(event);
    });
    if (!answered) throw new Error(eventSentences.notFound);
    const answer: CrossroadsEvent = { ...crossroads(gw, answered), currentUserResponse: response };
    if (response === "declined") answer.declined = [gw.state.currentProfileId];
    return answer;
  },
  async checkInCrossroadsEvent(gw: DemoContext, eventId: string, _townId?: string): Promise<CrossroadsEvent> {
    requireEvent(gw, eventId);
    return remember(gw, eventId, { checkedIn: [gw.state.currentProfileId] });
  },
  async setEventReminders(
    gw: DemoContext,
    eventId: string,
    minutesBefore: number[],
    _townId?: string,
  ): Promise<CrossroadsEvent> {
    requireEvent(gw, eventId);
    return remember(gw, eventId, { reminderMinutes: [...(minutesBefore ?? [])] });
  },
  async previewEventAudiences(_gw: DemoContext, audiences: Audience[]): Promise<AudiencePreview> {
    return { allowed: cloneState(audiences ?? []), denied: [], estimatedTowns: Math.max(1, (audiences ?? []).length) };
  },
  async setCrossroadsEventAudiences(gw: DemoContext, eventId: string, audiences: Audience[]): Promise<CrossroadsEvent> {
    requireEvent(gw, eventId);
    return remember(gw, eventId, { audiences: withAudienceIds(eventId, audiences ?? []) });
  },
  async issueCalendarFeed(gw: DemoContext): Promise<CalendarFeed> {
    const id = gw.demoId("calendar");
    return {
      id,
      feedUrl: `webcal://${CALENDAR_FEED_HOST}/calendar/${id}.ics`,
      tokenPrefix: id.slice(0, 8),
      createdAt: gw.iso(),
    };
  },
  async revokeCalendarFeed(_gw: DemoContext, _feedId: string): Promise<void> {},
} satisfies FamilyTable<EventsGateway, DemoContext>;
