// Measures the built page against its size budgets, writes "performance-budget.json" into the build
// folder and fails when a budget is broken. Run after `vite build`: node scripts/size-budget.mjs [dir]
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { basename, dirname, join, relative } from "node:path";
import { gzipSync } from "node:zlib";
import { fileURLToPath } from "node:url";

export const budgets = {
  htmlBytes: 5120,
  entryGzipBytes: 163840,
  lazyChunkGzipBytes: 184320,
  totalJavascriptGzipBytes: 460800,
  gameSpacesGzipBytes: 20480,
  totalCssGzipBytes: 52224,
  sceneBytes: 409600,
};

// The page's own limits under the budgets, at what it weighs now plus a small margin: growth shows at once
// rather than when a budget breaks. They fail the build; the report's "passed" answers the budgets alone.
export const ceilings = {
  entryGzipBytes: 49152,
  totalJavascriptGzipBytes: 436224,
};

/** The sentences for every measure of `report` over its ceiling. */
export function overCeilings(report, limits = ceilings) {
  const { entry, entryImports, totalJavascriptGzipBytes } = report.measured;
  const entryLoad = (entry?.gzipBytes ?? 0) + entryImports.reduce((sum, item) => sum + item.gzipBytes, 0);
  const over = [];
  if (entryLoad > limits.entryGzipBytes)
    over.push(`the entry's scripts are ${entryLoad} gzip bytes (held at ${limits.entryGzipBytes})`);
  if (totalJavascriptGzipBytes > limits.totalJavascriptGzipBytes)
    over.push(`all scripts are ${totalJavascriptGzipBytes} gzip bytes (held at ${limits.totalJavascriptGzipBytes})`);
  return over;
}

// The six scene images, by mood, under their content-hashed names (e.g. "live-CNsMCNw4.svg").
const SCENE_IMAGE =
  /^(?:scene[-_].+|(?:quiet|gathering|live|warning|recap|neutral)-[A-Za-z0-9_-]+)\.(?:webp|avif|png|jpe?g|svg)$/i;

function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}

const publicPath = (dir, file) => "/" + relative(dir, file).split("\\").join("/");

function entryOf(dir, file) {
  const bytes = readFileSync(file);
  return { file: publicPath(dir, file), bytes: bytes.length, gzipBytes: gzipSync(bytes, { level: 9 }).length };
}

// Static imports and re-exports of a built module (`import{a}from"./x.js"`, `import"./x.js"`); dynamic
// `import("./x.js")` calls are loaded on demand and are not listed.
const STATIC_IMPORT = /\b(?:import|export)\s*(?:[^()"'`;]*?\bfrom\s*)?["']([^"']+\.js)["']/g;

/** Every script the page loads before its entry module runs: the entry's static imports, transitively,
 *  and the modules index.html preloads. */
function loadedWithEntry(dir, entryFile, html, scripts) {
  const found = new Set();
  const pending = [];
  for (const match of html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g))
    pending.push(join(dir, match[1]));
  const visit = (file) => {
    for (const match of readFileSync(file, "utf8").matchAll(STATIC_IMPORT)) {
      const target = match[1].startsWith("/") ? join(dir, match[1]) : join(dirname(file), match[1]);
      pending.push(target);
    }
  };
  visit(entryFile);
  while (pending.length > 0) {
    const file = pending.pop();
    if (file === entryFile || found.has(file) || !scripts.includes(file)) continue;
    found.add(file);
    visit(file);
  }
  return found;
}

/** Measures the build in `dir`; answers the report. */
export function measure(dir, limits = budgets, now = new Date()) {
  const html = readFileSync(join(dir, "index.html"), "utf8");
  const entryMatch = /<script[^>]*type="module"[^>]*src="([^"]+)"/.exec(html);
  const entryPath = entryMatch ? entryMatch[1].replace(/^\//, "") : null;
  const assets = filesUnder(join(dir, "assets"));
  const scripts = assets.filter((file) => file.endsWith(".js"));
  const entryFile = scripts.find((file) => entryPath && publicPath(dir, file) === "/" + entryPath);
  const entry = entryFile ? entryOf(dir, entryFile) : null;
  const withEntry = entryFile ? loadedWithEntry(dir, entryFile, html, scripts) : new Set();
  const entryImports = scripts.filter((file) => withEntry.has(file)).map((file) => entryOf(dir, file));
  const lazyJavascript = scripts
    .filter((file) => file !== entryFile && !withEntry.has(file))
    .map((file) => entryOf(dir, file));
  const styles = assets.filter((file) => file.endsWith(".css")).map((file) => entryOf(dir, file));
  const scenes = assets
    .filter((file) => SCENE_IMAGE.test(basename(file)))
    .map((file) => ({ file: publicPath(dir, file), bytes: statSync(file).size }));
  const htmlBytes = Buffer.byteLength(html);
  const entryLoadGzipBytes = (entry?.gzipBytes ?? 0) + entryImports.reduce((sum, item) => sum + item.gzipBytes, 0);
  const totalJavascriptGzipBytes = entryLoadGzipBytes + lazyJavascript.reduce((sum, item) => sum + item.gzipBytes, 0);
  const totalCssGzipBytes = styles.reduce((sum, item) => sum + item.gzipBytes, 0);
  const gameSpaces = lazyJavascript.filter((item) => /GameSpaces/i.test(item.file));

  const failures = [];
  if (!entry) failures.push("the entry module was not found in index.html");
  if (htmlBytes > limits.htmlBytes) failures.push(`index.html is ${htmlBytes} bytes (limit ${limits.htmlBytes})`);
  // What the entry needs before it runs counts against the entry's budget.
  if (entry && entryLoadGzipBytes > limits.entryGzipBytes)
    failures.push(
      entryImports.length > 0
        ? `the entry module and its ${entryImports.length} static imports are ${entryLoadGzipBytes} gzip bytes (limit ${limits.entryGzipBytes})`
        : `the entry module is ${entryLoadGzipBytes} gzip bytes (limit ${limits.entryGzipBytes})`,
    );
  for (const item of lazyJavascript)
    if (item.gzipBytes > limits.lazyChunkGzipBytes)
      failures.push(`${item.file} is ${item.gzipBytes} gzip bytes (limit ${limits.lazyChunkGzipBytes})`);
  if (totalJavascriptGzipBytes > limits.totalJavascriptGzipBytes)
    failures.push(`all scripts are ${totalJavascriptGzipBytes} gzip bytes (limit ${limits.totalJavascriptGzipBytes})`);
  for (const item of gameSpaces)
    if (item.gzipBytes > limits.gameSpacesGzipBytes)
      failures.push(`${item.file} is ${item.gzipBytes} gzip bytes (limit ${limits.gameSpacesGzipBytes})`);
  if (totalCssGzipBytes > limits.totalCssGzipBytes)
    failures.push(`all style sheets are ${totalCssGzipBytes} gzip bytes (limit ${limits.totalCssGzipBytes})`);
  // Each scene image and all of them together stay within the scene budget.
  const sceneTotal = scenes.reduce((sum, item) => sum + item.bytes, 0);
  if (sceneTotal > limits.sceneBytes)
    failures.push(`the scene images are ${sceneTotal} bytes (limit ${limits.sceneBytes})`);

  return {
    report: {
      generatedAt: now.toISOString(),
      budgets: limits,
      measured: {
        htmlBytes,
        entry,
        entryImports,
        lazyJavascript,
        styles,
        scenes,
        totalJavascriptGzipBytes,
        totalCssGzipBytes,
      },
      passed: failures.length === 0,
    },
    failures,
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const dir = process.argv[2] ?? process.env.QUILLORA_WEB_OUT ?? "dist";
  const { report, failures } = measure(dir);
  writeFileSync(join(dir, "performance-budget.json"), JSON.stringify(report, null, 2) + "\n");
  const over = overCeilings(report);
  for (const failure of failures) console.error(`Size budget broken: ${failure}`);
  for (const sentence of over) console.error(`Size ceiling exceeded: ${sentence}`);
  if (failures.length > 0 || over.length > 0) process.exit(1);
  console.log(
    `Size budgets hold: ${report.measured.totalJavascriptGzipBytes} gzip bytes of script, ${report.measured.totalCssGzipBytes} of style.`,
  );
}
