// Sign-in, registration, password reset, email verification and sign-out.

import { communityApiBase } from "../../config";
import { isAndroid } from "../../platform/host";
import type { CommunitySession } from "../api";
import { clearNativeDeviceSession } from "../mobileSession";
import { normalizeAccessCode, parseInviteToken } from "./accessCodes";
import { isOk, jsonInit, postJson, readAnswer } from "./http";
import { ANDROID_DEVICE_NAME, DESKTOP_DEVICE_NAME, sessionSentences } from "./sentences";
import {
  clearPasswordResetToken,
  clearPendingInvite,
  clearSession,
  readSession,
  storeSession,
  type AuthResponse,
} from "./store";

export interface RegistrationDetails {
  email: string;
  password: string;
  displayName: string;
  handle: string;
  betaCode: string;
  inviteToken: string;
  turnstileToken?: string | null;
  ageConfirmed?: boolean;
  consentVersions?: Record<string, unknown>;
}

/** The sentence for a refused sign-in or registration. */
export function authErrorMessage(path: string, status: number, detail: unknown): string {
  if (status === 429) return sessionSentences.tooMany;
  const register = path.endsWith("/register");
  if (register && status === 403) return sessionSentences.inviteInvalid;
  if (register && status === 409) return sessionSentences.identityTaken;
  if (register && status === 422) return sessionSentences.identityInvalid;
  if (path.endsWith("/login") && (status === 400 || status === 401 || status === 403)) {
    return sessionSentences.loginMismatch;
  }
  if (typeof detail === "string") {
    const trimmed = detail.trim();
    const lower = detail.toLowerCase();
    const leaky =
      ["traceback", "sql", "exception", "/api/"].some((word) => lower.includes(word)) || /\bat line\b/i.test(detail);
    if (trimmed && detail.length <= 180 && !leaky) return trimmed;
  }
  return sessionSentences.authGeneric;
}

async function submitAuthRequest(path: string, body: unknown): Promise<CommunitySession> {
  const { response, answer } = await postJson(path, body, false, sessionSentences.unreachable);
  if (!isOk(response.status)) throw new Error(authErrorMessage(path, response.status, answer.detail));
  return storeSession(answer as unknown as AuthResponse);
}

function registrationDeviceName(): string {
  return isAndroid() ? ANDROID_DEVICE_NAME : DESKTOP_DEVICE_NAME;
}

export function signIn(email: string, password: string): Promise<CommunitySession> {
  return submitAuthRequest("/auth/login", {
    email: email.trim().toLowerCase(),
    password,
    device_name: DESKTOP_DEVICE_NAME,
  });
}

export async function registerIdentity(details: RegistrationDetails): Promise<CommunitySession> {
  const betaCode = normalizeAccessCode(details.betaCode);
  const inviteToken = parseInviteToken(details.inviteToken);
  const session = await submitAuthRequest("/auth/register", {
    email: details.email.trim().toLowerCase(),
    password: details.password,
    display_name: details.displayName.trim(),
    handle: details.handle.trim().toLowerCase(),
    beta_code: betaCode || null,
    invite_token: inviteToken || null,
    turnstile_token: details.turnstileToken || null,
    age_confirmed: details.ageConfirmed === true,
    consent_versions: details.consentVersions ?? {},
    device_name: registrationDeviceName(),
  });
  clearPendingInvite();
  return session;
}

async function submitAccountRequest(path: string, body: unknown | undefined, bearer: boolean): Promise<void> {
  const init: RequestInit = body === undefined ? { method: "POST", headers: {} } : jsonInit(body, false);
  if (bearer) {
    const token = readSession()?.token;
    if (token) (init.headers as Record<string, string>).Authorization = `Bearer ${token}`;
  }
  const response = await fetch(communityApiBase() + path, init);
  if (!isOk(response.status)) {
    const answer = await readAnswer(response);
    const detail = answer.detail;
    throw new Error(typeof detail === "string" && detail.trim() !== "" ? detail : sessionSentences.accountGeneric);
  }
}

export function requestPasswordReset(email: string): Promise<void> {
  return submitAccountRequest("/auth/password/reset/request", { email: email.trim().toLowerCase() }, false);
}

export async function confirmPasswordReset(token: string, newPassword: string): Promise<void> {
  await submitAccountRequest("/auth/password/reset/confirm", { token, new_password: newPassword }, false);
  clearPasswordResetToken();
}

export function requestEmailVerification(): Promise<void> {
  return submitAccountRequest("/auth/verification/request", undefined, true);
}

export function confirmEmailVerification(token: string): Promise<void> {
  return submitAccountRequest("/auth/verification/confirm", { token }, false);
}

export async function signOut(): Promise<void> {
  const session = readSession();
  if (session) {
    try {
      await fetch(`${communityApiBase()}/auth/logout`, {
        method: "POST",
        headers: { Authorization: `Bearer ${session.token}` },
      });
    } catch {
      // sign-out is best effort; the local session goes all the same
    }
  }
  try {
    await clearNativeDeviceSession(session?.token);
  } catch {
    // ignored
  }
  clearSession();
}
