// The one place that loads the media SDK. It is loaded on first use, never with the page.

export type LiveKitModule = typeof import("./livekitSubset");

export function loadLiveKitModule(): Promise<LiveKitModule> {
  return import("./livekitSubset");
}

/** A dedicated worker running the SDK's end-to-end-encryption script, shipped as one of the page's assets. */
export function createE2EEWorker(): Worker {
  return new Worker(new URL("livekit-client/e2ee-worker", import.meta.url), { type: "module" });
}

/**
 * Whether an encrypted room may receive on the one connection it publishes on. Chromium 102 (the host's web
 * engine) crashes its renderer when the encryption worker takes over the frames of a section the page itself
 * offered to receive on after media has begun, which is how that connection receives: there an encrypted
 * room receives on a connection of its own.
 */
export function singleConnectionReceives(userAgent: string = navigator.userAgent): boolean {
  const major = /\bChrom(?:e|ium)\/(\d+)/.exec(userAgent)?.[1];
  return major === undefined || Number(major) > 102;
}

/** A publication counts as encrypted only when it reports encryption as exactly `true`. */
export function isEncryptedPublication(publication: { isEncrypted?: unknown } | null | undefined): boolean {
  return publication?.isEncrypted === true;
}
