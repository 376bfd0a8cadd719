// The signed-in gateway's Town administration and local settings.

import type { GatewayState } from "../../state";
import type { CommunityGateway } from "../gateway";

/** A device preference: changed in the state first, then stored; a failed save rejects and keeps the change. */
export async function setPreference(gw: CommunityGateway, change: (draft: GatewayState) => void): Promise<void> {
  gw.mutate(change);
  await gw.persistLocalPreferences();
}
