import { readFileSync } from "node:fs";
import { defineConfig, type Plugin } from "vite";
import { splashMarkup } from "./src/app/splash";
import { svgDataUri } from "./src/kit/svgDataUri";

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

// The page runs inside Qt WebEngine 6.4 (Chromium 102).
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  plugins: [staticSplash()],
  build: {
    target: "chrome102",
    outDir: process.env.QUILLORA_WEB_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The media SDK is one lazy chunk of about 560 kB (its gzip size is held by the size budget).
    chunkSizeWarningLimit: 600,
    modulePreload: { polyfill: false },
    // No manual chunks: the component renderer stays in the entry module (it draws the splash and every
    // other module imports it from there), so the entry loads no other script before it runs.
  },
  define: {
    __QUILLORA_COMMUNITY_ORIGIN__: JSON.stringify(process.env.QUILLORA_COMMUNITY_ORIGIN ?? "https://community.quillora.app"),
    __QUILLORA_VERSION__: JSON.stringify(process.env.QUILLORA_VERSION ?? "0.8.2"),
    // Test-only seams (CMake QUILLORA_TEST_HOOKS); release pages are built without them.
    __QUILLORA_TEST_HOOKS__: JSON.stringify(process.env.QUILLORA_TEST_HOOKS === "ON"),
  },
  test: {
    environment: "happy-dom",
    // Tests that spawn node or open sockets run slowly on a loaded machine.
    testTimeout: 20000,
    include: ["src/**/*.test.{ts,tsx}", "tests/unit/**/*.test.{ts,tsx}"],
  },
} as any);
