// Stand-ins for the parts of the page that other work supplies: each says what it is and shows no data.
import type { AppGateway, AppState, CommunitySessionRecord, SessionModule, ShellViewProps } from "./contracts";
import type { ReactNode } from "react";

const NOT_BOUND = "The Quillora session module is not part of this build yet.";

/** Signed out, no demo chosen, and every account request refused with a sentence that says why. */
export const placeholderSession: SessionModule = {
  readSession: () => null,
  clearSession: () => {},
  needsSignIn: () => true,
  isLocalDemo: () => false,
  enableLocalDemo: () => {},
  rememberPendingInvite: () => "",
  getPendingInviteToken: () => "",
  storePasswordResetToken: () => {},
  getPasswordResetToken: () => null,
  signIn: () => Promise.reject(new Error(NOT_BOUND)),
  registerIdentity: () => Promise.reject(new Error(NOT_BOUND)),
  requestPasswordReset: () => Promise.reject(new Error(NOT_BOUND)),
  confirmPasswordReset: () => Promise.reject(new Error(NOT_BOUND)),
  confirmEmailVerification: () => Promise.reject(new Error(NOT_BOUND)),
  signInWithPasskey: () => Promise.reject(new Error(NOT_BOUND)),
  exchangePasskeySignIn: () => Promise.reject(new Error(NOT_BOUND)),
  exchangePasskeyRegistration: () => Promise.reject(new Error(NOT_BOUND)),
  emailDeliveryReady: () => false,
  parseAccessCode: (text) => ({ betaCode: "", inviteToken: text.trim() }),
  parseInviteToken: (text) => text.trim(),
  probeHostStatus: (report) => {
    report("offline");
    return Promise.resolve();
  },
  loadHostCapabilities: () => Promise.reject(new Error(NOT_BOUND)),
};

/** A gateway that has nothing to load: its load fails with a sentence naming what is missing. */
export function placeholderGateway(what: string): AppGateway {
  const missing = () => Promise.reject(new Error(`${what} is not part of this Quillora build yet.`));
  return {
    load: missing,
    subscribe: () => () => {},
    navigate: () => undefined,
    switchTown: () => Promise.resolve(false),
    acceptInvite: () => Promise.resolve(false),
    leaveVoice: missing,
    completeOnboarding: missing,
  };
}

export function createPlaceholderCommunityGateway(_session: CommunitySessionRecord): AppGateway {
  return placeholderGateway("The community gateway");
}

export function createPlaceholderDemoGateway(): AppGateway {
  return placeholderGateway("The offline demo");
}

export function ShellFramePlaceholder({ children }: ShellViewProps & { children?: ReactNode }) {
  return (
    <div className="shell-placeholder">
      <p>App shell placeholder: navigation and banners come with the desktop interface.</p>
      {children}
    </div>
  );
}

export function ViewRouterPlaceholder({ state }: ShellViewProps) {
  const view = (state as AppState & { currentView?: string }).currentView ?? "tonight";
  return <p className="view-placeholder">View placeholder: the “{view}” view is not part of this build yet.</p>;
}

export function WatchOverlayPlaceholder(_props: { state: AppState; gateway: AppGateway }) {
  return null;
}

export function useSteamActivityPublisherPlaceholder(_state: AppState | null, _gateway: AppGateway) {
  return { enabled: false };
}
