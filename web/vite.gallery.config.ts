import { defineConfig } from "vite";

// Development gallery of the component kit and the first-run screens: a separate build, never part of the
// release table.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  build: {
    target: "chrome102",
    outDir: process.env.QUILLORA_GALLERY_OUT ?? "dist-gallery",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: { input: ["gallery.html", "access.html"] },
  },
  define: {
    __QUILLORA_COMMUNITY_ORIGIN__: JSON.stringify("https://community.invalid"),
    __QUILLORA_VERSION__: JSON.stringify("gallery"),
    __QUILLORA_TEST_HOOKS__: JSON.stringify(false),
  },
});
