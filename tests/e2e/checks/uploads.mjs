// Uploads' checksums in the program's own web view: the host's hashing of files chosen through the page's
// dialog, and the page's hashing worker under the shipped policy.
import { createHash, randomFillSync } from "node:crypto";
import { closeSync, openSync, readFileSync, readdirSync, rmSync, writeSync } from "node:fs";
import path from "node:path";
import { binary, expect, expectEqual, tempHome } from "../harness.mjs";
import { clickAt, pageText } from "../page.mjs";
import { pointPageAt, signIn, startFakeService } from "../service.mjs";

export const checks = {};

/** A file `name` of `mib` MiB of random bytes in `dir`; answers its path and node's SHA-256 of it. */
export function randomFile(dir, mib, name = "upload.bin") {
  const file = path.join(dir, name);
  const digest = createHash("sha256");
  const fd = openSync(file, "w");
  const block = Buffer.alloc(1 << 20);
  for (let i = 0; i < mib; i++) {
    randomFillSync(block);
    digest.update(block);
    writeSync(fd, block);
  }
  closeSync(fd);
  return { file, digest: digest.digest("hex"), remove: () => rmSync(file, { force: true }) };
}

/** The built page's hashing worker, as the page names it. */
export function hashingWorkerPath(dist) {
  const name = readdirSync(path.join(dist, "assets")).find((entry) => /^sha256\.worker-.*\.js$/.test(entry));
  if (!name) throw new Error(`no hashing worker under ${dist}/assets`);
  return `/assets/${name}`;
}

/** The page's own policy, as the build wrote it into index.html. */
export const builtPolicy = (dist) =>
  /http-equiv="Content-Security-Policy" content="([^"]+)"/.exec(
    readFileSync(path.join(dist, "index.html"), "utf8"),
  )?.[1];

// Page code that watches the main thread while `work` (an expression of a promise) runs; `done` gets its value
// and what the main thread went through: { ...value, ms, longTasks, longestFrameGap }.
const watchingMainThread = (work) => `(async () => {
  const tasks = [];
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration)));
  observer.observe({ entryTypes: ["longtask"] });
  let frames = true, last = performance.now(), gap = 0;
  const frame = (now) => { gap = Math.max(gap, now - last); last = now; if (frames) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const started = performance.now();
  const value = await ${work};
  const ms = performance.now() - started;
  frames = false;
  observer.disconnect();
  return { ...value, ms, longTasks: tasks, longestFrameGap: gap };
})()`;

/**
 * An expression for the page: hashes the file chosen in the input `#<inputId>` in the worker at `workerPath`,
 * watching the main thread meanwhile; answers the digest, the time, the progress messages, the long tasks and
 * the longest gap between frames.
 */
export const hashInPage = (workerPath, inputId = "upload-file") =>
  watchingMainThread(`new Promise((resolve, reject) => {
    const chosen = document.getElementById(${JSON.stringify(inputId)}).files[0];
    const hasher = new Worker(${JSON.stringify(workerPath)}, { type: "module" });
    const progress = [];
    hasher.onmessage = ({ data }) => {
      if ("progress" in data) return progress.push(data.progress);
      hasher.terminate();
      "digest" in data ? resolve({ digest: data.digest, progress }) : reject(new Error(data.error));
    };
    hasher.onerror = (event) => reject(new Error(event.message || "the worker failed"));
    hasher.postMessage({ file: chosen, sliceBytes: 4 * 1024 * 1024 });
  })`);

/**
 * The same through the host's command for files chosen through the page's dialog: answers the digest, the
 * host's failure (`error`) or its refusal (`refusal`), with the progress events and the main thread's record.
 */
export const hashInHost = (inputId = "upload-file") =>
  watchingMainThread(`new Promise((resolve) => {
    const chosen = document.getElementById(${JSON.stringify(inputId)}).files[0];
    const job = crypto.randomUUID();
    const progress = [];
    const unlisten = window.__QUILLORA__.listen("file-hash", (said) => {
      if (said.job !== job) return;
      if ("fraction" in said) return progress.push(said.fraction);
      unlisten();
      resolve({ digest: said.digest, error: said.error, progress });
    });
    const file = { job, name: chosen.name, size: chosen.size, lastModified: chosen.lastModified };
    window.__QUILLORA__.invoke("hash_chosen_file", file).catch((refusal) => {
      unlisten();
      resolve({ refusal, progress });
    });
  })`);

/** Adds a file input `#<id>` to the page (once it has drawn its first screen). */
async function addFileInput(app, id) {
  await app.waitFor(pageText("Come back to Town."), 30000);
  await app.evaluate(
    `(() => { const input = document.createElement("input"); input.type = "file"; input.id = ${JSON.stringify(id)}; document.body.append(input); return true; })()`,
  );
}

/**
 * Chooses a file for the input `#<id>` through the page's own file dialog: a click with a user gesture opens it,
 * and a test-hook build answers it with the paths in QUILLORA_TEST_CHOOSE_FILES.
 */
export async function chooseThroughDialog(app, id = "upload-file") {
  await addFileInput(app, id);
  await app.cdp("Runtime.evaluate", {
    expression: `document.getElementById(${JSON.stringify(id)}).click()`,
    userGesture: true,
  });
  await app.waitFor(`document.getElementById(${JSON.stringify(id)}).files.length === 1`);
}

/**
 * Once the page has drawn its first screen (its start-up work is not the hashing's to answer for), puts an
 * input #upload-file holding `file` into it, as a person choosing the file would.
 */
export async function chooseInProgram(app, file, id = "upload-file") {
  await addFileInput(app, id);
  const { root } = await app.cdp("DOM.getDocument", {});
  const { nodeId } = await app.cdp("DOM.querySelector", { nodeId: root.nodeId, selector: `#${id}` });
  await app.cdp("DOM.setFileInputFiles", { nodeId, files: [file] });
}

/** MiB/s of `mib` MiB in `ms`, for printing. */
export const mibPerSecond = (mib, ms) => (mib / (ms / 1000)).toFixed(0);

// A file chosen through the page's dialog is hashed by the host: node's digest of 64 MiB, one progress event
// per 4 MiB slice, to this document only. A file the page got any other way is refused, and the page's worker
// hashes it under the page's own policy (its WebAssembly compiles there, no bypass). After a reload the new
// document may not have the first one's file hashed. Speeds, long tasks and frame gaps are printed, not
// asserted: under load they measure the machine as much as the hashing.
checks.upload_hash = async ({ start }) => {
  const home = tempHome();
  const upload = randomFile(home.dir, 64);
  const other = randomFile(home.dir, 8, "other.bin");
  try {
    const app = await start({ home, env: { QUILLORA_TEST_CHOOSE_FILES: upload.file } });
    await chooseThroughDialog(app);
    const hosted = await app.evaluate(hashInHost());
    console.log(
      `host: 64 MiB hashed in ${hosted.ms.toFixed(0)} ms = ${mibPerSecond(64, hosted.ms)} MiB/s; long tasks ${JSON.stringify(hosted.longTasks)}; longest frame gap ${hosted.longestFrameGap.toFixed(0)} ms`,
    );
    expectEqual(
      [hosted.digest, hosted.error, hosted.refusal],
      [upload.digest, undefined, undefined],
      "the host's digest",
    );
    expectEqual(
      hosted.progress,
      Array.from({ length: 16 }, (_, i) => (i + 1) / 16),
      "progress per slice",
    );

    await chooseInProgram(app, other.file, "other-file");
    const refused = await app.evaluate(hashInHost("other-file"));
    expectEqual(
      [refused.refusal, refused.progress],
      ["Quillora can check here only a file chosen through this page's dialog.", []],
      "a file not chosen through the dialog",
    );
    const inWorker = await app.evaluate(
      hashInPage(hashingWorkerPath(path.join(path.dirname(binary), "web-dist")), "other-file"),
    );
    console.log(`worker: 8 MiB hashed in ${inWorker.ms.toFixed(0)} ms = ${mibPerSecond(8, inWorker.ms)} MiB/s`);
    expectEqual([inWorker.digest, inWorker.progress], [other.digest, [0.5, 1]], "the worker's digest");

    await app.cdp("Page.reload");
    await app.waitFor(
      `performance.getEntriesByType("navigation")[0].type === "reload" && !!window.__QUILLORA__`,
      20000,
    );
    await chooseInProgram(app, upload.file);
    expectEqual(
      (await app.evaluate(hashInHost())).refusal,
      refused.refusal,
      "the earlier document's file after a reload",
    );
    await app.stop();
  } finally {
    upload.remove();
    other.remove();
  }
};
// The page's file dialog is answered by a test hook.
checks.upload_hash.testHooks = true;

// A video attached in the Feed composer, signed in against the fake service, as a person does it: Attach, the
// file dialog, then the upload. The host hashes the chosen file (the page starts no hashing worker), and the
// service, holding every byte, finds that the checksum sent before the chunks matches them.
checks.feed_video_upload = async ({ start }) => {
  const fake = await startFakeService();
  const home = tempHome();
  const clip = randomFile(home.dir, 20, "clip.mp4");
  try {
    const app = await start({ home, env: { QUILLORA_TEST_CHOOSE_FILES: clip.file } });
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);
    await app.evaluate(
      `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Feed").click(), true`,
    );
    await app.waitFor(`!!document.querySelector(".composer-collapsed")`, 20000);
    await app.evaluate(`document.querySelector(".composer-collapsed").click(), true`);
    await app.waitFor(`!!document.querySelector(".composer-attach")`);
    await app.evaluate(`(() => {
      window.__e2eWorkers = 0;
      const Made = window.Worker;
      window.Worker = class extends Made {
        constructor(...args) { super(...args); window.__e2eWorkers++; }
      };
      return true;
    })()`);
    await clickAt(app, `document.querySelector(".composer-attach")`);
    await app.waitFor(
      `[...document.querySelectorAll(".composer li")].some((li) => li.innerText.includes("clip.mp4"))`,
      60000,
    );
    const listed = await app.evaluate(
      `[...document.querySelectorAll(".composer li")].find((li) => li.innerText.includes("clip.mp4")).innerText`,
    );
    const log = await fake.control("GET", "log");
    const started = log.find(
      (entry) => entry.method === "POST" && entry.path === "/towns/town-ember/feed/media/uploads",
    );
    expect(started, `the upload reached the service: ${JSON.stringify(log.map((e) => `${e.method} ${e.path}`))}`);
    expectEqual(
      [started.body.file_name, started.body.size_bytes, started.body.checksum_sha256],
      ["clip.mp4", 20 * 1024 * 1024, clip.digest],
      "the upload's start",
    );
    expect(listed.includes("processing"), `the service took the bytes for the checksum: ${listed}`);
    expectEqual(await app.evaluate("window.__e2eWorkers"), 0, "hashing workers started by the page");
    await app.stop();
  } finally {
    clip.remove();
    fake.stop();
  }
};
Object.assign(checks.feed_video_upload, { testHooks: true, budgetMs: 150000, ctestTimeout: 180 });
