// What the app root, the native bridge and the access screens use of the session module, the gateways
// and the shell views, derived from the gateway's own interface and state. The page's data layer and
// desktop interface implement these; `bindings.ts` binds them.
import type { ComponentType, ReactNode } from "react";
import type { AppNotification, GameServer, GameStream, Town } from "../community/records";
import type { CommunitySession, HostCapabilities, HostStatus, RegistrationDetails } from "../community/session";
import type { Gateway, GatewayState, VoiceState } from "../gateway";

export type VoiceConnection = VoiceState["connection"];

export type NotificationEntry = Pick<AppNotification, "id" | "title" | "body"> &
  Partial<Pick<AppNotification, "hostOnly">>;

export type StreamEntry = Partial<Pick<GameStream, "local" | "status">>;

/** The fields of the gateway state (`GatewayState`) that the app root reads; all but three may be missing. */
export type AppState = Pick<GatewayState, "experienceMode" | "onboardingComplete" | "role"> &
  Partial<Pick<GatewayState, "currentView" | "notificationsEnabled">> & {
    town?:
      | (Partial<Pick<Town, "id" | "name" | "accent" | "isCapital">> & {
          server?: Partial<Pick<GameServer, "state">> | null;
        })
      | null;
    notifications?: NotificationEntry[];
    voice?: Partial<Pick<VoiceState, "connection" | "streamViewerOpen">> & {
      screenShare?: StreamEntry | null;
      streams?: StreamEntry[];
    };
  };

/** The gateway operations the app root, the bridge and onboarding call, on a state of type `S`. */
export type AppGateway<S extends AppState = AppState> = Pick<
  Gateway<S>,
  "load" | "subscribe" | "navigate" | "switchTown" | "acceptInvite" | "leaveVoice" | "completeOnboarding"
>;

/** The stored sign-in, as the session module keeps it. */
export type CommunitySessionRecord = CommunitySession;
export type { HostCapabilities, HostStatus, RegistrationDetails };

/** The session module's functions, by their own names. */
export interface SessionModule {
  readSession(): CommunitySessionRecord | null;
  clearSession(): void;
  needsSignIn(): boolean;
  isLocalDemo(): boolean;
  enableLocalDemo(): void;
  rememberPendingInvite(text: string): string;
  getPendingInviteToken(): string;
  storePasswordResetToken(token: string): void;
  getPasswordResetToken(): string | null;
  signIn(email: string, password: string): Promise<CommunitySessionRecord>;
  registerIdentity(details: RegistrationDetails): Promise<CommunitySessionRecord>;
  requestPasswordReset(email: string): Promise<void>;
  confirmPasswordReset(token: string, password: string): Promise<void>;
  confirmEmailVerification(token: string): Promise<void>;
  signInWithPasskey(email: string): Promise<CommunitySessionRecord>;
  exchangePasskeySignIn(handoff: string): Promise<CommunitySessionRecord>;
  exchangePasskeyRegistration(handoff: string): Promise<void>;
  emailDeliveryReady(capabilities: HostCapabilities | null): boolean;
  parseAccessCode(text: string): { betaCode: string; inviteToken: string };
  parseInviteToken(text: string): string;
  /** The host status probe: reports "checking", then "online" or "offline"; stops when the signal aborts. */
  probeHostStatus(report: (status: HostStatus) => void, signal: AbortSignal): Promise<void>;
  /** GET "/auth/capabilities": the answer, null for a refused request; rejects on a network failure. */
  loadHostCapabilities(signal: AbortSignal): Promise<HostCapabilities | null>;
}

export interface ShellViewProps<S extends AppState = AppState, G extends AppGateway<S> = AppGateway<S>> {
  state: S;
  gateway: G;
  notice: (message: string) => void;
}

/**
 * Everything the app root is given from the other parts of the page, for a state of type `S` and a gateway
 * of type `G`: the page binds the real ones (`bindings.ts`), tests bind small fakes.
 */
export interface AppDependencies<S extends AppState = AppState, G extends AppGateway<S> = AppGateway<S>> {
  session: SessionModule;
  /** Each gateway's module may be loaded when it is chosen. */
  createCommunityGateway(session: CommunitySessionRecord): G | Promise<G>;
  createDemoGateway(): G | Promise<G>;
  useSteamActivityPublisher(state: S | null, gateway: G): { enabled: boolean };
  ShellFrame: ComponentType<ShellViewProps<S, G> & { children?: ReactNode }>;
  ViewRouter: ComponentType<ShellViewProps<S, G>>;
  WatchOverlay: ComponentType<{ state: S; gateway: G }>;
}

// The gateways' real types fit what the root reads and calls; a change on either side fails the type check.
type Fits<T extends U, U> = T;
export type GatewayStateFitsAppState = Fits<GatewayState, AppState>;
export type GatewayFitsAppGateway = Fits<Gateway, AppGateway>;
