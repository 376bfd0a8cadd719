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
import { DemoCore } from "../core";
import { toDemoCrossroadsEvent } from "../../local/seed";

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

/** The family's own helpers: installed with it, not operations. */
class EventsHelpers extends DemoCore {
  protected requireEventManager(): void {
    if (!this.can("manage_events")) throw new Error(eventSentences.permission);
  }

  protected requireEvent(eventId: string): TownEvent {
    const event = this.state.town.events.find((entry) => entry.id === eventId);
    if (!event) throw new Error(eventSentences.notFound);
    return event;
  }

  protected crossroads(event: TownEvent): CrossroadsEvent {
    const details = cloneState(this.memory.eventDetails.get(event.id) ?? {});
    return { ...toDemoCrossroadsEvent(event, this.state.town.id, this.state.currentProfileId), ...details };
  }

  /** Keeps details of an event that the stored record cannot hold, and answers the event with them. */
  protected remember(eventId: string, details: Partial<CrossroadsEvent>): CrossroadsEvent {
    this.memory.eventDetails.set(eventId, { ...this.memory.eventDetails.get(eventId), ...cloneState(details) });
    return this.crossroads(this.requireEvent(eventId));
  }
}

export class EventsOperations extends EventsHelpers implements EventsGateway {
  async createEvent(input: { title: string; startsAt: string; description: string }): Promise<void> {
    if (!this.isHost()) return;
    const { event, post } = this.newEventWithPost(input.title, input.startsAt, input.description);
    await this.commit((draft) => {
      draft.town.events.push(event);
      draft.town.feed.unshift(post);
    });
  }

  async rsvp(eventId: string, response: "going" | "maybe" | string): Promise<void> {
    await this.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event || event.status === "ended") return;
      const me = draft.currentProfileId;
      event.going = event.going.filter((id) => id !== me);
      event.maybe = event.maybe.filter((id) => id !== me);
      if (response === "going") event.going.push(me);
      else if (response === "maybe") event.maybe.push(me);
    });
  }

  async loadCalendar(start: string, end: string, cursor?: string): Promise<CalendarPage> {
    const from = Date.parse(start);
    const to = Date.parse(end);
    const events = this.state.town.events
      .filter((event) => {
        const at = Date.parse(event.startsAt);
        return at >= from && at < to;
      })
      .map((event) => this.crossroads(event))
      .sort((a, b) => (a.startsAt < b.startsAt ? -1 : a.startsAt > b.startsAt ? 1 : 0));
    const offset = Math.max(0, Number.parseInt(cursor ?? "", 10) || 0);
    const items = events.slice(offset, offset + CALENDAR_PAGE);
    const page: CalendarPage = { items };
    if (offset + items.length < events.length) page.nextCursor = String(offset + items.length);
    return page;
  }

  async createCrossroadsEvent(draft: CrossroadsEventDraft): Promise<CrossroadsEvent[]> {
    this.requireEventManager();
    const recurrence = draft.recurrence;
    const requested = Math.floor(recurrence?.occurrenceCount ?? 1);
    const count = Math.min(MAX_OCCURRENCES, Math.max(1, Number.isFinite(requested) ? requested : 1));
    const start = new Date(draft.startsAt ?? "");
    if (Number.isNaN(start.getTime())) throw new Error(eventSentences.start);
    const events: TownEvent[] = Array.from({ length: count }, (_, o) =>
      this.newTownEvent({
        title: draft.title ?? "",
        startsAt: occurrenceStart(start, recurrence, o).toISOString(),
        durationMinutes: draft.durationMinutes ?? 120,
        description: draft.description ?? "",
      }),
    );
    await this.commit((state) => {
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
      return this.remember(event.id, details);
    });
  }

  async updateCrossroadsEvent(eventId: string, changes: CrossroadsEventChanges): Promise<CrossroadsEvent[]> {
    this.requireEventManager();
    this.requireEvent(eventId);
    let changed: TownEvent | undefined;
    await this.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event) return;
      if (changes.title !== undefined) event.title = changes.title;
      if (changes.description !== undefined) event.description = changes.description;
      if (changes.startsAt !== undefined) event.startsAt = changes.startsAt;
      if (changes.durationMinutes !== undefined) event.durationMinutes = changes.durationMinutes;
      changed = cloneState(event);
    });
    if (!changed) throw new Error(eventSentences.notFound);
    return [this.crossroads(changed)];
  }

  async cancelCrossroadsEvent(eventId: string, _scope: string, reason = ""): Promise<CrossroadsEvent[]> {
    this.requireEventManager();
    this.requireEvent(eventId);
    const cancelledAt = this.iso();
    let cancelled: TownEvent | undefined;
    await this.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (!event) return;
      event.status = "ended";
      cancelled = cloneState(event);
    });
    if (!cancelled) throw new Error(eventSentences.notFound);
    return [this.remember(eventId, { cancelledAt, cancellationReason: reason })];
  }

  async rsvpCrossroadsEvent(eventId: string, response: string, _townId?: string): Promise<CrossroadsEvent> {
    let answered: TownEvent | undefined;
    await this.commit((draft) => {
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
    const answer: CrossroadsEvent = { ...this.crossroads(answered), currentUserResponse: response };
    if (response === "declined") answer.declined = [this.state.currentProfileId];
    return answer;
  }

  async checkInCrossroadsEvent(eventId: string, _townId?: string): Promise<CrossroadsEvent> {
    this.requireEvent(eventId);
    return this.remember(eventId, { checkedIn: [this.state.currentProfileId] });
  }

  async setEventReminders(eventId: string, minutesBefore: number[], _townId?: string): Promise<CrossroadsEvent> {
    this.requireEvent(eventId);
    return this.remember(eventId, { reminderMinutes: [...(minutesBefore ?? [])] });
  }

  async previewEventAudiences(audiences: Audience[]): Promise<AudiencePreview> {
    return { allowed: cloneState(audiences ?? []), denied: [], estimatedTowns: Math.max(1, (audiences ?? []).length) };
  }

  async setCrossroadsEventAudiences(eventId: string, audiences: Audience[]): Promise<CrossroadsEvent> {
    this.requireEvent(eventId);
    return this.remember(eventId, { audiences: withAudienceIds(eventId, audiences ?? []) });
  }

  async issueCalendarFeed(): Promise<CalendarFeed> {
    const id = this.demoId("calendar");
    return {
      id,
      feedUrl: `webcal://${CALENDAR_FEED_HOST}/calendar/${id}.ics`,
      tokenPrefix: id.slice(0, 8),
      createdAt: this.iso(),
    };
  }

  async revokeCalendarFeed(_feedId: string): Promise<void> {}
}
