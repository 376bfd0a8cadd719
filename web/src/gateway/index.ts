// The surface every view and the app root use, whichever gateway the page made: the signed-in
// community gateway or the offline demo (`PrototypeGateway`). Both offer the same operations.
//
//   Gateway, CommunityGatewayFactory   the interface both gateways implement (interface.ts)
//   createGateway                      the page's one choice between them (each gateway's module is
//                                      loaded only when it is chosen)
//   GatewayState and its parts         the shared state (state.ts) and the device preferences (preferences.ts)

import { readSession, type CommunitySession } from "../community/session";
import type { Gateway } from "./interface";

export * from "./interface";
export * from "./state";
export * from "./preferences";
export * from "./operations";
export * from "./destinations";
export { capitalTown, homeTown } from "./places";
export { streamFromBeacon } from "./streams";

export interface GatewayChoice<G> {
  /** The stored sign-in; left out, the session module's stored one is read. */
  session?: CommunitySession | null;
  communityGateway?: (session: CommunitySession) => G | Promise<G>;
  demoGateway?: () => G | Promise<G>;
}

/** Makes the page's one gateway: the signed-in gateway for a stored session, else the offline demo. */
export function createGateway(choice?: GatewayChoice<Gateway>): Promise<Gateway>;
export function createGateway<G>(
  choice: GatewayChoice<G> & Required<Pick<GatewayChoice<G>, "communityGateway" | "demoGateway">>,
): Promise<G>;
export async function createGateway<G>(choice: GatewayChoice<G> = {}): Promise<G | Gateway> {
  const session = choice.session === undefined ? readSession() : choice.session;
  if (session)
    return choice.communityGateway
      ? choice.communityGateway(session)
      : new (await import("./community/gateway")).CommunityGateway(session);
  return choice.demoGateway ? choice.demoGateway() : new (await import("./demo")).PrototypeGateway();
}
