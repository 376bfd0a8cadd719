import { defineConfig } from "vite";

// The page runs inside Qt WebEngine 6.4 (Chromium 102).
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  build: {
    target: "chrome102",
    outDir: process.env.QUILLORA_WEB_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The media SDK is one lazy chunk of about 560 kB (its gzip size is held by the size budget).
    chunkSizeWarningLimit: 600,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        // The shared library module: the component renderer and the line icons, preloaded by the page.
        manualChunks(id: string) {
          if (/node_modules\/(react|react-dom|scheduler|lucide-react)\//.test(id)) return "vendor";
          return undefined;
        },
      },
    },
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
