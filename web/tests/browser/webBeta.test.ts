// The same page outside the desktop host: labelled "WEB BETA", with no host bridge and no window controls.
import { cpSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let outDir = "";
let served: Awaited<ReturnType<typeof serveFolder>>;
let origin = "";
let browser: Browser;

beforeAll(async () => {
  // A copy of the release build: the last check removes one of its files.
  outDir = mkdtempSync(join(tmpdir(), "quillora-web-"));
  cpSync(releaseOut, outDir, { recursive: true });
  served = await serveFolder(outDir);
  origin = served.origin;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe("the page in a plain browser", () => {
  it("shows WEB BETA, the sign-in screen, and has no host commands", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${origin}/`);
    await page.getByText("WEB BETA").waitFor({ timeout: 30000 });

    expect(await page.evaluate(() => "__QUILLORA__" in window)).toBe(false);
    expect(await page.locator('.window-chrome[data-native="false"]').count()).toBe(1);
    expect(await page.getByRole("button", { name: "Close Quillora to tray" }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Minimize Quillora" }).count()).toBe(0);
    expect(await page.locator(".app-update-trigger").count()).toBe(0);
    expect(await page.getByRole("heading", { name: "Come back to Town." }).isVisible()).toBe(true);
    expect(await page.title()).toBe("Quillora");

    // Closing cannot happen and the policy only toggles the body class.
    await page.evaluate(() => window.dispatchEvent(new Event("quillora:runtime-hidden")));
    expect(await page.evaluate(() => document.body.classList.contains("quillora-background"))).toBe(true);
    expect(errors).toEqual([]);
    await page.close();
  });

  it("opens the offline demo from the sign-in screen: onboarding first, then the demo Town", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${origin}/`);
    await page.getByRole("heading", { name: "Come back to Town." }).waitFor({ timeout: 30000 });
    await page.screenshot({ path: "/tmp/quillora-signin.png" });

    await page.getByRole("button", { name: "Explore the offline interactive demo" }).click();
    await page.getByText("YOUR SERVER COMES WITH A TOWN").waitFor({ timeout: 30000 });
    expect(await page.evaluate(() => localStorage.getItem("quillora-use-local-demo"))).toBe("true");
    await page.screenshot({ path: "/tmp/quillora-demo-onboarding.png" });

    await page.getByRole("button", { name: "Explore the interactive demo" }).click();
    await page.locator(".window-town", { hasText: "Sunday Survivors" }).waitFor({ timeout: 30000 });
    expect(await page.getByRole("heading", { name: "Tonight", exact: true }).isVisible()).toBe(true);
    await page.screenshot({ path: "/tmp/quillora-demo-town.png" });

    // The demo stays open after a reload: onboarding is done and the record was kept.
    await page.reload();
    await page.locator(".window-town", { hasText: "Sunday Survivors" }).waitFor({ timeout: 30000 });
    expect(errors).toEqual([]);
    await page.close();
  });

  it("serves the manifest and icons", async () => {
    const page = await browser.newPage();
    const manifest = await (await page.goto(`${origin}/manifest.webmanifest`))!.json();
    expect(manifest.icons.map((icon: { purpose: string }) => icon.purpose)).toEqual(["any", "any", "maskable"]);
    for (const path of [
      "/favicon.svg",
      "/favicon.png",
      "/apple-touch-icon.png",
      ...manifest.icons.map((i: { src: string }) => i.src),
    ]) {
      expect((await page.goto(`${origin}${path}`))!.status(), path).toBe(200);
    }
    await page.close();
  });

  // Runs last: it removes a file of the build.
  it("shows the recovery screen when the app module's style sheet cannot load", async () => {
    const sheets = readdirSync(join(outDir, "assets")).filter((name) => /^App-.*\.css$/.test(name));
    expect(sheets.length).toBeGreaterThan(0);
    for (const name of sheets) rmSync(join(outDir, "assets", name));
    const page = await browser.newPage();
    const logged: string[] = [];
    page.on("console", (message) => logged.push(message.text()));
    await page.goto(`${origin}/`);
    await page.getByText("The portal needs a fresh start.").waitFor({ timeout: 30000 });
    expect(await page.getByRole("button", { name: "Reload Quillora" }).isVisible()).toBe(true);
    expect(logged.some((line) => line.startsWith("Quillora could not load the portal bundle"))).toBe(true);
    await page.close();
  });
});
