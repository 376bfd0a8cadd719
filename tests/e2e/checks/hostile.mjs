// The signed-in page against a hostile community service: a 1 MB Town name and 10,000 entries in every list.
import fs from "node:fs";
import { expect } from "../harness.mjs";
import { startFakeService, pointPageAt, signIn } from "../service.mjs";
import { rendererPids } from "./host.mjs";

export const checks = {};

// Unbounded, the hostile data took the renderer to about 1.2 GB (about 160 MB on ordinary data).
const RENDERER_LIMIT_KIB = 600 * 1024;

const residentKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);

checks.page_hostile = async ({ start }) => {
  const fake = await startFakeService({ hostile: "large" });
  try {
    const app = await start();
    await pointPageAt(app, fake.origin);
    const started = Date.now();
    await signIn(
      app,
      fake,
      `!!document.querySelector(".switchboard-shell") || !!document.querySelector(".app-load-error")`,
    );
    console.log(`hostile sign-in: ${Date.now() - started} ms`);
    expect(await app.evaluate(`!!document.querySelector(".switchboard-shell")`), "the main screen, signed in");
    const text = await app.evaluate(`document.body.innerText`);
    expect(text.includes("Ember Ember"), "the Town's name, shortened");
    expect(text.length < 200000, `the page's text is bounded: ${text.length} characters`);
    expect(!/is not a function|Unexpected end|TypeError|SyntaxError/.test(text), "no exception text on screen");
    // The second pass, asked for by the realtime socket, has read the hostile data again.
    await app.waitFor(
      `performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/towns")).length >= 2`,
      60000,
    );
    await app.waitFor(`!!document.querySelector(".switchboard-shell")`);
    const resident = Math.max(...(await rendererPids(app)).map(residentKiB));
    console.log(`hostile renderer: ${(resident / 1024).toFixed(0)} MB`);
    expect(resident < RENDERER_LIMIT_KIB, `the renderer stays bounded: ${(resident / 1024).toFixed(0)} MB`);
    await app.stop();
  } finally {
    fake.stop();
  }
};
// Points the page at the fake community service through a test-hook seam of the page.
Object.assign(checks.page_hostile, { testHooks: true, budgetMs: 150000, ctestTimeout: 180 });
