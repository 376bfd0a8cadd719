// Stand-ins for the parts of the page that later work supplies: each says what it is and shows no data.
import { SIGNED_IN_GATEWAY_MISSING } from "../gateway";
import type { AppGateway, AppState, CommunitySessionRecord } from "./contracts";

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

/** The stream watch overlay comes with the desktop interface's voice and streaming views; nothing is drawn. */
export function WatchOverlayPlaceholder(_props: { state: AppState; gateway: AppGateway }) {
  return null;
}

/** The Steam activity publisher comes with later work; until then nothing is published and it says so. */
export function useSteamActivityPublisherPlaceholder(_state: AppState | null, _gateway: AppGateway) {
  return { enabled: false };
}
