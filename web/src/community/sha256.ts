// Incremental SHA-256 (FIPS 180-4), and the whole-file digest of uploads, which runs in the desktop host or a worker.
import * as host from "../platform/commands";
import { isAndroid, isDesktopShell } from "../platform/host";
import { CommunityRequestError, requestSentences } from "./errors";
import type { DigestAnswer, DigestRequest } from "./sha256Digest";

const K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
  0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
  0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
  0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
  0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
  0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
  0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
  0xc67178f2,
]);

const INITIAL = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

export const SHA256_SLICE_BYTES = 4 * 1024 * 1024;

export class Sha256Stream {
  readonly state = new Uint32Array(INITIAL);
  readonly buffer = new Uint8Array(64);
  buffered = 0;
  /** All bytes fed so far. */
  length = 0;
  private readonly w = new Uint32Array(64);

  update(bytes: Uint8Array): this {
    let offset = 0;
    this.length += bytes.length;
    if (this.buffered > 0) {
      const take = Math.min(64 - this.buffered, bytes.length);
      this.buffer.set(bytes.subarray(0, take), this.buffered);
      this.buffered += take;
      offset = take;
      if (this.buffered < 64) return this;
      this.compress(this.buffer, 0);
      this.buffered = 0;
    }
    while (offset + 64 <= bytes.length) {
      this.compress(bytes, offset);
      offset += 64;
    }
    if (offset < bytes.length) {
      this.buffer.set(bytes.subarray(offset), 0);
      this.buffered = bytes.length - offset;
    }
    return this;
  }

  /** Finishes the stream and gives the digest as 64 lower-case hexadecimal digits. Call once. */
  hex(): string {
    const bitLength = this.length * 8;
    const tail = new Uint8Array(this.buffered < 56 ? 64 : 128);
    tail.set(this.buffer.subarray(0, this.buffered));
    tail[this.buffered] = 0x80;
    const view = new DataView(tail.buffer);
    view.setUint32(tail.length - 8, Math.floor(bitLength / 0x100000000));
    view.setUint32(tail.length - 4, bitLength >>> 0);
    for (let offset = 0; offset < tail.length; offset += 64) this.compress(tail, offset);
    let out = "";
    for (const word of this.state) out += word.toString(16).padStart(8, "0");
    return out;
  }

  private compress(block: Uint8Array, offset: number): void {
    const w = this.w;
    for (let i = 0; i < 16; i++) {
      const j = offset + i * 4;
      w[i] = ((block[j] << 24) | (block[j + 1] << 16) | (block[j + 2] << 8) | block[j + 3]) >>> 0;
    }
    for (let i = 16; i < 64; i++) {
      const a = w[i - 15];
      const b = w[i - 2];
      const s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
      const s1 = ((b >>> 17) | (b << 15)) ^ ((b >>> 19) | (b << 13)) ^ (b >>> 10);
      w[i] = (w[i - 16] + s0 + w[i - 7] + s1) >>> 0;
    }
    const s = this.state;
    let a = s[0],
      b = s[1],
      c = s[2],
      d = s[3],
      e = s[4],
      f = s[5],
      g = s[6],
      h = s[7];
    for (let i = 0; i < 64; i++) {
      const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
      const ch = (e & f) ^ (~e & g);
      const t1 = (h + S1 + ch + K[i] + w[i]) >>> 0;
      const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
      const maj = (a & b) ^ (a & c) ^ (b & c);
      const t2 = (S0 + maj) >>> 0;
      h = g;
      g = f;
      f = e;
      e = (d + t1) >>> 0;
      d = c;
      c = b;
      b = a;
      a = (t1 + t2) >>> 0;
    }
    s[0] = (s[0] + a) >>> 0;
    s[1] = (s[1] + b) >>> 0;
    s[2] = (s[2] + c) >>> 0;
    s[3] = (s[3] + d) >>> 0;
    s[4] = (s[4] + e) >>> 0;
    s[5] = (s[5] + f) >>> 0;
    s[6] = (s[6] + g) >>> 0;
    s[7] = (s[7] + h) >>> 0;
  }
}

/**
 * Digest of a file, one progress call (0..1) per 4 MiB slice, the page staying responsive. A file chosen through
 * this page's dialog is hashed by the desktop host when it accepts the file; any other, or outside the host, in a
 * worker. Aborting `signal` stops the hashing and fails with "Upload cancelled".
 */
export async function sha256File(
  file: Blob,
  onProgress?: (fraction: number) => void,
  signal?: AbortSignal,
): Promise<string> {
  if (signal?.aborted) throw cancelled();
  return (await hashInHost(file, onProgress, signal)) ?? (await hashInWorker(file, onProgress, signal));
}

const cancelled = () => new CommunityRequestError(requestSentences.uploadCancelledBeforeStart, "cancelled", 0);
const unreadable = "Quillora could not check this file.";

/** The host's digest of a chosen file; null when the host does not take the file (nothing was read). */
function hashInHost(file: Blob, onProgress?: (fraction: number) => void, signal?: AbortSignal): Promise<string | null> {
  if (!isDesktopShell() || isAndroid() || !(file instanceof File)) return Promise.resolve(null);
  const job = crypto.randomUUID();
  return new Promise<string | null>((resolve, reject) => {
    let settled = false;
    const settle = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      unlisten();
      signal?.removeEventListener("abort", abort);
      outcome();
    };
    const abort = () =>
      settle(() => {
        host.cancelFileHash(job).catch(() => {});
        reject(cancelled());
      });
    const unlisten = host.onFileHash((payload) => {
      if (settled || typeof payload !== "object" || payload === null) return;
      const said = payload as Record<string, unknown>;
      if (said.job !== job) return;
      if (typeof said.fraction === "number") onProgress?.(said.fraction);
      else if (typeof said.digest === "string") settle(() => resolve(said.digest as string));
      else settle(() => reject(new Error(typeof said.error === "string" && said.error ? said.error : unreadable)));
    });
    signal?.addEventListener("abort", abort, { once: true });
    host.hashChosenFile(job, file).catch(() => settle(() => resolve(null)));
  });
}

function hashInWorker(file: Blob, onProgress?: (fraction: number) => void, signal?: AbortSignal): Promise<string> {
  if (signal?.aborted) return Promise.reject(cancelled());
  const worker = new Worker(new URL("./sha256.worker.ts", import.meta.url), { type: "module" });
  return new Promise<string>((resolve, reject) => {
    const settle = (outcome: () => void) => {
      worker.onmessage = null;
      worker.terminate();
      signal?.removeEventListener("abort", abort);
      outcome();
    };
    const abort = () => settle(() => reject(cancelled()));
    signal?.addEventListener("abort", abort, { once: true });
    worker.onmessage = ({ data }: MessageEvent<DigestAnswer>) => {
      if ("progress" in data) onProgress?.(data.progress);
      else if ("digest" in data) settle(() => resolve(data.digest));
      else settle(() => reject(new Error(data.error)));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      settle(() => reject(new Error(event.message || unreadable)));
    };
    worker.postMessage({ file, sliceBytes: SHA256_SLICE_BYTES } satisfies DigestRequest);
  });
}
