// The fake service's answers to the rallies family: connected sessions.

import { type RouteKit, body, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function ralliesRoutes(kit: RouteKit): Route[] {
  const { ops, now, inTown, sessionsOf } = kit;
  return [
    [
      "GET",
      "/towns/:townId/sessions",
      inTown((_c, town) =>
        ok({ server_now: now(), connected_sessions: true, presence_v2: true, items: sessionsOf(town) }),
      ),
    ],
    [
      "POST",
      "/towns/:townId/sessions/rallies",
      inTown(({ request, user }, town) => {
        const sent = body(request);
        sessionsOf(town).push({
          id: ops.id("session"),
          town_id: town.id,
          town_name: town.name,
          host_name: user.display_name,
          title: sent.title,
          kind: "rally",
          phase: "gathering",
          going: 1,
        });
        return none();
      }),
    ],
    [
      "GET",
      "/towns/:townId/sessions/:sessionId/join",
      inTown(({ request, params }) =>
        ok({ session_id: params.sessionId, action: request.query.get("action"), seats_available: 3 }),
      ),
    ],
    [
      "POST",
      "/towns/:townId/sessions/:sessionId/join",
      inTown(({ params }, town) => {
        const found = sessionsOf(town).find((entry) => entry.id === params.sessionId);
        if (!found) return missing("Session not found");
        found.going = (found.going ?? 0) + 1;
        return ok({
          response: "going",
          waitlist_position: null,
          space_id: null,
          voice: null,
          game: { host: "203.0.113.7", port: 26900, app_id: 251570 },
        });
      }),
    ],
    ["POST", "/towns/:townId/sessions/:sessionId/extend", inTown(() => none())],
    [
      "GET",
      "/towns/:townId/sessions/:sessionId/recap",
      inTown(() => ok({ body: "We held the line.", revision: 2, checked_in_count: 3, save_verification: null })),
    ],
    [
      "POST",
      "/towns/:townId/sessions/:sessionId/recap/publish",
      inTown(({ params }, town) => {
        const found = sessionsOf(town).find((entry) => entry.id === params.sessionId);
        if (found) found.recap_published = true;
        return none();
      }),
    ],
  ];
}
