// The fake service's answers to the capital family: the Capital and its Open Tables.

import { type RouteKit, body, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function capitalRoutes(kit: RouteKit): Route[] {
  const { ops, now, data, publicUser, crossroadsEvent } = kit;
  return [
    [
      "GET",
      "/capital/overview",
      ({ request }) =>
        ok({
          generated_at: now(),
          timezone: request.query.get("timezone"),
          pulse: {
            active_now: 4,
            voice_now: 1,
            streams_now: 0,
            open_tables_now: ops.openTables.length,
            starting_soon: 0,
          },
          capabilities: {
            feature_enabled: true,
            can_host_open_table: true,
            host_block_reason: "",
            max_table_minutes: 240,
            max_table_seats: 12,
          },
          open_tables: ops.openTables,
          voice_rooms: [],
          streams: [],
          starting_soon: [],
          anchor_programming: [],
          bridged_moments: [],
          connected_towns: [],
          people: [],
          next_anchor: null,
        }),
    ],
    [
      "POST",
      "/capital/open-tables",
      ({ request, user }) => {
        const sent = body(request);
        const event = crossroadsEvent("town-capital", {
          title: sent.title,
          description: sent.description,
          capacity: sent.capacity ?? null,
        });
        const source = data.towns.find((town) => town.id === sent.source_town_id) ?? data.towns[0];
        const table = {
          event,
          host: publicUser(user),
          source_town: {
            id: source.id,
            name: source.name,
            tagline: source.tagline,
            accent: source.accent,
            active_members: 1,
          },
          ends_at: now(),
          seats_taken: 1,
          seats_remaining: (sent.capacity ?? 8) - 1,
          waitlist_count: 0,
          destination_ready: true,
          can_join: true,
        };
        ops.openTables.push(table);
        return ok(table, 201);
      },
    ],
    [
      "POST",
      "/capital/open-tables/:tableId/join",
      ({ params }) =>
        ops.openTables.some((table) => table.event.id === params.tableId)
          ? ok({ event_id: params.tableId, outcome: "joined", waitlist_position: null, action: null })
          : missing("Open table not found"),
    ],
    [
      "POST",
      "/capital/open-tables/:tableId/end",
      ({ params }) => {
        const index = ops.openTables.findIndex((table) => table.event.id === params.tableId);
        if (index < 0) return missing("Open table not found");
        ops.openTables.splice(index, 1);
        return none();
      },
    ],
  ];
}
