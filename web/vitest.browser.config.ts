import { defineConfig } from "vitest/config";

// Browser checks of the kit and the style sheets: headless Debian Chromium driven by playwright-core
// against the built gallery (and the built release style sheet), served on 127.0.0.1.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    globalSetup: ["tests/browser/global-setup.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 180_000,
  },
});
