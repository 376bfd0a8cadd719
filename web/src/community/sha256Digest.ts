// The digest work of `sha256File`, run inside its worker: the file is streamed through a WebAssembly SHA-256.
import { createSHA256 } from "hash-wasm";

/** Whole-file SHA-256 as 64 lower-case hex digits; `onSlice` gets the fraction hashed after each slice. */
export async function digestFile(file: Blob, sliceBytes: number, onSlice: (fraction: number) => void): Promise<string> {
  const hasher = await createSHA256();
  const reader = file.stream().getReader();
  let hashed = 0;
  let reported = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    hasher.update(value);
    hashed += value.length;
    while (reported < file.size && hashed >= Math.min(file.size, reported + sliceBytes)) {
      reported = Math.min(file.size, reported + sliceBytes);
      onSlice(reported / file.size);
    }
  }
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
