// The events family's contract: events, the calendar and Crossroads events. Both gateways implement it.

import type {
  AudiencePreview,
  CalendarFeed,
  CalendarPage,
  CrossroadsEvent,
  CrossroadsEventDraft,
  EventDestination,
} from "../../community/records";

export interface CrossroadsEventChanges {
  scope?: string;
  title?: string;
  description?: string;
  startsAt?: string;
  durationMinutes?: number;
  allDay?: boolean;
  category?: string;
  capacity?: number;
  clearCapacity?: boolean;
  coverAttachmentId?: string;
  clearCover?: boolean;
  gameId?: string;
  clearGame?: boolean;
  destination?: EventDestination;
  clearDestination?: boolean;
}

export interface EventsGateway {
  createEvent(input: { title: string; startsAt: string; description: string }): Promise<void>;
  rsvp(eventId: string, response: "going" | "maybe" | string): Promise<void>;
  loadCalendar(start: string, end: string, cursor?: string): Promise<CalendarPage>;
  createCrossroadsEvent(draft: CrossroadsEventDraft): Promise<CrossroadsEvent[]>;
  updateCrossroadsEvent(eventId: string, changes: CrossroadsEventChanges): Promise<CrossroadsEvent[]>;
  cancelCrossroadsEvent(eventId: string, scope: string, reason?: string): Promise<CrossroadsEvent[]>;
  rsvpCrossroadsEvent(eventId: string, response: string, townId?: string): Promise<CrossroadsEvent>;
  checkInCrossroadsEvent(eventId: string, townId?: string): Promise<CrossroadsEvent>;
  setEventReminders(eventId: string, minutesBefore: number[], townId?: string): Promise<CrossroadsEvent>;
  previewEventAudiences(audiences: Array<{ kind: string; audienceId: string }>): Promise<AudiencePreview>;
  setCrossroadsEventAudiences(
    eventId: string,
    audiences: Array<{ kind: string; audienceId: string }>,
  ): Promise<CrossroadsEvent>;
  issueCalendarFeed(): Promise<CalendarFeed>;
  revokeCalendarFeed(feedId: string): Promise<void>;
}
