// The page's one gateway: the signed-in gateway for a stored session, else the offline demo. The entry
// fetches this module while the device-session restore runs and makes the gateway once the restore has
// settled, so the gateway's chunk loads beside the app module's; the app module awaits the same gateway.
import { createGateway, type ViewGateway } from "../gateway";
import type { CommunitySession } from "../community/api";
import { sessionModule } from "./sessionModule";

export const createCommunityGateway = async (session: CommunitySession) =>
  new (await import("../gateway/community/gateway")).CommunityGateway(session);

export const createDemoGateway = async () => new (await import("../gateway/demo")).PrototypeGateway();

let made: Promise<ViewGateway> | null = null;

/** Makes the gateway from the session stored at the first call; later calls answer the same one. */
export function pageGateway(): Promise<ViewGateway> {
  made ??= createGateway<ViewGateway>({
    session: sessionModule.readSession(),
    communityGateway: createCommunityGateway,
    demoGateway: createDemoGateway,
  });
  return made;
}
