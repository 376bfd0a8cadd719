import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { activeId, galleryLog, startGallery, type GallerySession } from "./gallery";

let session: GallerySession;
let page: Page;

beforeAll(async () => {
  session = await startGallery();
});
afterAll(async () => {
  await session?.close();
});

async function openModal() {
  page = await session.open();
  await page.click("#open-modal");
  await page.waitForSelector(".modal");
  // The zero-delay initial focus lands on the first focusable element: the Close button.
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Close");
}

const modalOpen = () => page.evaluate(() => document.querySelector(".modal") !== null);
const focusInsideModal = () =>
  page.evaluate(() => {
    const modal = document.querySelector(".modal");
    return !!modal && modal.contains(document.activeElement) && document.activeElement !== modal;
  });

describe("Modal in Chromium", () => {
  it("Escape after a re-render calls the latest onClose and focus returns to the opener", async () => {
    await openModal();
    await page.click("#modal-rerender");
    await page.click("#modal-rerender");
    await page.keyboard.press("Escape");
    expect(await modalOpen()).toBe(false);
    expect(await galleryLog(page)).toEqual(["modal closed by render 2"]);
    expect(await activeId(page)).toBe("open-modal");
    expect(await page.evaluate(() => document.body.style.overflow)).toBe("");
  });

  it("Tab and Shift+Tab wrap inside the dialog", async () => {
    await openModal();
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press("Tab");
      expect(await focusInsideModal()).toBe(true);
    }
    await page.focus(".modal .icon-button");
    await page.keyboard.press("Shift+Tab");
    expect(await activeId(page)).toBe("modal-last");
    await page.keyboard.press("Tab");
    expect(await activeId(page)).toBe("Close");
  });

  it("Tab stays on the only control of a modal that has nothing else to focus", async () => {
    page = await session.open();
    await page.click("#open-bare-modal");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Close");
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press("Tab");
      expect(await activeId(page)).toBe("Close");
    }
  });

  it("closes on a mouse-down on the backdrop itself, not on one that starts inside", async () => {
    await openModal();
    const note = await page.locator(".modal .modal-note").boundingBox();
    await page.mouse.move(note!.x + 5, note!.y + 5);
    await page.mouse.down();
    await page.mouse.move(6, 6);
    await page.mouse.up();
    expect(await modalOpen()).toBe(true);

    await page.mouse.move(6, 6);
    await page.mouse.down();
    await page.mouse.up();
    expect(await modalOpen()).toBe(false);
    expect(await galleryLog(page)).toEqual(["modal closed by render 0"]);
    expect(await activeId(page)).toBe("open-modal");
  });

  it("with stacked modals only the top one answers Tab and Escape, and the page scrolls again after the last", async () => {
    await openModal();
    await page.click("#open-stacked");
    await page.waitForFunction(
      () => document.activeElement?.closest(".modal")?.getAttribute("aria-label") === "Stacked",
    );
    await page.keyboard.press("Tab");
    expect(await activeId(page)).toBe("stacked-input");
    await page.keyboard.press("Tab");
    expect(await activeId(page)).toBe("Close");
    expect(await page.evaluate(() => document.activeElement?.closest(".modal")?.getAttribute("aria-label"))).toBe(
      "Stacked",
    );

    await page.keyboard.press("Escape");
    expect(await galleryLog(page)).toEqual(["stacked modal closed"]);
    expect(await page.locator(".modal").count()).toBe(1);
    expect(await activeId(page)).toBe("open-stacked");
    expect(await page.evaluate(() => document.body.style.overflow)).toBe("hidden");

    await page.keyboard.press("Escape");
    expect(await galleryLog(page)).toEqual(["stacked modal closed", "modal closed by render 0"]);
    expect(await page.evaluate(() => document.body.style.overflow)).toBe("");
    expect(await activeId(page)).toBe("open-modal");
  });
});

describe("Sheet in Chromium", () => {
  const sheetOpen = () =>
    page.evaluate(() => document.querySelector("dialog.sw-dialog")?.hasAttribute("open") ?? false);

  it("Escape only asks the owner; the sheet stays until the owner removes it", async () => {
    page = await session.open();
    await page.check("#sheet-keep-open");
    await page.click("#open-sheet");
    await page.waitForSelector("dialog.sw-dialog[open]");
    await page.keyboard.press("Escape");
    expect(await sheetOpen()).toBe(true);
    expect(await galleryLog(page)).toEqual(["sheet onClose"]);

    // A click on the dimmed area does nothing.
    await page.mouse.click(4, 4);
    expect(await sheetOpen()).toBe(true);

    await page.click("#sheet-release");
    await page.keyboard.press("Escape");
    expect(await page.locator("dialog.sw-dialog").count()).toBe(0);
    expect(await activeId(page)).toBe("open-sheet");
  });

  it("focuses nothing when its opener left the document", async () => {
    page = await session.open();
    await page.click("#open-sheet");
    await page.waitForSelector("dialog.sw-dialog[open]");
    await page.click("#remove-opener");
    await page.waitForSelector("#opener-removed");
    await page.click('button[aria-label="Close Town activity"]');
    expect(await page.locator("dialog.sw-dialog").count()).toBe(0);
    expect(await activeId(page)).toBe("body");
  });
});
