// The page's memory of who is signed in (local storage), the local demo switch, a pending invitation and a
// password-reset token. Tokens are never logged.

import type { CommunitySession } from "../api";
import { establishNativeDeviceSession } from "../mobileSession";
import { parseInviteToken } from "./accessCodes";

export const SESSION_KEY = "quillora-community-session-v1";
export const LOCAL_DEMO_KEY = "quillora-use-local-demo";
export const PASSWORD_RESET_KEY = "quillora-password-reset-token";
export const PENDING_INVITE_KEY = "quillora-pending-invite-token";

/** The service's answer to sign-in, registration and the passkey exchanges. */
export interface AuthResponse {
  access_token: string;
  expires_at: string;
  user: { id: string; email: string; handle: string; display_name: string; accent: string };
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function readKey(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  storage()?.setItem(key, value);
}

function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // storage unavailable: nothing to remove
  }
}

export function readSession(): CommunitySession | null {
  const text = readKey(SESSION_KEY);
  if (!text) return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  const session = (record !== null && typeof record === "object" ? record : {}) as Partial<CommunitySession>;
  const expires = typeof session.expiresAt === "string" ? Date.parse(session.expiresAt) : Number.NaN;
  if (!session.token || (!Number.isNaN(expires) && expires <= Date.now())) {
    removeKey(SESSION_KEY);
    return null;
  }
  return session as CommunitySession;
}

export function storeSession(answer: AuthResponse, establishDevice = true): CommunitySession {
  const session: CommunitySession = {
    token: answer.access_token,
    expiresAt: answer.expires_at,
    user: {
      id: answer.user?.id,
      email: answer.user?.email,
      handle: answer.user?.handle,
      displayName: answer.user?.display_name,
      accent: answer.user?.accent,
    },
  };
  writeKey(SESSION_KEY, JSON.stringify(session));
  removeKey(LOCAL_DEMO_KEY);
  if (establishDevice) void establishNativeDeviceSession().catch(() => undefined);
  return session;
}

export function clearSession(): void {
  removeKey(SESSION_KEY);
}

export function isLocalDemo(): boolean {
  return readKey(LOCAL_DEMO_KEY) === "true";
}

export function enableLocalDemo(): void {
  writeKey(LOCAL_DEMO_KEY, "true");
  clearSession();
}

export function needsSignIn(): boolean {
  return readSession() === null && !isLocalDemo();
}

export function rememberPendingInvite(text: string): string {
  const token = parseInviteToken(text);
  if (!token) return "";
  writeKey(PENDING_INVITE_KEY, token);
  removeKey(LOCAL_DEMO_KEY);
  return token;
}

export function getPendingInviteToken(): string {
  return readKey(PENDING_INVITE_KEY) ?? "";
}

export function clearPendingInvite(): void {
  removeKey(PENDING_INVITE_KEY);
}

export function storePasswordResetToken(token: string): void {
  writeKey(PASSWORD_RESET_KEY, token);
}

export function getPasswordResetToken(): string | null {
  return readKey(PASSWORD_RESET_KEY);
}

export function clearPasswordResetToken(): void {
  removeKey(PASSWORD_RESET_KEY);
}
