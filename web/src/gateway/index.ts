// The surface every view and the app root use, whichever gateway the page made: the signed-in
// community gateway or the offline demo (`PrototypeGateway`). Both offer the same operations.

import { readSession, type CommunitySession } from "../community/session";
import { PrototypeGateway } from "../demo/gateway";
import type { GatewayListener, GatewayState, ViewId } from "./state";

export * from "./state";
export * from "./preferences";

/** The operations shared by both gateways that the app root, the bridge and onboarding rely on. */
export interface Gateway {
  load(): Promise<GatewayState>;
  subscribe(listener: GatewayListener): () => void;
  navigate(view: ViewId | string): Promise<void>;
  switchTown(townId: string): Promise<boolean>;
  completeOnboarding(displayName: string, townName: string): Promise<void>;
  retryCommunityConnection(): Promise<boolean>;
  resetPrototype(): Promise<void>;
  switchRole(role: "host" | "friend"): Promise<void>;
  setScenario(scenario: string): Promise<void>;
  acceptInvite(code: string): Promise<boolean>;
  leaveVoice(): Promise<void>;
}

export const SIGNED_IN_GATEWAY_MISSING = "The signed-in Quillora Community gateway is not part of this build yet.";

export type CommunityGatewayFactory = (session: CommunitySession) => Gateway;

/**
 * Makes the page's one gateway: the signed-in gateway for a stored session, else the offline demo.
 * The signed-in gateway is provided by its own module through `communityGateway`; until that module
 * exists, a page with a stored session gets an error saying so instead of a pretend gateway.
 */
export function createGateway(options: { communityGateway?: CommunityGatewayFactory } = {}): Gateway {
  return chooseGateway<Gateway>({
    session: readSession(),
    communityGateway: options.communityGateway,
    demoGateway: () => new PrototypeGateway(),
  });
}

/** The one choice between the two gateways, for any gateway type (the app root passes its own factories). */
export function chooseGateway<G>(choice: {
  session: CommunitySession | null;
  communityGateway?: (session: CommunitySession) => G;
  demoGateway: () => G;
}): G {
  if (choice.session) {
    if (!choice.communityGateway) throw new Error(SIGNED_IN_GATEWAY_MISSING);
    return choice.communityGateway(choice.session);
  }
  return choice.demoGateway();
}

export { PrototypeGateway };
export * from "./operations";
export * from "./destinations";
