// The cost of switching views in the offline demo, per engine: Quillora builds (Chromium 102) and the peer
// (Debian's chromium on the same built page). Sides run in turns, `--runs` times each; every run visits each
// rail destination once (its code loads) and then `--rounds` times more, measuring each later visit.
// Prints, per side, the medians of: click → new content in the document (the page's own script), click →
// that content painted, and with `--trace` the renderer main thread's CPU time from the click to the end of
// the switch, split into script, style, layout and paint (thread time: fair on a busy machine, where wall
// times are not); with `--per-view`, the same medians for each destination as well. Asserts nothing.
//   node bench/view-switch.mjs [--binary PATH]... [--no-peer] [--page DIR] [--runs N] [--rounds N] [--trace]
//     [--per-view]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  ARM_SWITCH,
  Cdp,
  ENTER_DEMO,
  RAIL,
  clickAt,
  closeDialogs,
  launch,
  median,
  serveFolder,
  sleep,
  within,
} from "./harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const options = {
  binaries: [],
  peer: true,
  page: path.join(root, "build/web-dist"),
  runs: 2,
  rounds: 2,
  trace: false,
  perView: false,
};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--binary") options.binaries.push(path.resolve(process.argv[++i]));
  else if (a === "--no-peer") options.peer = false;
  else if (a === "--page") options.page = path.resolve(process.argv[++i]);
  else if (a === "--runs") options.runs = Math.max(1, +process.argv[++i]);
  else if (a === "--rounds") options.rounds = Math.max(1, +process.argv[++i]);
  else if (a === "--trace") options.trace = true;
  else if (a === "--per-view") options.perView = true;
}
if (!options.binaries.length) options.binaries.push(path.join(root, "build/quillora"));

const sides = [
  ...options.binaries.map((binary) => ({ name: path.relative(process.cwd(), binary), kind: "quillora", binary })),
  ...(options.peer ? [{ name: "peer", kind: "peer" }] : []),
];
const PHASES = { FunctionCall: "script", UpdateLayoutTree: "style", Layout: "layout", Paint: "paint" };

// The renderer main thread's CPU from the click on: whole tasks, and the phases inside them.
function mainThreadCpu(events) {
  const click = events.find((e) => e.ph === "X" && e.name === "EventDispatch" && e.args?.data?.type === "click");
  if (!click) return null;
  const mine = events
    .filter((e) => e.ph === "X" && e.pid === click.pid && e.tid === click.tid && e.ts + e.dur >= click.ts)
    .sort((a, b) => a.ts - b.ts);
  const out = { cpu: 0, script: 0, style: 0, layout: 0, paint: 0 };
  const open = { task: -1 };
  for (const e of mine) {
    const ms = (e.tdur ?? 0) / 1000;
    if (e.name === "RunTask" && e.ts >= open.task) {
      open.task = e.ts + e.dur;
      out.cpu += ms;
    }
    // Outermost only: a style or layout forced inside script counts once, as script.
    const phase = PHASES[e.name];
    if (phase && !(e.ts < open[phase])) {
      for (const p of Object.values(PHASES)) open[p] = Math.max(open[p] ?? -1, e.ts + e.dur);
      out[phase] += ms;
    }
  }
  return out;
}

async function traced(cdp, action) {
  const events = [];
  cdp.on("Tracing.dataCollected", (p) => events.push(...p.value));
  const done = new Promise((resolve) => cdp.on("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", {
    categories: "devtools.timeline,disabled-by-default-devtools.timeline",
    transferMode: "ReportEvents",
  });
  const result = await action();
  await cdp.send("Tracing.end");
  await done;
  cdp.events.delete("Tracing.dataCollected");
  cdp.events.delete("Tracing.tracingComplete");
  return { result, cpu: mainThreadCpu(events) };
}

async function runSide(side, served) {
  const run = await launch(side.kind, served, { binary: side.binary });
  const out = [];
  try {
    const target = await run.findPage();
    const cdp = new Cdp(target.webSocketDebuggerUrl);
    await cdp.open();
    if (!(await cdp.evaluate(within(ENTER_DEMO)))) throw new Error(`${side.name}: the demo did not open within 90 s`);
    const names = await cdp.evaluate(`${RAIL}.map((b) => b.getAttribute("aria-label"))`);
    await sleep(1000);
    const visit = async (name) => {
      await closeDialogs(cdp);
      const at = await cdp.evaluate(ARM_SWITCH(name));
      if (!at) throw new Error(`${side.name}: no rail button ${name}`);
      await clickAt(cdp, at);
      return cdp.evaluate("window.__benchSwitch");
    };
    for (const name of names) {
      await visit(name);
      await sleep(300);
    }
    for (let round = 0; round < options.rounds; round++)
      for (const name of names) {
        const { result, cpu } = options.trace ? await traced(cdp, () => visit(name)) : { result: await visit(name) };
        if (result) out.push({ name, committed: result.committed ?? NaN, painted: result.ms, ...cpu });
        await sleep(300);
      }
    cdp.close();
  } finally {
    await run.stop();
  }
  return out;
}

const served = await serveFolder(options.page);
const results = new Map(sides.map((side) => [side.name, []]));
try {
  for (let i = 0; i < options.runs; i++)
    for (const side of sides) {
      const switches = await runSide(side, served);
      results.get(side.name).push(...switches);
      const load = fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0];
      console.log(
        `run ${i + 1} ${side.name} (load ${load}): in the document ${median(switches.map((s) => s.committed)).toFixed(1)} ms, ` +
          `painted ${median(switches.map((s) => s.painted)).toFixed(1)} ms`,
      );
    }
} finally {
  served.server.close();
}

console.log(
  `\nview switch, medians over ${options.runs} runs × ${options.rounds} rounds of every rail destination (ms)`,
);
const figures = ["committed", "painted", ...(options.trace ? ["cpu", "script", "style", "layout", "paint"] : [])];
const label = { committed: "in document", painted: "painted", cpu: "main cpu" };
console.log(["side".padEnd(40), ...figures.map((f) => (label[f] ?? f).padStart(12))].join(""));
const printRow = (name, switches) => {
  const row = figures.map((f) => median(switches.map((s) => s[f]).filter((v) => Number.isFinite(v))));
  console.log([name.padEnd(40), ...row.map((v) => (Number.isFinite(v) ? v.toFixed(1) : "-").padStart(12))].join(""));
};
for (const [name, switches] of results) {
  printRow(name, switches);
  if (!options.perView) continue;
  for (const view of new Set(switches.map((s) => s.name)))
    printRow(
      `  ${view}`,
      switches.filter((s) => s.name === view),
    );
}
