// Town events, recaps and the calendar's Crossroads events (also the body of a new event).

import { type Wire, fields, mapList, num, requiredList, setMapped, setPresent, setPresentFields, text } from "./wire";

export interface TownEvent {
  id: string;
  title: string;
  startsAt: string;
  durationMinutes: number;
  description: string;
  hostId: string;
  creatorId: string;
  going: string[];
  maybe: string[];
  kind: "scheduled" | "rally" | string;
  status: string;
  endedAt: string | null;
}

export function mapTownEvent(wire: Wire): TownEvent {
  const event = fields(wire, [
    "id",
    "title",
    "startsAt",
    "durationMinutes",
    "description",
    "going",
    "maybe",
    "kind",
    "status",
    "endedAt",
  ] as const) as TownEvent;
  if ("creator_id" in wire) {
    event.hostId = text(wire.creator_id);
    event.creatorId = event.hostId;
  }
  return event;
}

export interface Recap {
  id: string;
  eventId: string;
  title: string;
  startedAt: string;
  endedAt: string;
  participantIds: string[];
  durationMinutes: number;
  worldSaved: boolean;
  highlight: string;
  createdAt: string;
}

export function mapRecap(wire: Wire): Recap {
  return fields(wire, [
    "id",
    "eventId",
    "title",
    "startedAt",
    "endedAt",
    "participantIds",
    "durationMinutes",
    "worldSaved",
    "highlight",
    "createdAt",
  ] as const);
}

export interface EventDestination {
  kind: "voice_room" | "stream" | "campaign_table" | "hosted_game" | "external" | string;
  destinationId?: string;
  label: string;
  url?: string;
}

export function mapEventDestination(wire: Wire): EventDestination {
  const destination: EventDestination = fields(wire, ["kind", "label"] as const);
  setPresent(destination, "destinationId", wire.destination_id);
  setPresent(destination, "url", wire.url);
  return destination;
}

export interface EventAudience {
  id: string;
  kind: string;
  audienceId: string;
  revokedAt?: string;
}

export function mapEventAudience(wire: Wire): EventAudience {
  const audience: EventAudience = fields(wire, ["id", "kind", "audienceId"] as const);
  setPresent(audience, "revokedAt", wire.revoked_at);
  return audience;
}

export interface CrossroadsEvent {
  id: string;
  townId: string;
  seriesId?: string;
  occurrenceSequence?: number;
  title: string;
  description: string;
  startsAt: string;
  durationMinutes: number;
  timezone: string;
  allDay: boolean;
  category: string;
  capacity?: number;
  coverAttachmentId?: string;
  gameId?: string;
  destination?: EventDestination;
  creatorId: string;
  status: string;
  cancelledAt?: string;
  cancellationReason: string;
  checkInOpensAt?: string;
  going: string[];
  maybe: string[];
  declined: string[];
  waitlisted: string[];
  checkedIn: string[];
  currentUserResponse?: string;
  currentUserWaitlistPosition?: number;
  reminderMinutes: number[];
  audiences: EventAudience[];
  createdAt: string;
  updatedAt: string;
}

const CROSSROADS_ABSENT_WHEN_NULL = [
  "seriesId",
  "occurrenceSequence",
  "capacity",
  "coverAttachmentId",
  "gameId",
  "cancelledAt",
  "checkInOpensAt",
  "currentUserResponse",
  "currentUserWaitlistPosition",
] as const;

export function mapCrossroadsEvent(wire: Wire): CrossroadsEvent {
  const event = {
    ...fields(wire, [
      "id",
      "townId",
      "title",
      "description",
      "startsAt",
      "durationMinutes",
      "timezone",
      "allDay",
      "category",
      "creatorId",
      "status",
      "cancellationReason",
      "going",
      "maybe",
      "declined",
      "waitlisted",
      "checkedIn",
      "reminderMinutes",
      "createdAt",
      "updatedAt",
    ] as const),
    audiences: mapList(requiredList(wire, "audiences"), mapEventAudience),
  } as CrossroadsEvent;
  setPresentFields(event, wire, CROSSROADS_ABSENT_WHEN_NULL);
  setMapped(event, "destination", wire.destination, mapEventDestination);
  return event;
}

export interface CalendarPage {
  items: CrossroadsEvent[];
  nextCursor?: string;
}

export function mapCalendarPage(wire: Wire): CalendarPage {
  const page: CalendarPage = { items: mapList(wire.items, mapCrossroadsEvent) };
  setPresent(page, "nextCursor", wire.next_cursor);
  return page;
}

export interface AudiencePreview {
  allowed: Array<{ kind: string; audienceId: string }>;
  denied: Array<Wire & { reason: string }>;
  estimatedTowns: number;
}

export function mapAudiencePreview(wire: Wire): AudiencePreview {
  return {
    allowed: mapList(wire.allowed, (entry) => fields(entry, ["kind", "audienceId"] as const)),
    denied: mapList(wire.denied, (entry) => ({ ...entry, reason: text(entry.reason, "reason") || "Not available" })),
    estimatedTowns: num(wire.estimated_towns),
  };
}

export interface CalendarFeed {
  id: string;
  feedUrl: string;
  tokenPrefix: string;
  createdAt: string;
}

export function mapCalendarFeed(wire: Wire): CalendarFeed {
  return fields(wire, ["id", "feedUrl", "tokenPrefix", "createdAt"] as const);
}

export interface EventRecurrence {
  frequency: "daily" | "weekly" | "monthly";
  interval: number;
  byWeekdays: number[];
  endsAt?: string;
  occurrenceCount?: number;
}

export interface CrossroadsEventDraft {
  title?: string;
  description?: string;
  startsAt?: string;
  durationMinutes?: number;
  timezone?: string;
  allDay?: boolean;
  category?: string;
  capacity?: number | null;
  coverAttachmentId?: string | null;
  gameId?: string | null;
  destination?: EventDestination;
  recurrence?: EventRecurrence;
  audiences?: Array<{ kind: string; audienceId: string }>;
  reminderMinutes?: number[];
}

export function toWireEventDestination(destination: EventDestination | null | undefined): Wire | undefined {
  if (!destination) return undefined;
  return {
    kind: destination.kind,
    destination_id: destination.destinationId,
    label: destination.label,
    url: destination.url,
  };
}

export function toWireAudiences(audiences: Array<{ kind: string; audienceId: string }>): Wire[] {
  return audiences.map((audience) => ({ kind: audience.kind, audience_id: audience.audienceId }));
}

/** The body of a new event; values the draft lacks are left out. */
export function toWireCrossroadsEvent(draft: CrossroadsEventDraft): Wire {
  const body: Wire = {};
  const put = (key: string, value: unknown) => {
    if (value !== undefined) body[key] = value;
  };
  put("title", draft.title);
  put("description", draft.description);
  put("starts_at", draft.startsAt);
  put("duration_minutes", draft.durationMinutes);
  put("timezone", draft.timezone);
  put("all_day", draft.allDay);
  put("category", draft.category);
  put("capacity", draft.capacity);
  put("cover_attachment_id", draft.coverAttachmentId);
  put("game_id", draft.gameId);
  put("destination", toWireEventDestination(draft.destination));
  if (draft.recurrence) {
    body.recurrence = {
      frequency: draft.recurrence.frequency,
      interval: draft.recurrence.interval,
      by_weekdays: draft.recurrence.byWeekdays,
      ends_at: draft.recurrence.endsAt,
      occurrence_count: draft.recurrence.occurrenceCount,
    };
  }
  put("audiences", draft.audiences === undefined ? undefined : toWireAudiences(draft.audiences));
  put("reminder_minutes", draft.reminderMinutes);
  return body;
}
