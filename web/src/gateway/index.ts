// The surface every view and the app root use, whichever gateway the page made: the signed-in
// community gateway or the offline demo (`PrototypeGateway`). Both offer the same operations.

import { readSession, type CommunitySession } from "../community/session";
import { PrototypeGateway } from "../demo/gateway";
import { CommunityGateway } from "./community/gateway";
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

export type CommunityGatewayFactory = (session: CommunitySession) => Gateway;

/** Makes the page's one gateway: the signed-in gateway for a stored session, else the offline demo. */
export function createGateway(options: { communityGateway?: CommunityGatewayFactory } = {}): Gateway {
  return chooseGateway<Gateway>({
    session: readSession(),
    communityGateway: options.communityGateway ?? ((session) => new CommunityGateway(session)),
    demoGateway: () => new PrototypeGateway(),
  });
}

/** The one choice between the two gateways, for any gateway type (the app root passes its own factories). */
export function chooseGateway<G>(choice: {
  session: CommunitySession | null;
  communityGateway: (session: CommunitySession) => G;
  demoGateway: () => G;
}): G {
  return choice.session ? choice.communityGateway(choice.session) : choice.demoGateway();
}

export { CommunityGateway, PrototypeGateway };
