// The bridge's round trip hop by hop, in the real host: each row is one stretch of the path a call of
// the page takes, timed over sequential calls in the page's own clock. Builds are run in turns
// (interleaved A/B), so a busy machine weighs on each alike. Not run by CI.
//
//   xvfb-run -a node bench/ipc-hops.mjs <quillora> [<other quillora>...] [--pairs N] [--calls N]
//
// The binaries need QUILLORA_TEST_HOOKS (the raw rows use a known invoke key).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Cdp, fetchJson, freePort } from "../tests/e2e/cdp.mjs";

const binaries = [];
const options = { pairs: 3, calls: 2000, threads: false };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--pairs") options.pairs = Math.max(1, +process.argv[++i]);
  else if (a === "--calls") options.calls = Math.max(100, +process.argv[++i]);
  // Also prints which threads of the tree spent the CPU time of the whole path and of the engine's row.
  else if (a === "--threads") options.threads = true;
  else binaries.push(path.resolve(a));
}
if (!binaries.length) {
  console.error("usage: ipc-hops.mjs <quillora> [<other quillora>...] [--pairs N] [--calls N]");
  process.exit(2);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const KEY = "5eed".repeat(16);

// Times `call` (an async function's source) over sequential calls after a warm-up: ms per call.
const sequential = (setup, call) => `(async () => {
  ${setup}
  const call = ${call};
  for (let i = 0; i < 200; i++) await call();
  const began = performance.now();
  for (let i = 0; i < ${options.calls}; i++) await call();
  return (performance.now() - began) / ${options.calls};
})()`;

// The page's world and the isolated one talk by events on a node in no document, as the shim does; the
// isolated world answers at once, so this is the cost of the two crossings alone.
const ECHO_ISOLATED = `(() => {
  const node = document.createElement("span");
  node.addEventListener("probe-page", (e) => {
    const calls = e.detail.calls;
    node.dispatchEvent(new CustomEvent("probe-host", { detail: { reply: calls[0].id, ok: true, json: '"0"' } }));
  });
  document.dispatchEvent(new MouseEvent("probe-port", { relatedTarget: node }));
  return true;
})()`;
const ECHO_PAGE_LISTEN = `(() => {
  document.addEventListener("probe-port", (e) => {
    const node = e.relatedTarget;
    let pending = null;
    node.addEventListener("probe-host", (r) => { const d = r.detail; JSON.parse(d.json); pending(d); });
    window.__probeEcho = () => new Promise((resolve) => {
      pending = resolve;
      queueMicrotask(() => node.dispatchEvent(new CustomEvent("probe-page", {
        detail: { calls: [{ id: "1", cmd: "plugin:app|version", args: JSON.stringify({}) }] } })));
    });
  }, { once: true });
  return true;
})()`;

// Straight to the host object from the isolated world, past the shim and the channel's script: the
// transport, the host's message handling and (unless `empty`) the router's work. Speaks either form of
// the host object: one method for a batch of calls as values (invokeMany) or as one text (send).
const RAW_SETUP = (empty) => `
  const t = qt.webChannelTransport, passOn = t.onmessage;
  let seq = 1e9, waiting = null;
  const ours = (id) => (typeof id === "number" ? id >= 1e9 : typeof id === "string" && id.startsWith("probe:"));
  t.onmessage = (m) => {
    const d = typeof m.data === "string" ? JSON.parse(m.data) : m.data;
    if (d && d.type === 10 && ours(d.id) && waiting) { const w = waiting; waiting = null; return w(d); }
    passOn(m);
  };
  const send = (message) => new Promise((resolve) => { waiting = resolve; t.send(JSON.stringify(message)); });
  const methods = (await send({ type: 3, id: ++seq })).data.quillora.methods;
  const many = methods.find((x) => x[0] === "invokeMany"), one = methods.find((x) => x[0] === "send");
  const calls = ${empty ? "[]" : `[["1", "plugin:app|version", "{}"]]`};
  const message = many
    ? () => ({ type: 6, object: "quillora", method: many[1], args: [${JSON.stringify(KEY)}, calls], id: ++seq })
    : () => ({ type: 6, object: "quillora", method: one[1], args: [${JSON.stringify(KEY)}, "probe:", JSON.stringify(calls)],
               id: "probe:" + ++seq });
`;
const RAW_CALL = `() => send(message())`;

// The channel's own script with a transport that answers at once in the same world: its per-call work.
const CHANNEL_JS_SETUP = `
  const fake = { send(text) {
    const m = JSON.parse(text);
    let data;
    if (m.type === 3) data = { probe: { methods: [["ping", 5]], signals: [], properties: [], enums: {} } };
    else data = [];
    const reply = JSON.stringify({ type: 10, id: m.id, data });
    fake.onmessage({ data: reply });
  } };
  const probe = await new Promise((resolve) => new QWebChannel(fake, (ch) => resolve(ch.objects.probe)));
`;
const CHANNEL_JS_CALL = `() => new Promise((resolve) => probe.ping("${KEY}", [["probe:1", "plugin:app|version", "{}"]], resolve))`;

// CPU ticks of each thread in the tree under `pid`, by "process name/thread name".
function threadTicks(pid) {
  const out = new Map();
  const tree = [pid];
  for (let i = 0; i < tree.length; i++)
    for (const name of fs.readdirSync("/proc")) {
      if (!/^\d+$/.test(name)) continue;
      try {
        const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
        if (+stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1] === tree[i]) tree.push(+name);
      } catch {
        // The process ended meanwhile.
      }
    }
  for (const p of tree)
    try {
      const process = fs.readFileSync(`/proc/${p}/cmdline`, "utf8").includes("--type=renderer")
        ? "renderer"
        : String(p);
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        const stat = fs.readFileSync(`/proc/${p}/task/${t}/stat`, "utf8");
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const key = `${process}/${stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"))}`;
        out.set(key, (out.get(key) ?? 0) + +f[11] + +f[12]);
      }
    } catch {
      // The process ended meanwhile.
    }
  return out;
}
function printThreads(label, before, after) {
  const rows = [...after].map(([k, v]) => [k, v - (before.get(k) ?? 0)]).filter(([, d]) => d > 0);
  rows.sort((a, b) => b[1] - a[1]);
  console.log(`  ${label}: ` + rows.map(([k, d]) => `${k} ${d * 10} ms`).join(", "));
}

// CPU time of the process tree under `pid` (its renderer and the engine's other processes), in ms.
function treeCpuMs(pid) {
  const table = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.set(+name, { ppid: +f[1], ticks: +f[11] + +f[12] });
    } catch {
      // The process ended meanwhile.
    }
  }
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, e] of table)
      if (!tree.has(p) && tree.has(e.ppid)) {
        tree.add(p);
        grew = true;
      }
  }
  let ticks = 0;
  for (const p of tree) ticks += table.get(p)?.ticks ?? 0;
  return ticks * 10;
}

async function launch(binary) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-ipc-hops-"));
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_RUNTIME_DIR: path.join(home, "run"),
    QUILLORA_TEST_INVOKE_KEY: KEY,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const child = spawn(binary, [], { env, stdio: "ignore" });
  let target;
  for (let i = 0; i < 300 && !target; i++) {
    await sleep(200);
    try {
      target = (await fetchJson(`http://127.0.0.1:${port}/json`)).find(
        (t) => t.type === "page" && t.url.startsWith("quillora://app/"),
      );
    } catch {
      // Not listening yet: asked again.
    }
  }
  if (!target) throw new Error(`${binary}: no page over CDP`);
  const cdp = new Cdp(target.webSocketDebuggerUrl);
  await cdp.open();
  let isolated = null;
  cdp.on("Runtime.executionContextCreated", (p) => {
    if (p.context.auxData?.type === "isolated") isolated = p.context.id;
  });
  await cdp.send("Runtime.enable");
  const evaluate = async (expression, contextId) => {
    const r = await cdp.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true, contextId });
    if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
    return r.result.value;
  };
  for (let i = 0; i < 300; i++) {
    if (isolated && (await evaluate("document.readyState === 'complete' && !!window.__QUILLORA__"))) break;
    await sleep(100);
  }
  const stop = async () => {
    cdp.close();
    child.kill("SIGTERM");
    await new Promise((r) => child.on("exit", r));
    fs.rmSync(home, { recursive: true, force: true });
  };
  return { evaluate, isolated: (e) => evaluate(e, isolated), stop, pid: child.pid };
}

async function measure(binary) {
  const app = await launch(binary);
  try {
    const row = {};
    // The page's script has drawn and gone quiet before anything is timed.
    await sleep(3000);
    // CPU time is fair on a busy machine where wall-clock time is not: the whole tree's, per call.
    const cpuPerCall = async (expression, label) => {
      const before = treeCpuMs(app.pid);
      const threads = options.threads && threadTicks(app.pid);
      const ms = await app.evaluate(expression);
      if (threads) printThreads(label, threads, threadTicks(app.pid));
      return [ms, (treeCpuMs(app.pid) - before) / (options.calls + 200)];
    };
    [row.engine, row.engineCpu] = await cpuPerCall(sequential("", "() => navigator.locks.query()"), "engine");
    [row.bridge, row.bridgeCpu] = await cpuPerCall(
      sequential("", `() => window.__QUILLORA__.invoke("plugin:app|version")`),
      "bridge",
    );
    await app.evaluate(ECHO_PAGE_LISTEN);
    await app.isolated(ECHO_ISOLATED);
    row.crossing = await app.evaluate(sequential("", "() => window.__probeEcho()"));
    const channelScript = await app.isolated("typeof QWebChannel === 'function'");
    row.channelJs = channelScript ? await app.isolated(sequential(CHANNEL_JS_SETUP, CHANNEL_JS_CALL)) : 0;
    row.raw = await app.isolated(sequential(RAW_SETUP(false), RAW_CALL));
    row.rawEmpty = await app.isolated(sequential(RAW_SETUP(true), RAW_CALL));
    // 1,000 calls in flight at once (as the side-by-side bench's row): calls per second, best of five.
    const inFlight = (call) => `(async () => {
      const call = ${call};
      let best = 0;
      for (let r = 0; r < 5; r++) {
        const began = performance.now();
        await Promise.all(Array.from({ length: 1000 }, call));
        best = Math.max(best, 1000 / ((performance.now() - began) / 1000));
      }
      return best;
    })()`;
    row.engineRate = await app.evaluate(inFlight("() => navigator.locks.query()"));
    row.bridgeRate = await app.evaluate(inFlight(`() => window.__QUILLORA__.invoke("plugin:app|version")`));
    // The whole path again, once the rows above have run: the page's own start-up work is long over.
    row.bridgeLater = await app.evaluate(sequential("", `() => window.__QUILLORA__.invoke("plugin:app|version")`));
    return row;
  } finally {
    await app.stop();
  }
}

const rows = [
  ["engine", "navigator.locks.query() (the engine's own round trip)"],
  ["bridge", "page: __QUILLORA__.invoke, whole path"],
  ["crossing", "page <-> isolated world only (two event crossings)"],
  ["channelJs", "channel script's own work per call (isolated, no host)"],
  ["raw", "isolated -> host -> isolated, one call through the router"],
  ["rawEmpty", "isolated -> host -> isolated, no call (transport + message handling)"],
  ["bridgeLater", "page: __QUILLORA__.invoke, whole path, again after the rows above"],
  ["engineRate", "navigator.locks.query(), 1,000 in flight: calls/s"],
  ["bridgeRate", "__QUILLORA__.invoke, 1,000 in flight: calls/s"],
  ["engineCpu", "CPU ms of the whole process tree per navigator.locks.query()"],
  ["bridgeCpu", "CPU ms of the whole process tree per __QUILLORA__.invoke"],
];
const results = binaries.map(() => []);
for (let pair = 0; pair < options.pairs; pair++)
  for (const [i, binary] of binaries.entries()) {
    const row = await measure(binary);
    results[i].push(row);
    console.log(
      `run ${pair + 1} ${path.relative(process.cwd(), binary)}: ` +
        rows.map(([k]) => `${k} ${row[k].toFixed(3)}`).join(", "),
    );
  }
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// On a shared machine the best run is the path's own cost; the median shows how much others weighed.
console.log(
  `\nms per call (rates: calls/s) over ${options.pairs} runs of ${options.calls} sequential calls: median / best`,
);
console.log(["hop".padEnd(72), ...binaries.map((b, i) => `#${i + 1}`.padStart(16))].join(""));
// (Rates: the best is the highest.)
const figure = (xs, k) =>
  k.endsWith("Rate")
    ? `${median(xs).toFixed(0)} / ${Math.max(...xs).toFixed(0)}`
    : `${median(xs).toFixed(3)} / ${Math.min(...xs).toFixed(3)}`;
for (const [k, label] of rows)
  console.log(
    [
      label.padEnd(72),
      ...results.map((r) =>
        figure(
          r.map((x) => x[k]),
          k,
        ).padStart(16),
      ),
    ].join(""),
  );
binaries.forEach((b, i) => console.log(`#${i + 1} ${b}`));
