// The fake service's answers to the voice family: voice rooms: making and renaming them.

import { type RouteKit, body, missing, ok } from "../operationKit";
import type { Route } from "../world";

export function voiceRoutes(kit: RouteKit): Route[] {
  const { ops, inTown, withPermission } = kit;
  return [
    [
      "POST",
      "/towns/:townId/voice",
      inTown(({ request }, town) => {
        const room = { id: ops.id("room"), name: body(request).name, kind: "lounge", participants: [] };
        town.voice.push(room);
        return ok(room, 201);
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/voice/:roomId",
      withPermission("manage_voice", ({ request, params }, town) => {
        const room = town.voice.find((entry) => entry.id === params.roomId);
        if (!room) return missing("Room not found");
        room.name = body(request).name;
        return ok(room);
      }),
    ],
  ];
}
