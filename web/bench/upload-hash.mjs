// SHA-256 of a large upload in the page's hashing worker, as the built page runs it: MiB/s, and what the
// main thread went through meanwhile (long tasks, longest gap between frames); then each part alone (reading,
// the hash over bytes in memory, both) in a worker of its own, best of QUILLORA_BENCH_RUNS (3). Prints
// figures; asserts nothing. Run from web/ after a build (scripts/build):
//   node bench/upload-hash.mjs                      headless Chromium only
//   node bench/upload-hash.mjs ../build/quillora    also inside the program's own web view (under X), and the
//                                                   host's hashing of the file chosen through the page's dialog
//                                                   (a build with test hooks answers that dialog)
// QUILLORA_BENCH_MIB sets the file's size (320 MiB unless told); QUILLORA_WEB_OUT the built page's folder;
// QUILLORA_BENCH_PARTS a pattern that picks the parts to time; QUILLORA_BENCH_BEFORE another build's page
// folder, whose hashing worker then runs in turn with this one's (from a blob: address) for a fair comparison.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "esbuild";
import { chromium } from "playwright-core";
import {
  builtPolicy,
  chooseThroughDialog,
  hashInHost,
  hashInPage,
  hashingWorkerPath,
  randomFile,
} from "../../tests/e2e/checks/uploads.mjs";

const dist = process.env.QUILLORA_WEB_OUT ?? new URL("../../build/web-dist", import.meta.url).pathname;
const mib = Number(process.env.QUILLORA_BENCH_MIB ?? 320);
const workerPath = hashingWorkerPath(dist);
const policy = builtPolicy(dist);
const dir = mkdtempSync(join(tmpdir(), "quillora-upload-hash-"));
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
const upload = randomFile(dir, mib);
const runs = Number(process.env.QUILLORA_BENCH_RUNS ?? 3);
const before = process.env.QUILLORA_BENCH_BEFORE;
const beforeScript = before && readFileSync(join(before, hashingWorkerPath(before)), "utf8");
const blobAddress = (script) =>
  `URL.createObjectURL(new Blob([${JSON.stringify(script)}], { type: "text/javascript" }))`;

// The whole hashing, `runs` times, in turn with the other build's worker when one is given.
async function compare(where, evaluate) {
  const beforeAddress = beforeScript && (await evaluate(blobAddress(beforeScript)));
  for (let run = 1; run <= runs; run++) {
    report(`${where}, run ${run}`, await evaluate(hashInPage(workerPath)));
    if (beforeAddress)
      report(`${where}, run ${run}, the other build's worker`, await evaluate(hashInPage(beforeAddress)));
  }
}
const only = new RegExp(process.env.QUILLORA_BENCH_PARTS ?? "");
const partsScript = (
  await build({
    entryPoints: [new URL("./upload-hash-parts.worker.ts", import.meta.url).pathname],
    bundle: true,
    format: "esm",
    write: false,
    logLevel: "warning",
  })
).outputFiles[0].text;

// An expression for the page: every part, `runs` times each, in a worker made from the bundled script.
const partsInPage = () => `(async () => {
  const chosen = document.getElementById("upload-file").files[0];
  const url = URL.createObjectURL(new Blob([${JSON.stringify(partsScript)}], { type: "text/javascript" }));
  const ask = (message) => new Promise((resolve) => {
    const worker = new Worker(url, { type: "module" });
    worker.onmessage = ({ data }) => { worker.terminate(); resolve(data); };
    worker.onerror = (event) => { worker.terminate(); resolve({ error: event.message || "the worker failed" }); };
    worker.postMessage(message);
  });
  const names = await ask({});
  const results = [];
  for (let part = 0; part < names.length; part++) {
    if (!${only}.test(names[part])) continue;
    const times = [];
    for (let run = 0; run < ${runs}; run++) {
      const answer = await ask({ file: chosen, part });
      if (answer.error) { times.push(answer.error); break; }
      times.push(answer.ms);
    }
    results.push({ name: names[part], times });
  }
  return results;
})()`;

function reportParts(where, results) {
  console.log(`${where}, each part alone (best of ${runs}):`);
  for (const { name, times } of results) {
    const error = times.find((time) => typeof time === "string");
    const best = Math.min(...times.filter((time) => typeof time === "number"));
    console.log(`  ${name}: ${error ?? `${(mib / (best / 1000)).toFixed(0)} MiB/s (${best.toFixed(0)} ms)`}`);
  }
}

function report(where, result) {
  const longest = Math.max(0, ...result.longTasks);
  console.log(
    `${where}: ${mib} MiB in ${result.ms.toFixed(0)} ms = ${(mib / (result.ms / 1000)).toFixed(0)} MiB/s;`,
    `digest ${result.digest === upload.digest ? "matches" : "DIFFERS from"} node's; ${result.progress.length} progress messages;`,
    `main thread: ${result.longTasks.length} long tasks (longest ${longest.toFixed(0)} ms), longest gap between frames ${result.longestFrameGap.toFixed(0)} ms`,
  );
}

// Headless Chromium: the built worker from a loopback server that sends the page's policy as a header.
const server = createServer((request, response) => {
  const headers = policy ? { "content-security-policy": policy } : {};
  if (request.url === workerPath)
    response
      .writeHead(200, { ...headers, "content-type": "text/javascript" })
      .end(readFileSync(join(dist, workerPath)));
  else if (request.url === "/")
    response.writeHead(200, { ...headers, "content-type": "text/html" }).end('<input type="file" id="upload-file">');
  else response.writeHead(404).end();
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
  ],
});
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.setInputFiles("#upload-file", upload.file);
  await compare(`headless Chromium ${browser.version()}`, (expression) => page.evaluate(expression));
  reportParts(`headless Chromium ${browser.version()}`, await page.evaluate(partsInPage()));
} finally {
  await browser.close();
  server.close();
}

// The program's web view: the page as shipped, with its policy, served by the program itself.
if (process.argv[2]) {
  const { start } = await import("../../tests/e2e/harness.mjs");
  const app = await start({ env: { QUILLORA_TEST_CHOOSE_FILES: upload.file } });
  try {
    await chooseThroughDialog(app);
    const engine = await app.evaluate(`/Chrome\\/([\\d.]+)/.exec(navigator.userAgent)?.[1] ?? "?"`);
    for (let run = 1; run <= runs; run++) report(`Quillora's host, run ${run}`, await app.evaluate(hashInHost()));
    await compare(`Quillora's web view (Chromium ${engine})`, (expression) => app.evaluate(expression));
    reportParts(`Quillora's web view (Chromium ${engine})`, await app.evaluate(partsInPage()));
  } finally {
    await app.stop();
  }
}
