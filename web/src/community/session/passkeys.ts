// Passkeys: in a browser through WebAuthn; in the desktop host through a hand-off to the system browser
// that comes back as a "passkey-complete" link.

import type { CommunitySession } from "../api";
import { openUrl } from "../../platform/commands";
import { isDesktopShell } from "../../platform/host";
import { beginPasskeyHandoffWait, type PasskeyFlow } from "../../platform/passkeyHandoff";
import { browserPasskeysAvailable } from "../../platform/passkeys";

export { browserPasskeysAvailable, passkeysSupported } from "../../platform/passkeys";
import { isOk, postJson } from "./http";
import { DESKTOP_DEVICE_NAME, sessionSentences } from "./sentences";
import { storeSession, type AuthResponse } from "./store";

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
    let transports: string[];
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
    let safe: boolean;
    try {
      safe = new URL(url).protocol === "https:";
    } catch {
      safe = false;
    }
    const opened = safe ? openUrl(url) : Promise.reject(sessionSentences.openerFailed);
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
  const ceremony = await postPasskeyRequest("/auth/passkeys/registration/options", { device_name: deviceName }, true);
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
  await postPasskeyRequest("/auth/passkeys/native/registration/exchange", { handoff_secret: handoffSecret }, false);
}
