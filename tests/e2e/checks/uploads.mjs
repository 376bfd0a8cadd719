// Uploads' checksums in the program's own web view: the page's hashing worker under the shipped policy.
import { createHash, randomFillSync } from "node:crypto";
import { closeSync, openSync, readFileSync, readdirSync, rmSync, writeSync } from "node:fs";
import path from "node:path";
import { binary, expectEqual, tempHome } from "../harness.mjs";
import { pageText } from "../page.mjs";

export const checks = {};

/** A file of `mib` MiB of random bytes in `dir`; answers its path and node's SHA-256 of it. */
export function randomFile(dir, mib) {
  const file = path.join(dir, "upload.bin");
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

/**
 * An expression for the page: hashes the file chosen in the input #upload-file in the worker at `workerPath`,
 * watching the main thread meanwhile; answers the digest, the time, the progress messages, the long tasks and
 * the longest gap between frames.
 */
export const hashInPage = (workerPath) => `(async () => {
  const chosen = document.getElementById("upload-file").files[0];
  const tasks = [];
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration)));
  observer.observe({ entryTypes: ["longtask"] });
  let frames = true, last = performance.now(), gap = 0;
  const frame = (now) => { gap = Math.max(gap, now - last); last = now; if (frames) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const started = performance.now();
  const hasher = new Worker(${JSON.stringify(workerPath)}, { type: "module" });
  const progress = [];
  const digest = await new Promise((resolve, reject) => {
    hasher.onmessage = ({ data }) => ("progress" in data ? progress.push(data.progress) : "digest" in data ? resolve(data.digest) : reject(new Error(data.error)));
    hasher.onerror = (event) => reject(new Error(event.message || "the worker failed"));
    hasher.postMessage({ file: chosen, sliceBytes: 4 * 1024 * 1024 });
  });
  const ms = performance.now() - started;
  hasher.terminate();
  frames = false;
  observer.disconnect();
  return { digest, ms, progress, longTasks: tasks, longestFrameGap: gap };
})()`;

/**
 * Once the page has drawn its first screen (its start-up work is not the hashing's to answer for), puts an
 * input #upload-file holding `file` into it, as a person choosing the file would.
 */
export async function chooseInProgram(app, file) {
  await app.waitFor(pageText("Come back to Town."), 30000);
  await app.evaluate(
    `(() => { const input = document.createElement("input"); input.type = "file"; input.id = "upload-file"; document.body.append(input); return true; })()`,
  );
  const { root } = await app.cdp("DOM.getDocument", {});
  const { nodeId } = await app.cdp("DOM.querySelector", { nodeId: root.nodeId, selector: "#upload-file" });
  await app.cdp("DOM.setFileInputFiles", { nodeId, files: [file] });
}

// The worker compiles its WebAssembly under the page's own policy (no bypass here) and gives node's digest
// of a 64 MiB file, one progress message per 4 MiB slice. The main thread's long tasks and frame gaps are
// printed, not asserted: under load they measure the machine as much as the hashing.
checks.upload_hash = async ({ start }) => {
  const home = tempHome();
  const upload = randomFile(home.dir, 64);
  try {
    const app = await start({ home });
    await chooseInProgram(app, upload.file);
    const result = await app.evaluate(hashInPage(hashingWorkerPath(path.join(path.dirname(binary), "web-dist"))));
    console.log(
      `64 MiB hashed in ${result.ms.toFixed(0)} ms; long tasks ${JSON.stringify(result.longTasks)}; longest frame gap ${result.longestFrameGap.toFixed(0)} ms`,
    );
    expectEqual(result.digest, upload.digest, "the digest");
    expectEqual(
      result.progress,
      Array.from({ length: 16 }, (_, i) => (i + 1) / 16),
      "progress per slice",
    );
    await app.stop();
  } finally {
    upload.remove();
  }
};
