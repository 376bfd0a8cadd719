// The round trip of a key-value store `set` in the real host, from the page: the offline demo's own record
// (as each commit writes it) and a small value, timed over sequential calls; builds run in turns
// (interleaved A/B). Prints ms per call, median / best of the runs. Asserts nothing.
//   node bench/store-set.mjs <quillora> [<other quillora>...] [--pairs N] [--calls N]
import path from "node:path";
import { Cdp, ENTER_DEMO, launch, median, within } from "./harness.mjs";

const binaries = [];
const options = { pairs: 3, calls: 300 };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--pairs") options.pairs = Math.max(1, +process.argv[++i]);
  else if (a === "--calls") options.calls = Math.max(20, +process.argv[++i]);
  else binaries.push(path.resolve(a));
}
if (!binaries.length) {
  console.error("usage: store-set.mjs <quillora> [<other quillora>...] [--pairs N] [--calls N]");
  process.exit(2);
}

// The demo's store (opened again: the host answers the page's own resource) and its record; then
// sequential sets of it, and of a small value, under a key of the bench's own.
const PROBE = `(async () => {
  const invoke = window.__QUILLORA__.invoke;
  const rid = await invoke("plugin:store|load", { path: "quillora.prototype.json", options: { autoSave: 120 } });
  const got = await invoke("plugin:store|get", { rid, key: "quillora.prototype.state.v1" });
  if (!got.exists) return null;
  const time = async (value) => {
    const set = () => invoke("plugin:store|set", { rid, key: "bench.store-set", value });
    for (let i = 0; i < 30; i++) await set();
    const began = performance.now();
    for (let i = 0; i < ${options.calls}; i++) await set();
    return (performance.now() - began) / ${options.calls};
  };
  // The texts the bridge builds for one set (its arguments, the batch, the batch as carried, the channel's
  // message), alone.
  const texts = () => {
    const body = JSON.stringify({ rid, key: "bench.store-set", value: got.value });
    const batch = "[" + "[" + JSON.stringify("1") + "," + JSON.stringify("plugin:store|set") + "," + body + "]]";
    let carried = batch.replaceAll("~", "~0").replaceAll('"', "~1").replaceAll("\\\\", "~2");
    if (/[\\x00-\\x1f]/.test(carried)) carried = carried.replace(/[\\x00-\\x1f]/g, (c) => "~" + String.fromCharCode(c.charCodeAt(0) + 64));
    return JSON.stringify({ type: 6, object: "quillora", method: 5, args: ["k", "d:", carried], id: "d:1" }).length;
  };
  for (let i = 0; i < 30; i++) texts();
  const began = performance.now();
  for (let i = 0; i < ${options.calls}; i++) texts();
  const pageTexts = (performance.now() - began) / ${options.calls};
  const record = await time(got.value);
  const small = await time({ uiScale: 1.15 });
  await invoke("plugin:store|delete", { rid, key: "bench.store-set" });
  return { bytes: JSON.stringify(got.value).length, record, small, pageTexts };
})()`;

async function measure(binary) {
  const run = await launch("quillora", { origin: "quillora://" }, { binary });
  try {
    const cdp = new Cdp((await run.findPage()).webSocketDebuggerUrl);
    await cdp.open();
    try {
      if (!(await cdp.evaluate(within(ENTER_DEMO)))) throw new Error("the demo did not open");
      // The demo's first commits have written the record.
      const result = await cdp.evaluate(within(`new Promise((r) => setTimeout(r, 1500)).then(() => ${PROBE})`));
      if (!result) throw new Error("no stored record");
      return result;
    } finally {
      cdp.close();
    }
  } finally {
    await run.stop();
  }
}

const results = binaries.map(() => []);
for (let pair = 0; pair < options.pairs; pair++)
  for (const [i, binary] of binaries.entries()) {
    const r = await measure(binary);
    results[i].push(r);
    console.log(
      `run ${pair + 1} #${i + 1}: record (${r.bytes} bytes) ${r.record.toFixed(3)} ms, small ${r.small.toFixed(3)} ms, the record's texts in the page ${r.pageTexts.toFixed(3)} ms`,
    );
  }
console.log(`\nms per set over ${options.pairs} runs of ${options.calls} sequential calls: median / best`);
for (const key of ["record", "small", "pageTexts"])
  console.log(
    [
      key.padEnd(10),
      ...results.map((rs) => {
        const xs = rs.map((r) => r[key]);
        return `${median(xs).toFixed(3)} / ${Math.min(...xs).toFixed(3)}`.padStart(18);
      }),
    ].join(""),
  );
binaries.forEach((b, i) => console.log(`#${i + 1} ${b}`));
