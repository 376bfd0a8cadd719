import type { Config } from "tailwindcss";

export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  // The page relies on these two utilities whether or not a scanned source spells them out.
  // Page rules whose class names are built at run time (status-<tone>, scene-<moment>, ...) live
  // outside @layer in src/styles, so the purge never sees them.
  safelist: ["sr-only", "w-full"],
  theme: { extend: {} },
  plugins: [],
} satisfies Config;
