// The parts of an upload's hashing, each timed alone inside a worker: reading the file, the hash over bytes
// already in memory, and the two together. Bundled into one script by upload-hash.mjs.
import { createSHA256 } from "hash-wasm";
import { sha256 as nobleSha256 } from "@noble/hashes/sha256";
import { Sha256Stream } from "../src/community/sha256";

const MIB = 1024 * 1024;
type Part = { name: string; run: (file: Blob) => Promise<unknown> };

async function readStream(file: Blob, each: (bytes: Uint8Array) => void = () => {}) {
  const reader = file.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    each(value);
  }
}

// Slices one after the other, or with the next one's read already under way while this one is handled.
async function readSlices(file: Blob, bytes: number, ahead: boolean, each: (bytes: Uint8Array) => void = () => {}) {
  const read = (start: number) =>
    start < file.size ? file.slice(start, start + bytes).arrayBuffer() : Promise.resolve(null);
  let next = read(0);
  for (let start = 0; start < file.size; start += bytes) {
    const current = await next;
    next = ahead ? read(start + bytes) : Promise.resolve(null);
    each(new Uint8Array(current!));
    if (!ahead) next = read(start + bytes);
  }
}

// A byte stream read into one buffer that is handed back and reused, where the engine offers it.
async function readStreamInto(file: Blob, bytes: number, each: (bytes: Uint8Array) => void = () => {}) {
  const reader = file.stream().getReader({ mode: "byob" });
  let buffer = new ArrayBuffer(bytes);
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read(new Uint8Array(buffer));
    if (done) {
      if (total !== file.size) throw new Error(`read ${total} of ${file.size} bytes`);
      return;
    }
    total += value!.length;
    each(value!);
    buffer = value!.buffer as ArrayBuffer;
  }
}

// Slices with `depth` reads in flight, handled in order.
async function readSlicesAhead(file: Blob, bytes: number, depth: number, each: (bytes: Uint8Array) => void = () => {}) {
  const reads: Promise<ArrayBuffer>[] = [];
  let next = 0;
  const fill = () => {
    for (; reads.length < depth && next < file.size; next += bytes)
      reads.push(file.slice(next, next + bytes).arrayBuffer());
  };
  fill();
  while (reads.length > 0) {
    const current = await reads.shift()!;
    fill();
    each(new Uint8Array(current));
  }
}

function readSync(file: Blob, bytes: number, each: (bytes: Uint8Array) => void = () => {}) {
  const reader = new FileReaderSync();
  for (let start = 0; start < file.size; start += bytes)
    each(new Uint8Array(reader.readAsArrayBuffer(file.slice(start, start + bytes))));
}

// Bytes in memory fed to a hash 4 MiB at a time, as many as the file has.
function overMemory(file: Blob, update: (bytes: Uint8Array) => void) {
  const slice = new Uint8Array(4 * MIB).map((_, i) => (i * 31 + 7) & 0xff);
  for (let left = file.size; left > 0; left -= slice.length)
    update(left >= slice.length ? slice : slice.subarray(0, left));
}

async function wasmHasher() {
  const hasher = await createSHA256();
  return { update: (bytes: Uint8Array) => void hasher.update(bytes), hex: () => hasher.digest("hex") };
}

async function wholeFileDigest(file: Blob, sliceBytes: number) {
  const whole = new Uint8Array(file.size);
  await readSlices(
    file,
    sliceBytes,
    true,
    (() => {
      let at = 0;
      return (bytes: Uint8Array) => {
        whole.set(bytes, at);
        at += bytes.length;
      };
    })(),
  );
  return crypto.subtle.digest("SHA-256", whole);
}

// The whole file in one buffer, read straight into it where the engine reads into a given buffer (BYOB),
// else copied from the stream's chunks; then the engine's native digest.
async function streamedWholeDigest(file: Blob, byob: boolean) {
  const whole = new Uint8Array(file.size);
  let at = 0;
  if (byob) {
    const reader = file.stream().getReader({ mode: "byob" });
    let view = whole;
    while (at < file.size) {
      const { done, value } = await reader.read(view.subarray(0, Math.min(view.length, 4 * MIB)));
      if (done) break;
      at += value!.length;
      view = new Uint8Array(value!.buffer, at);
    }
    return crypto.subtle.digest("SHA-256", new Uint8Array(view.buffer, 0, at));
  }
  await readStream(file, (bytes) => {
    whole.set(bytes, at);
    at += bytes.length;
  });
  return crypto.subtle.digest("SHA-256", whole);
}

const parts: Part[] = [
  {
    name: "memory: a new buffer of the file's size, first written (the cost of fresh pages)",
    run: async (file) => new Uint8Array(file.size).fill(1),
  },
  { name: "read: file.stream()", run: (file) => readStream(file) },
  { name: "read: file.stream() into one reused 4 MiB buffer (BYOB)", run: (file) => readStreamInto(file, 4 * MIB) },
  { name: "read: file.arrayBuffer(), the whole file at once", run: (file) => file.arrayBuffer() },
  ...[4, 8, 16].flatMap((mib) => [
    {
      name: `read: slice(${mib} MiB).arrayBuffer(), one at a time`,
      run: (file: Blob) => readSlices(file, mib * MIB, false),
    },
    {
      name: `read: slice(${mib} MiB).arrayBuffer(), next read overlapped`,
      run: (file: Blob) => readSlices(file, mib * MIB, true),
    },
    { name: `read: FileReaderSync ${mib} MiB`, run: async (file: Blob) => readSync(file, mib * MIB) },
  ]),
  ...[256, 1024].flatMap((kib) => [
    {
      name: `read: slice(${kib} KiB).arrayBuffer(), 4 in flight`,
      run: (file: Blob) => readSlicesAhead(file, kib * 1024, 4),
    },
    {
      name: `both: slice(${kib} KiB), 4 in flight + hash-wasm`,
      run: async (file: Blob) => readSlicesAhead(file, kib * 1024, 4, (await wasmHasher()).update),
    },
  ]),
  { name: "hash in memory: hash-wasm", run: async (file) => overMemory(file, (await wasmHasher()).update) },
  {
    name: "hash in memory: @noble/hashes",
    run: async (file) => {
      const hasher = nobleSha256.create();
      overMemory(file, (bytes) => hasher.update(bytes));
    },
  },
  {
    name: "hash in memory: Sha256Stream (plain script)",
    run: async (file) => {
      const s = new Sha256Stream();
      overMemory(file, (b) => s.update(b));
    },
  },
  {
    name: "hash in memory: crypto.subtle.digest of one whole buffer",
    run: async (file) => {
      const whole = new Uint8Array(file.size).fill(1);
      const started = performance.now();
      await crypto.subtle.digest("SHA-256", whole);
      return performance.now() - started;
    },
  },
  { name: "both: file.stream() + hash-wasm", run: async (file) => readStream(file, (await wasmHasher()).update) },
  {
    name: "both: file.stream() into one reused 4 MiB buffer (BYOB) + hash-wasm",
    run: async (file) => readStreamInto(file, 4 * MIB, (await wasmHasher()).update),
  },
  {
    name: "both: file.stream() copied into one buffer + crypto.subtle.digest",
    run: (file) => streamedWholeDigest(file, false),
  },
  {
    name: "both: file.stream() read straight into one buffer (BYOB) + crypto.subtle.digest",
    run: (file) => streamedWholeDigest(file, true),
  },
  {
    name: "both: file.arrayBuffer() + crypto.subtle.digest",
    run: async (file) => crypto.subtle.digest("SHA-256", await file.arrayBuffer()),
  },
  ...[4, 8, 16].flatMap((mib) => [
    {
      name: `both: slice(${mib} MiB) overlapped + hash-wasm`,
      run: async (file: Blob) => readSlices(file, mib * MIB, true, (await wasmHasher()).update),
    },
    {
      name: `both: FileReaderSync ${mib} MiB + hash-wasm`,
      run: async (file: Blob) => readSync(file, mib * MIB, (await wasmHasher()).update),
    },
  ]),
  ...[4, 16].map((mib) => ({
    name: `both: slices of ${mib} MiB into one buffer + crypto.subtle.digest`,
    run: (file: Blob) => wholeFileDigest(file, mib * MIB),
  })),
];

// Answers the parts' names, or one part's time in ms (a part may answer its own, narrower time).
self.onmessage = async ({ data }: MessageEvent<{ file?: Blob; part?: number }>) => {
  if (data.part === undefined) return postMessage(parts.map((part) => part.name));
  try {
    const started = performance.now();
    const own = await parts[data.part].run(data.file!);
    postMessage({ ms: typeof own === "number" ? own : performance.now() - started });
  } catch (error) {
    postMessage({ error: String(error) });
  }
};
