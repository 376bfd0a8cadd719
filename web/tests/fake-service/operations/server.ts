// The fake service's answers to the server family: the game server.

import { type RouteKit, body, none, ok } from "../operationKit";
import type { Route } from "../world";

export function serverRoutes(kit: RouteKit): Route[] {
  const { ops, now, inTown, asOwner, operation } = kit;
  return [
    ["POST", "/towns/:townId/game/operations", asOwner(({ request }) => ok(operation(body(request).action), 202))],
    [
      "POST",
      "/towns/:townId/game/settings/plan",
      asOwner(({ request }) =>
        ok({
          values: body(request).values,
          impact: { restart: true },
          snapshot_required: true,
          estimated_downtime_seconds: 90,
        }),
      ),
    ],
    ["PUT", "/towns/:townId/game/settings", asOwner(() => ok(operation("apply_settings"), 202))],
    ["POST", "/towns/:townId/game/access/rotate", asOwner(() => ok(operation("rotate_password"), 202))],
    ["GET", "/towns/:townId/game/access", inTown(() => ok({ password: "fixture-join-password" }))],
    [
      "GET",
      "/towns/:townId/game/console",
      asOwner(() =>
        ok([{ id: ops.id("line"), level: "info", source: "server", message: "Day 12 begins", created_at: now() }]),
      ),
    ],
    ["POST", "/towns/:townId/game/console", asOwner(() => ok(operation("console"), 202))],
    [
      "POST",
      "/towns/:townId/game/players/action",
      asOwner(({ request }) => ok(operation(`player_${body(request).action}`), 202)),
    ],
    ["POST", "/towns/:townId/game-requests", asOwner(() => none())],
    [
      "PUT",
      "/account/steam/towns/:townId/game-target",
      asOwner(({ request }, town) => {
        town.game_target = body(request);
        return none();
      }),
    ],
    [
      "DELETE",
      "/account/steam/towns/:townId/game-target",
      asOwner((_c, town) => {
        town.game_target = null;
        return none();
      }),
    ],
  ];
}
