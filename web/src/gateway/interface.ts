// The interface both gateways implement: the signed-in community gateway (`community/`) and the offline
// demo (`demo/`). Views and the app root hold a `Gateway` and never know which one they have. The
// operations come in families: each family's contract is in `families/<family>.ts`.

import type { CommunitySession } from "../community/session";
import type { GatewayOperations } from "./families";
import type { GatewayState, ViewId } from "./state";

export type * from "./families";

/** The operations both gateways offer: the core the app root, the bridge and onboarding rely on, and the families. */
export interface Gateway<S = GatewayState> extends GatewayOperations {
  load(): Promise<S>;
  subscribe(listener: (state: S) => void): () => void;
  navigate(view: ViewId | string): Promise<void>;
  switchTown(townId: string): Promise<boolean>;
  completeOnboarding(displayName: string, townName: string): Promise<void>;
  retryCommunityConnection(): Promise<boolean>;
  resetPrototype(): Promise<void>;
  switchRole(role: "host" | "friend"): Promise<void>;
  setScenario(scenario: string): Promise<void>;
  leaveVoice(): Promise<void>;
}

/** Makes the signed-in gateway for a stored session. */
export type CommunityGatewayFactory<G = Gateway> = (session: CommunitySession) => G;
