import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { budgets, ceilings, measure, overCeilings } from "../../scripts/size-budget.mjs";

const dirs: string[] = [];

function build(files: Record<string, string | Buffer>): string {
  const dir = mkdtempSync(join(tmpdir(), "quillora-budget-"));
  dirs.push(dir);
  mkdirSync(join(dir, "assets"));
  for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, name), content);
  return dir;
}

afterEach(() => {
  for (const dir of dirs.splice(0)) rmSync(dir, { recursive: true, force: true });
});

const html =
  '<html><head><script type="module" crossorigin src="/assets/index-a.js"></script></head><body><div id="root"></div></body></html>';

describe("size budget", () => {
  it("passes a small build and reports every measure", () => {
    const dir = build({
      "index.html": html,
      "assets/index-a.js": "console.log(1)",
      "assets/App-b.js": "x",
      "assets/App-c.css": "a{}",
    });
    const { report, failures } = measure(dir, budgets, new Date("2026-12-17T00:00:00Z"));
    expect(failures).toEqual([]);
    expect(report.passed).toBe(true);
    expect(report.generatedAt).toBe("2026-12-17T00:00:00.000Z");
    expect(Object.keys(report.measured)).toEqual([
      "htmlBytes",
      "entry",
      "entryImports",
      "lazyJavascript",
      "styles",
      "scenes",
      "totalJavascriptGzipBytes",
      "totalCssGzipBytes",
    ]);
  });

  it("counts what the entry loads before it runs with the entry, not as lazy chunks", () => {
    const page = html.replace("</head>", '<link rel="modulepreload" crossorigin href="/assets/icons-p.js"></head>');
    const dir = build({
      "index.html": page,
      "assets/index-a.js": 'import{j as e}from"./vendor-v.js";import"./shared-s.js";const l=()=>import("./App-b.js");',
      "assets/vendor-v.js": 'export{x as j}from"./react-r.js";',
      "assets/react-r.js": "export const x=1;",
      "assets/shared-s.js": "1",
      "assets/icons-p.js": "1",
      "assets/App-b.js": 'import{j}from"./vendor-v.js";import{k}from"./lucide-l.js";',
      "assets/lucide-l.js": "1",
    });
    const { report } = measure(dir);
    const files = (list: unknown) => (list as Array<{ file: string }>).map((item) => item.file).sort();
    expect(files(report.measured.entryImports)).toEqual([
      "/assets/icons-p.js",
      "/assets/react-r.js",
      "/assets/shared-s.js",
      "/assets/vendor-v.js",
    ]);
    expect(files(report.measured.lazyJavascript)).toEqual(["/assets/App-b.js", "/assets/lucide-l.js"]);
  });

  it("holds the entry and its static imports together to the entry budget", () => {
    const dir = build({
      "index.html": html,
      "assets/index-a.js": 'import"./vendor-v.js";',
      "assets/vendor-v.js": randomBytes(100 * 1024),
      "assets/react-r.js": randomBytes(100 * 1024),
    });
    writeFileSync(
      join(dir, "assets/vendor-v.js"),
      Buffer.concat([Buffer.from('import"./react-r.js";'), randomBytes(100 * 1024)]),
    );
    const { failures } = measure(dir);
    expect(failures.join("\n")).toMatch(/the entry module and its 2 static imports are \d+ gzip bytes/);
    expect(failures.join("\n")).not.toMatch(/vendor-v\.js is/);
  });

  it("counts the six mood scenes and nothing else as scene images", () => {
    const moods = ["quiet", "gathering", "live", "warning", "recap", "neutral"];
    const files: Record<string, string> = {
      "index.html": html,
      "assets/index-a.js": "1",
      "assets/sora-latin-wght-normal-D.woff2": "f",
    };
    for (const mood of moods) files[`assets/${mood}-Ab_3-x.svg`] = mood;
    files["assets/logo-Q1.svg"] = "not a scene";
    const { report } = measure(build(files));
    const scenes = report.measured.scenes as Array<{ file: string }>;
    expect(scenes.map((scene) => scene.file).sort()).toEqual(moods.map((mood) => `/assets/${mood}-Ab_3-x.svg`).sort());
  });

  it.each<[string, Record<string, string | Buffer>, RegExp]>([
    ["a lazy chunk over its limit", { "assets/Big-d.js": randomBytes(200 * 1024) }, /Big-d\.js is \d+ gzip bytes/],
    [
      "the Game Spaces module over its limit",
      { "assets/GameSpacesView-e.js": randomBytes(24 * 1024) },
      /GameSpacesView/,
    ],
    ["the page over 5120 bytes", { "index.html": html + " ".repeat(5200) }, /index\.html is/],
    ["scene images over their budget", { "assets/scene-live-f.webp": randomBytes(410 * 1024) }, /scene images/],
    [
      "the mood scenes under their built names over their budget",
      { "assets/live-CNsMCNw4.svg": randomBytes(210 * 1024), "assets/quiet-33TEH3wz.svg": randomBytes(210 * 1024) },
      /scene images are \d+ bytes/,
    ],
  ])("fails with %s", (_name, extra, message) => {
    const dir = build({ "index.html": html, "assets/index-a.js": "1", ...extra });
    const { report, failures } = measure(dir);
    expect(report.passed).toBe(false);
    expect(failures.join("\n")).toMatch(message);
  });

  it.each<[string, Record<string, string | Buffer>, RegExp | null]>([
    ["a small build", {}, null],
    [
      "an entry over its ceiling but within its budget",
      { "assets/index-a.js": randomBytes(ceilings.entryGzipBytes + 1024) },
      /the entry's scripts are \d+ gzip bytes \(held at 49152\)/,
    ],
    [
      "scripts over their ceiling but within their budget",
      {
        "assets/a-1.js": randomBytes(150 * 1024),
        "assets/b-2.js": randomBytes(150 * 1024),
        "assets/c-3.js": randomBytes(130 * 1024),
      },
      /all scripts are \d+ gzip bytes \(held at 436224\)/,
    ],
  ])("holds %s to the page's ceilings", (_name, extra, sentence) => {
    const { report, failures } = measure(build({ "index.html": html, "assets/index-a.js": "1", ...extra }));
    expect(failures).toEqual([]);
    const over = overCeilings(report);
    if (sentence) expect(over.join("\n")).toMatch(sentence);
    else expect(over).toEqual([]);
  });

  it("writes the report and fails the build from the command line", () => {
    const script = join(process.cwd(), "scripts", "size-budget.mjs");
    const good = build({ "index.html": html, "assets/index-a.js": "1" });
    const ok = spawnSync(process.execPath, [script, good], { encoding: "utf8" });
    expect(ok.stderr).toBe("");
    expect(ok.status).toBe(0);
    const bad = build({ "index.html": html, "assets/index-a.js": randomBytes(170 * 1024) });
    const run = spawnSync(process.execPath, [script, bad], { encoding: "utf8" });
    expect(run.status).toBe(1);
    expect(run.stderr).toMatch(/Size budget broken: the entry module/);
    expect(JSON.parse(readFileSync(join(bad, "performance-budget.json"), "utf8")).passed).toBe(false);
    const heavy = build({
      "index.html": html,
      "assets/index-a.js": "1",
      "assets/a-1.js": randomBytes(145 * 1024),
      "assets/b-2.js": randomBytes(145 * 1024),
      "assets/c-3.js": randomBytes(145 * 1024),
    });
    const grown = spawnSync(process.execPath, [script, heavy], { encoding: "utf8" });
    expect(grown.status).toBe(1);
    expect(grown.stderr).toMatch(/Size ceiling exceeded: all scripts are/);
    expect(JSON.parse(readFileSync(join(heavy, "performance-budget.json"), "utf8")).passed).toBe(true);
  }, 30_000);
});
