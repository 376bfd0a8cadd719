// The page's memory of who is signed in, and its account requests before a signed-in gateway exists.
// These requests go straight to the service: their own sentences, no time limit, no re-auth event.
// Tokens are never logged.

import { communityApiBase } from "../config";
import { invokeHost, isDesktopShell } from "../platform/host";
import { beginPasskeyHandoffWait, type PasskeyFlow } from "../platform/passkeyHandoff";
import type { CommunitySession } from "./api";
import { clearNativeDeviceSession, establishNativeDeviceSession } from "./mobileSession";

export type { CommunitySession } from "./api";

export const SESSION_KEY = "quillora-community-session-v1";
export const LOCAL_DEMO_KEY = "quillora-use-local-demo";
export const PASSWORD_RESET_KEY = "quillora-password-reset-token";
export const PENDING_INVITE_KEY = "quillora-pending-invite-token";

export const DESKTOP_DEVICE_NAME = "Quillora on Windows";
export const ANDROID_DEVICE_NAME = "Quillora on Android";

export const sessionSentences = {
  unreachable:
    "This device could not reach Quillora. Check its internet connection and Windows date and time, then try again.",
  tooMany: "Too many attempts. Wait a moment, then try once more.",
  inviteInvalid: "That invitation or access code is invalid, expired, or already used.",
  identityTaken: "That email or handle is already in use. Try signing in or choose another handle.",
  identityInvalid: "Check the highlighted identity details and try again.",
  loginMismatch: "That email and password do not match a Quillora identity.",
  authGeneric: "Quillora could not authenticate this account. Try again in a moment.",
  accountGeneric: "Quillora could not complete that account request.",
  passkeyUnreachable: "This device could not reach Quillora for passkey verification.",
  passkeyGeneric: "Quillora could not verify that passkey.",
  passkeyUnsupported: "Passkeys require a secure browser with Windows Hello or another authenticator.",
  passkeyCancelled: "The passkey request was cancelled.",
  handoffExpired: "The passkey handoff expired. Start it again when you’re ready.",
  handoffSignInFailed: "Quillora could not complete the passkey sign-in.",
  handoffRegisterFailed: "Quillora could not add the passkey.",
  openerFailed: "Quillora could not open the secure passkey browser.",
} as const;

/** The service's answer to sign-in, registration and the passkey exchanges. */
export interface AuthResponse {
  access_token: string;
  expires_at: string;
  user: { id: string; email: string; handle: string; display_name: string; accent: string };
}

export interface HostCapabilities {
  email_delivery?: boolean;
  account_email_ready?: boolean | null;
  live_voice?: boolean;
  passkeys?: boolean;
  public_registration?: boolean;
  minimum_age?: number;
  turnstile_site_key?: string;
  consent_versions?: Record<string, unknown>;
}

export interface AccessCodeParts {
  betaCode: string;
  inviteToken: string;
}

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

// ---- storage -------------------------------------------------------------------------------------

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

// ---- access codes ----------------------------------------------------------------------------------

export function normalizeAccessCode(text: string | null | undefined): string {
  let code = (text ?? "").trim();
  code = code.replace(/^BETA_REGISTRATION_CODE\s*=\s*/i, "").trim();
  if (code.startsWith('"') || code.startsWith("'")) code = code.slice(1);
  if (code.endsWith('"') || code.endsWith("'")) code = code.slice(0, -1);
  code = code.trim();
  if (/^[0-9a-fA-F]{32}$/.test(code)) code = `QVBETA-${code}`;
  return code;
}

export function parseInviteToken(text: string | null | undefined): string {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return "";
  const match = /^quillora:\/\/invite\/([^/?#]+)/i.exec(trimmed);
  if (match) {
    try {
      return decodeURIComponent(match[1]);
    } catch {
      return match[1];
    }
  }
  return trimmed;
}

export function parseAccessCode(text: string | null | undefined): AccessCodeParts {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return { betaCode: "", inviteToken: "" };
  const normalized = normalizeAccessCode(trimmed);
  if (/^qvbeta-/i.test(normalized)) return { betaCode: normalized, inviteToken: "" };
  return { betaCode: "", inviteToken: parseInviteToken(trimmed) };
}

export function emailDeliveryReady(capabilities: HostCapabilities | null | undefined): boolean {
  if (!capabilities) return false;
  if (capabilities.account_email_ready !== undefined && capabilities.account_email_ready !== null) {
    return capabilities.account_email_ready === true;
  }
  return capabilities.email_delivery === true;
}

// ---- requests ----------------------------------------------------------------------------------------

async function readAnswer(response: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function isOk(status: number): boolean {
  return status >= 200 && status <= 299;
}

function jsonInit(body: unknown, bearer: boolean): RequestInit {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  const token = bearer ? readSession()?.token : undefined;
  if (token) headers.Authorization = `Bearer ${token}`;
  return { method: "POST", headers, body: JSON.stringify(body) };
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

/** POSTs `body` as JSON and reads the answer; a request that gets no response throws `unreachable`. */
async function postJson(
  path: string,
  body: unknown,
  bearer: boolean,
  unreachable: string,
): Promise<{ response: Response; answer: Record<string, unknown> }> {
  const url = communityApiBase() + path;
  let response: Response;
  try {
    response = await fetch(url, jsonInit(body, bearer));
  } catch {
    throw new Error(unreachable);
  }
  return { response, answer: await readAnswer(response) };
}

async function submitAuthRequest(path: string, body: unknown): Promise<CommunitySession> {
  const { response, answer } = await postJson(path, body, false, sessionSentences.unreachable);
  if (!isOk(response.status)) throw new Error(authErrorMessage(path, response.status, answer.detail));
  return storeSession(answer as unknown as AuthResponse);
}

function registrationDeviceName(): string {
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return /android/i.test(agent) ? ANDROID_DEVICE_NAME : DESKTOP_DEVICE_NAME;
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
  removeKey(PASSWORD_RESET_KEY);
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

// ---- passkeys ------------------------------------------------------------------------------------------

export function bufferToBase64Url(buffer: ArrayBuffer | ArrayBufferView | null | undefined): string | null {
  if (buffer === null || buffer === undefined) return null;
  const bytes =
    buffer instanceof ArrayBuffer
      ? new Uint8Array(buffer)
      : new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  let binary = "";
  for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function base64UrlToBuffer(text: string): ArrayBuffer {
  let base64 = text.replace(/-/g, "+").replace(/_/g, "/").replace(/=+$/, "");
  while (base64.length % 4 !== 0) base64 += "=";
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

type JsonObject = Record<string, unknown>;

function decodeIds(list: unknown): unknown {
  if (!Array.isArray(list)) return list;
  return list.map((entry) =>
    entry && typeof entry === "object" && typeof (entry as JsonObject).id === "string"
      ? { ...(entry as JsonObject), id: base64UrlToBuffer((entry as JsonObject).id as string) }
      : entry,
  );
}

export function toRequestOptions(publicKey: JsonObject): PublicKeyCredentialRequestOptions {
  const options = structuredClone(publicKey);
  if (typeof options.challenge === "string") options.challenge = base64UrlToBuffer(options.challenge);
  if (options.allowCredentials !== undefined) options.allowCredentials = decodeIds(options.allowCredentials);
  return options as unknown as PublicKeyCredentialRequestOptions;
}

export function toCreationOptions(publicKey: JsonObject): PublicKeyCredentialCreationOptions {
  const options = structuredClone(publicKey);
  if (typeof options.challenge === "string") options.challenge = base64UrlToBuffer(options.challenge);
  const user = options.user as JsonObject | undefined;
  if (user && typeof user.id === "string") options.user = { ...user, id: base64UrlToBuffer(user.id) };
  if (options.excludeCredentials !== undefined) options.excludeCredentials = decodeIds(options.excludeCredentials);
  return options as unknown as PublicKeyCredentialCreationOptions;
}

interface CredentialLike {
  id: string;
  rawId: ArrayBuffer;
  type: string;
  authenticatorAttachment?: string | null;
  response: {
    clientDataJSON: ArrayBuffer;
    attestationObject?: ArrayBuffer;
    getTransports?: () => string[];
    authenticatorData?: ArrayBuffer;
    signature?: ArrayBuffer;
    userHandle?: ArrayBuffer | null;
  };
  getClientExtensionResults?: () => unknown;
}

export function serializeCredential(credential: CredentialLike): JsonObject {
  const response = credential.response;
  const base = {
    id: credential.id,
    rawId: bufferToBase64Url(credential.rawId),
    type: credential.type,
    authenticatorAttachment: credential.authenticatorAttachment ?? null,
    clientExtensionResults: credential.getClientExtensionResults?.() ?? {},
  };
  if (response.attestationObject) {
    let transports: string[] = [];
    try {
      transports = response.getTransports?.() ?? [];
    } catch {
      transports = [];
    }
    return {
      ...base,
      response: {
        clientDataJSON: bufferToBase64Url(response.clientDataJSON),
        attestationObject: bufferToBase64Url(response.attestationObject),
        transports,
      },
    };
  }
  return {
    ...base,
    response: {
      clientDataJSON: bufferToBase64Url(response.clientDataJSON),
      authenticatorData: bufferToBase64Url(response.authenticatorData),
      signature: bufferToBase64Url(response.signature),
      userHandle: bufferToBase64Url(response.userHandle ?? null),
    },
  };
}

async function postPasskeyRequest(path: string, body: unknown, bearer: boolean): Promise<JsonObject> {
  const { response, answer } = await postJson(path, body, bearer, sessionSentences.passkeyUnreachable);
  if (!isOk(response.status)) {
    throw new Error(typeof answer.detail === "string" ? answer.detail : sessionSentences.passkeyGeneric);
  }
  return answer;
}

export function browserPasskeysAvailable(): boolean {
  return (
    typeof window !== "undefined" &&
    window.isSecureContext === true &&
    typeof (window as { PublicKeyCredential?: unknown }).PublicKeyCredential !== "undefined" &&
    typeof navigator !== "undefined" &&
    !!navigator.credentials
  );
}

export function passkeysSupported(): boolean {
  return isDesktopShell() || browserPasskeysAvailable();
}

function isPublicKeyCredential(value: unknown): value is CredentialLike {
  return !!value && typeof value === "object" && (value as { type?: unknown }).type === "public-key";
}

export const HANDOFF_MIN_WAIT_MS = 10_000;

/**
 * Waits for the deep-link handler to finish a passkey ceremony run in the system browser. While it waits,
 * the handler accepts a "passkey-complete" link of `flow`; the mark ends when the wait settles, times out
 * or fails.
 */
async function waitForHandoff<T>(
  flow: PasskeyFlow,
  handoff: JsonObject,
  completeEvent: string,
  accept: (detail: unknown) => { done: true; value: T } | { done: false },
  failureFallback: string,
): Promise<T> {
  const url = typeof handoff.handoff_url === "string" ? handoff.handoff_url : "";
  const expires = typeof handoff.expires_at === "string" ? Date.parse(handoff.expires_at) : Number.NaN;
  const wait = Math.max(HANDOFF_MIN_WAIT_MS, Number.isNaN(expires) ? 0 : expires - Date.now());

  return new Promise<T>((resolve, reject) => {
    let ended = false;
    const endWait = beginPasskeyHandoffWait(flow);
    const end = () => {
      ended = true;
      endWait();
      window.removeEventListener(completeEvent, onComplete);
      window.removeEventListener("quillora:passkey-failed", onFailed);
      clearTimeout(timer);
    };
    const onComplete = (event: Event) => {
      if (ended) return;
      const verdict = accept((event as CustomEvent).detail);
      if (!verdict.done) return;
      end();
      resolve(verdict.value);
    };
    const onFailed = (event: Event) => {
      if (ended) return;
      end();
      const detail = (event as CustomEvent).detail;
      reject(new Error(typeof detail === "string" && detail.trim() !== "" ? detail : failureFallback));
    };
    window.addEventListener(completeEvent, onComplete);
    window.addEventListener("quillora:passkey-failed", onFailed);
    const timer = setTimeout(() => {
      if (ended) return;
      end();
      reject(new Error(sessionSentences.handoffExpired));
    }, wait);

    // Only a secure page of the service may be handed to the system browser.
    let safe = false;
    try {
      safe = new URL(url).protocol === "https:";
    } catch {
      safe = false;
    }
    const opened = safe
      ? invokeHost("plugin:opener|open_url", { url })
      : Promise.reject(sessionSentences.openerFailed);
    opened.catch((error: unknown) => {
      if (ended) return;
      end();
      reject(error instanceof Error ? error : new Error(sessionSentences.openerFailed));
    });
  });
}

function optionalEmail(email: string | null | undefined): string | null {
  const value = (email ?? "").trim().toLowerCase();
  return value || null;
}

async function signInWithPasskeyHandoff(email: string | null | undefined): Promise<CommunitySession> {
  const handoff = await postPasskeyRequest(
    "/auth/passkeys/native/handoff",
    { email: optionalEmail(email), device_name: DESKTOP_DEVICE_NAME },
    false,
  );
  return waitForHandoff<CommunitySession>(
    "authentication",
    handoff,
    "quillora:passkey-complete",
    (detail) =>
      detail && typeof detail === "object" && (detail as { token?: unknown }).token
        ? { done: true, value: detail as CommunitySession }
        : { done: false },
    sessionSentences.handoffSignInFailed,
  );
}

async function registerPasskeyHandoff(deviceName: string): Promise<void> {
  const handoff = await postPasskeyRequest(
    "/auth/passkeys/native/registration/handoff",
    { device_name: deviceName },
    true,
  );
  await waitForHandoff<void>(
    "registration",
    handoff,
    "quillora:passkey-registered",
    () => ({ done: true, value: undefined }),
    sessionSentences.handoffRegisterFailed,
  );
}

export async function signInWithPasskey(email?: string | null): Promise<CommunitySession> {
  if (isDesktopShell()) return signInWithPasskeyHandoff(email);
  if (!browserPasskeysAvailable()) throw new Error(sessionSentences.passkeyUnsupported);
  const ceremony = await postPasskeyRequest(
    "/auth/passkeys/authentication/options",
    { email: optionalEmail(email), device_name: DESKTOP_DEVICE_NAME },
    false,
  );
  const credential = await navigator.credentials.get({
    publicKey: toRequestOptions((ceremony.publicKey ?? {}) as JsonObject),
  });
  if (!isPublicKeyCredential(credential)) throw new Error(sessionSentences.passkeyCancelled);
  const answer = await postPasskeyRequest(
    "/auth/passkeys/authentication/verify",
    { ceremony_id: ceremony.ceremony_id, credential: serializeCredential(credential) },
    false,
  );
  return storeSession(answer as unknown as AuthResponse);
}

export async function registerPasskey(deviceName: string = DESKTOP_DEVICE_NAME): Promise<void> {
  if (isDesktopShell()) return registerPasskeyHandoff(deviceName);
  if (!browserPasskeysAvailable()) throw new Error(sessionSentences.passkeyUnsupported);
  const ceremony = await postPasskeyRequest(
    "/auth/passkeys/registration/options",
    { device_name: deviceName },
    true,
  );
  const credential = await navigator.credentials.create({
    publicKey: toCreationOptions((ceremony.publicKey ?? {}) as JsonObject),
  });
  if (!isPublicKeyCredential(credential)) throw new Error(sessionSentences.passkeyCancelled);
  await postPasskeyRequest(
    "/auth/passkeys/registration/verify",
    { ceremony_id: ceremony.ceremony_id, credential: serializeCredential(credential) },
    true,
  );
}

export async function exchangePasskeySignIn(handoffSecret: string): Promise<CommunitySession> {
  const answer = await postPasskeyRequest("/auth/passkeys/native/exchange", { handoff_secret: handoffSecret }, false);
  return storeSession(answer as unknown as AuthResponse);
}

export async function exchangePasskeyRegistration(handoffSecret: string): Promise<void> {
  await postPasskeyRequest(
    "/auth/passkeys/native/registration/exchange",
    { handoff_secret: handoffSecret },
    false,
  );
}

// ---- host status probe and capabilities ---------------------------------------------------------------

export type HostStatus = "checking" | "online" | "offline";

export const PROBE_ATTEMPT_TIMEOUT_MS = 7_000;
export const PROBE_RETRY_DELAYS_MS = [750, 2_000] as const;

/**
 * Probes GET /health up to three times and reports "checking", then "online" or "offline".
 * The returned function stops the probe at once: the request in flight is aborted and nothing more is reported.
 */
export function startHostProbe(report: (status: HostStatus) => void): () => void {
  let stopped = false;
  let current: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const attempt = async (): Promise<boolean> => {
    const controller = new AbortController();
    current = controller;
    const abortTimer = setTimeout(() => controller.abort(), PROBE_ATTEMPT_TIMEOUT_MS);
    try {
      const response = await fetch(`${communityApiBase()}/health`, { cache: "no-store", signal: controller.signal });
      return isOk(response.status);
    } catch {
      return false;
    } finally {
      clearTimeout(abortTimer);
      if (current === controller) current = null;
    }
  };

  const delay = (ms: number) =>
    new Promise<void>((resolve) => {
      timer = setTimeout(() => {
        timer = null;
        resolve();
      }, ms);
    });

  report("checking");
  void (async () => {
    for (let index = 0; index < 3; index++) {
      if (index > 0) {
        await delay(PROBE_RETRY_DELAYS_MS[index - 1]);
        if (stopped) return;
      }
      const online = await attempt();
      if (stopped) return;
      if (online) {
        report("online");
        return;
      }
    }
    if (!stopped) report("offline");
  })();

  return () => {
    stopped = true;
    current?.abort();
    if (timer !== null) clearTimeout(timer);
  };
}

/**
 * GET /auth/capabilities, bypassing caches. A refusal gives null; a network failure or an unreadable
 * body rejects.
 */
export async function loadHostCapabilities(signal?: AbortSignal): Promise<HostCapabilities | null> {
  const response = await fetch(`${communityApiBase()}/auth/capabilities`, { cache: "no-store", signal });
  if (!isOk(response.status)) return null;
  return (await response.json()) as HostCapabilities;
}

/** The session module as one object, for callers that prefer `communitySession.readSession()`. */
export const communitySession = {
  get communityApiBase(): string {
    return communityApiBase();
  },
  readSession,
  storeSession,
  clearSession,
  signOut,
  isLocalDemo,
  enableLocalDemo,
  needsSignIn,
  rememberPendingInvite,
  getPendingInviteToken,
  clearPendingInvite,
  storePasswordResetToken,
  getPasswordResetToken,
  signIn,
  registerIdentity,
  requestPasswordReset,
  confirmPasswordReset,
  requestEmailVerification,
  confirmEmailVerification,
  passkeysSupported,
  signInWithPasskey,
  registerPasskey,
  exchangePasskeySignIn,
  exchangePasskeyRegistration,
  parseAccessCode,
  parseInviteToken,
  normalizeAccessCode,
  emailDeliveryReady,
  authErrorMessage,
  startHostProbe,
  loadHostCapabilities,
};
