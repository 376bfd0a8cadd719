// The Watch overlay on the offline demo in headless Chromium: a stream started from the Voice view opens
// in Watch at a desktop and a phone width, with its controls inside the window and no page errors;
// Escape closes it and gives focus back.
import { mkdirSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDemo } from "./demo";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const SHOTS = process.env.QUILLORA_SHOTS ?? "/tmp/quillora-watch";

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const demoStreaming = (width: number, height: number) => openDemo(browser, served.origin, width, height);

/** Controls of the overlay that stick out of the window. */
const outside = (page: Page) =>
  page.evaluate(() =>
    [
      ...document.querySelectorAll(
        ".stream-viewer .watch-header button, .stream-viewer .watch-controls button, .stream-viewer .watch-controls select",
      ),
    ]
      .filter((element) => (element as HTMLElement).offsetParent !== null)
      .filter((element) => {
        const box = element.getBoundingClientRect();
        return (
          box.left < 0 || box.top < 0 || box.right > window.innerWidth + 0.5 || box.bottom > window.innerHeight + 0.5
        );
      })
      .map((element) => element.getAttribute("aria-label") || element.textContent),
  );

describe("Watch in the demo", () => {
  it.each([
    [1080, 700],
    [420, 760],
  ])("at %ix%i a started stream opens in Watch, and Escape closes it", async (width, height) => {
    const { page, errors } = await demoStreaming(width, height);
    const voice = page.locator(".voice-page");
    await page
      .locator("button:visible")
      .filter({ hasText: /^\s*Voice\s*$/ })
      .first()
      .click();
    await voice.waitFor({ timeout: 15000 });
    await page.locator(".room-action:visible").first().click();
    await page.locator(".stream-start:not([disabled])").waitFor({ timeout: 15000 });
    await page.locator(".stream-start").click();
    const watchButton = page.getByRole("button", { name: "Watch your stream" });
    await watchButton.click();
    const overlay = page.getByRole("dialog", { name: "Quillora Watch" });
    await overlay.waitFor();
    await page.getByRole("button", { name: "Stream stats" }).click();
    expect(await outside(page)).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/watch-${width}x${height}.png` });
    await page.keyboard.press("Escape");
    await overlay.waitFor({ state: "detached" });
    await page.waitForFunction(
      () => document.activeElement?.getAttribute("aria-label") === "Watch your stream",
      undefined,
      { timeout: 5000 },
    );
    expect(errors).toEqual([]);
  });
});
