// Stand-ins for the parts of the page that later work supplies: each says what it is and shows no data.
import type { AppGateway, AppState, ShellViewProps } from "./contracts";
import type { ReactNode } from "react";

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
