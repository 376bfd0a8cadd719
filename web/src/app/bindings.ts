// Where the app root meets the rest of the page. The session module, the offline demo, the app frame and
// the view router are bound; the signed-in community gateway and the Steam activity publisher come with
// later work and are bound to placeholders that say so.
import { createElement, type ComponentType, type ReactNode } from "react";
import { PrototypeGateway, type ViewGateway } from "../gateway";
import { ShellFrame, type ShellFrameProps } from "../frame/ShellFrame";
import { ViewRouter } from "../frame/ViewRouter";
import type { AppDependencies, ShellViewProps } from "./contracts";
import { registerPushDevice } from "./nativeBridge";
import {
  createSignedInGatewayPlaceholder,
  useSteamActivityPublisherPlaceholder,
  WatchOverlayPlaceholder,
} from "./placeholders";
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
  createCommunityGateway: createSignedInGatewayPlaceholder,
  // Typed as the views' gateway: the demo must offer every operation the frame and the views call.
  createDemoGateway: (): ViewGateway => new PrototypeGateway(),
  useSteamActivityPublisher: useSteamActivityPublisherPlaceholder,
  ShellFrame: BoundShellFrame,
  ViewRouter: ViewRouter as unknown as ComponentType<ShellViewProps>,
  WatchOverlay: WatchOverlayPlaceholder,
};
