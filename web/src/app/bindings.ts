// Where the app root meets the rest of the page: the session module, both gateways, the app frame, the
// view router, the Steam activity publisher and the Watch overlay.
import { createElement, type ComponentType, type ReactNode } from "react";
import { CommunityGateway, PrototypeGateway, type ViewGateway } from "../gateway";
import { ShellFrame, type ShellFrameProps } from "../frame/ShellFrame";
import { ViewRouter } from "../frame/ViewRouter";
import { WatchOverlay } from "../frame/WatchOverlay";
import type { AppDependencies, ShellViewProps } from "./contracts";
import { registerPushDevice } from "./nativeBridge";
import { useSteamActivityPublisher, type PresenceGateway } from "../steam/activity";
import { sessionModule } from "./sessionModule";

// The root holds the page's one gateway and its whole state; the frame and the router read all of it.
type FrameProps = ShellViewProps & { children?: ReactNode };

function BoundShellFrame(props: FrameProps) {
  return createElement(ShellFrame, {
    ...(props as unknown as ShellFrameProps),
    services: { registerPushDevice: () => registerPushDevice(sessionModule) },
  });
}

export const appDependencies: AppDependencies = {
  session: sessionModule,
  // Typed as the views' gateway: both must offer every operation the frame and the views call.
  createCommunityGateway: (session): ViewGateway => new CommunityGateway(session),
  createDemoGateway: (): ViewGateway => new PrototypeGateway(),
  // The root's gateway is one of the two gateways, both of which offer `setPresence`.
  useSteamActivityPublisher: (state, gateway) => useSteamActivityPublisher(state, gateway as unknown as PresenceGateway),
  ShellFrame: BoundShellFrame,
  ViewRouter: ViewRouter as unknown as ComponentType<ShellViewProps>,
  WatchOverlay: WatchOverlay as unknown as AppDependencies["WatchOverlay"],
};
