// The fake service's answers to the streams family: stream clips.

import { type RouteKit, body, ok } from "../operationKit";
import type { Route } from "../world";

export function streamsRoutes(kit: RouteKit): Route[] {
  const { inTown, clip, feedPost } = kit;
  return [
    [
      "POST",
      "/towns/:townId/stream-clips",
      inTown(({ request }, town) => {
        const sent = body(request);
        return ok(clip(town, { lease_id: sent.lease_id, duration_seconds: sent.duration_seconds }), 201);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/stream-clips/:clipId",
      inTown(({ request, params }, town) => {
        const sent = body(request);
        return ok(
          clip(town, {
            id: params.clipId,
            status: sent.approve ? "approved" : "declined",
            mic_included: sent.mic_included,
          }),
        );
      }),
    ],
    [
      "POST",
      "/towns/:townId/stream-clips/:clipId/finalize",
      inTown(({ request, user }, town) => {
        const created = feedPost(town, user, { body: body(request).caption, kind: "clip" });
        town.feed.unshift(created);
        return ok(created, 201);
      }),
    ],
  ];
}
