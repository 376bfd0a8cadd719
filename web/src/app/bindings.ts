// Where the app root meets the rest of the page: the session module, both gateways, the app frame, the
// view router, the Steam activity publisher and the Watch overlay.
import { createElement } from "react";
import type { GatewayState, ViewGateway } from "../gateway";
import { ShellFrame, type ShellFrameProps } from "../frame/ShellFrame";
import { ViewRouter } from "../frame/ViewRouter";
import { WatchOverlay } from "../frame/WatchOverlay";
import type { AppDependencies } from "./contracts";
import { registerPushDevice } from "./nativeBridge";
import { createCommunityGateway, createDemoGateway } from "./pageGateway";
import { useSteamActivityPublisher } from "../steam/activity";
import { sessionModule } from "./sessionModule";
import { communitySession } from "../community/session";

function BoundShellFrame(props: Omit<ShellFrameProps, "services">) {
  return createElement(ShellFrame, {
    ...props,
    services: {
      signOut: communitySession.signOut,
      readSession: sessionModule.readSession,
      registerPushDevice: () => registerPushDevice(sessionModule),
    },
  });
}

// The root holds the page's one gateway and its whole state; the frame and the router read all of it.
export const appDependencies: AppDependencies<GatewayState, ViewGateway> = {
  session: sessionModule,
  createCommunityGateway,
  createDemoGateway,
  useSteamActivityPublisher,
  ShellFrame: BoundShellFrame,
  ViewRouter,
  WatchOverlay,
};
