// A session module and a gateway made of spies, for tests.
import { vi } from "vitest";
import type { AppGateway, AppState, CommunitySessionRecord, SessionModule } from "./contracts";

export const storedSession: CommunitySessionRecord = {
  token: "t0k",
  expiresAt: "2999-01-01T00:00:00Z",
  user: { id: "u1", email: "a@b.c", handle: "ash", displayName: "Ash", accent: "#70e7b5" },
};

export function fakeSession(overrides: Partial<SessionModule> = {}): SessionModule {
  return {
    readSession: vi.fn(() => null),
    clearSession: vi.fn(),
    needsSignIn: vi.fn(() => false),
    isLocalDemo: vi.fn(() => false),
    enableLocalDemo: vi.fn(),
    rememberPendingInvite: vi.fn((text: string) => text.trim()),
    getPendingInviteToken: vi.fn(() => ""),
    storePasswordResetToken: vi.fn(),
    getPasswordResetToken: vi.fn(() => null),
    signIn: vi.fn(async () => storedSession),
    registerIdentity: vi.fn(async () => storedSession),
    requestPasswordReset: vi.fn(async () => {}),
    confirmPasswordReset: vi.fn(async () => {}),
    confirmEmailVerification: vi.fn(async () => {}),
    signInWithPasskey: vi.fn(async () => storedSession),
    exchangePasskeySignIn: vi.fn(async () => storedSession),
    exchangePasskeyRegistration: vi.fn(async () => {}),
    emailDeliveryReady: vi.fn((caps) => !!caps?.email_delivery),
    parseAccessCode: vi.fn((text: string) =>
      /^QVBETA-/i.test(text.trim())
        ? { betaCode: text.trim(), inviteToken: "" }
        : { betaCode: "", inviteToken: text.trim() },
    ),
    parseInviteToken: vi.fn((text: string) => text.trim()),
    probeHostStatus: vi.fn(async (report) => report("online")),
    loadHostCapabilities: vi.fn(async () => ({})),
    ...overrides,
  };
}

export function fakeGateway(initial: AppState | null = null): AppGateway & {
  publish(state: AppState): void;
} {
  const listeners = new Set<(state: AppState) => void>();
  return {
    load: vi.fn(() => (initial ? Promise.resolve(initial) : new Promise<AppState>(() => {}))),
    subscribe: vi.fn((listener: (state: AppState) => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    }),
    navigate: vi.fn(),
    switchTown: vi.fn(async () => true),
    acceptInvite: vi.fn(async () => true),
    leaveVoice: vi.fn(async () => {}),
    completeOnboarding: vi.fn(async () => {}),
    publish(state: AppState) {
      for (const listener of listeners) listener(state);
    },
  };
}
