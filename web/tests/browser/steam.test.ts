// Steam on the page in a plain browser (the web preview): the host's calls answer their not-available
// forms, the Settings card and the server view's games card say so, and nothing is logged as an error.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDemo } from "./demo";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

describe("Steam in a plain browser", () => {
  it("Settings and the server view show the portal forms and log nothing", async () => {
    const { page, errors } = await openDemo(browser, served.origin, 1280, 800);
    await page.locator(".sw-account").click();
    const card = page.locator("#steam-integration");
    await card.getByText("Requires the installed Linux portal").waitFor({ timeout: 20000 });
    await card.locator(".steam-library-disclosure summary").click();
    await card.getByText("Local Steam tools need the Linux portal").waitFor();
    // No Steam installation to share from: the switch cannot be turned on.
    expect(await card.getByRole("switch", { name: /Share Steam playing activity/ }).isDisabled()).toBe(true);

    await page.getByRole("button", { name: "Server", exact: true }).first().click();
    await page.getByText("Demonstration server").waitFor({ timeout: 20000 });
    await page.locator(".steam-games-card").getByText("Local Steam tools need the Linux portal").waitFor();
    expect(await page.getByRole("tab").allTextContents()).toEqual([
      "Overview",
      "Settings",
      "Players",
      "Console",
      "Updates",
    ]);
    // Two players are online in the demo: the disruptive controls say why they are locked.
    await page.getByText("Live controls protected").waitFor();
    expect(await page.getByRole("button", { name: "Restart" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Snapshot" }).isDisabled()).toBe(false);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
