/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { defineConfig, type Plugin } from "vite";
import { splashMarkup } from "./src/app/splash";
import { svgDataUri } from "./src/kit/svgDataUri";
import { mediaSdkAliases, mediaSdkPlugins, mediaSdkWorkerPlugins } from "./vite.media-sdk";

// The splash drawn by the page's HTML itself: it paints before any script, style sheet or font arrives.
function staticSplash(): Plugin {
  return {
    name: "quillora-static-splash",
    transformIndexHtml(html) {
      const logo = svgDataUri(readFileSync(new URL("./public/favicon.svg", import.meta.url), "utf8"));
      const root = '<div id="root"></div>';
      if (!html.includes(root)) throw new Error("index.html has no empty root element for the splash");
      return html.replace(root, `<div id="root">${splashMarkup(logo)}</div>`);
    },
  };
}

// The icons go to one file of their own, not one small file per icon shared by two lazy views. What they
// need of the component renderer is named into the entry's chunk, so the entry stays whole and loads no
// other script before it runs. Each gateway comes in chunks of its own, loaded only by a page that chose it.
function manualChunks(id: string): string | undefined {
  if (id.includes("/lucide-react/dist/esm/icons/")) return "icons";
  if (/\/node_modules\/(react|react-dom|scheduler)\//.test(id) || id.endsWith("/src/main.tsx")) return "index";
  return undefined;
}

// The page runs inside Qt WebEngine 6.4 (Chromium 102).
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  plugins: [staticSplash(), ...mediaSdkPlugins()],
  resolve: { alias: mediaSdkAliases },
  worker: { plugins: mediaSdkWorkerPlugins },
  build: {
    target: "chrome102",
    outDir: process.env.QUILLORA_WEB_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The media SDK is one lazy chunk of about 430 kB (its gzip size is held by the size budget).
    chunkSizeWarningLimit: 600,
    modulePreload: { polyfill: false },
    // Terser with a second pass makes the scripts some 3 % smaller than esbuild's minifier, at twice the build
    // time; a third pass and the unsafe rewrites gain nothing. The scripts' syntax already rules out Safari 10.
    minify: "terser",
    terserOptions: { ecma: 2020, safari10: false, compress: { passes: 2 }, format: { ecma: 2020 } },
    // The component renderer stays in the entry module (every other module imports it from there). Shared
    // pieces under 48 kB join a chunk that loads them anyway rather than costing a file (and bytes) each.
    rollupOptions: { output: { manualChunks, experimentalMinChunkSize: 49152 } },
  },
  define: {
    __QUILLORA_COMMUNITY_ORIGIN__: JSON.stringify(
      process.env.QUILLORA_COMMUNITY_ORIGIN ?? "https://community.quillora.app",
    ),
    __QUILLORA_VERSION__: JSON.stringify(process.env.QUILLORA_VERSION ?? "0.8.2"),
    // Test-only seams (CMake QUILLORA_TEST_HOOKS); release pages are built without them.
    __QUILLORA_TEST_HOOKS__: JSON.stringify(process.env.QUILLORA_TEST_HOOKS === "ON"),
  },
  test: {
    environment: "happy-dom",
    // Tests that spawn node or open sockets run slowly on a loaded machine.
    testTimeout: 20000,
    include: ["src/**/*.test.{ts,tsx}", "tests/unit/**/*.test.{ts,tsx}", "tests/fake-service/**/*.test.ts"],
  },
});
