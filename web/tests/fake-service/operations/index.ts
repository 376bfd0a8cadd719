// The fake community service's answers to the signed-in operations, one file per operation family
// (named as the gateway's families): enough behaviour that a change shows in the next snapshot, plus
// answers in the shapes the page maps. What they share is in ../operationKit.ts.

import { routeKit, type OperationState } from "../operationKit";
import type { CommunityWorld, Route } from "../world";
import { accountRoutes } from "./account";
import { adminRoutes } from "./admin";
import { capitalRoutes } from "./capital";
import { eventsRoutes } from "./events";
import { feedRoutes } from "./feed";
import { messagesRoutes } from "./messages";
import { ralliesRoutes } from "./rallies";
import { roadsRoutes } from "./roads";
import { serverRoutes } from "./server";
import { streamsRoutes } from "./streams";
import { tablesRoutes } from "./tables";
import { voiceRoutes } from "./voice";

export { OperationState, type MediaUpload } from "../operationKit";

export function operationRoutes(world: CommunityWorld, ops: OperationState): Route[] {
  const kit = routeKit(world, ops);
  return [
    ...feedRoutes(kit),
    ...streamsRoutes(kit),
    ...voiceRoutes(kit),
    ...adminRoutes(kit),
    ...accountRoutes(kit),
    ...messagesRoutes(kit),
    ...capitalRoutes(kit),
    ...eventsRoutes(kit),
    ...tablesRoutes(kit),
    ...serverRoutes(kit),
    ...ralliesRoutes(kit),
    ...roadsRoutes(kit),
  ];
}
