// The signed-in page in headless Chromium against the fake community service answering hostile data: a
// 1 MB Town name with 10,000-entry lists, wrong-typed fields, a truncated answer. The page signs in or
// shows a clear sentence, never raw exception text, and its JavaScript heap stays bounded.
import { mkdirSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { makeHostile, type HostileVariant } from "../fake-service/hostile";
import { CommunityWorld, createFakeCommunity } from "../fake-service/world";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";
import { openSignedIn as openSignedInPage } from "./signedIn";

const SHOTS = process.env.QUILLORA_SHOTS ?? "/tmp/quillora-hostile";
// The page's heap is about 5 MB on the ordinary fixture and about 20 MB on the large hostile one; unbounded,
// the hostile data took the renderer past 1 GB.
const HEAP_LIMIT_BYTES = 100 * 1024 * 1024;
// Texts that only an exception or a parser writes.
const RAW_ERROR =
  /is not a function|is not iterable|Cannot read propert|\bundefined\b|\bnull\b|Unexpected (end|token)|JSON|TypeError|SyntaxError/;

const { service } = createFakeCommunity();
let world: CommunityWorld;
let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
let fakeOrigin = "";

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  fakeOrigin = await service.start();
  served = await serveFolder(releaseOut);
  browser = await launchChromium(["--enable-precise-memory-info"]);
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  await service.stop();
});

beforeEach(() => {
  service.clearScripts();
  world = new CommunityWorld(service);
});

/** The release page signed in as the fixture owner, its service routed to the fake one. */
function openSignedIn(): Promise<{ page: Page; errors: string[] }> {
  return openSignedInPage(browser, {
    origin: served.origin,
    fakeOrigin,
    // The longest task of the page's main thread, for the printed figures.
    prepare: (context) =>
      context.addInitScript(() => {
        const longest = { ms: 0 };
        Object.assign(window, { longestTask: longest });
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) longest.ms = Math.max(longest.ms, entry.duration);
        }).observe({ type: "longtask", buffered: true });
      }),
  });
}

/** Waits for the main screen or the load-error screen; answers which, and the screen's text. */
async function settle(page: Page): Promise<{ screen: "main" | "error"; text: string }> {
  const main = page.locator(".switchboard-shell");
  const error = page.locator(".app-load-error");
  await main.or(error).first().waitFor({ timeout: 45_000 });
  const screen = (await error.isVisible()) ? "error" : "main";
  return { screen, text: await page.locator("body").innerText() };
}

async function heapBytes(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

describe("the signed-in page against hostile answers", () => {
  it("signs in with a 1 MB Town name and 10,000-entry lists, its heap bounded", async () => {
    makeHostile(world, "large");
    const started = Date.now();
    const { page, errors } = await openSignedIn();
    const { screen, text } = await settle(page);
    console.log(`hostile large: ${screen} after ${Date.now() - started} ms`);
    // The pass that the socket's authentication asks for runs too before the heap is measured.
    await page.waitForLoadState("networkidle");
    expect(screen).toBe("main");
    expect(text).not.toMatch(RAW_ERROR);
    // The name is shown, shortened.
    expect(text).toContain("Ember Ember");
    expect(text.length).toBeLessThan(200_000);
    await page.screenshot({ path: `${SHOTS}/hostile-large.png` });
    const heap = await heapBytes(page);
    console.log(
      `hostile large: heap ${(heap / 1048576).toFixed(1)} MB, longest task ${await page.evaluate("longestTask.ms")} ms`,
    );
    expect(heap).toBeLessThan(HEAP_LIMIT_BYTES);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it.each<[HostileVariant, "main" | "error", string]>([
    ["wrong-types", "main", "Ember Hollow"],
    ["truncated", "error", "Quillora could not read the community service's answer."],
  ])("with %s data shows the %s screen and no raw exception text", async (variant, expected, shown) => {
    makeHostile(world, variant);
    const { page, errors } = await openSignedIn();
    const { screen, text } = await settle(page);
    await page.screenshot({ path: `${SHOTS}/hostile-${variant}.png` });
    expect(screen).toBe(expected);
    expect(text).toContain(shown);
    expect(text).not.toMatch(RAW_ERROR);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("with nested fields of the wrong type keeps every destination of the rail standing", async () => {
    makeHostile(world, "nested-types");
    const { page, errors } = await openSignedIn();
    expect((await settle(page)).screen).toBe("main");
    const rail = page.getByRole("navigation", { name: "Town destinations" });
    const names = ["Tonight", "Voice", "Feed", "Watch", "Game Spaces", "Events", "Chats", "Roads", "Server"];
    const fallen: string[] = [];
    const open = async (name: string, click: () => Promise<void>) => {
      await click();
      await page.locator(".destination-loading").waitFor({ state: "detached" });
      await page.waitForLoadState("networkidle");
      const text = await page.locator("body").innerText();
      await page.screenshot({ path: `${SHOTS}/nested-${name.replace(/\W+/g, "-").toLowerCase()}.png` });
      if (text.includes("QUILLORA RECOVERY") || !(await rail.isVisible())) fallen.push(name);
      expect(`${name}: ${text.match(RAW_ERROR)?.[0] ?? ""}`).toBe(`${name}: `);
    };
    for (const name of names) {
      await open(name, () => rail.getByRole("button", { name, exact: true }).click());
      if (fallen.length > 0) break;
      // Watch opens over the whole window.
      if (name === "Watch") await page.getByRole("button", { name: "Close Watch" }).click();
    }
    if (fallen.length === 0) {
      await page
        .locator(".conversation-items button")
        .first()
        .click()
        .catch(() => undefined);
      for (const entry of ["Members & moderation", "Account, audio & Town settings"]) {
        await open(entry, async () => {
          await page.getByRole("button", { name: "Settings & tools" }).first().click();
          await page.getByRole("button", { name: entry }).first().click();
        });
      }
    }
    expect(fallen).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
