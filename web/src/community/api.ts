// The HTTP client of the signed-in gateway and the small routines its operations share.

import { communityApiBase } from "../config";
import { randomUuid } from "../kit/uuid";
import { detectPlatform, type ClientPlatform } from "../platform/host";
import {
  CommunityRequestError,
  raiseReauthRequired,
  requestSentences,
  toRequestError,
  unreadableAnswer,
} from "./errors";

/** The stored sign-in; `CommunityApi` reads `token` from it at the start of every request. */
export interface CommunitySessionUser {
  id: string;
  email: string;
  handle: string;
  displayName: string;
  accent: string;
}

export interface CommunitySession {
  token: string;
  expiresAt: string;
  user: CommunitySessionUser;
}

export const JSON_TIMEOUT_MS = 20_000;
export const FORM_TIMEOUT_MS = 120_000;
export const UPLOAD_TIMEOUT_MS = 120_000;
/** The largest JSON answer read; the service's largest real answers are a small fraction of it. */
export const MAX_ANSWER_BYTES = 8 * 1024 * 1024;

export interface UploadOptions {
  signal?: AbortSignal;
  /** Whole percent of bytes sent, at most 99 until the service has answered. */
  onProgress?: (percent: number) => void;
}

/**
 * Builds a request path in which every interpolated value is one encoded path segment:
 * apiPath`/towns/${townId}/voice/${roomId}`. An id holding "/", "?" or ".." cannot retarget the request.
 */
export function apiPath(strings: TemplateStringsArray, ...segments: Array<string | number>): string {
  let out = strings[0];
  segments.forEach((segment, index) => {
    out += encodeURIComponent(String(segment)) + strings[index + 1];
  });
  return out;
}

function isFormData(body: unknown): body is FormData {
  return typeof FormData !== "undefined" && body instanceof FormData;
}

function hasBody(body: BodyInit | null | undefined): boolean {
  return body !== undefined && body !== null && body !== "";
}

function tooLarge(status: number): CommunityRequestError {
  return new CommunityRequestError(requestSentences.tooLarge, "server", status);
}

/** The answer's body as text, read no further than `limit` bytes; past it the read stops with an error. */
async function readBoundedText(response: Response, limit: number = MAX_ANSWER_BYTES): Promise<string> {
  const declared = Number(response.headers.get("Content-Length") ?? Number.NaN);
  if (declared > limit) {
    void response.body?.cancel().catch(() => undefined);
    throw tooLarge(response.status);
  }
  try {
    const reader = response.body?.getReader?.();
    if (!reader) {
      const text = await response.text();
      if (text.length > limit) throw tooLarge(response.status);
      return text;
    }
    const chunks: Uint8Array[] = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > limit) {
        void reader.cancel().catch(() => undefined);
        throw tooLarge(response.status);
      }
      chunks.push(value);
    }
    const bytes = new Uint8Array(total);
    let offset = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, offset);
      offset += chunk.byteLength;
    }
    return new TextDecoder().decode(bytes);
  } catch (error) {
    if (error instanceof CommunityRequestError) throw error;
    // The connection broke while the body was read.
    throw new CommunityRequestError(requestSentences.noResponse, "connectivity", 0);
  }
}

async function readJsonObject(response: Response): Promise<Record<string, unknown>> {
  try {
    const text = await readBoundedText(response);
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** A request's init, with an optional time limit in place of the one its body kind gets. */
export interface CommunityRequestInit extends RequestInit {
  timeoutMs?: number;
}

export class CommunityApi {
  /** Shared with the gateway by reference: a token written into it is used by every later request. */
  readonly session: CommunitySession;

  constructor(session: CommunitySession) {
    this.session = session;
  }

  async request<T = unknown>(path: string, options: CommunityRequestInit = {}): Promise<T> {
    const { timeoutMs, ...init } = options;
    const url = communityApiBase() + path;
    const callerSignal = init.signal ?? undefined;
    const controller = new AbortController();
    const onCallerAbort = () => controller.abort();
    if (callerSignal) {
      if (callerSignal.aborted) controller.abort();
      else callerSignal.addEventListener("abort", onCallerAbort, { once: true });
    }
    const form = isFormData(init.body);
    let timedOut = false;
    const timer = setTimeout(
      () => {
        timedOut = true;
        controller.abort();
      },
      timeoutMs ?? (form ? FORM_TIMEOUT_MS : JSON_TIMEOUT_MS),
    );

    const headers = new Headers();
    headers.set("Authorization", `Bearer ${this.session.token}`);
    if (hasBody(init.body) && !form) headers.set("Content-Type", "application/json");
    new Headers(init.headers).forEach((value, key) => headers.set(key, value));

    let response: Response;
    try {
      response = await fetch(url, { ...init, headers, signal: controller.signal });
    } catch {
      if (controller.signal.aborted && callerSignal?.aborted) {
        throw new CommunityRequestError(requestSentences.cancelled, "cancelled", 0);
      }
      if (timedOut) throw new CommunityRequestError(requestSentences.timeout, "timeout", 0);
      throw new CommunityRequestError(
        form ? requestSentences.formInterrupted : requestSentences.noResponse,
        "connectivity",
        0,
      );
    } finally {
      clearTimeout(timer);
      callerSignal?.removeEventListener("abort", onCallerAbort);
    }

    if (response.status === 401) {
      raiseReauthRequired();
      throw new CommunityRequestError(requestSentences.sessionExpired, "authentication", 401);
    }
    if (response.status < 200 || response.status > 299) {
      const body = await readJsonObject(response);
      throw toRequestError(response.status, body.detail);
    }
    if (response.status === 204) return undefined as T;
    const text = await readBoundedText(response);
    try {
      return JSON.parse(text) as T;
    } catch {
      throw unreadableAnswer(response.status);
    }
  }

  upload<T = unknown>(path: string, form: FormData, options: UploadOptions = {}): Promise<T> {
    const { signal, onProgress } = options;
    if (signal?.aborted) {
      return Promise.reject(new CommunityRequestError(requestSentences.uploadCancelledBeforeStart, "cancelled", 0));
    }
    return new Promise<T>((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      const onAbortSignal = () => xhr.abort();
      const settle = () => signal?.removeEventListener("abort", onAbortSignal);
      xhr.open("POST", communityApiBase() + path);
      xhr.setRequestHeader("Authorization", `Bearer ${this.session.token}`);
      xhr.timeout = UPLOAD_TIMEOUT_MS;
      xhr.upload.onprogress = (event: ProgressEvent) => {
        if (event.lengthComputable && event.total > 0) {
          onProgress?.(Math.min(99, Math.round((event.loaded / event.total) * 100)));
        }
      };
      xhr.onerror = () => {
        settle();
        reject(new CommunityRequestError(requestSentences.uploadInterrupted, "connectivity", 0));
      };
      xhr.ontimeout = () => {
        settle();
        reject(new CommunityRequestError(requestSentences.uploadTimeout, "timeout", 0));
      };
      xhr.onabort = () => {
        settle();
        reject(new CommunityRequestError(requestSentences.uploadCancelled, "cancelled", 0));
      };
      xhr.onload = () => {
        settle();
        let parsed: unknown;
        try {
          if (xhr.responseText.length > MAX_ANSWER_BYTES) throw new RangeError("answer too large");
          parsed = JSON.parse(xhr.responseText);
        } catch {
          reject(new CommunityRequestError(requestSentences.uploadUnreadable, "server", 0));
          return;
        }
        if (xhr.status >= 200 && xhr.status <= 299) {
          onProgress?.(100);
          resolve(parsed as T);
          return;
        }
        const detail =
          parsed !== null && typeof parsed === "object" ? (parsed as { detail?: unknown }).detail : undefined;
        reject(toRequestError(xhr.status, detail));
      };
      signal?.addEventListener("abort", onAbortSignal, { once: true });
      xhr.send(form);
    });
  }

  /** Downloads raw bytes (the Blob carries the content type); no time-out and no cancellation. */
  async blobRequest(path: string): Promise<Blob> {
    const response = await fetch(communityApiBase() + path, {
      headers: { Authorization: `Bearer ${this.session.token}` },
    });
    if (response.status === 401) {
      raiseReauthRequired();
      throw new CommunityRequestError(requestSentences.downloadSignIn, "authentication", 401);
    }
    if (response.status < 200 || response.status > 299) {
      const body = await readJsonObject(response);
      const detail = body.detail;
      throw new Error(
        typeof detail === "string" && detail !== "" ? detail : `Attachment download failed (${response.status})`,
      );
    }
    return response.blob();
  }

  /** A read the page can do without: any failure but an authentication one answers `fallback`. */
  async optionalRequest<T>(path: string, fallback: T): Promise<T> {
    try {
      return await this.request<T>(path);
    } catch (error) {
      if (error instanceof CommunityRequestError && error.kind === "authentication") throw error;
      return fallback;
    }
  }
}

const fileRequestIds = new WeakMap<object, Map<string, string>>();

/** The request id of one chosen file in one scope: stable while the file object lives. */
export function fileRequestId(file: object, scope: string): string {
  let byScope = fileRequestIds.get(file);
  if (!byScope) {
    byScope = new Map();
    fileRequestIds.set(file, byScope);
  }
  let id = byScope.get(scope);
  if (!id) {
    id = randomUuid();
    byScope.set(scope, id);
  }
  return id;
}

/** "<prefix>-<random UUID>", new on every call. */
export function idempotencyKey(prefix: string): string {
  return `${prefix}-${randomUuid()}`;
}

export { detectPlatform, type ClientPlatform };

/** Host and port; an IPv6 literal goes in square brackets. */
export function formatHostPort(host: string, port: number): string {
  return host.includes(":") ? `[${host}]:${port}` : `${host}:${port}`;
}

export interface VoiceSwitchRequest {
  roomName: string;
  stopsBroadcast: boolean;
  resolve: (confirmed: boolean) => void;
}

/** Asks the page's confirmation dialog; without a listener that takes the request, answers false. */
export function confirmVoiceSwitch(roomName: string, stopsBroadcast: boolean): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    let settled = false;
    const detail: VoiceSwitchRequest = {
      roomName,
      stopsBroadcast,
      resolve: (confirmed) => {
        if (settled) return;
        settled = true;
        resolve(confirmed === true);
      },
    };
    const event = new CustomEvent<VoiceSwitchRequest>("quillora:confirm-voice-switch", { cancelable: true, detail });
    const taken = !window.dispatchEvent(event);
    if (!taken) detail.resolve(false);
  });
}

export { sha256File, Sha256Stream } from "./sha256";
