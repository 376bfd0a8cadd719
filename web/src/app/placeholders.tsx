// Stand-ins for the parts of the page that later work supplies: each says what it is and shows no data.
import { SIGNED_IN_GATEWAY_MISSING } from "../gateway";
import type { AppGateway, AppState, CommunitySessionRecord, ShellViewProps } from "./contracts";
import type { ReactNode } from "react";

/**
 * The signed-in community gateway comes with later work. Until then a stored session gets this stand-in:
 * its load fails with a sentence saying so (the root shows it with "Return to sign in"), and every other
 * operation fails the same way or reports that nothing happened. It never pretends to be signed in.
 */
export function createSignedInGatewayPlaceholder(_session: CommunitySessionRecord): AppGateway {
  const missing = () => Promise.reject(new Error(SIGNED_IN_GATEWAY_MISSING));
  return {
    load: missing,
    subscribe: () => () => {},
    navigate: () => Promise.resolve(),
    switchTown: () => Promise.resolve(false),
    acceptInvite: () => Promise.resolve(false),
    leaveVoice: missing,
    completeOnboarding: missing,
  };
}

/** The desktop interface's app shell (navigation, banners) comes with later work. */
export function ShellFramePlaceholder({ children }: ShellViewProps & { children?: ReactNode }) {
  return (
    <div className="shell-placeholder">
      <p>App shell placeholder: navigation and banners come with the desktop interface.</p>
      {children}
    </div>
  );
}

/** The views come with the desktop interface; this names the current view and shows nothing of it. */
export function ViewRouterPlaceholder({ state }: ShellViewProps) {
  const view = state.currentView ?? "tonight";
  return <p className="view-placeholder">View placeholder: the “{view}” view is not part of this build yet.</p>;
}

/** The stream watch overlay comes with the desktop interface's voice and streaming views; nothing is drawn. */
export function WatchOverlayPlaceholder(_props: { state: AppState; gateway: AppGateway }) {
  return null;
}

/** The Steam activity publisher comes with later work; until then nothing is published and it says so. */
export function useSteamActivityPublisherPlaceholder(_state: AppState | null, _gateway: AppGateway) {
  return { enabled: false };
}
