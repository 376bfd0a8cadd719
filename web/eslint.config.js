// ESLint for the page and its tests, the end-to-end checks, the benchmarks and the bridge's scripts (the
// last three from the repository's root: `npm run lint` runs both): the recommended JavaScript and TypeScript rules and the rules of hooks.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["node_modules/**", "dist/**", ".browser-build/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // A leading underscore marks a name that is unused on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
  {
    // The bridge's scripts, run by the host in the page's worlds as classic scripts.
    files: ["src/shell/scripts/*.js"],
    languageOptions: {
      sourceType: "script",
      globals: { ...globals.browser, qt: "readonly", HOST_SETTINGS: "readonly" },
    },
  },
  {
    // The page's components and hooks (the tests' own `use…` helpers are no React hooks).
    files: ["src/**/*.{ts,tsx}", "gallery/**/*.tsx", "bench/**/*.tsx"],
    ignores: ["**/*.test.ts"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
    },
  },
);
