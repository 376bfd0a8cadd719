import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startGallery, type GallerySession } from "./gallery";

let session: GallerySession;

beforeAll(async () => {
  session = await startGallery();
});
afterAll(async () => {
  await session?.close();
});

const style = (page: Page, selector: string, property: string) =>
  page.evaluate(
    ([sel, prop]) => {
      const element = document.querySelector(sel);
      if (!element) throw new Error(`missing ${sel}`);
      return getComputedStyle(element).getPropertyValue(prop).trim();
    },
    [selector, property] as const,
  );

describe("computed styles in Chromium", () => {
  it("pauses every animation and drops the grain while the page is hidden", async () => {
    const page = await session.open();
    expect(await style(page, "#spinner", "animation-play-state")).toBe("running");
    expect(await style(page, ".scene-art .scene-grain", "display")).toBe("block");
    await page.click("#toggle-background");
    await page.waitForFunction(() => document.body.classList.contains("quillora-background"));
    for (const selector of ["#spinner", "#spin", ".brand-symbol.is-animated", ".scene-art img"]) {
      expect(await style(page, selector, "animation-play-state")).toBe("paused");
    }
    expect(await style(page, ".scene-art .scene-grain", "display")).toBe("none");
    expect(await style(page, ".scene-art img", "transition-duration")).toBe("0s");
    await page.click("#toggle-background");
    expect(await style(page, "#spinner", "animation-play-state")).toBe("running");
  });

  it("shortens motion to 0.001 ms under reduced motion and keeps the spinner a still mint circle", async () => {
    const page = await session.open({ reducedMotion: "reduce" });
    expect(parseFloat(await style(page, "#spin", "animation-duration"))).toBeLessThanOrEqual(0.000001);
    expect(await style(page, "#spin", "animation-iteration-count")).toBe("1");
    expect(parseFloat(await style(page, ".toggle i", "transition-duration"))).toBeLessThanOrEqual(0.000001);
    expect(await style(page, "#spinner", "animation-name")).toBe("none");
    expect(await style(page, "#spinner", "border-top-color")).toBe("rgb(112, 231, 181)");
    expect(await style(page, "#spinner", "border-left-color")).toBe("rgb(112, 231, 181)");
    expect(await style(page, ".scene-art img", "transform")).toBe("none");

    const normal = await session.open();
    expect(await style(normal, "#spin", "animation-duration")).toBe("0.8s");
  });

  it.each([
    [1280, "", 470],
    [1280, "modal-wide", 680],
    [500, "modal-wide", 468],
  ])(
    "inside the shell at %i px a %s modal keeps its width up to min(680 px, viewport − 32 px)",
    async (width, extra, expected) => {
      const page = await session.open({ viewport: { width, height: 800 } });
      await page.click("#open-bare-modal");
      const measured = await page.evaluate((extraClass) => {
        document.body.classList.add("switchboard-active");
        const modal = document.querySelector<HTMLElement>(".modal")!;
        if (extraClass) modal.classList.add(extraClass);
        return modal.getBoundingClientRect().width;
      }, extra);
      expect(measured).toBe(expected);
    },
  );

  it("uses the shell palette, the Capital accent and the compact row", async () => {
    const page = await session.open();
    expect(await style(page, "#shell-town", "--sw-accent")).toBe("#9ac4ff");
    expect(await style(page, "#shell-capital", "--sw-accent")).toBe("#acd0ff");
    expect(await style(page, "#shell-capital .primary-button", "background-color")).toBe("rgb(172, 208, 255)");
    expect(await style(page, "#shell-town", "--sw-row")).toBe("46px");
    expect(await style(page, "#shell-compact", "--sw-row")).toBe("40px");
    expect(await style(page, "#shell-compact", "--sw-gap")).toBe("14px");
    expect(await style(page, "#shell-town", "--text")).toBe("#edece8");
  });

  it.each([
    [1280, "320px", true],
    [1000, "760px", true],
    [760, "0px", false],
  ])("at %i px the body minimum is %s and the title bar row is shown: %s", async (width, minWidth, titleRow) => {
    const page = await session.open({ viewport: { width, height: 800 } });
    expect(await style(page, "body", "min-width")).toBe(minWidth);
    const rows = (await style(page, "#frame", "grid-template-rows")).split(" ");
    expect(rows.length).toBe(titleRow ? 2 : 1);
    if (titleRow) expect(rows[0]).toBe("34px");
    expect(await style(page, "#frame-chrome", "display")).toBe(titleRow ? "flex" : "none");
  });

  it("renders the display font for Latin Extended text from the shipped latin-ext file, without the network", async () => {
    const page = await session.open();
    const loaded = await page.evaluate(async () => {
      await document.fonts.load('620 28px "Sora Variable"', "ł");
      await document.fonts.ready;
      return Array.from(document.fonts)
        .filter((face) => face.family.replace(/"/g, "") === "Sora Variable" && face.status === "loaded")
        .map((face) => face.unicodeRange);
    });
    expect(loaded.some((range) => range.toUpperCase().includes("U+100-2BA"))).toBe(true);
    expect(await page.evaluate(() => document.fonts.check('620 28px "Sora Variable"', "ł"))).toBe(true);
    expect(session.requests.some((path) => /sora-latin-ext-wght-normal-[\w-]+\.woff2$/.test(path))).toBe(true);
    expect(await style(page, "#latin-ext-sample", "font-family")).toMatch(/^"Sora Variable"/);
    const foreign = session.pageRequests.filter(
      (url) => !url.startsWith(session.origin) && !url.startsWith("blob:") && !url.startsWith("data:"),
    );
    expect(foreign).toEqual([]);
  });

  it("suspends scene art that scrolls out of view and drops its grain", async () => {
    const page = await session.open();
    const first = ".gallery-scene .scene-art";
    await page.waitForFunction((sel) => document.querySelector(sel)?.classList.contains("is-scene-visible"), first);
    await page.evaluate(() => document.querySelector(".gallery")!.scrollTo(0, 100_000));
    await page.waitForFunction((sel) => document.querySelector(sel)?.classList.contains("is-scene-suspended"), first);
    expect(await style(page, `${first} .scene-grain`, "display")).toBe("none");
  });

  it("keeps the utilities the page relies on", async () => {
    const page = await session.open();
    expect(await style(page, ".sr-only", "position")).toBe("absolute");
    expect(await style(page, ".sr-only", "width")).toBe("1px");
  });
});
