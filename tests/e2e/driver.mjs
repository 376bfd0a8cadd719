// End-to-end checks of the real host under X (Xvfb in CI), driven over the Chrome DevTools Protocol.
//
//   node tests/e2e/driver.mjs <path-to-quillora> <check-name>
//   node tests/e2e/driver.mjs --list      (the checks, one `name|ctest timeout|test hooks|serial` a line, for CMake)
//
// Each file in checks/ exports `checks`, a table of check functions: `checks.my_check = async (ctx) => { ... }`
// where ctx is { start, spawn, tempHome } (see harness.mjs); throw (or use `expect`) to fail, exit with 77 to
// skip. A check's optional properties: `testHooks` (only in builds with QUILLORA_TEST_HOOKS), `budgetMs`
// (this driver's watchdog, 90000 by default), `ctestTimeout` (seconds, 120 by default) and `serial` (runs
// alone: it needs the display to itself). CMake reads the list at configure time: adding a check to a file
// in checks/ registers its ctest `e2e_<name>`.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { binary, here, launched, spawnBinary, start, tempHome } from "./harness.mjs";

const checks = {};
const areas = path.join(here, "checks");
for (const file of fs
  .readdirSync(areas)
  .filter((f) => f.endsWith(".mjs"))
  .sort()) {
  const area = await import(pathToFileURL(path.join(areas, file)).href);
  for (const [name, check] of Object.entries(area.checks)) {
    if (checks[name]) throw new Error(`check ${name} is defined twice (${file})`);
    checks[name] = check;
  }
}

if (process.argv[2] === "--list") {
  for (const [name, check] of Object.entries(checks))
    console.log([name, check.ctestTimeout ?? 120, check.testHooks ? 1 : 0, check.serial ? 1 : 0].join("|"));
  process.exit(0);
}

const checkName = process.argv[3];
const check = checks[checkName];
if (!binary || !check) {
  console.error(`usage: driver.mjs <binary> <${Object.keys(checks).join("|")}>`);
  process.exit(2);
}
// Checks that build a page and start servers of their own get longer.
const watchdog = setTimeout(() => {
  console.error(`${checkName}: timed out`);
  launched.forEach((p) => p.child.kill("SIGKILL"));
  process.exit(1);
}, check.budgetMs ?? 90000);
try {
  await check({ start, spawn: spawnBinary, tempHome });
  console.log(`${checkName}: ok`);
  clearTimeout(watchdog);
  process.exit(0);
} catch (e) {
  console.error(`${checkName}: ${e.stack || e}`);
  launched.forEach((p) => p.child.kill("SIGKILL"));
  process.exit(1);
}
