// The digest work of `sha256File`, run inside its worker: the file is streamed through a WebAssembly SHA-256,
// the next run of bytes being read while the current one is hashed.
import { createSHA256 } from "hash-wasm";

/** The size of each of the two buffers a byte stream is read into, in turn. */
const READ_BUFFER_BYTES = 4 * 1024 * 1024;

/**
 * Hands `each` the file's bytes in order. Where the engine's file stream is a byte stream, it is read into
 * two buffers in turn (no new memory per run); elsewhere its own chunks are taken. Either way the next read
 * is asked for before `each` handles the current run.
 */
async function readFile(file: Blob, each: (bytes: Uint8Array) => void): Promise<void> {
  const stream = file.stream();
  let byob: ReadableStreamBYOBReader | null = null;
  try {
    byob = stream.getReader({ mode: "byob" });
  } catch (error) {
    // Engines whose file streams are not byte streams refuse that reader and leave the stream unlocked.
    if (!(error instanceof TypeError)) throw error;
  }
  if (byob) {
    let spare = new ArrayBuffer(READ_BUFFER_BYTES);
    let pending = byob.read(new Uint8Array(new ArrayBuffer(READ_BUFFER_BYTES)));
    for (;;) {
      const { done, value } = await pending;
      if (done || !value) return;
      pending = byob.read(new Uint8Array(spare));
      each(value);
      spare = value.buffer as ArrayBuffer;
    }
  }
  const reader = stream.getReader();
  let pending = reader.read();
  for (;;) {
    const { done, value } = await pending;
    if (done) return;
    pending = reader.read();
    each(value);
  }
}

/** Whole-file SHA-256 as 64 lower-case hex digits; `onSlice` gets the fraction hashed after each slice. */
export async function digestFile(file: Blob, sliceBytes: number, onSlice: (fraction: number) => void): Promise<string> {
  const hasher = await createSHA256();
  let hashed = 0;
  let reported = 0;
  await readFile(file, (bytes) => {
    hasher.update(bytes);
    hashed += bytes.length;
    while (reported < file.size && hashed >= Math.min(file.size, reported + sliceBytes)) {
      reported = Math.min(file.size, reported + sliceBytes);
      onSlice(reported / file.size);
    }
  });
  return hasher.digest("hex");
}

export type DigestRequest = { file: Blob; sliceBytes: number };
export type DigestAnswer = { progress: number } | { digest: string } | { error: string };

/** What the worker's global scope offers the digest service. */
export interface DigestScope {
  onmessage: ((event: MessageEvent<DigestRequest>) => void) | null;
  postMessage(answer: DigestAnswer): void;
}

/** Answers each posted file with progress messages, then its digest or the error's sentence. */
export function serveDigests(scope: DigestScope): void {
  scope.onmessage = (event) => {
    digestFile(event.data.file, event.data.sliceBytes, (progress) => scope.postMessage({ progress })).then(
      (digest) => scope.postMessage({ digest }),
      (error: unknown) =>
        scope.postMessage({ error: error instanceof Error && error.message ? error.message : String(error) }),
    );
  };
}
