// The side-by-side benchmark (run it through bench/side-by-side, which builds first).
// Quillora and the peer (Debian's `chromium --app` on the same built page, served from loopback) start in
// turns, each on an X server of its own, `--pairs` times. Times are taken from the page's own clock
// (paint timing) against the moment of exec; CPU and PSS are summed over the whole process tree.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { fetchJson } from "../tests/e2e/cdp.mjs";
import {
  ARM_SWITCH,
  Cdp,
  ENTER_DEMO,
  RAIL,
  SIGN_IN_VISIBLE,
  clickAt,
  closeDialogs,
  launch,
  median,
  now,
  serveFolder,
  sleep,
  tempDir,
  within,
} from "./harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

const options = { pairs: 5, quietLoad: 1.5, quietWait: 600, only: "" };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--pairs") options.pairs = Math.max(1, +process.argv[++i]);
  else if (a === "--quiet-load") options.quietLoad = +process.argv[++i];
  else if (a === "--quiet-wait") options.quietWait = +process.argv[++i];
  else if (a === "--only") options.only = process.argv[++i];
  // The sign-in runs or the demo runs alone.
  else if (a === "--part") options.part = process.argv[++i];
  // Another build to measure (an earlier one, say), and variables for Quillora's environment.
  else if (a === "--binary") options.binary = path.resolve(process.argv[++i]);
  else if (a === "--vdf-bench") options.vdfBench = path.resolve(process.argv[++i]);
  else if (a === "--env") (options.env ??= []).push(process.argv[++i].split(/=(.*)/s).slice(0, 2));
}

const binary = options.binary ?? path.join(root, "build/quillora");
const page = path.join(root, "build/web-dist");
const vdfBench = options.vdfBench ?? path.join(root, "build/bench/vdf_bench");
// The shared fixtures beside the checkout, else the copy the Steam tests keep.
const fixtures = [path.join(root, "../shared/fixtures/steam"), path.join(root, "tests/steam/fixtures")].find((d) =>
  fs.existsSync(d),
);
const CLK_TCK = 100;

// ---- the machine ----
async function waitForQuiet() {
  const end = Date.now() + options.quietWait * 1000;
  for (;;) {
    const load = +fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0];
    if (load <= options.quietLoad) return load;
    if (Date.now() > end) {
      console.log(`  (the machine did not get quiet: load ${load}, going on)`);
      return load;
    }
    await sleep(5000);
  }
}

function processTable() {
  const table = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const s = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const f = s.slice(s.lastIndexOf(")") + 2).split(" ");
      table.set(+name, { ppid: +f[1], ticks: +f[11] + +f[12] + +f[13] + +f[14] });
    } catch {
      // The process ended meanwhile.
    }
  }
  return table;
}

function treeOf(pid, table = processTable()) {
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, e] of table)
      if (!tree.has(p) && tree.has(e.ppid)) {
        tree.add(p);
        grew = true;
      }
  }
  return [...tree].filter((p) => table.has(p));
}

function treeCpuMs(pid) {
  const table = processTable();
  return (treeOf(pid, table).reduce((sum, p) => sum + table.get(p).ticks, 0) * 1000) / CLK_TCK;
}

// PSS of the tree in MB, and by process kind (the engine's --type, or "host" for the program itself) with
// its anonymous and shared-memory part: those stay put when other programs map the same libraries, which
// moves the rest. A renderer forked from Qt's zygote keeps the zygote's command line; the zygote itself
// has a single thread.
function treePss(pid) {
  const kinds = {};
  let kb = 0;
  for (const p of treeOf(pid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const field = (name) => +(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
      if (!/^Pss:/m.test(rollup)) continue;
      let kind = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${p}/cmdline`, "utf8"))?.[1] ?? "host";
      if (kind === "zygote" && !/^Threads:\s+1$/m.test(fs.readFileSync(`/proc/${p}/status`, "utf8"))) kind = "renderer";
      kb += field("Pss");
      const k = (kinds[kind] ??= { pss: 0, anon: 0, shm: 0 });
      k.pss += field("Pss") / 1024;
      k.anon += field("Pss_Anon") / 1024;
      k.shm += field("Pss_Shmem") / 1024;
    } catch {
      // The process ended meanwhile.
    }
  }
  return {
    mb: kb / 1024,
    kinds: Object.entries(kinds)
      .map(([k, v]) => `${k} ${Math.round(v.pss)} (anon ${Math.round(v.anon)}, shm ${Math.round(v.shm)})`)
      .join(", "),
  };
}

// ---- one run of either side ----
const FIRST_PAINT = `new Promise((resolve) => {
  const look = () => {
    const e = performance.getEntriesByName("first-contentful-paint")[0];
    if (e) resolve(performance.timeOrigin + e.startTime); else setTimeout(look, 20);
  };
  look();
})`;

const IPC = `(async () => {
  const bridge = () => window.__QUILLORA__.invoke("plugin:app|version");
  const engine = () => navigator.locks.query();
  const sequential = async (call, n) => {
    for (let i = 0; i < 200; i++) await call();
    const t = performance.now();
    for (let i = 0; i < n; i++) await call();
    return (performance.now() - t) / n;
  };
  const inFlight = async (call) => {
    let best = 0;
    for (let r = 0; r < 5; r++) {
      const t = performance.now();
      await Promise.all(Array.from({ length: 1000 }, call));
      best = Math.max(best, 1000 / ((performance.now() - t) / 1000));
    }
    return best;
  };
  return { bridgeMs: await sequential(bridge, 2000), engineMs: await sequential(engine, 2000),
           bridgeRate: await inFlight(bridge), engineRate: await inFlight(engine) };
})()`;

function focusWindowOf(pid, display) {
  try {
    const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "."], {
      encoding: "utf8",
      env: { ...process.env, DISPLAY: display },
    })
      .trim()
      .split("\n")
      .filter(Boolean);
    // The main window: the largest (a tray icon is a window of the same process too).
    const area = (id) => {
      const g = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], {
        encoding: "utf8",
        env: { ...process.env, DISPLAY: display },
      });
      return +/WIDTH=(\d+)/.exec(g)[1] * +/HEIGHT=(\d+)/.exec(g)[1];
    };
    const main = ids.sort((a, b) => area(b) - area(a))[0];
    if (main)
      execFileSync("xdotool", ["windowfocus", "--sync", main], {
        env: { ...process.env, DISPLAY: display },
        stdio: "ignore",
      });
  } catch {
    // No window to focus: the figures stand without it.
  }
}

// The tree's CPU over 10 s, idle with the window focused and no debugger attached (`cdp` is closed), after
// 3 s of rest and no earlier than 12 s after exec (the host's first update check runs 8 s after its title bar
// shows; the peer has no such check); and where the keyboard focus was. `field` is the element the screen
// focuses itself (the sign-in form's email field): an early window focus can take it away in the peer, so it
// is given back on both sides and each side idles with the same blinking caret.
async function idleCpu(run, cdp, field) {
  focusWindowOf(run.child.pid, run.x.display);
  await sleep(500);
  if (field) await cdp.evaluate(`document.querySelector(${JSON.stringify(field)})?.focus(), true`);
  const focused = await cdp.evaluate(
    `document.hasFocus() + " " + (document.activeElement?.getAttribute("name") ?? document.activeElement?.tagName.toLowerCase())`,
  );
  cdp.close();
  await sleep(Math.max(3000, run.exec + 12000 - now()));
  const c0 = treeCpuMs(run.child.pid);
  await sleep(10000);
  return { cpu: treeCpuMs(run.child.pid) - c0, focused };
}

async function runOnce(side, served) {
  const run = await launch(side, served, { binary, env: options.env });
  const { child, port, exec } = run;
  const samples = [];
  let sampling = true;
  (async () => {
    while (sampling) {
      samples.push({ t: now(), cpu: treeCpuMs(child.pid) });
      await sleep(10);
    }
  })();
  const out = { side };
  try {
    const target = await run.findPage();
    const cdp = new Cdp(target.webSocketDebuggerUrl);
    await cdp.open();
    const signIn = await cdp.evaluate(within(SIGN_IN_VISIBLE));
    const paint = await cdp.evaluate(within(FIRST_PAINT));
    if (!signIn || !paint) throw new Error(`${side}: the sign-in screen did not show within 90 s`);
    sampling = false;
    out.firstPaint = paint - exec;
    out.signIn = signIn.at - exec;
    out.signInLate = signIn.late;
    // The tree's CPU at the first paint, between the samples around it.
    const after = samples.findIndex((s) => s.t >= paint);
    const a = samples[Math.max(0, after - 1)],
      b = samples[after] ?? samples.at(-1);
    out.cpuToPaint = a.cpu + (b.t > a.t ? ((b.cpu - a.cpu) * (paint - a.t)) / (b.t - a.t) : 0);
    // Idle on the sign-in screen (the caret blinks).
    ({ cpu: out.idleCpu, focused: out.focused } = await idleCpu(run, cdp, "input[name=email]"));
    const visible = treePss(child.pid);
    out.pssVisible = visible.mb;
    out.pssVisibleKinds = visible.kinds;
    const again = new Cdp(target.webSocketDebuggerUrl);
    await again.open();
    if (side === "quillora") {
      // The bridge beside the engine's own round trip, in the same page, once the idle figures are taken:
      // the peer makes no such calls, and their garbage (some 10 MB in the renderer until its next full
      // collection) would count against Quillora alone. It stays in the hidden figure.
      Object.assign(out, await again.evaluate(IPC));
      // Hidden to the tray the way the tray menu does it, once the debugger is gone (it keeps the engine
      // from freezing the page).
      await again.evaluate(
        `setTimeout(() => window.__QUILLORA__.invoke("hide_to_tray", { suspend: true }), 1000); true`,
      );
      again.close();
      await sleep(1000);
    } else {
      // Minimised through the browser's own window call (this display has no window manager).
      const { windowId } = await again.send("Browser.getWindowForTarget");
      again.close();
      const version = await fetchJson(`http://127.0.0.1:${port}/json/version`);
      const browser = new Cdp(version.webSocketDebuggerUrl);
      await browser.open();
      await browser.send("Browser.setWindowBounds", { windowId, bounds: { windowState: "minimized" } });
      browser.close();
    }
    await sleep(15000);
    const hidden = treePss(child.pid);
    out.pssHidden = hidden.mb;
    out.pssHiddenKinds = hidden.kinds;
    // How the page was left (read after the figures: a debugger keeps the engine from freezing it).
    const list = await fetchJson(`http://127.0.0.1:${port}/json`);
    const t2 = list.find((t) => t.type === "page");
    if (t2?.webSocketDebuggerUrl) {
      const last = new Cdp(t2.webSocketDebuggerUrl);
      await last.open();
      out.hiddenState = await Promise.race([
        last.evaluate("document.visibilityState"),
        sleep(3000).then(() => "no answer (frozen)"),
      ]);
      last.close();
    }
  } finally {
    sampling = false;
    await run.stop();
  }
  return out;
}

async function runDemo(side, served) {
  const run = await launch(side, served, { binary, env: options.env });
  const out = { side, firstVisits: [], switches: [] };
  try {
    const target = await run.findPage();
    const cdp = new Cdp(target.webSocketDebuggerUrl);
    await cdp.open();
    if (!(await cdp.evaluate(within(ENTER_DEMO)))) throw new Error(`${side}: the demo did not open within 90 s`);
    const names = await cdp.evaluate(`${RAIL}.map((b) => b.getAttribute("aria-label"))`);
    await sleep(1000);
    const visit = async (name) => {
      await closeDialogs(cdp);
      const at = await cdp.evaluate(ARM_SWITCH(name));
      if (!at) throw new Error(`${side}: no rail button ${name}`);
      await clickAt(cdp, at);
      return cdp.evaluate("window.__benchSwitch");
    };
    // How much of a switch is the page's own script (until the new content is in the document).
    out.committed = [];
    for (const round of [out.firstVisits, out.switches])
      for (const name of names) {
        const r = await visit(name);
        if (r) round.push(r.ms);
        if (r && round === out.switches) out.committed.push(r.committed ?? NaN);
        await sleep(300);
      }
    // Rests on the Feed.
    await visit("Feed");
    await closeDialogs(cdp);
    out.destinations = names.length;
    ({ cpu: out.feedIdleCpu, focused: out.focused } = await idleCpu(run, cdp));
    const walked = treePss(run.child.pid);
    out.pssWalked = walked.mb;
    out.pssWalkedKinds = walked.kinds;
    // Each engine collects the walk's garbage once the page is idle, at a moment of its own (the host's
    // engine within the first 10 s, Debian's Chromium 20-30 s after the walk): the same figures over the
    // rest of the minute after the walk take in both.
    const c0 = treeCpuMs(run.child.pid);
    await sleep(50000);
    out.feedMinuteCpu = ((treeCpuMs(run.child.pid) - c0 + out.feedIdleCpu) * 10) / 60;
    out.pssMinute = treePss(run.child.pid).mb;
  } finally {
    await run.stop();
  }
  out.firstVisit = median(out.firstVisits);
  out.switch = median(out.switches);
  return out;
}

// ---- VDF ----
function vdfInputs() {
  const dir = tempDir("vdf");
  let dense = '"apps"\n{\n';
  for (let i = 0; i < 124000; i++) dense += `\t"${i}"\t"${i * 7}"\n`;
  dense += "}\n";
  fs.writeFileSync(`${dir}/dense.vdf`, dense);
  // Real indexes and manifests, one after another (each file's root is a top-level pair) to 3.3 MB.
  const files = fs
    .readdirSync(fixtures)
    .filter((f) => /^(libraryfolders|appmanifest|appworkshop|config|registry).*\.(vdf|acf)$/.test(f));
  const set = files
    .map(
      (f) =>
        fs
          .readFileSync(path.join(fixtures, f), "utf8")
          .replace(/^\uFEFF/, "")
          .trimEnd() + "\n",
    )
    .join("");
  fs.writeFileSync(`${dir}/real.vdf`, set.repeat(Math.ceil(3.3e6 / set.length)));
  const real = [`${dir}/real.vdf`];
  // A big index (~8 MB): numbered entries as in libraryfolders.vdf, each holding the fixtures' long-valued
  // pairs (paths, hashes, server lists, signatures) four at a time, in turn. Within the reader's limit of
  // 250,000 tokens a file this size averages over 32 bytes a token: long texts are what it measures.
  const long = [...set.matchAll(/"([^"\n]+)"[ \t]+"((?:[^"\\\n]|\\.){32,})"/g)].map(
    (m) => `\t\t"${m[1]}"\t\t"${m[2]}"\n`,
  );
  let big = '"libraryfolders"\n{\n';
  for (let i = 0, at = 0; big.length < 8e6; i++) {
    big += `\t"${i}"\n\t{\n`;
    for (let k = 0; k < 4; k++, at = (at + 1) % long.length) big += long[at];
    big += "\t}\n";
  }
  big += "}\n";
  fs.writeFileSync(`${dir}/big.vdf`, big);
  return { dense: `${dir}/dense.vdf`, real, big: `${dir}/big.vdf` };
}

function installParsers() {
  const dir = tempDir("npm");
  fs.writeFileSync(`${dir}/package.json`, '{"name":"vdf-peers","private":true}');
  execFileSync(
    "npm",
    ["install", "--no-audit", "--no-fund", "--silent", "vdf", "@node-steam/vdf", "simple-vdf", "kvparser"],
    { cwd: dir, stdio: "ignore" },
  );
  const req = createRequire(`${dir}/package.json`);
  const pick = (m, ...names) => names.map((n) => m[n] ?? m.default?.[n]).find((f) => typeof f === "function");
  return {
    vdf: pick(req("vdf"), "parse"),
    "@node-steam/vdf": pick(req("@node-steam/vdf"), "parse"),
    "simple-vdf": pick(req("simple-vdf"), "parse"),
    kvparser: pick(req("kvparser"), "parse"),
  };
}

function timeJs(parse, text) {
  try {
    parse(text);
  } catch (e) {
    return { error: String(e.message ?? e).slice(0, 60) };
  }
  let per = 1;
  for (;;) {
    const t = performance.now();
    for (let i = 0; i < per; i++) parse(text);
    if (performance.now() - t >= 5 || per >= 1 << 20) break;
    per *= 2;
  }
  const times = [];
  for (let b = 0; b < 15; b++) {
    const t = performance.now();
    for (let i = 0; i < per; i++) parse(text);
    times.push((performance.now() - t) / per);
  }
  times.sort((a, b) => a - b);
  return { best: times[0], median: times[times.length >> 1] };
}

function timeOurs(files) {
  const lines = execFileSync(vdfBench, ["15", ...files], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((l) => JSON.parse(l));
  return lines;
}

// MB/s over a set: the bytes of every file over the sum of its parse times.
const rate = (bytes, ms) => bytes / 1e6 / (ms / 1e3);

async function vdfRows() {
  const inputs = vdfInputs();
  const parsers = installParsers();
  const denseText = fs.readFileSync(inputs.dense, "utf8");
  const bigText = fs.readFileSync(inputs.big, "utf8");
  const ours = timeOurs([inputs.dense, inputs.big, ...inputs.real]);
  const [oursDense, oursBig] = ours;
  if (oursBig.error) console.log(`  ours: the big index is refused (${oursBig.error})`);
  const realBytes = inputs.real.reduce((s, f) => s + fs.statSync(f).size, 0);
  const oursReal = ours.slice(2).filter((l) => !l.error);
  const realSet = {
    best: oursReal.reduce((s, l) => s + l.best_ms, 0),
    median: oursReal.reduce((s, l) => s + l.median_ms, 0),
  };
  const rows = [];
  console.log(
    `\nVDF: dense file ${(denseText.length / 1e6).toFixed(2)} MB (124,000 pairs); big index ${(bigText.length / 1e6).toFixed(2)} MB; real indexes and manifests ${(realBytes / 1e6).toFixed(2)} MB`,
  );
  console.log(
    `  ours: dense ${rate(denseText.length, oursDense.best_ms).toFixed(1)} / ${rate(denseText.length, oursDense.median_ms).toFixed(1)} MB/s, ` +
      `big ${rate(bigText.length, oursBig.best_ms).toFixed(1)} / ${rate(bigText.length, oursBig.median_ms).toFixed(1)} MB/s, real ${rate(realBytes, realSet.best).toFixed(1)} / ${rate(realBytes, realSet.median).toFixed(1)} MB/s` +
      (ours.slice(2).some((l) => l.error)
        ? ` (refused: ${ours
            .slice(2)
            .filter((l) => l.error)
            .map((l) => path.basename(l.file))
            .join(", ")})`
        : ""),
  );
  let fastest = null;
  let npmVdfReal = null;
  let npmVdfBig = null;
  for (const [name, parse] of Object.entries(parsers)) {
    if (!parse) {
      console.log(`  ${name}: no parse function`);
      continue;
    }
    const d = timeJs(parse, denseText);
    const b = timeJs(parse, bigText);
    let best = 0,
      median = 0,
      failed = [];
    for (const f of inputs.real) {
      const r = timeJs(parse, fs.readFileSync(f, "utf8"));
      if (r.error) failed.push(`fails on ${path.basename(f)}`);
      else {
        best += r.best;
        median += r.median;
      }
    }
    const okBytes = inputs.real
      .filter((f) => !failed.includes(`fails on ${path.basename(f)}`))
      .reduce((s, f) => s + fs.statSync(f).size, 0);
    // A parser that stops after the first root reads next to nothing: said beside its figure.
    let roots = "?";
    try {
      roots = Object.keys(parse(fs.readFileSync(inputs.real[0], "utf8")) ?? {}).length;
    } catch {
      // Unreadable: the count stays "?".
    }
    failed.push(`${roots} distinct roots read`);
    const figure = (r, bytes) =>
      r.error ? `fails (${r.error})` : `${rate(bytes, r.best).toFixed(1)} / ${rate(bytes, r.median).toFixed(1)} MB/s`;
    console.log(
      `  ${name}: dense ${figure(d, denseText.length)}, big ${figure(b, bigText.length)}, ` +
        `real ${rate(okBytes, best).toFixed(1)} / ${rate(okBytes, median).toFixed(1)} MB/s${failed.length ? ` (${failed.join(", ")})` : ""}`,
    );
    if (!d.error && (!fastest || d.best < fastest.best)) fastest = { name, ...d };
    if (name === "vdf") npmVdfReal = { best: rate(okBytes, best), median: rate(okBytes, median) };
    if (name === "vdf" && !b.error)
      npmVdfBig = { best: rate(bigText.length, b.best), median: rate(bigText.length, b.median) };
  }
  if (fastest)
    rows.push({
      figure: `VDF dense flat file vs the fastest npm parser (${fastest.name}), MB/s`,
      unit: "MB/s",
      higher: true,
      ours: [rate(denseText.length, oursDense.best_ms), rate(denseText.length, oursDense.median_ms)],
      peer: [rate(denseText.length, fastest.best), rate(denseText.length, fastest.median)],
      target: "≥ 3",
    });
  if (npmVdfBig && !oursBig.error)
    rows.push({
      figure: "VDF big index (long texts) vs npm vdf, MB/s",
      unit: "MB/s",
      higher: true,
      ours: [rate(bigText.length, oursBig.best_ms), rate(bigText.length, oursBig.median_ms)],
      peer: [npmVdfBig.best, npmVdfBig.median],
      target: "≥ 3",
    });
  if (npmVdfReal)
    rows.push({
      figure: "VDF real indexes and manifests vs npm vdf, MB/s",
      unit: "MB/s",
      higher: true,
      ours: [rate(realBytes, realSet.best), rate(realBytes, realSet.median)],
      peer: [npmVdfReal.best, npmVdfReal.median],
      target: "≥ 3",
    });
  return rows;
}

const fmt = (v) => (v >= 100 ? Math.round(v).toLocaleString("en-US") : v >= 10 ? v.toFixed(1) : v.toFixed(2));

function appRows(runs, demos) {
  const q = runs.filter((r) => r.side === "quillora"),
    p = runs.filter((r) => r.side === "peer");
  const both = (key) => ({ ours: q.map((r) => r[key]), peer: p.map((r) => r[key]) });
  const dq = demos.filter((r) => r.side === "quillora"),
    dp = demos.filter((r) => r.side === "peer");
  const demo = (key) => ({ ours: dq.map((r) => r[key]), peer: dp.map((r) => r[key]) });
  const destinations = demos[0]?.destinations ?? "the";
  const rows = [
    { figure: "exec → first contentful paint, ms", ...both("firstPaint"), target: "≤ 0.6 / ≤ 0.5" },
    { figure: `exec → "Sign in" button visible, ms`, ...both("signIn"), target: "≤ 0.75 / ≤ 0.6" },
    { figure: "whole-tree CPU until first paint, ms", ...both("cpuToPaint"), target: "≤ 0.35" },
    { figure: "tree PSS, idle, visible, MB", ...both("pssVisible"), target: "≤ 0.5" },
    { figure: "tree PSS 15 s after hide to tray / peer minimised, MB", ...both("pssHidden"), target: "≤ 0.35" },
    {
      figure: "IPC round trip (2,000 sequential) vs navigator.locks.query(), ms",
      ours: q.map((r) => r.bridgeMs),
      peer: q.map((r) => r.engineMs),
      target: "≤ 1.5",
    },
    {
      figure: "IPC, 1,000 calls in flight, calls/s",
      ours: q.map((r) => r.bridgeRate),
      peer: q.map((r) => r.engineRate),
      higher: true,
      target: "≥ 0.8",
    },
    { figure: "idle CPU on the sign-in screen, per 10 s, ms", ...both("idleCpu"), target: "≤ 1.0" },
    {
      figure: `demo: view switch, click → new content painted, median over ${destinations} rail destinations, ms`,
      ...demo("switch"),
      target: "≤ 1.0",
    },
    {
      figure: "demo: first visit of each rail destination (its code loads), median, ms",
      ...demo("firstVisit"),
      target: "",
    },
    { figure: "demo: idle CPU on the Feed after the walk, per 10 s, ms", ...demo("feedIdleCpu"), target: "≤ 1.0" },
    { figure: "demo: tree PSS after walking every destination, MB", ...demo("pssWalked"), target: "≤ 0.5" },
    {
      figure: "demo: idle CPU on the Feed over the minute after the walk, per 10 s, ms",
      ...demo("feedMinuteCpu"),
      target: "",
    },
    { figure: "demo: tree PSS a minute after the walk, MB", ...demo("pssMinute"), target: "" },
  ];
  // The best run: the lowest cost, or the highest throughput.
  const best = (r, xs) => (r.higher ? Math.max(...xs) : Math.min(...xs));
  return rows.map((r) => ({ ...r, ours: [best(r, r.ours), median(r.ours)], peer: [best(r, r.peer), median(r.peer)] }));
}

function printTable(rows) {
  rows = rows.filter((r) => r.ours.every(Number.isFinite) && r.peer.every(Number.isFinite));
  console.log("\n| figure | Quillora best / median | peer best / median | ratio best / median | target |");
  console.log("|---|---|---|---|---|");
  for (const r of rows) {
    // The first column is the best run: for throughputs the highest.
    const ratio = [r.ours[0] / r.peer[0], r.ours[1] / r.peer[1]];
    console.log(
      `| ${r.figure} | ${fmt(r.ours[0])} / ${fmt(r.ours[1])} | ${fmt(r.peer[0])} / ${fmt(r.peer[1])} | ${ratio.map((x) => x.toFixed(2)).join(" / ")} | ${r.target} |`,
    );
  }
}

const rows = [];
if (options.only !== "vdf") {
  if (!fs.existsSync(binary) || !fs.existsSync(`${page}/index.html`))
    throw new Error("build the program first (bench/side-by-side builds it)");
  const served = await serveFolder(page);
  const runs = [],
    demos = [];
  for (let i = 0; i < options.pairs; i++) {
    for (const side of (i % 2 ? ["peer", "quillora"] : ["quillora", "peer"]).filter(
      (x) => !["peer", "quillora"].includes(options.only) || x === options.only,
    )) {
      if (options.part !== "signin") {
        const load = await waitForQuiet();
        const d = await runDemo(side, served);
        demos.push(d);
        console.log(
          `pair ${i + 1} ${side.padEnd(8)} load ${load.toFixed(2)}: demo, ${d.destinations} destinations: switch ${fmt(d.switch)} ms ` +
            `(first visit ${fmt(d.firstVisit)} ms; ${d.switches.map((t) => Math.round(t)).join(" ")}; in the document after ` +
            `${d.committed.map((t) => Math.round(t)).join(" ")}), idle on the Feed ${fmt(d.feedIdleCpu)} ms/10 s ` +
            `(focused ${d.focused}), pss ${fmt(d.pssWalked)} MB (${d.pssWalkedKinds}); over the minute ` +
            `${fmt(d.feedMinuteCpu)} ms/10 s, pss ${fmt(d.pssMinute)} MB`,
        );
      }
      if (options.part === "demo") continue;
      const load = await waitForQuiet();
      const r = await runOnce(side, served);
      runs.push(r);
      console.log(
        `pair ${i + 1} ${side.padEnd(8)} load ${load.toFixed(2)}: paint ${fmt(r.firstPaint)} ms, sign-in ${fmt(r.signIn)} ms${r.signInLate ? " (seen late)" : ""}, ` +
          `cpu ${fmt(r.cpuToPaint)} ms, idle ${fmt(r.idleCpu)} ms/10 s (focused ${r.focused}), pss ${fmt(r.pssVisible)} → ${fmt(r.pssHidden)} MB (${r.hiddenState}; ${r.pssVisibleKinds} → ${r.pssHiddenKinds})` +
          (r.bridgeMs
            ? `, ipc ${r.bridgeMs.toFixed(3)} vs ${r.engineMs.toFixed(3)} ms, ${fmt(r.bridgeRate)} vs ${fmt(r.engineRate)} calls/s`
            : ""),
      );
    }
  }
  served.server.close();
  rows.push(...appRows(runs, demos));
}
if (!options.only || options.only === "vdf") rows.push(...(await vdfRows()));
printTable(rows);
