// The signed-in gateway's events: the Town's simple events (kept in the snapshot) and the calendar's
// events, which may recur and reach audiences beyond the Town. Calendar operations never write the state.

import { apiPath } from "../../../community/api";
import {
  mapAudiencePreview,
  mapCalendarFeed,
  mapCalendarPage,
  mapCrossroadsEvent,
  toWireAudiences,
  toWireCrossroadsEvent,
  toWireEventDestination,
  type CrossroadsEventDraft,
  type Wire,
} from "../../../community/records";
import type { CrossroadsEventChanges, EventsGateway } from "../../interface";

type AudienceInput = Array<{ kind: string; audienceId: string }>;
import { currentTown, query, refuse, send, townChange, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

export const CALENDAR_PAGE = 100;

export async function createEvent(
  gw: CommunityContext,
  input: { title: string; startsAt: string; description: string },
): Promise<void> {
  return townChange(gw, "POST", (town) => apiPath`/towns/${town}/events`, {
    title: input.title,
    starts_at: input.startsAt,
    description: input.description,
    kind: "scheduled",
  });
}

export async function rsvp(gw: CommunityContext, eventId: string, response: string): Promise<void> {
  return townChange(gw, "PUT", (town) => apiPath`/towns/${town}/events/${eventId}/rsvp`, { response });
}

const crossroads = (town: string) => apiPath`/towns/${town}/crossroads/events`;
const crossroadsEvent = (town: string, eventId: string) => apiPath`/towns/${town}/crossroads/events/${eventId}`;
const mapEvents = (answer: Wire[]) => answer.map(mapCrossroadsEvent);

export async function loadCalendar(gw: CommunityContext, start: string, end: string, cursor?: string) {
  const town = currentTown(gw, "Open a Town before loading its calendar");
  const path =
    apiPath`/towns/${town}/calendar` +
    query([
      ["start", start],
      ["end", end],
      ["limit", String(CALENDAR_PAGE)],
      ["cursor", cursor],
    ]);
  return mapCalendarPage(await send<Wire>(gw, "GET", path));
}

export async function createCrossroadsEvent(gw: CommunityContext, draft: CrossroadsEventDraft) {
  const town = currentTown(gw, "Open a Town before creating an event");
  return mapEvents(await send<Wire[]>(gw, "POST", crossroads(town), toWireCrossroadsEvent(draft)));
}

/** Sends only the changes given, the clearing flags included. */
export async function updateCrossroadsEvent(gw: CommunityContext, eventId: string, changes: CrossroadsEventChanges) {
  const town = currentTown(gw, "Open a Town before editing an event");
  const answer = await send<Wire[]>(gw, "PATCH", crossroadsEvent(town, eventId), {
    scope: changes.scope,
    title: changes.title,
    description: changes.description,
    starts_at: changes.startsAt,
    duration_minutes: changes.durationMinutes,
    all_day: changes.allDay,
    category: changes.category,
    capacity: changes.capacity,
    clear_capacity: changes.clearCapacity,
    cover_attachment_id: changes.coverAttachmentId,
    clear_cover: changes.clearCover,
    game_id: changes.gameId,
    clear_game: changes.clearGame,
    destination: toWireEventDestination(changes.destination),
    clear_destination: changes.clearDestination,
  });
  return mapEvents(answer);
}

export async function cancelCrossroadsEvent(gw: CommunityContext, eventId: string, scope: string, reason = "") {
  const town = currentTown(gw, "Open a Town before cancelling an event");
  return mapEvents(await send<Wire[]>(gw, "POST", `${crossroadsEvent(town, eventId)}/cancel`, { scope, reason }));
}

/** The given Town (an event reached across a Road, also with no Town open), else the current one. */
function eventTown(gw: CommunityContext, townId: string | undefined, sentence: string): string {
  return townId ?? gw.townId ?? refuse(sentence);
}

export async function rsvpCrossroadsEvent(gw: CommunityContext, eventId: string, response: string, townId?: string) {
  const town = eventTown(gw, townId, "Open a Town before responding to an event");
  return mapCrossroadsEvent(await send<Wire>(gw, "PUT", `${crossroadsEvent(town, eventId)}/rsvp`, { response }));
}

export async function checkInCrossroadsEvent(gw: CommunityContext, eventId: string, townId?: string) {
  const town = eventTown(gw, townId, "Open a Town before checking in");
  return mapCrossroadsEvent(await send<Wire>(gw, "POST", `${crossroadsEvent(town, eventId)}/check-in`));
}

export async function setEventReminders(
  gw: CommunityContext,
  eventId: string,
  minutesBefore: number[],
  townId?: string,
) {
  const town = eventTown(gw, townId, "Open a Town before changing reminders");
  const answer = await send<Wire>(gw, "PUT", `${crossroadsEvent(town, eventId)}/reminders`, {
    minutes_before: minutesBefore,
  });
  return mapCrossroadsEvent(answer);
}

/** The audiences travel as a bare JSON array. */
export async function previewEventAudiences(gw: CommunityContext, audiences: AudienceInput) {
  const town = currentTown(gw, "Open a Town before previewing audiences");
  const answer = await send<Wire>(gw, "POST", `${crossroads(town)}/audience-preview`, toWireAudiences(audiences));
  return mapAudiencePreview(answer);
}

export async function setCrossroadsEventAudiences(gw: CommunityContext, eventId: string, audiences: AudienceInput) {
  const town = currentTown(gw, "Open a Town before changing event audiences");
  const answer = await send<Wire>(gw, "PUT", `${crossroadsEvent(town, eventId)}/audiences`, toWireAudiences(audiences));
  return mapCrossroadsEvent(answer);
}

export async function issueCalendarFeed(gw: CommunityContext) {
  const town = currentTown(gw, "Open a Town before creating a calendar feed");
  return mapCalendarFeed(await send<Wire>(gw, "POST", apiPath`/towns/${town}/calendar/tokens`));
}

export async function revokeCalendarFeed(gw: CommunityContext, tokenId: string): Promise<void> {
  return townChange(gw, "DELETE", (town) => apiPath`/towns/${town}/calendar/tokens/${tokenId}`, undefined, "none");
}

/** The family as the gateway installs it. */
export const eventsOperations = {
  createEvent,
  rsvp,
  loadCalendar,
  createCrossroadsEvent,
  updateCrossroadsEvent,
  cancelCrossroadsEvent,
  rsvpCrossroadsEvent,
  checkInCrossroadsEvent,
  setEventReminders,
  previewEventAudiences,
  setCrossroadsEventAudiences,
  issueCalendarFeed,
  revokeCalendarFeed,
} satisfies OperationsOf<EventsGateway>;
