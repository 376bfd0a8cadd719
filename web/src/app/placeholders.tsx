// Stand-ins for the parts of the page that later work supplies: each says what it is and shows no data.
import type { AppGateway, AppState } from "./contracts";

/** The Steam activity publisher comes with later work; until then nothing is published and it says so. */
export function useSteamActivityPublisherPlaceholder(_state: AppState | null, _gateway: AppGateway) {
  return { enabled: false };
}
