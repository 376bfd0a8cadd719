import { readdirSync, readFileSync, statSync } from "node:fs";
import { gzipSync } from "node:zlib";
import postcss, { type Root } from "postcss";
import { describe, expect, it } from "vitest";
import { galleryOut, releaseOut } from "./paths";

function assets(folder: string, pattern: RegExp): string[] {
  return readdirSync(`${folder}/assets`)
    .filter((name) => pattern.test(name))
    .map((name) => `${folder}/assets/${name}`);
}

function parseCss(folder: string): { root: Root; text: string } {
  const text = assets(folder, /\.css$/)
    .map((file) => readFileSync(file, "utf8"))
    .join("\n");
  return { root: postcss.parse(text), text };
}

function selectorClasses(root: Root): Set<string> {
  const classes = new Set<string>();
  root.walkRules((rule) => {
    for (const match of rule.selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) classes.add(match[1]);
  });
  return classes;
}

function rootVariables(root: Root): Map<string, string> {
  // Later declarations win, as in the browser.
  const variables = new Map<string, string>();
  root.walkRules((rule) => {
    if (rule.selector !== ":root") return;
    rule.walkDecls(/^--/, (decl) => {
      variables.set(decl.prop, decl.value);
    });
  });
  return variables;
}

describe("the built release style sheet", () => {
  const { root, text } = parseCss(releaseOut);
  const classes = selectorClasses(root);

  it("contains every class family built at run time", () => {
    const dynamic = [
      ...["safe", "live", "warning", "danger", "neutral"].map((tone) => `status-${tone}`),
      ...["quiet", "gathering", "live", "warning", "recap", "neutral"].map((moment) => `scene-${moment}`),
      ...["live", "gathering", "scheduled", "finished", "expired", "cancelled"].map((phase) => `phase-${phase}`),
      ...["sm", "md", "lg", "xl"].map((size) => `avatar-${size}`),
      ...["online", "playing", "away", "offline"].map((status) => `presence-${status}`),
      ...["raised", "quiet", "warning"].map((tone) => `surface-${tone}`),
      "is-scene-suspended",
      "custom-town-art",
      "quillora-background",
      "sr-only",
      "w-full",
    ];
    expect(dynamic.filter((name) => !classes.has(name))).toEqual([]);
  });

  it("does not build the families of the earlier shell", () => {
    const legacy = [
      "app-shell",
      "sidebar",
      "topbar",
      "top-actions",
      "main-pane",
      "page-scroll",
      "clubhouse-rail",
      "mobile-bottom-nav",
      "voice-dock",
      "connection-banner",
      "town-switcher",
      "ui-scale-115",
      "ui-scale-130",
      "skeleton",
      "session-hero",
      "tonight-grid",
      "event-card",
    ];
    expect(legacy.filter((name) => classes.has(name))).toEqual([]);
  });

  it("holds the effective theme variables", () => {
    const variables = rootVariables(root);
    const expected: Record<string, string> = {
      "--bg": "#06090c",
      "--surface-1": "#0e161b",
      "--line-strong": "#30454d",
      "--text": "#edf4f0",
      "--mint": "#70e7b5",
      "--mint-bright": "#a2f5d2",
      "--town-accent": "#70e7b5",
      "--danger": "#ff846c",
      "--radius-lg": "16px",
      "--motion-slow": ".22s",
    };
    for (const [name, value] of Object.entries(expected)) expect([name, variables.get(name)]).toEqual([name, value]);
    expect(variables.get("--font-display")).toMatch(/^"Sora Variable"/);
  });

  it("ships both Sora files and nothing the oldest engine cannot read", () => {
    const faces: string[] = [];
    root.walkAtRules("font-face", (rule) => {
      faces.push(rule.toString());
    });
    expect(faces.filter((face) => face.includes("Sora Variable"))).toHaveLength(2);
    expect(
      faces.some((face) => /sora-latin-ext-wght-normal-[\w-]+\.woff2/.test(face) && /U\+0?100-0?2BA/i.test(face)),
    ).toBe(true);
    expect(assets(releaseOut, /^sora-latin(-ext)?-wght-normal-.*\.woff2$/)).toHaveLength(2);
    expect(text).not.toMatch(/:has\(|color-mix\(/);
  });

  it("declares the framework's custom properties only where a utility reads them, never on every element", () => {
    const universal: string[] = [];
    root.walkRules((rule) => {
      const everyElement = rule.selectors.some((selector) => /^(\*|::?(before|after|backdrop))$/.test(selector.trim()));
      if (
        everyElement &&
        rule.some((node) => node.type === "decl" && node.prop.startsWith("--tw-") && node.prop !== "--tw-content")
      )
        universal.push(rule.selector);
    });
    expect(universal).toEqual([]);
  });

  it("gives every dynamic viewport length a fallback the oldest engine reads, declared first", () => {
    // Chromium 102 drops a declaration with dvh, svh or lvh; the one before it must hold.
    const dynamic = /\d(?:[dsl]v(?:h|w|i|b|min|max))\b/;
    const missing: string[] = [];
    root.walkDecls((decl) => {
      if (!dynamic.test(decl.value)) return;
      let before = decl.prev();
      let fallback = false;
      for (; before && !fallback; before = before.prev()) {
        if (before.type === "decl" && before.prop === decl.prop && !dynamic.test(before.value)) fallback = true;
      }
      if (!fallback) missing.push(`${(decl.parent as { selector?: string }).selector} { ${decl.toString()} }`);
    });
    expect(missing).toEqual([]);
  });
});

describe("the release build", () => {
  it("has index.html as its only page; the gallery stays out", () => {
    const pages = readdirSync(releaseOut, { recursive: true })
      .map(String)
      .filter((name) => name.endsWith(".html"));
    expect(pages).toEqual(["index.html"]);
  });
});

describe("page budgets with the kit and fonts", () => {
  it("stays within the style, scene and entry budgets", () => {
    const gzip = (file: string) => gzipSync(readFileSync(file)).length;
    const cssGzip = assets(galleryOut, /\.css$/).reduce((sum, file) => sum + gzip(file), 0);
    const scenes = assets(galleryOut, /^(quiet|gathering|live|warning|recap|neutral)-.*\.(svg|webp)$/);
    const sceneBytes = scenes.reduce((sum, file) => sum + statSync(file).size, 0);
    // The gallery script carries the renderer, the icons and the whole kit: the entry module's share.
    const scriptGzip = assets(galleryOut, /\.js$/).reduce((sum, file) => sum + gzip(file), 0);
    expect(scenes).toHaveLength(6);
    expect({ cssGzip: cssGzip <= 52224, sceneBytes: sceneBytes <= 409600, scriptGzip: scriptGzip <= 163840 }).toEqual({
      cssGzip: true,
      sceneBytes: true,
      scriptGzip: true,
    });
  });
});
