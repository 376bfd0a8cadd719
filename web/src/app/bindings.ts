// Where the app root meets the rest of the page. The session module and both gateways are bound; the Steam
// activity publisher and the shell views come with later work and are bound to placeholders that say so.
import { CommunityGateway, PrototypeGateway } from "../gateway";
import type { AppDependencies } from "./contracts";
import {
  ShellFramePlaceholder,
  useSteamActivityPublisherPlaceholder,
  ViewRouterPlaceholder,
  WatchOverlayPlaceholder,
} from "./placeholders";
import { sessionModule } from "./sessionModule";

export const appDependencies: AppDependencies = {
  session: sessionModule,
  createCommunityGateway: (session) => new CommunityGateway(session),
  createDemoGateway: () => new PrototypeGateway(),
  useSteamActivityPublisher: useSteamActivityPublisherPlaceholder,
  ShellFrame: ShellFramePlaceholder,
  ViewRouter: ViewRouterPlaceholder,
  WatchOverlay: WatchOverlayPlaceholder,
};
