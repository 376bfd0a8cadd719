import type { Config } from "tailwindcss";

export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  // The page relies on these two utilities whether or not a scanned source spells them out.
  // Page rules whose class names are built at run time (status-<tone>, scene-<moment>, ...) live
  // outside @layer in src/styles, so the purge never sees them.
  safelist: ["sr-only", "w-full"],
  theme: { extend: {} },
  // The framework's defaults (some fifty custom properties) only on the elements of the utilities that read
  // them, not on every element and its ::before and ::after: Chromium 102 recomputes such a rule per element
  // several times slower than the page's own rules, and a view's first paint waits for it.
  experimental: { optimizeUniversalDefaults: true },
  plugins: [],
} satisfies Config;
