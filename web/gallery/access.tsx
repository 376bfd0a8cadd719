// The app root's first-run screens with scripted fakes, for looking at them and for the browser checks:
//   access.html?screen=signin|create|recover|reset|community|demo
//     &registration=open|closed  &sitekey=1  &passkeys=1  &host=online|offline  &shell=desktop|browser
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../src/styles/index.css";
import "../src/app/app.css";
import { AppRoot } from "../src/app/AppRoot";
import type { AppDependencies, AppGateway, AppState, SessionModule } from "../src/app/contracts";

const params = new URLSearchParams(location.search);
const screen = params.get("screen") ?? "signin";
const flag = (name: string) => params.get(name) === "1";

// Inside the desktop host the page has the bridge: the title bar is the native one (44 px) with the window buttons.
if (params.get("shell") !== "browser") {
  window.__QUILLORA__ = { host: "desktop", invoke: async <T,>() => null as T, listen: () => () => {} };
}

const never = () => new Promise<never>(() => {});
const session = {
  readSession: () => null,
  clearSession: () => {},
  needsSignIn: () => ["signin", "create", "recover", "reset"].includes(screen),
  isLocalDemo: () => screen === "demo",
  enableLocalDemo: () => {},
  rememberPendingInvite: (text: string) => text.trim(),
  getPendingInviteToken: () => "",
  storePasswordResetToken: () => {},
  getPasswordResetToken: () => (screen === "reset" ? "reset-token" : null),
  signIn: never,
  registerIdentity: never,
  requestPasswordReset: never,
  confirmPasswordReset: never,
  confirmEmailVerification: never,
  signInWithPasskey: never,
  exchangePasskeySignIn: never,
  exchangePasskeyRegistration: never,
  emailDeliveryReady: () => true,
  parseAccessCode: (text: string) =>
    /^QVBETA-/i.test(text.trim())
      ? { betaCode: text.trim(), inviteToken: "" }
      : { betaCode: "", inviteToken: text.trim() },
  parseInviteToken: (text: string) => text.trim(),
  probeHostStatus: async (report: (status: "online" | "offline") => void) =>
    report(params.get("host") === "offline" ? "offline" : "online"),
  loadHostCapabilities: async () => ({
    email_delivery: true,
    passkeys: flag("passkeys"),
    public_registration: params.get("registration") === "open",
    minimum_age: 18,
    turnstile_site_key: flag("sitekey") ? "gallery-site-key" : "",
    consent_versions: {},
  }),
} as unknown as SessionModule;

const state = {
  experienceMode: screen === "community" ? "community" : "prototype",
  onboardingComplete: false,
  role: "host",
  town: null,
  notifications: [],
  voice: { connection: "disconnected", screenShare: null, streams: [], streamViewerOpen: false },
} as unknown as AppState;

declare global {
  interface Window {
    __accessLog: string[];
  }
}
window.__accessLog = [];

const gateway: AppGateway = {
  load: async () => state,
  subscribe: () => () => {},
  navigate: () => undefined,
  switchTown: async () => false,
  acceptInvite: async (token: string) => (window.__accessLog.push(`acceptInvite ${token}`), true),
  leaveVoice: async () => undefined,
  completeOnboarding: async (displayName: string, townName: string) => {
    window.__accessLog.push(`completeOnboarding ${displayName} / ${townName}`);
  },
} as unknown as AppGateway;

const deps: AppDependencies = {
  session,
  createCommunityGateway: () => gateway,
  createDemoGateway: () => gateway,
  useSteamActivityPublisher: () => ({ enabled: false }),
  ShellFrame: () => null,
  ViewRouter: () => null,
  WatchOverlay: () => null,
};

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot gateway={gateway} deps={deps} reload={() => window.__accessLog.push("reload")} />
  </StrictMode>,
);
