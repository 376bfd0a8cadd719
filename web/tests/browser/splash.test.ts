// First paint: the splash comes with index.html itself and needs no other file; the entry module needs
// no other script before it runs.
import { existsSync } from "node:fs";
import { dirname } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { releaseOut, webRoot } from "./paths";
import { launchChromium, serveFolder } from "./server";

// The page as the host ships it: the build wrote its content-security policy into index.html.
const shippedOut = `${dirname(webRoot)}/build/web-dist`;
const builds = [
  ["the release build", releaseOut],
  ...(existsSync(`${shippedOut}/index.html`) ? [["the shipped page", shippedOut]] : []),
];

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

describe.each(builds)("the splash of %s", (_name, folder) => {
  it("shows with every other file refused", async () => {
    const served = await serveFolder(folder);
    try {
      const page = await browser.newPage({ viewport: { width: 1080, height: 700 } });
      const logged: string[] = [];
      page.on("console", (message) => logged.push(message.text()));
      const asked: string[] = [];
      await page.route("**/*", (route) => {
        const path = new URL(route.request().url()).pathname;
        if (path === "/") return route.continue();
        asked.push(path);
        return route.abort();
      });
      await page.goto(`${served.origin}/`, { waitUntil: "domcontentloaded" });
      await page.getByText("Opening your Town…").waitFor({ timeout: 10000 });
      const drawn = await page.evaluate(() => {
        const frame = document.querySelector<HTMLElement>('#root main[aria-label="Opening Quillora"]')!;
        const logo = frame.querySelector("img")!;
        const style = getComputedStyle(frame);
        return {
          position: style.position,
          background: style.backgroundImage,
          logo: logo.complete && logo.naturalWidth > 0,
          sheets: document.styleSheets.length,
        };
      });
      expect(drawn).toEqual({
        position: "fixed",
        background: expect.stringContaining("radial-gradient"),
        logo: true,
        sheets: 0,
      });
      expect(asked.length).toBeGreaterThan(0);
      expect(logged.filter((line) => /Content Security Policy|Refused/i.test(line))).toEqual([]);
      await page.close();
    } finally {
      await served.close();
    }
  });

  it("runs the entry module with no other script: it draws the recovery screen when nothing more loads", async () => {
    const served = await serveFolder(folder);
    try {
      const page = await browser.newPage();
      const logged: string[] = [];
      page.on("console", (message) => logged.push(message.text()));
      let entry = "";
      await page.route("**/*", async (route) => {
        const path = new URL(route.request().url()).pathname;
        if (path === "/") {
          const response = await route.fetch();
          const html = await response.text();
          entry = /<script type="module"[^>]*src="([^"]+)"/.exec(html)![1];
          return route.fulfill({ response, body: html });
        }
        return path === entry ? route.continue() : route.abort();
      });
      await page.goto(`${served.origin}/`);
      await page.getByText("The portal needs a fresh start.").waitFor({ timeout: 10000 });
      expect(logged.some((line) => line.startsWith("Quillora could not load the portal bundle"))).toBe(true);
      await page.close();
    } finally {
      await served.close();
    }
  });
});
