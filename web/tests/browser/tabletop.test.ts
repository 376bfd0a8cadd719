// Game Spaces and the shared tabletop on the offline demo in headless Chromium: pointer and keyboard
// gestures on the SVG canvas, zoom limits, covering outside the scene, the player view, a pending retry,
// and screenshots of the GM and player views at 1080×700 and a narrow width.
import { mkdirSync } from "node:fs";
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { releaseOut } from "./paths";
import { openDemo as openDemoPage } from "./demo";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const SHOTS = process.env.QUILLORA_SHOTS ?? "/tmp/quillora-tabletop";
// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const openDemo = (width: number, height: number) => openDemoPage(browser, served.origin, width, height);

async function goSpaces(page: Page) {
  const rail = page.getByRole("navigation", { name: "Town destinations" });
  if (await rail.isVisible()) await rail.getByRole("button", { name: "Game Spaces", exact: true }).click();
  else {
    await page.getByRole("button", { name: "More", exact: true }).click();
    await page.getByRole("button", { name: "Game Spaces", exact: true }).last().click();
  }
  await page.getByText("A place at the table.").waitFor();
}

/** A new table with one scene, its inspector open. */
async function tableWithScene(page: Page, name = "Ember Keep") {
  await goSpaces(page);
  await page.getByRole("button", { name: "Open a Campaign Table" }).click();
  await page.getByLabel("Campaign name").fill(name);
  await page.getByRole("button", { name: "Open Table" }).click();
  const board = page.getByRole("region", { name: "Shared tabletop" });
  await board.getByText("Offline demo · saved on this device").waitFor();
  await board.getByRole("button", { name: "Create your first scene" }).click();
  await board.getByRole("group", { name: "Tabletop map: Scene 1" }).waitFor();
  return board;
}

const position = async (token: Locator) => {
  const match = /translate\(([-\d.]+) ([-\d.]+)\)/.exec((await token.getAttribute("transform")) ?? "");
  // Unsnapped moves carry sub-pixel noise.
  return match ? [Math.round(Number(match[1]) * 100) / 100, Math.round(Number(match[2]) * 100) / 100] : null;
};

async function addToken(board: Locator, name: string) {
  await board.getByRole("button", { name: "Token", exact: true }).click();
  const token = board.locator(`[data-token-id][aria-label^="${name}"]`);
  // A new token is selected and opens the inspector, which narrows the canvas.
  await board.locator(`[data-token-id][aria-label^="${name}"][aria-pressed="true"]`).waitFor();
  await board.getByRole("complementary", { name: "Tabletop inspector" }).waitFor();
  return token;
}

/** The centre of a node of the canvas, with the canvas scrolled into view first. */
async function centre(locator: Locator) {
  await locator.locator("xpath=ancestor::*[name()='svg'][1]").scrollIntoViewIfNeeded();
  const box = (await locator.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe("the shared tabletop on the demo", () => {
  it("drags, clamps, covers, zooms and moves by keyboard", async () => {
    const { page, errors } = await openDemo(1080, 700);
    const board = await tableWithScene(page);
    const canvas = board.getByRole("group", { name: "Tabletop map: Scene 1" });
    const token = await addToken(board, "Token 1");
    // A new token goes to the middle of the view.
    expect(await position(token)).toEqual([800, 500]);

    // Without snapping, any sent move would show; a 3 px drag is no drag.
    await canvas.click({ position: { x: 5, y: 5 } });
    await board.getByLabel("Snap to grid").uncheck();
    await expect.poll(() => board.getByLabel("Snap to grid").isChecked()).toBe(false);
    const start = await centre(token);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 2, start.y + 2, { steps: 2 });
    await page.mouse.up();
    await page.waitForTimeout(300);
    expect(await position(token)).toEqual([800, 500]);

    // A drag far past the left edge leaves the token on the edge.
    const from = await centre(token);
    const box = (await canvas.boundingBox())!;
    expect(box.x).toBeGreaterThan(120);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(box.x - 100, from.y, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => position(token)).toEqual([0, 500]);

    // Zoomed out, the scene fills the upper left quarter: a covered area drawn below and right of it is
    // clamped onto the scene's corner and still 1 by 1. Zoom stops at 50 %.
    for (let i = 0; i < 6; i++) await board.getByRole("button", { name: "Zoom out" }).click();
    expect(await board.locator(".tt-zoom-value").textContent()).toBe("50 %");
    await board.getByRole("button", { name: "Cover area" }).click();
    await canvas.scrollIntoViewIfNeeded();
    Object.assign(box, await canvas.boundingBox());
    await page.mouse.move(box.x + box.width * 0.8, box.y + box.height * 0.8);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.95, box.y + box.height * 0.95, { steps: 6 });
    await page.mouse.up();
    const fog = canvas.locator("rect.tt-fog");
    await fog.waitFor();
    const rect = await Promise.all(
      ["x", "y", "width", "height"].map(async (name) => Number(await fog.getAttribute(name))),
    );
    expect(rect).toEqual([1599, 999, 1, 1]);

    // Seven zoom-ins from 100 % reach the 400 % limit (five give 305 %).
    await board.getByRole("button", { name: "Fit" }).click();
    for (let i = 0; i < 5; i++) await board.getByRole("button", { name: "Zoom in" }).click();
    expect(await board.locator(".tt-zoom-value").textContent()).toBe("305 %");
    for (let i = 0; i < 2; i++) await board.getByRole("button", { name: "Zoom in" }).click();
    expect(await board.locator(".tt-zoom-value").textContent()).toBe("400 %");
    await board.getByRole("button", { name: "Zoom in" }).click();
    expect(await board.locator(".tt-zoom-value").textContent()).toBe("400 %");
    await board.getByRole("button", { name: "Fit" }).click();

    // With snapping back on, an arrow key moves the focused token one square and onto the grid.
    await board.getByRole("button", { name: "Select" }).click();
    await canvas.click({ position: { x: 5, y: 5 } });
    await board.getByLabel("Snap to grid").check();
    await expect.poll(() => board.getByLabel("Snap to grid").isChecked()).toBe(true);
    await token.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => position(token)).toEqual([50, 500]);
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => position(token)).toEqual([50, 550]);

    // A map upload is placed on the scene and drawn from a local object URL.
    await canvas.click({ position: { x: 5, y: 5 } });
    await board.getByLabel("Upload map").setInputFiles({ name: "map.png", mimeType: "image/png", buffer: PNG });
    await expect.poll(() => canvas.locator("image").first().getAttribute("href")).toMatch(/^blob:/);
    await board.getByRole("button", { name: "Remove map from scene" }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("the player view hides hidden and covered tokens; screenshots of both views", async () => {
    for (const [width, height] of [
      [1080, 700],
      [600, 800],
    ]) {
      const { page, errors } = await openDemo(width, height);
      const board = await tableWithScene(page);
      const canvas = board.getByRole("group", { name: "Tabletop map: Scene 1" });
      // Move each new token aside before the next one.
      const place = async (name: string, share: number) => {
        const token = await addToken(board, name);
        const from = await centre(token);
        const box = (await canvas.locator(".tt-ground").boundingBox())!;
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * share, box.y + box.height / 2, { steps: 6 });
        await page.mouse.up();
        await expect.poll(async () => (await position(token))?.[0]).toBeGreaterThan(200);
        return token;
      };
      const hidden = await place("Token 1", 0.2);
      await board.getByLabel("GM only (not sent to players)").check();
      await board.getByRole("button", { name: "Save token" }).click();
      await board.locator('[data-token-id][aria-label="Token 1, GM only"]').waitFor();
      const covered = await place("Token 2", 0.45);
      await place("Token 3", 0.7);
      await board.getByRole("button", { name: "Close tabletop inspector" }).click();
      const at = await centre(covered);
      await board.getByRole("button", { name: "Cover area" }).click();
      await page.mouse.move(at.x - 30, at.y - 30);
      await page.mouse.down();
      await page.mouse.move(at.x + 30, at.y + 30, { steps: 4 });
      await page.mouse.up();
      await canvas.locator("rect.tt-fog").waitFor();
      await board.getByRole("button", { name: "Select" }).click();
      await page.screenshot({ path: `${SHOTS}/tabletop-gm-${width}.png` });
      expect(await hidden.getAttribute("opacity")).toBe("0.55");

      await board.getByRole("button", { name: "Player view" }).click();
      await board.getByText("Preview only · you are still the GM").waitFor();
      await expect.poll(() => canvas.locator("[data-token-id]").count()).toBe(1);
      expect(await canvas.locator("[data-token-id]").getAttribute("aria-label")).toBe("Token 3");
      expect(await canvas.locator("rect.tt-fog").getAttribute("fill-opacity")).toBe("1");
      expect(await board.getByRole("button", { name: "Cover area" }).isDisabled()).toBe(true);
      await page.screenshot({ path: `${SHOTS}/tabletop-player-${width}.png` });
      expect(errors).toEqual([]);
      await page.context().close();
    }
  });

  it("at 1440×900 the inspector beside the board keeps the token's Save in view", async () => {
    const { page, errors } = await openDemo(1440, 900);
    const board = await tableWithScene(page);
    await addToken(board, "Token 1");
    const inspector = (await board.getByRole("complementary", { name: "Tabletop inspector" }).boundingBox())!;
    const save = (await board.getByRole("button", { name: "Save token" }).boundingBox())!;
    expect(save.y + save.height).toBeLessThanOrEqual(inspector.y + inspector.height);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("at the minimum window, new tokens take free spots and the whole window goes to the board until Escape", async () => {
    const { page, errors } = await openDemo(1080, 700);
    const board = await tableWithScene(page);
    const canvas = board.getByRole("group", { name: "Tabletop map: Scene 1" });
    for (const name of ["Token 1", "Token 2", "Token 3"]) await addToken(board, name);
    const spots = await Promise.all((await board.locator("[data-token-id]").all()).map((token) => position(token)));
    expect(new Set(spots.map(String)).size).toBe(3);

    // With the inspector open under it, the scene is still drawn at least 440 px wide.
    expect((await canvas.locator(".tt-ground").boundingBox())!.width).toBeGreaterThanOrEqual(440);

    const rail = page.getByRole("navigation", { name: "Town destinations" });
    const before = (await canvas.boundingBox())!;
    await board.getByRole("button", { name: "Whole window" }).click();
    await rail.waitFor({ state: "hidden" });
    expect(await board.getByRole("button", { name: "Whole window" }).getAttribute("aria-pressed")).toBe("true");
    await expect.poll(async () => (await canvas.boundingBox())!.width).toBeGreaterThan(before.width * 1.5);
    const after = (await canvas.boundingBox())!;
    // Beside the open inspector the scene still covers more than a third of the window.
    expect(after.width * after.height).toBeGreaterThan((1080 * 700) / 3);
    await page.screenshot({ path: `${SHOTS}/tabletop-whole-window-1080.png` });
    await page.keyboard.press("Escape");
    await rail.waitFor();
    await board.getByRole("button", { name: "Whole window" }).click();
    await rail.waitFor({ state: "hidden" });
    await board.getByRole("button", { name: "Whole window" }).click();
    await rail.waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("a change whose answer is lost disables every board button until it is retried unchanged", async () => {
    const { page, errors } = await openDemo(1280, 800);
    const board = await tableWithScene(page);
    await addToken(board, "Token 1");
    // The next change fails before the board applies it, as a dropped connection would.
    await page.evaluate(() => {
      const stringify = JSON.stringify;
      let armed = true;
      JSON.stringify = function (value: unknown, ...rest: unknown[]) {
        if (armed && value && typeof value === "object" && "nonce" in value) {
          armed = false;
          throw new Error("The connection dropped.");
        }
        return (stringify as (...args: unknown[]) => string).call(JSON, value, ...rest);
      } as typeof JSON.stringify;
    });
    await board.getByRole("button", { name: "Token", exact: true }).click();
    const alert = board.getByRole("alert");
    await alert.getByText("The connection dropped.").waitFor();
    const retry = board.getByRole("button", { name: "Retry this change" });
    expect(await retry.isEnabled()).toBe(true);
    for (const name of [
      "Token",
      "Cover area",
      "Draw",
      "Undo",
      "Share this scene",
      "Save token",
      "Remove token (undo available)",
    ]) {
      expect(await board.getByRole("button", { name, exact: true }).isDisabled(), name).toBe(true);
    }
    await retry.click();
    await board.locator('[data-token-id][aria-label="Token 2"]').waitFor();
    expect(await board.getByRole("alert").count()).toBe(0);
    expect(await board.locator("[data-token-id]").count()).toBe(2);
    expect(await board.getByRole("button", { name: "Token", exact: true }).isEnabled()).toBe(true);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
