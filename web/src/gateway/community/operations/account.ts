// The signed-in gateway's account operations: the user's own account, devices and invitations.

import type { CommunityGateway } from "../gateway";

/** Joins the Town of an invitation and refreshes into it; false when the service refuses or the refresh fails. */
export async function acceptInvite(gw: CommunityGateway, token: string): Promise<boolean> {
  try {
    await gw.api.request("/invites/accept", { method: "POST", body: JSON.stringify({ token }) });
    await gw.refresh();
    return true;
  } catch {
    return false;
  }
}
