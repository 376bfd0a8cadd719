// The surface every view and the app root use, whichever gateway the page made: the signed-in
// community gateway or the offline demo (`PrototypeGateway`). Both offer the same operations.
//
//   Gateway, CommunityGatewayFactory   the interface both gateways implement (interface.ts)
//   createGateway                      the page's one choice between them
//   GatewayState and its parts         the shared state (state.ts) and the device preferences (preferences.ts)

import { readSession, type CommunitySession } from "../community/session";
import { CommunityGateway } from "./community/gateway";
import { PrototypeGateway } from "./demo";
import type { CommunityGatewayFactory, Gateway } from "./interface";

export * from "./interface";
export * from "./state";
export * from "./preferences";
export * from "./operations";
export * from "./destinations";
export { capitalTown, homeTown } from "./places";
export { streamFromBeacon } from "./streams";
export { CommunityGateway, PrototypeGateway };

export interface GatewayChoice<G> {
  /** The stored sign-in; left out, the session module's stored one is read. */
  session?: CommunitySession | null;
  communityGateway?: CommunityGatewayFactory<G>;
  demoGateway?: () => G;
}

/** Makes the page's one gateway: the signed-in gateway for a stored session, else the offline demo. */
export function createGateway(choice?: GatewayChoice<Gateway>): Gateway;
export function createGateway<G>(choice: GatewayChoice<G> & { communityGateway: CommunityGatewayFactory<G>; demoGateway: () => G }): G;
export function createGateway<G>(choice: GatewayChoice<G> = {}): G | Gateway {
  const session = choice.session === undefined ? readSession() : choice.session;
  if (session) return choice.communityGateway ? choice.communityGateway(session) : new CommunityGateway(session);
  return choice.demoGateway ? choice.demoGateway() : new PrototypeGateway();
}
