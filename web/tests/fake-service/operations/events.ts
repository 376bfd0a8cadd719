// The fake service's answers to the events family: events, the calendar and Crossroads events.

import { type Json, type RouteKit, body, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function eventsRoutes(kit: RouteKit): Route[] {
  const { ops, now, inTown, crossroadsEvent, answerOf, calendarOf, changeCrossroads } = kit;
  return [
    [
      "POST",
      "/towns/:townId/events",
      inTown(({ request, user }, town) => {
        const sent = body(request);
        const event = {
          id: ops.id("event"),
          title: sent.title,
          starts_at: sent.starts_at,
          duration_minutes: sent.kind === "rally" ? 60 : 120,
          description: sent.description,
          creator_id: user.id,
          going: [user.id],
          maybe: [],
          kind: sent.kind,
          status: sent.start_live ? "live" : "upcoming",
          ended_at: null,
        };
        town.events.push(event);
        return ok(event, 201);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/events/:eventId/rsvp",
      inTown(({ request, params, user }, town) => {
        const event = town.events.find((entry) => entry.id === params.eventId) as Json | undefined;
        if (!event) return missing("Event not found");
        const response = body(request).response;
        event.going = event.going.filter((id: string) => id !== user.id);
        event.maybe = event.maybe.filter((id: string) => id !== user.id);
        if (response === "going") event.going.push(user.id);
        if (response === "maybe") event.maybe.push(user.id);
        return none();
      }),
    ],
    [
      "POST",
      "/towns/:townId/events/:eventId/end",
      inTown(({ params }, town) => {
        const event = town.events.find((entry) => entry.id === params.eventId) as Json | undefined;
        if (!event) return missing("Event not found");
        event.status = "ended";
        event.ended_at = now();
        return none();
      }),
    ],
    [
      "GET",
      "/towns/:townId/calendar",
      inTown(({ request, user }, town) => {
        // Events starting within [start, end), by start, a page of `limit` after the cursor (an offset).
        const start = request.query.get("start") ?? "";
        const end = request.query.get("end") ?? "\uffff";
        const limit = Number(request.query.get("limit") ?? 100) || 100;
        const from = Number(request.query.get("cursor") ?? 0) || 0;
        const within = calendarOf(town)
          .filter((event) => {
            const at = Date.parse(event.starts_at);
            return (!start || at >= Date.parse(start)) && (end === "\uffff" || at < Date.parse(end));
          })
          .sort((a, b) => Date.parse(a.starts_at) - Date.parse(b.starts_at));
        const page = within.slice(from, from + limit);
        return ok({
          items: page.map((event) => ({ ...event, current_user_response: answerOf(event, user.id) })),
          next_cursor: from + limit < within.length ? String(from + limit) : null,
        });
      }),
    ],
    [
      "POST",
      "/towns/:townId/crossroads/events",
      inTown(({ request, user }, town) => {
        const sent = body(request);
        const given = Object.fromEntries(
          ["duration_minutes", "timezone", "all_day", "category", "capacity", "destination", "reminder_minutes"]
            .filter((key) => sent[key] !== undefined && sent[key] !== null)
            .map((key) => [key, sent[key]]),
        );
        const event = crossroadsEvent(town.id, {
          title: sent.title,
          description: sent.description ?? "",
          starts_at: sent.starts_at,
          creator_id: user.id,
          ...given,
          audiences: ((sent.audiences ?? []) as Json[]).map((entry) => ({ id: ops.id("audience"), ...entry })),
        });
        ops.crossroads.set(town.id, [...(ops.crossroads.get(town.id) ?? []), event]);
        return ok([event], 201);
      }),
    ],
    [
      "POST",
      "/towns/:townId/crossroads/events/audience-preview",
      inTown(({ request }) => {
        const sent = (request.body ?? []) as Json[];
        return ok({
          allowed: sent.filter((entry) => entry.kind !== "capital"),
          denied: sent.filter((entry) => entry.kind === "capital"),
          estimated_towns: sent.length,
        });
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/crossroads/events/:eventId",
      inTown(({ request, params, user }, town) => {
        const sent = body(request);
        const fields = [
          "title",
          "description",
          "starts_at",
          "duration_minutes",
          "timezone",
          "all_day",
          "category",
          "capacity",
        ];
        return ok([
          changeCrossroads(town, params.eventId, user.id, (event) => {
            for (const key of fields) if (sent[key] !== undefined) event[key] = sent[key];
          }),
        ]);
      }),
    ],
    [
      "POST",
      "/towns/:townId/crossroads/events/:eventId/cancel",
      inTown(({ request, params, user }, town) =>
        ok([
          changeCrossroads(town, params.eventId, user.id, (event) =>
            Object.assign(event, {
              status: "cancelled",
              cancelled_at: now(),
              cancellation_reason: body(request).reason,
            }),
          ),
        ]),
      ),
    ],
    [
      "PUT",
      "/towns/:townId/crossroads/events/:eventId/rsvp",
      inTown(({ request, params, user }, town) => {
        const response = String(body(request).response);
        return ok(
          changeCrossroads(town, params.eventId, user.id, (event) => {
            for (const key of ["going", "maybe", "declined", "waitlisted"])
              event[key] = (event[key] ?? []).filter((id: string) => id !== user.id);
            if (["going", "maybe", "declined"].includes(response)) event[response].push(user.id);
          }),
        );
      }),
    ],
    [
      "POST",
      "/towns/:townId/crossroads/events/:eventId/check-in",
      inTown(({ params, user }, town) =>
        ok(
          changeCrossroads(town, params.eventId, user.id, (event) => {
            if (!event.checked_in.includes(user.id)) event.checked_in.push(user.id);
          }),
        ),
      ),
    ],
    [
      "PUT",
      "/towns/:townId/crossroads/events/:eventId/reminders",
      inTown(({ request, params, user }, town) =>
        ok(
          changeCrossroads(
            town,
            params.eventId,
            user.id,
            (event) => void (event.reminder_minutes = body(request).minutes_before),
          ),
        ),
      ),
    ],
    [
      "PUT",
      "/towns/:townId/crossroads/events/:eventId/audiences",
      inTown(({ request, params, user }, town) =>
        ok(
          changeCrossroads(town, params.eventId, user.id, (event) => {
            event.audiences = ((request.body ?? []) as Json[]).map((entry) => ({ id: ops.id("audience"), ...entry }));
          }),
        ),
      ),
    ],
    [
      "POST",
      "/towns/:townId/calendar/tokens",
      inTown(() =>
        ok(
          {
            id: ops.id("calendar-token"),
            feed_url: "https://quillora.test/calendar.ics",
            token_prefix: "CAL",
            created_at: now(),
          },
          201,
        ),
      ),
    ],
    ["DELETE", "/towns/:townId/calendar/tokens/:tokenId", inTown(() => none())],
  ];
}
