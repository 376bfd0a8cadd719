import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { mediaSdkAliases, mediaSdkPlugins, mediaSdkWorkerPlugins } from "../../vite.media-sdk";

// The voice test page: the voice engine in a page of its own, for headless Chromium participants.
//   npx vite build -c tests/voice/vite.config.ts      (writes .browser-build/voice unless told otherwise)
const webRoot = fileURLToPath(new URL("../../", import.meta.url));

export default defineConfig({
  root: webRoot,
  base: "/",
  logLevel: "error",
  // The media SDK is built as the release page builds it.
  plugins: mediaSdkPlugins(),
  resolve: { alias: mediaSdkAliases },
  worker: { plugins: mediaSdkWorkerPlugins },
  build: {
    outDir: process.env.QUILLORA_VOICE_HARNESS_OUT ?? `${webRoot}.browser-build/voice`,
    emptyOutDir: true,
    target: "chrome102",
    chunkSizeWarningLimit: 1024,
    rollupOptions: { input: `${webRoot}tests/voice/harness.html` },
  },
});
