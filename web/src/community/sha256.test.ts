// Where an upload's digest is computed: by the desktop host for a file it accepts, else in the page's worker.
import { createHash } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InProcessWorker } from "../../tests/unit/inProcessWorker";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import { sha256File } from "./sha256";

const bytes = new TextEncoder().encode("a video's bytes");
const oracle = createHash("sha256").update(bytes).digest("hex");
const chosen = () => new File([bytes], "clip.mp4", { type: "video/mp4", lastModified: 1_700_000_000_123 });
const hostDigest = "ab".repeat(32);

describe("sha256File in the desktop host", () => {
  let fake: FakeHost;
  beforeEach(() => {
    vi.stubGlobal("Worker", InProcessWorker);
    InProcessWorker.made = [];
    fake = installFakeHost();
  });
  afterEach(() => {
    fake.remove();
    vi.unstubAllGlobals();
  });

  /** The job the page asked the host for, once it has. */
  const askedJob = async () => {
    await vi.waitFor(() => expect(fake.calls.some((call) => call.name === "hash_chosen_file")).toBe(true));
    return fake.calls.find((call) => call.name === "hash_chosen_file")!.args.job as string;
  };

  it("takes the host's progress and digest for a file it accepts, and only its own job's", async () => {
    const progress: number[] = [];
    const hashing = sha256File(chosen(), (fraction) => progress.push(fraction));
    const job = await askedJob();
    expect(fake.calls[0].args).toEqual({ job, name: "clip.mp4", size: bytes.length, lastModified: 1_700_000_000_123 });
    fake.emit("file-hash", { job: "another", fraction: 0.9 });
    fake.emit("file-hash", { job: "another", digest: "cd".repeat(32) });
    fake.emit("file-hash", { job, fraction: 0.5 });
    fake.emit("file-hash", { job, fraction: 1 });
    fake.emit("file-hash", { job, digest: hostDigest });
    await expect(hashing).resolves.toBe(hostDigest);
    expect(progress).toEqual([0.5, 1]);
    expect(InProcessWorker.made).toHaveLength(0);
    expect(fake.listenerCount("file-hash")).toBe(0);
  });

  it.each([
    ["a file the host refuses", () => chosen(), true],
    ["bytes that are no chosen file", () => new Blob([bytes]), false],
  ])("hashes %s in the worker", async (_, made, asksHost) => {
    fake.answers.set("hash_chosen_file", () => {
      throw "Quillora can check here only a file chosen through this page's dialog.";
    });
    const progress: number[] = [];
    await expect(sha256File(made(), (fraction) => progress.push(fraction))).resolves.toBe(oracle);
    expect(progress).toEqual([1]);
    expect(InProcessWorker.made).toHaveLength(1);
    expect(fake.calls.some((call) => call.name === "hash_chosen_file")).toBe(asksHost);
    expect(fake.listenerCount("file-hash")).toBe(0);
  });

  it("hashes in the worker in the mobile shell", async () => {
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (Linux; Android 14)" });
    await expect(sha256File(chosen())).resolves.toBe(oracle);
    expect(fake.calls).toEqual([]);
  });

  it("fails with the host's sentence when the file changes mid-way, without trying again in the worker", async () => {
    const hashing = sha256File(chosen());
    const job = await askedJob();
    fake.emit("file-hash", { job, fraction: 0.25 });
    fake.emit("file-hash", {
      job,
      error: "This file changed while Quillora was checking it. Choose it again to upload it.",
    });
    await expect(hashing).rejects.toThrow("This file changed while Quillora was checking it.");
    expect(InProcessWorker.made).toHaveLength(0);
  });

  it("cancels the host's job: the upload's cancel sentence, and nothing after it", async () => {
    const controller = new AbortController();
    const progress: number[] = [];
    const hashing = sha256File(chosen(), (fraction) => progress.push(fraction), controller.signal);
    const job = await askedJob();
    fake.emit("file-hash", { job, fraction: 0.25 });
    controller.abort();
    fake.emit("file-hash", { job, fraction: 0.5 });
    await expect(hashing).rejects.toMatchObject({ kind: "cancelled", message: "Upload cancelled" });
    expect(progress).toEqual([0.25]);
    expect(fake.calls.filter((call) => call.name === "cancel_file_hash")).toEqual([
      { name: "cancel_file_hash", args: { job } },
    ]);
    expect(fake.listenerCount("file-hash")).toBe(0);
  });
});
