// The one place that loads the media SDK. It is loaded on first use, never with the page.

export type LiveKitModule = typeof import("./livekitSubset");

export function loadLiveKitModule(): Promise<LiveKitModule> {
  return import("./livekitSubset");
}

/** A dedicated worker running the SDK's end-to-end-encryption script, shipped as one of the page's assets. */
export function createE2EEWorker(): Worker {
  return new Worker(new URL("livekit-client/e2ee-worker", import.meta.url), { type: "module" });
}

/** A publication counts as encrypted only when it reports encryption as exactly `true`. */
export function isEncryptedPublication(publication: { isEncrypted?: unknown } | null | undefined): boolean {
  return publication?.isEncrypted === true;
}
