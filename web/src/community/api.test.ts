import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeCommunityService } from "../../tests/fake-service/server";
import { InProcessWorker } from "../../tests/unit/inProcessWorker";
import { setCommunityOriginForTests } from "../config";
import {
  MAX_ANSWER_BYTES,
  CommunityApi,
  apiPath,
  confirmVoiceSwitch,
  detectPlatform,
  fileRequestId,
  formatHostPort,
  idempotencyKey,
  type CommunitySession,
} from "./api";
import { CommunityRequestError, REAUTH_EVENT } from "./errors";
import { SHA256_SLICE_BYTES, Sha256Stream, sha256File } from "./sha256";

const session = (): CommunitySession => ({
  token: "tok-a",
  expiresAt: "2099-01-01T00:00:00Z",
  user: { id: "u1", email: "", handle: "", displayName: "", accent: "" },
});

function countReauth() {
  let count = 0;
  const listener = () => count++;
  window.addEventListener(REAUTH_EVENT, listener);
  return {
    get count() {
      return count;
    },
    stop: () => window.removeEventListener(REAUTH_EVENT, listener),
  };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// ---- a scripted XMLHttpRequest for upload -----------------------------------------------------------
class FakeXhr {
  static last: FakeXhr;
  static script: (xhr: FakeXhr) => void = () => {};
  upload: { onprogress: ((event: ProgressEvent) => void) | null } = { onprogress: null };
  onerror: (() => void) | null = null;
  ontimeout: (() => void) | null = null;
  onabort: (() => void) | null = null;
  onload: (() => void) | null = null;
  timeout = 0;
  status = 0;
  responseText = "";
  method = "";
  url = "";
  headers: Record<string, string> = {};
  body: unknown;
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
    FakeXhr.script(this);
  }
  abort() {
    this.onabort?.();
  }
  progress(loaded: number, total: number) {
    this.upload.onprogress?.({ lengthComputable: true, loaded, total } as ProgressEvent);
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

type Outcome = {
  kind?: string;
  status?: number;
  message?: string;
  value?: unknown;
  parserError?: boolean;
  reauth: number;
};

async function outcomeOf(run: () => Promise<unknown>): Promise<Outcome> {
  const reauth = countReauth();
  try {
    const value = await run();
    return { value, reauth: reauth.count };
  } catch (error) {
    if (error instanceof CommunityRequestError) {
      return { kind: error.kind, status: error.status, message: error.message, reauth: reauth.count };
    }
    return { parserError: error instanceof SyntaxError, message: (error as Error).message, reauth: reauth.count };
  } finally {
    reauth.stop();
  }
}

describe("status table", () => {
  const generic = (status: number) => `Quillora request failed (${status}). Please try again.`;
  const cases: Array<{
    name: string;
    status: number;
    text: string;
    request: Partial<Outcome>;
    optional: Partial<Outcome>;
    upload: Partial<Outcome>;
  }> = [
    {
      name: "401",
      status: 401,
      text: JSON.stringify({ detail: "token revoked" }),
      request: {
        kind: "authentication",
        status: 401,
        message: "Your session expired. Your drafts are preserved; sign in again.",
        reauth: 1,
      },
      optional: { kind: "authentication", status: 401, reauth: 1 },
      upload: { kind: "authentication", status: 401, message: "token revoked", reauth: 0 },
    },
    {
      name: "403 with text",
      status: 403,
      text: JSON.stringify({ detail: "Owners only" }),
      request: { kind: "permission", status: 403, message: "Owners only" },
      optional: { value: "fallback" },
      upload: { kind: "permission", status: 403, message: "Owners only" },
    },
    {
      name: "404 empty",
      status: 404,
      text: "",
      request: { kind: "validation", status: 404, message: generic(404) },
      optional: { value: "fallback" },
      upload: { kind: "server", status: 0, message: "Upload response was unreadable. Retry safely." },
    },
    {
      name: "422 with a list",
      status: 422,
      text: JSON.stringify({ detail: [{ loc: ["name"] }] }),
      request: { kind: "validation", status: 422, message: "Check the highlighted fields and try again." },
      optional: { value: "fallback" },
      upload: { kind: "validation", status: 422, message: "Check the highlighted fields and try again." },
    },
    {
      name: "409 with {message}",
      status: 409,
      text: JSON.stringify({ detail: { message: "Stale revision", revision: 4 } }),
      request: { kind: "validation", status: 409, message: "Stale revision" },
      optional: { value: "fallback" },
      upload: { kind: "validation", status: 409, message: "Stale revision" },
    },
    {
      name: "400 with empty text detail",
      status: 400,
      text: JSON.stringify({ detail: "" }),
      request: { kind: "validation", status: 400, message: "" },
      optional: { value: "fallback" },
      upload: { kind: "validation", status: 400, message: "" },
    },
    {
      name: "502 not JSON",
      status: 502,
      text: "<html>bad gateway</html>",
      request: { kind: "server", status: 502, message: generic(502) },
      optional: { value: "fallback" },
      upload: { kind: "server", status: 0, message: "Upload response was unreadable. Retry safely." },
    },
    {
      name: "200 not JSON",
      status: 200,
      text: "plain text",
      request: { kind: "server", status: 200, message: "Quillora could not read the community service's answer." },
      optional: { value: "fallback" },
      upload: { kind: "server", status: 0, message: "Upload response was unreadable. Retry safely." },
    },
    {
      name: "204",
      status: 204,
      text: "",
      request: { value: undefined },
      optional: { value: undefined },
      upload: { kind: "server", status: 0 },
    },
    {
      name: "200 JSON",
      status: 200,
      text: JSON.stringify({ id: "x" }),
      request: { value: { id: "x" } },
      optional: { value: { id: "x" } },
      upload: { value: { id: "x" } },
    },
    {
      name: "200 JSON cut off",
      status: 200,
      text: JSON.stringify([{ id: "x", name: "Ember" }]).slice(0, 12),
      request: { kind: "server", status: 200, message: "Quillora could not read the community service's answer." },
      optional: { value: "fallback" },
      upload: { kind: "server", status: 0, message: "Upload response was unreadable. Retry safely." },
    },
    {
      name: "200 JSON past the size limit",
      status: 200,
      text: JSON.stringify({ name: "x".repeat(MAX_ANSWER_BYTES) }),
      request: {
        kind: "server",
        status: 200,
        message: "The community service sent an answer too large for Quillora to read.",
      },
      optional: { value: "fallback" },
      upload: { kind: "server", status: 0, message: "Upload response was unreadable. Retry safely." },
    },
  ];

  it.each(cases)("$name", async ({ status, text, request, optional, upload }) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(status === 204 ? null : text, { status })),
    );
    const api = new CommunityApi(session());
    expect(await outcomeOf(() => api.request("/towns"))).toMatchObject({ reauth: 0, ...request });
    expect(await outcomeOf(() => api.optionalRequest("/towns", "fallback"))).toMatchObject({ reauth: 0, ...optional });

    FakeXhr.script = (xhr) => {
      xhr.progress(50, 100);
      xhr.answer(status, text);
    };
    vi.stubGlobal("XMLHttpRequest", FakeXhr);
    const progress: number[] = [];
    const result = await outcomeOf(() =>
      api.upload("/towns/t/files", new FormData(), { onProgress: (p) => progress.push(p) }),
    );
    expect(result).toMatchObject({ reauth: 0, ...upload });
    expect(progress).toEqual(status >= 200 && status < 300 && upload.value !== undefined ? [50, 100] : [50]);
  });
});

describe("request headers and time-outs", () => {
  function hangingFetch() {
    const calls: Array<{ url: string; init: RequestInit }> = [];
    vi.stubGlobal(
      "fetch",
      vi.fn((url: string, init: RequestInit) => {
        calls.push({ url, init });
        return new Promise((_resolve, reject) => {
          const fail = () => reject(new DOMException("aborted", "AbortError"));
          if (init.signal!.aborted) fail();
          else init.signal!.addEventListener("abort", fail);
        });
      }),
    );
    return calls;
  }

  it.each([
    ["JSON", JSON.stringify({ a: 1 }), undefined, 20_000],
    ["no body", undefined, undefined, 20_000],
    ["form", new FormData(), undefined, 120_000],
    ["raw bytes with their own limit", new Uint8Array(8), 120_000, 120_000],
  ] as Array<[string, BodyInit | undefined, number | undefined, number]>)(
    "a %s request times out at its limit",
    async (_name, body, timeoutMs, limit) => {
      vi.useFakeTimers();
      hangingFetch();
      const api = new CommunityApi(session());
      let error: CommunityRequestError | undefined;
      const done = api
        .request("/x", { method: "POST", body: body as BodyInit | undefined, timeoutMs })
        .catch((e) => (error = e));
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(error).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      await done;
      expect(error).toMatchObject({
        kind: "timeout",
        status: 0,
        message: "This request timed out. Its result is unknown; retry safely.",
      });
    },
  );

  it("tells cancellation from time-out, before and during the call", async () => {
    hangingFetch();
    const api = new CommunityApi(session());
    const early = new AbortController();
    early.abort();
    await expect(api.request("/x", { signal: early.signal })).rejects.toMatchObject({
      kind: "cancelled",
      message: "Request cancelled.",
    });
    const late = new AbortController();
    const pending = api.request("/x", { signal: late.signal });
    late.abort();
    await expect(pending).rejects.toMatchObject({ kind: "cancelled", status: 0 });
  });

  it.each([
    ["JSON", "{}", "Community host did not respond. Your last safe Town view is still available."],
    [
      "form",
      new FormData(),
      "The upload connection was interrupted. Quillora could not confirm the result. Your file is still on this device; please try again.",
    ],
  ])("a %s request without an answer is a connectivity failure", async (_name, body, message) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => {
        throw new TypeError("Failed to fetch");
      }),
    );
    await expect(
      new CommunityApi(session()).request("/x", { method: "POST", body: body as BodyInit }),
    ).rejects.toMatchObject({
      kind: "connectivity",
      status: 0,
      message,
    });
  });

  it("reads the token at each call; caller headers win; JSON type only for a non-empty, non-form body", async () => {
    const seen: Headers[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        seen.push(new Headers(init.headers));
        return new Response("{}", { status: 200 });
      }),
    );
    const shared = session();
    const api = new CommunityApi(shared);
    await api.request("/a", { method: "POST", body: "" });
    shared.token = "tok-b";
    await api.request("/b", {
      method: "PUT",
      body: new Uint8Array(3),
      headers: { "Content-Type": "application/octet-stream" },
    });
    await api.request("/c", { method: "POST", body: new FormData() });
    await api.request("/d", { method: "POST", body: "{}", headers: { "Idempotency-Key": "settings-1" } });
    expect(seen.map((h) => [h.get("authorization"), h.get("content-type")])).toEqual([
      ["Bearer tok-a", null],
      ["Bearer tok-b", "application/octet-stream"],
      ["Bearer tok-b", null],
      ["Bearer tok-b", "application/json"],
    ]);
    expect(seen[3].get("idempotency-key")).toBe("settings-1");
  });
});

describe("upload outcomes", () => {
  it.each([
    [
      "network error",
      (x: FakeXhr) => x.onerror?.(),
      { kind: "connectivity", message: "The upload connection was interrupted. Retry to confirm its result." },
    ],
    ["time-out", (x: FakeXhr) => x.ontimeout?.(), { kind: "timeout", message: "Upload timed out. Retry safely." }],
  ])("%s", async (_name, script, expected) => {
    FakeXhr.script = script;
    vi.stubGlobal("XMLHttpRequest", FakeXhr);
    await expect(new CommunityApi(session()).upload("/u", new FormData())).rejects.toMatchObject({
      status: 0,
      ...expected,
    });
    expect(FakeXhr.last.timeout).toBe(120_000);
    expect(FakeXhr.last.headers).toEqual({ Authorization: "Bearer tok-a" });
  });

  it("cancellation before the start and during the transfer; progress is capped at 99", async () => {
    vi.stubGlobal("XMLHttpRequest", FakeXhr);
    const api = new CommunityApi(session());
    const before = new AbortController();
    before.abort();
    await expect(api.upload("/u", new FormData(), { signal: before.signal })).rejects.toMatchObject({
      kind: "cancelled",
      message: "Upload cancelled",
    });
    const during = new AbortController();
    const progress: number[] = [];
    FakeXhr.script = (xhr) => {
      xhr.progress(999, 1000);
      xhr.progress(1000, 1000);
    };
    const pending = api.upload("/u", new FormData(), { signal: during.signal, onProgress: (p) => progress.push(p) });
    during.abort();
    await expect(pending).rejects.toMatchObject({
      kind: "cancelled",
      message: "Upload cancelled. Its result may need checking.",
    });
    expect(progress).toEqual([99, 99]);
  });
});

describe("blobRequest", () => {
  it.each([
    [401, "", { kind: "authentication", message: "Sign in again to download this attachment." }, 1],
    [403, JSON.stringify({ detail: "Not yours" }), { message: "Not yours" }, 0],
    [404, "", { message: "Attachment download failed (404)" }, 0],
    [500, JSON.stringify({ detail: { code: 1 } }), { message: "Attachment download failed (500)" }, 0],
  ])("%d", async (status, text, expected, reauth) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(text, { status })),
    );
    const events = countReauth();
    const error = await new CommunityApi(session()).blobRequest("/f").catch((e) => e);
    events.stop();
    expect(error).toMatchObject(expected);
    expect(error instanceof CommunityRequestError).toBe(status === 401);
    expect(events.count).toBe(reauth);
  });

  it("waits without a time-out and gives the bytes with their type", async () => {
    vi.useFakeTimers();
    let answer!: (r: Response) => void;
    vi.stubGlobal(
      "fetch",
      vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))),
    );
    const pending = new CommunityApi(session()).blobRequest("/f");
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    answer(new Response(new Uint8Array([1, 2]), { status: 200, headers: { "Content-Type": "image/png" } }));
    const blob = await pending;
    expect(blob.type).toBe("image/png");
    expect(blob.size).toBe(2);
  });
});

describe("over HTTP with CORS", () => {
  const service = new FakeCommunityService();
  beforeAll(async () => setCommunityOriginForTests(await service.start()));
  afterAll(async () => {
    setCommunityOriginForTests(null);
    await service.stop();
  });

  it("sends the bearer token and JSON body through a preflighted request, and encodes path ids", async () => {
    const townId = "a/../b?x";
    service.on("PATCH", `/towns/${encodeURIComponent(townId)}/roles/r1`, { body: { id: "r1" } });
    const api = new CommunityApi(session());
    const answer = await api.request(apiPath`/towns/${townId}/roles/${"r1"}`, {
      method: "PATCH",
      body: JSON.stringify({ name: "x" }),
    });
    expect(answer).toEqual({ id: "r1" });
    const [logged] = service.requests("PATCH", "/towns/a%2F..%2Fb%3Fx/roles/r1");
    expect(logged.headers.authorization).toBe("Bearer tok-a");
    expect(logged.body).toEqual({ name: "x" });
    expect(logged.query.toString()).toBe("");
  });
});

describe("helpers", () => {
  it("apiPath keeps every id one segment", () => {
    expect(apiPath`/towns/${"t 1"}/voice/${"../admin"}/x`).toBe("/towns/t%201/voice/..%2Fadmin/x");
    expect(apiPath`/towns/${"plain-id"}`).toBe("/towns/plain-id");
  });

  it("fileRequestId is stable per file object and scope", () => {
    const a = new File(["x"], "a.png");
    const twin = new File(["x"], "a.png");
    expect(fileRequestId(a, "u:feed:t")).toBe(fileRequestId(a, "u:feed:t"));
    expect(fileRequestId(a, "u:feed:t")).not.toBe(fileRequestId(a, "u:direct:c"));
    expect(fileRequestId(twin, "u:feed:t")).not.toBe(fileRequestId(a, "u:feed:t"));
    expect(idempotencyKey("player-kick")).toMatch(
      /^player-kick-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  });

  it.each([
    ["10.0.0.2", 26900, "10.0.0.2:26900"],
    ["::1", 27015, "[::1]:27015"],
    ["play.example.org", 1, "play.example.org:1"],
  ])("formatHostPort(%s, %d)", (host, port, expected) => {
    expect(formatHostPort(host, port)).toBe(expected);
  });

  it("detectPlatform", () => {
    expect(detectPlatform()).toBe("browser");
    window.__QUILLORA__ = { invoke: (async () => null) as never, listen: () => () => {} };
    expect(detectPlatform()).toBe("windows");
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (Linux; ANDROID 14)" });
    expect(detectPlatform()).toBe("android");
    delete window.__QUILLORA__;
  });

  it("confirmVoiceSwitch refuses without a listener and follows a listener that takes the request", async () => {
    await expect(confirmVoiceSwitch("Town · Room", false)).resolves.toBe(false);
    const listener = (event: Event) => {
      event.preventDefault();
      const detail = (event as CustomEvent).detail;
      expect(detail).toMatchObject({ roomName: "Town · Room", stopsBroadcast: true });
      setTimeout(() => detail.resolve(true), 0);
    };
    window.addEventListener("quillora:confirm-voice-switch", listener);
    await expect(confirmVoiceSwitch("Town · Room", true)).resolves.toBe(true);
    window.removeEventListener("quillora:confirm-voice-switch", listener);
  });
});

describe("SHA-256", () => {
  const bytesOf = (length: number) => {
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = (i * 31 + 7) & 0xff;
    return bytes;
  };
  const oracle = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");
  beforeEach(() => {
    vi.stubGlobal("Worker", InProcessWorker);
    InProcessWorker.made = [];
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    [
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
    ],
  ])("gives the standard digest of %j", async (text, digest) => {
    const bytes = new TextEncoder().encode(text);
    expect(new Sha256Stream().update(bytes).hex()).toBe(digest);
    expect(await sha256File(new Blob([bytes]))).toBe(digest);
  });

  it.each([0, 1, 55, 56, 63, 64, 65, 119, 120, 1000])(
    "matches node's crypto for %d bytes, fed in one or uneven runs",
    (length) => {
      const bytes = bytesOf(length);
      expect(new Sha256Stream().update(bytes).hex()).toBe(oracle(bytes));
      const stream = new Sha256Stream();
      for (let offset = 0; offset < length; offset += 13) stream.update(bytes.subarray(offset, offset + 13));
      expect(stream.hex()).toBe(oracle(bytes));
    },
  );

  it.each([
    [0, []],
    [55, [1]],
    [SHA256_SLICE_BYTES, [1]],
    [SHA256_SLICE_BYTES + 1, [SHA256_SLICE_BYTES / (SHA256_SLICE_BYTES + 1), 1]],
    [
      3 * SHA256_SLICE_BYTES + 5,
      [1, 2, 3].map((n) => (n * SHA256_SLICE_BYTES) / (3 * SHA256_SLICE_BYTES + 5)).concat(1),
    ],
  ])("sha256File of %d bytes reports progress %j and lets its worker go", async (length, expected) => {
    const bytes = bytesOf(length);
    const progress: number[] = [];
    const digest = await sha256File(new Blob([bytes]), (fraction) => progress.push(fraction));
    expect(digest).toBe(oracle(bytes));
    expect(progress).toEqual(expected);
    expect(InProcessWorker.made.map((worker) => worker.terminated)).toEqual([true]);
  });

  // A file whose stream answers each read at once with at most `run` bytes: as a byte stream it fills the
  // buffer the read brings, as a plain stream it hands over chunks of its own.
  const streamedFile = (bytes: Uint8Array, byteStream: boolean, run: number) => {
    const reads = { intoGivenBuffers: 0 };
    let at = 0;
    const pull = (controller: ReadableByteStreamController | ReadableStreamDefaultController<Uint8Array>) => {
      const request = "byobRequest" in controller ? controller.byobRequest : null;
      if (at >= bytes.length) {
        controller.close();
        request?.respond(0);
        return;
      }
      const take = Math.min(run, bytes.length - at, request?.view?.byteLength ?? run);
      if (request?.view) {
        new Uint8Array(request.view.buffer, request.view.byteOffset, take).set(bytes.subarray(at, at + take));
        request.respond(take);
        reads.intoGivenBuffers++;
      } else controller.enqueue(bytes.slice(at, at + take));
      at += take;
    };
    const stream = () => (byteStream ? new ReadableStream({ type: "bytes", pull }) : new ReadableStream({ pull }));
    return { file: { size: bytes.length, stream } as unknown as Blob, reads };
  };

  it.each([
    ["a byte stream, read into the worker's own buffers", true],
    ["a plain stream, chunk by chunk", false],
  ])("hashes %s, one progress call per slice", async (_, byteStream) => {
    const bytes = bytesOf(2 * SHA256_SLICE_BYTES + 2_000_003);
    const { file, reads } = streamedFile(bytes, byteStream, 3_000_017);
    const progress: number[] = [];
    expect(await sha256File(file, (fraction) => progress.push(fraction))).toBe(oracle(bytes));
    expect(progress).toEqual([1, 2].map((n) => (n * SHA256_SLICE_BYTES) / bytes.length).concat(1));
    expect(reads.intoGivenBuffers > 0).toBe(byteStream);
  });

  it("hashes a file of many parts whose slices straddle them", async () => {
    const parts = [3_000_017, 5_000_011, 1, 7_000_003].map(bytesOf);
    const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    parts.reduce((offset, part) => (whole.set(part, offset), offset + part.length), 0);
    expect(await sha256File(new Blob(parts))).toBe(oracle(whole));
  });

  it("stops on cancel: no progress after it, the worker let go, and the upload's cancel sentence", async () => {
    const controller = new AbortController();
    const progress: number[] = [];
    const hashing = sha256File(
      new Blob([bytesOf(4 * SHA256_SLICE_BYTES)]),
      (fraction) => {
        progress.push(fraction);
        controller.abort();
      },
      controller.signal,
    );
    await expect(hashing).rejects.toMatchObject({ kind: "cancelled", message: "Upload cancelled" });
    expect(progress).toEqual([0.25]);
    expect(InProcessWorker.made[0]).toMatchObject({ terminated: true, onmessage: null });
    const before = new AbortController();
    before.abort();
    await expect(sha256File(new Blob([bytesOf(10)]), undefined, before.signal)).rejects.toMatchObject({
      kind: "cancelled",
    });
    expect(InProcessWorker.made).toHaveLength(1);
  });

  it("fails with the reader's sentence when the file cannot be read, and lets its worker go", async () => {
    const unreadable = {
      size: 10,
      stream: () =>
        new ReadableStream({
          pull: (controller) => controller.error(new Error("The requested file could not be read")),
        }),
    } as unknown as Blob;
    await expect(sha256File(unreadable)).rejects.toThrow("The requested file could not be read");
    expect(InProcessWorker.made[0].terminated).toBe(true);
  });
});
