// Where the app root meets the rest of the page. Bind the session module, the two gateways, the Steam
// activity publisher and the shell views here; until they are bound, the placeholders say what is missing.
import type { AppDependencies } from "./contracts";
import {
  createPlaceholderCommunityGateway,
  createPlaceholderDemoGateway,
  placeholderSession,
  ShellFramePlaceholder,
  useSteamActivityPublisherPlaceholder,
  ViewRouterPlaceholder,
  WatchOverlayPlaceholder,
} from "./placeholders";

export const appDependencies: AppDependencies = {
  session: placeholderSession,
  createCommunityGateway: createPlaceholderCommunityGateway,
  createDemoGateway: createPlaceholderDemoGateway,
  useSteamActivityPublisher: useSteamActivityPublisherPlaceholder,
  ShellFrame: ShellFramePlaceholder,
  ViewRouter: ViewRouterPlaceholder,
  WatchOverlay: WatchOverlayPlaceholder,
};
