// Where the app root meets the rest of the page. The session module and the offline demo are bound; the
// signed-in community gateway, the Steam activity publisher and the shell views come with later work and
// are bound to placeholders that say so.
import { PrototypeGateway } from "../gateway";
import type { AppDependencies } from "./contracts";
import {
  createSignedInGatewayPlaceholder,
  ShellFramePlaceholder,
  useSteamActivityPublisherPlaceholder,
  ViewRouterPlaceholder,
  WatchOverlayPlaceholder,
} from "./placeholders";
import { sessionModule } from "./sessionModule";

export const appDependencies: AppDependencies = {
  session: sessionModule,
  createCommunityGateway: createSignedInGatewayPlaceholder,
  createDemoGateway: () => new PrototypeGateway(),
  useSteamActivityPublisher: useSteamActivityPublisherPlaceholder,
  ShellFrame: ShellFramePlaceholder,
  ViewRouter: ViewRouterPlaceholder,
  WatchOverlay: WatchOverlayPlaceholder,
};
