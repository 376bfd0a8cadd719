import { defineConfig } from "vitest/config";

// The native media SDK beside a page in headless Chromium on the loopback room server: run on its own
// (npm run test:interop; scripts/test runs it after the browser checks).
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/interop/**/*.test.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 180_000,
  },
});
