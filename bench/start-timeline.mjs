// The timeline of a start, from exec to "Sign in" visible: the host's marks (a test build, run with
// QUILLORA_TEST_TRACE_START) beside the page's own timeline (navigation and paint timing) over the debugging
// endpoint. Several builds run in turns on X servers of their own; the median of each step is printed.
//   node bench/start-timeline.mjs RUNS BINARY...
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fetchJson, freePort } from "../tests/e2e/cdp.mjs";
import { Cdp, freshHome, median, now, SIGN_IN_VISIBLE, sleep, startDisplay, tempDir, within } from "./harness.mjs";

const runs = Math.max(1, +process.argv[2] || 1);
const binaries = process.argv.slice(3).map((b) => path.resolve(b));
if (binaries.length === 0) throw new Error("usage: node bench/start-timeline.mjs RUNS BINARY...");

const TIMELINE = `new Promise((resolve) => {
  const look = () => {
    const fcp = performance.getEntriesByName("first-contentful-paint")[0];
    if (!fcp) return setTimeout(look, 20);
    const o = performance.timeOrigin;
    const n = performance.getEntriesByType("navigation")[0]?.toJSON() ?? {};
    const res = performance.getEntriesByType("resource").map((r) => ({ name: r.name.replace(/^.*\\/\\/[^/]+/, ""), start: o + r.startTime, end: o + r.responseEnd, fetch: o + r.fetchStart, rs: o + r.responseStart }));
    const paint = performance.getEntriesByType("paint").map((p) => ({ name: p.name, at: o + p.startTime }));
    const marks = performance.getEntriesByType("mark").map((p) => ({ name: p.name, at: o + p.startTime }));
    resolve({ origin: o, nav: Object.fromEntries(Object.entries(n).filter(([k, v]) => typeof v === "number" && v > 0).map(([k, v]) => [k, /Size|Count/.test(k) ? v : o + v])), res, paint, marks });
  };
  look();
})`;

async function once(binary) {
  const x = await startDisplay();
  const port = await freePort();
  const home = tempDir("tl");
  const env = {
    ...freshHome(x.display, home),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QUILLORA_TEST_TRACE_START: "1",
  };
  if (process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = "1";
  delete env.QTWEBENGINE_CHROMIUM_FLAGS;
  const exec = now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const marks = [];
  let buf = "";
  child.stderr.on("data", (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf("\n")) >= 0) {
      const line = buf.slice(0, i);
      buf = buf.slice(i + 1);
      const m = /^quillora-start ([\d.]+) (\S+) ?(.*)$/.exec(line);
      if (m) marks.push({ at: +m[1], name: m[2] + (m[3] ? " " + m[3] : "") });
    }
  });
  let target;
  for (const end = Date.now() + 60000; Date.now() < end && !target; await sleep(10)) {
    try {
      target = (await fetchJson(`http://127.0.0.1:${port}/json`)).find(
        (t) => t.type === "page" && t.url.startsWith("quillora://app/"),
      );
    } catch {
      // Not listening yet: asked again.
    }
  }
  const cdp = new Cdp(target.webSocketDebuggerUrl);
  await cdp.open();
  const signIn = await cdp.evaluate(within(SIGN_IN_VISIBLE));
  const tl = await cdp.evaluate(within(TIMELINE));
  cdp.close();
  child.kill("SIGTERM");
  await Promise.race([new Promise((r) => child.once("exit", r)), sleep(10000)]);
  if (child.exitCode === null) child.kill("SIGKILL");
  await x.stop();
  const rows = [{ name: "exec", at: exec }, ...marks.map((m) => ({ name: "host " + m.name, at: m.at }))];
  rows.push({ name: "page timeOrigin (navigation start)", at: tl.origin });
  for (const [k, v] of Object.entries(tl.nav))
    if (!/Size|Count|duration/.test(k)) rows.push({ name: "nav " + k, at: v });
  for (const r of tl.res) {
    rows.push({ name: `req ${r.name} start`, at: r.start });
    rows.push({ name: `req ${r.name} end`, at: r.end });
  }
  for (const p of tl.paint) rows.push({ name: p.name, at: p.at });
  for (const p of tl.marks) rows.push({ name: "mark " + p.name, at: p.at });
  rows.push({ name: '"Sign in" visible' + (signIn.late ? " (late)" : ""), at: signIn.at });
  rows.sort((a, b) => a.at - b.at);
  return rows.map((r) => ({ name: r.name, ms: r.at - exec }));
}

const all = new Map(binaries.map((b) => [b, []]));
for (let i = 0; i < runs; i++) {
  for (const binary of i % 2 ? [...binaries].reverse() : binaries) {
    const load = fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0];
    const rows = await once(binary);
    all.get(binary).push(rows);
    console.log(
      `run ${i + 1} ${path.basename(binary)} load ${load}: ` +
        ["host request /index.html", "first-contentful-paint", '"Sign in" visible']
          .map((n) => `${n} ${rows.find((r) => r.name.startsWith(n))?.ms.toFixed(0)}`)
          .join(", "),
    );
  }
}
for (const [binary, list] of all) {
  console.log(`\n${path.basename(binary)}: median over runs (ms from exec):`);
  for (const r of list[0]) {
    const xs = list.map((rows) => rows.find((x) => x.name === r.name)?.ms).filter((v) => v !== undefined);
    if (xs.length === list.length) console.log(`${median(xs).toFixed(1).padStart(8)}  ${r.name}`);
  }
}
