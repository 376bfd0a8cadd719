// Stand-ins for the parts of the page that later work supplies: each says what it is and shows no data.
import type { AppGateway, AppState } from "./contracts";

/** The stream watch overlay comes with the desktop interface's voice and streaming views; nothing is drawn. */
export function WatchOverlayPlaceholder(_props: { state: AppState; gateway: AppGateway }) {
  return null;
}
