// The page's layout: imports run downward only, no two folders import each other, views and the frame reach
// the community service only through the gateway, no modules of gateway/ import each other round in a circle,
// only `platform/` reaches the host bridge and only `voice/` the media client. Reads every module under src/
// and its imports.
import { readdirSync, readFileSync } from "node:fs";
import { join, posix, relative } from "node:path";
import { describe, expect, it } from "vitest";

const SRC = join(__dirname, "../../src");

// Top to bottom; folders on one rank may import each other one way only.
const RANKS: Array<Array<string | RegExp>> = [
  ["main"],
  ["app"],
  ["frame"],
  [/^views\/[^/]+$/],
  ["gateway"], // gateway/index.ts: makes one of the two gateways
  ["gateway/community", "gateway/demo"],
  ["gateway/local"], // the local base both gateways start from: the seed and the preferences store
  ["gateway/shared"], // the interface and the state helpers both gateways use
  ["gateway/families"], // the operation families' contracts
  ["voice"],
  ["steam"],
  ["drafts"],
  ["community"],
  ["kit", "platform", "config"],
];

/** The folder a module belongs to, for the rules above; null for the resource folders (styles, assets). */
export function folderOf(file: string): string | null {
  if (/^main(\.test)?\.tsx?$/.test(file)) return "main";
  const parts = file.split("/");
  if (parts.length === 1) return "config";
  if (parts[0] === "styles" || parts[0] === "assets") return null;
  if (parts[0] === "views" && parts.length > 2) return `views/${parts[1]}`;
  if (parts[0] === "gateway") {
    if (parts.length === 2) return /^index\.(test\.)?tsx?$/.test(parts[1]) ? "gateway" : "gateway/shared";
    return `gateway/${parts[1]}`;
  }
  return parts[0];
}

function rankOf(folder: string): number {
  return RANKS.findIndex((rank) =>
    rank.some((entry) => (typeof entry === "string" ? entry === folder : entry.test(folder))),
  );
}

const SPECIFIERS = /(?:\bfrom\s*|\bimport\s*\(\s*|^\s*import\s*)["']([^"']+)["']/gm;

function resolve(files: Map<string, string>, from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = posix.normalize(posix.join(posix.dirname(from), specifier));
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  return null;
}

const isTestOnly = (file: string, source: string) => /\.test\.tsx?$/.test(file) || /from\s*["']vitest["']/.test(source);

/** Every import that runs upward, and every circle between folders, in `files` (path under src → text). */
export function layoutViolations(files: Map<string, string>): string[] {
  const problems: string[] = [];
  const edges = new Map<string, Set<string>>();
  for (const [file, source] of files) {
    const from = folderOf(file);
    if (!from) continue;
    const testOnly = isTestOnly(file, source);
    for (const match of source.matchAll(SPECIFIERS)) {
      const target = resolve(files, file, match[1]);
      const to = target && folderOf(target);
      if (!to || to === from) continue;
      if (rankOf(to) < rankOf(from)) problems.push(`${file} imports ${target}, above it`);
      // Tests and their helpers may import anything below them; they take no part in circles.
      if (!testOnly) {
        if (!edges.has(from)) edges.set(from, new Set());
        edges.get(from)!.add(to);
      }
    }
  }
  // Circles between folders: a depth-first walk that meets a folder still on its path.
  const state = new Map<string, "open" | "done">();
  const walk = (folder: string, path: string[]) => {
    state.set(folder, "open");
    for (const next of edges.get(folder) ?? []) {
      if (state.get(next) === "open") problems.push(`circle: ${[...path.slice(path.indexOf(next)), next].join(" → ")}`);
      else if (!state.has(next)) walk(next, [...path, next]);
    }
    state.set(folder, "done");
  };
  for (const folder of [...edges.keys()].sort()) if (!state.has(folder)) walk(folder, [folder]);
  for (const folder of new Set([...files.keys()].map(folderOf))) {
    if (folder && rankOf(folder) < 0) problems.push(`${folder} has no place in the layout`);
  }
  return problems;
}

/** The community service's client: requests, the stored sign-in and realtime (records, permissions and errors are data). */
const SERVICE_CLIENT = /^community\/(?:api|realtime|mobileSession|index)\.ts$|^community\/session\//;

/** Every import by which a view or the frame reaches the service's client past the gateway. */
export function serviceReaches(files: Map<string, string>): string[] {
  const problems: string[] = [];
  for (const [file, source] of files) {
    if (!/^(?:views|frame)\//.test(file) || isTestOnly(file, source)) continue;
    for (const match of source.matchAll(SPECIFIERS)) {
      const target = resolve(files, file, match[1]);
      if (target && SERVICE_CLIENT.test(target)) problems.push(`${file} imports ${target}`);
    }
  }
  return problems;
}

/** The circles between modules of gateway/ (type-only imports count): each a sorted list of the modules on it. */
export function gatewayCircles(files: Map<string, string>): string[][] {
  const edges = new Map<string, string[]>();
  for (const [file, source] of files) {
    if (!file.startsWith("gateway/") || isTestOnly(file, source)) continue;
    const targets = [...source.matchAll(SPECIFIERS)].map((match) => resolve(files, file, match[1]));
    edges.set(
      file,
      targets.filter((target): target is string => !!target && target !== file && target.startsWith("gateway/")),
    );
  }
  // Strongly connected components (Tarjan): each one with more than one module holds a circle.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const circles: string[][] = [];
  const visit = (module: string) => {
    index.set(module, index.size);
    low.set(module, index.get(module)!);
    stack.push(module);
    for (const next of edges.get(module) ?? []) {
      if (!edges.has(next)) continue;
      if (!index.has(next)) {
        visit(next);
        low.set(module, Math.min(low.get(module)!, low.get(next)!));
      } else if (stack.includes(next)) low.set(module, Math.min(low.get(module)!, index.get(next)!));
    }
    if (low.get(module) !== index.get(module)) return;
    const component = stack.splice(stack.indexOf(module));
    if (component.length > 1) circles.push(component.sort());
  };
  for (const module of [...edges.keys()].sort()) if (!index.has(module)) visit(module);
  return circles;
}

// Known today, to be routed through the gateway: no others may join them.
const KNOWN_SERVICE_REACHES = [
  "frame/ShellFrame.tsx imports community/session/index.ts",
  "views/settings/AccountSection.tsx imports community/session/index.ts",
  "views/tonight/SessionCard.tsx imports community/api.ts",
];

function sourceFiles(dir: string, out = new Map<string, string>()): Map<string, string> {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(path, out);
    else if (/\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts")) {
      out.set(relative(SRC, path).split("\\").join("/"), readFileSync(path, "utf8"));
    }
  }
  return out;
}

describe("the page's layout", () => {
  it("finds upward imports and circles between folders", () => {
    const cases: Array<[string, Record<string, string>, string[]]> = [
      [
        "downward only",
        {
          "app/a.ts": 'import { b } from "../gateway";',
          "gateway/index.ts": 'export * from "./state";',
          "gateway/state.ts": "",
        },
        [],
      ],
      [
        "upward",
        { "community/api.ts": 'import { x } from "../gateway/state";', "gateway/state.ts": "" },
        ["community/api.ts imports gateway/state.ts, above it"],
      ],
      [
        "shared gateway helpers below the demo",
        {
          "gateway/state.ts": 'import type { D } from "./demo/core";',
          "gateway/demo/core.ts": 'import { s } from "../state";',
        },
        [
          "gateway/state.ts imports gateway/demo/core.ts, above it",
          "circle: gateway/demo → gateway/shared → gateway/demo",
        ],
      ],
      [
        "a circle on one rank",
        { "kit/a.ts": 'export * from "../platform/b";', "platform/b.ts": 'const c = import("../kit/a");' },
        ["circle: kit → platform → kit"],
      ],
      ["two views one way is fine", { "views/feed/a.tsx": 'import "../voice/b";', "views/voice/b.tsx": "" }, []],
      [
        "a test may import below, not above",
        {
          "community/x.test.ts": 'import "../platform/host";\nimport "../app/y";',
          "platform/host.ts": "",
          "app/y.ts": "",
        },
        ["community/x.test.ts imports app/y.ts, above it"],
      ],
      ["an unknown folder", { "widgets/a.ts": "" }, ["widgets has no place in the layout"]],
    ];
    for (const [name, files, expected] of cases) {
      expect(layoutViolations(new Map(Object.entries(files))), name).toEqual(expected);
    }
  });

  it("web/src keeps it", () => {
    expect(layoutViolations(sourceFiles(SRC))).toEqual([]);
  });

  it("finds views and the frame reaching the service's client, and circles inside gateway/", () => {
    const files = new Map(
      Object.entries({
        "views/feed/a.tsx":
          'import { x } from "../../community/api";\nimport type { R } from "../../community/records";',
        "views/feed/a.test.tsx": 'import { s } from "../../community/session";',
        "frame/b.tsx": 'import { signOut } from "../community/session";\nimport { failureText } from "../gateway";',
        "gateway/index.ts": 'export * from "./interface";',
        "gateway/interface.ts": 'import type { Op } from "./operations";',
        "gateway/operations.ts": 'import type { Gateway } from "./interface";',
        "gateway/demo/a.ts": 'import type { B } from "./b";',
        "gateway/demo/b.ts": 'import { c } from "./c";',
        "gateway/demo/c.ts": 'import type { A } from "./a";',
        "gateway/demo/d.test.ts": 'import "./a";',
        "community/api.ts": "",
        "community/records/index.ts": "",
        "community/session/index.ts": "",
      }),
    );
    expect(serviceReaches(files)).toEqual([
      "views/feed/a.tsx imports community/api.ts",
      "frame/b.tsx imports community/session/index.ts",
    ]);
    expect(gatewayCircles(files)).toEqual([
      ["gateway/demo/a.ts", "gateway/demo/b.ts", "gateway/demo/c.ts"],
      ["gateway/interface.ts", "gateway/operations.ts"],
    ]);
  });

  it("views and the frame reach the service through the gateway only", () => {
    expect(serviceReaches(sourceFiles(SRC)).filter((reach) => !KNOWN_SERVICE_REACHES.includes(reach))).toEqual([]);
  });

  it("no modules of gateway/ import each other in a circle", () => {
    expect(gatewayCircles(sourceFiles(SRC))).toEqual([]);
  });

  it("only platform/ calls the host bridge; commands are named in platform/commands.ts", () => {
    const outside = [...sourceFiles(SRC)]
      .filter(([file, source]) => !file.startsWith("platform/") && !isTestOnly(file, source))
      .filter(([, source]) => /\b(invokeHost|listenHost|__QUILLORA__)\b/.test(source))
      .map(([file]) => file);
    expect(outside).toEqual([]);
  });

  it("the family contracts, both gateways and the fake service name their operation families alike", () => {
    const familiesIn = (dir: string) =>
      readdirSync(dir)
        .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file) && !/^index\.tsx?$/.test(file))
        .map((file) => file.replace(/\.tsx?$/, ""))
        .sort();
    const contracts = familiesIn(join(SRC, "gateway/families"));
    expect(contracts.length).toBeGreaterThan(0);
    expect(familiesIn(join(SRC, "gateway/community/operations"))).toEqual(contracts);
    expect(familiesIn(join(SRC, "gateway/demo/operations"))).toEqual(contracts);
    // The fake service answers the families that reach the service.
    expect(contracts).toEqual(expect.arrayContaining(familiesIn(join(__dirname, "../fake-service/operations"))));
  });

  it("only voice/ imports livekit-client", () => {
    const outside = [...sourceFiles(SRC)]
      .filter(([file, source]) => !file.startsWith("voice/") && /["']livekit-client["']/.test(source))
      .map(([file]) => file);
    expect(outside).toEqual([]);
  });
});
