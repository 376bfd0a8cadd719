// The app frame on the offline demo in headless Chromium: keyboard navigation, sheets, Ctrl+K, and the
// layout at three window sizes (no overlapping regions, no clipped text, main actions above the fold).
import { mkdirSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDemo as openDemoIn } from "./demo";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const SHOTS = process.env.QUILLORA_SHOTS ?? "/tmp/quillora-frame";

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const openDemo = (width: number, height: number) => openDemoIn(browser, served.origin, width, height);

const focusedName = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    return active?.getAttribute("aria-label") || active?.textContent?.trim() || "";
  });

/** Visible text that is cut off by its box, and pairs of shell regions or buttons that overlap. */
function layoutProblems(page: Page) {
  return page.evaluate(() => {
    const problems: string[] = [];
    // The part of an element on screen: its box cut by every scrolling or clipping ancestor.
    const shown = (element: Element): DOMRect | null => {
      let box = element.getBoundingClientRect();
      for (let parent = element.parentElement; parent; parent = parent.parentElement) {
        if (getComputedStyle(parent).overflow === "visible") continue;
        const clip = parent.getBoundingClientRect();
        const left = Math.max(box.left, clip.left);
        const top = Math.max(box.top, clip.top);
        box = new DOMRect(left, top, Math.min(box.right, clip.right) - left, Math.min(box.bottom, clip.bottom) - top);
        if (box.width <= 1 || box.height <= 1) return null;
      }
      return box.width > 1 && box.height > 1 ? box : null;
    };
    const visible = (element: Element) =>
      getComputedStyle(element).visibility !== "hidden" &&
      !element.closest("[hidden], [inert]") &&
      shown(element) !== null;
    const label = (element: Element) =>
      `${element.tagName.toLowerCase()}.${(element.getAttribute("class") ?? "").split(" ")[0]} "${(element.textContent ?? "").trim().slice(0, 40)}"`;
    for (const element of Array.from(document.querySelectorAll(".switchboard-shell *"))) {
      if (!visible(element) || !(element instanceof HTMLElement)) continue;
      if (
        element.matches("input, textarea, select, svg, svg *, img, video, .sw-page-scroll, .sw-presence-slot, .sw-nav")
      )
        continue;
      const style = getComputedStyle(element);
      if (style.clip !== "auto") continue; // visually hidden on purpose (a name for assistive technology)
      const clips = style.overflowX !== "visible" || style.textOverflow === "ellipsis";
      const hasText = Array.from(element.childNodes).some((node) => node.nodeType === 3 && node.textContent!.trim());
      if (hasText && clips && element.scrollWidth > element.clientWidth + 1) problems.push(`clipped ${label(element)}`);
      const box = element.getBoundingClientRect();
      if (hasText && (box.right > innerWidth + 1 || box.left < -1)) problems.push(`off screen ${label(element)}`);
    }
    const regions = Array.from(
      document.querySelectorAll(
        ".switchboard-shell > .sw-chrome, .switchboard-shell > nav, .switchboard-shell > main, .sw-presence-slot, .switchboard-shell > footer",
      ),
    ).filter(visible);
    const overlap = (a: DOMRect | null, b: DOMRect | null) =>
      !!a &&
      !!b &&
      Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 &&
      Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
    for (let i = 0; i < regions.length; i++)
      for (let j = i + 1; j < regions.length; j++)
        if (overlap(shown(regions[i]), shown(regions[j])))
          problems.push(`regions overlap: ${label(regions[i])} / ${label(regions[j])}`);
    // Buttons that share the screen must not cover each other (only what is on screen is compared).
    const buttons = Array.from(document.querySelectorAll(".switchboard-shell button")).filter(visible);
    for (let i = 0; i < buttons.length; i++)
      for (let j = i + 1; j < buttons.length; j++) {
        if (buttons[i].contains(buttons[j]) || buttons[j].contains(buttons[i])) continue;
        if (overlap(shown(buttons[i]), shown(buttons[j])))
          problems.push(`buttons overlap: ${label(buttons[i])} / ${label(buttons[j])}`);
      }
    return problems;
  });
}

/** Whether every named button is inside the window and inside the visible part of its scrolling area. */
function aboveTheFold(page: Page, names: string[]) {
  return page.evaluate((wanted) => {
    const out: Record<string, boolean> = {};
    const buttons = Array.from(document.querySelectorAll<HTMLElement>(".switchboard-shell button"));
    for (const name of wanted) {
      const button = buttons.find((entry) => (entry.getAttribute("aria-label") || entry.textContent?.trim()) === name);
      if (!button) {
        out[name] = false;
        continue;
      }
      const box = button.getBoundingClientRect();
      const scroller = button.closest(".sw-page-scroll, .sw-nav, .sw-presence-slot");
      const area = scroller ? scroller.getBoundingClientRect() : { top: 0, bottom: innerHeight };
      out[name] = box.top >= Math.max(0, area.top) - 1 && box.bottom <= Math.min(innerHeight, area.bottom) + 1;
    }
    return out;
  }, names);
}

describe("the app frame on the demo", () => {
  it("moves through the rail with the keyboard", async () => {
    const { page, errors } = await openDemo(1440, 900);
    await page.getByRole("button", { name: "Open the travel menu: Sunday Survivors Private Town" }).focus();
    const order: string[] = [];
    for (let i = 0; i < 10; i++) {
      await page.keyboard.press("Tab");
      order.push(await focusedName(page));
    }
    expect(order).toEqual([
      "Tonight",
      "Voice",
      "Feed",
      "Watch",
      "Game Spaces",
      "Events",
      "Chats",
      "Roads",
      "Server",
      "Capital",
    ]);
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    expect(await focusedName(page)).toBe("Chats");
    await page.keyboard.press("Enter");
    await page.getByText("Private conversations").first().waitFor();
    expect(await page.getByRole("button", { name: "Chats", exact: true }).getAttribute("aria-current")).toBe("page");
    // Every rail destination opens its view or says that it is not built yet.
    for (const [name, text] of [
      ["Feed", "Share something with"],
      ["Game Spaces", "A place at the table."],
      ["Server", "Demonstration server"],
      ["Tonight", "From your people"],
    ] as const) {
      await page
        .getByRole("navigation", { name: "Town destinations" })
        .getByRole("button", { name, exact: true })
        .click();
      await page.getByText(text).first().waitFor();
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("opens sheets, returns focus when they close, and leaves Ctrl+K alone while a dialog is open", async () => {
    const { page, errors } = await openDemo(1440, 900);
    const settings = page.getByRole("button", { name: "Settings & tools" });
    await settings.focus();
    await page.keyboard.press("Enter");
    const sheet = page.getByRole("dialog", { name: "Settings & tools" });
    await sheet.waitFor();
    expect(await sheet.evaluate((node) => node.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    expect(await focusedName(page)).toBe("Settings & tools");

    await page.getByRole("button", { name: /^Notifications/ }).click();
    await page.getByRole("dialog", { name: "Town activity" }).waitFor();
    await page.keyboard.press("Control+k");
    await page.waitForTimeout(200);
    expect(await page.getByRole("dialog", { name: "Find a place" }).count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Town activity" }).waitFor({ state: "detached" });

    await page.keyboard.press("Control+k");
    await page.getByRole("dialog", { name: "Find a place" }).waitFor();
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe(
      "Search destinations and Towns",
    );
    await page.keyboard.type("ev");
    await page.keyboard.press("ArrowDown");
    expect(await focusedName(page)).toContain("Events");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await page.getByText("Put the next good night on the map.").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    // It opens empty again, and Escape closes it.
    await page.keyboard.press("Control+k");
    const search = page.getByRole("textbox", { name: "Search destinations and Towns" });
    expect(await search.inputValue()).toBe("");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Find a place" }).waitFor({ state: "detached" });

    // The conversation drawer starts below the title bar.
    await page
      .getByRole("navigation", { name: "Town destinations" })
      .getByRole("button", { name: "Feed", exact: true })
      .click();
    await page.getByRole("button", { name: "Open conversation" }).first().click();
    await page.getByRole("complementary", { name: "Town conversation" }).waitFor();
    const onTop = await page.evaluate(() => {
      const bar = document.querySelector(".window-chrome")!.getBoundingClientRect();
      const hit = document.elementFromPoint(bar.right - 20, bar.top + bar.height / 2);
      return Boolean(hit?.closest(".window-chrome"));
    });
    expect(onTop).toBe(true);
    await page.getByRole("button", { name: "Close conversation" }).click();

    // The empty Watch sheet, and "Demo scenarios" leading to the prototype controls.
    await page.getByRole("navigation", { name: "Town destinations" }).getByRole("button", { name: "Watch" }).click();
    await page.getByText("No streams right now").waitFor();
    await page.getByRole("button", { name: "Open Voice" }).click();
    await page.getByText("Offline demo · No microphone is accessed.").waitFor();
    await page.getByRole("button", { name: "Settings & tools" }).click();
    await page.getByRole("button", { name: "Demo scenarios" }).click();
    await page.getByRole("dialog", { name: "Prototype controls" }).waitFor();
    await page.getByRole("button", { name: "Session live" }).click();
    await page.getByText("The Town is playing now").first().waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  for (const [width, height] of [
    [1080, 700],
    [1440, 900],
    [390, 844],
  ] as const) {
    it(`lays out Tonight and Settings at ${width}×${height} without overlap or clipped text`, async () => {
      const { page, errors } = await openDemo(width, height);
      const narrow = width < 760;
      await page.screenshot({ path: `${SHOTS}/tonight-${width}x${height}.png` });
      expect(await layoutProblems(page)).toEqual([]);
      const actions = ["View this plan", "All plans", "Start a rally"];
      const navigation = narrow
        ? ["Tonight", "Chats", "Voice", "More"]
        : ["Tonight", "Feed", "Server", "Capital", "Settings & tools", "Find a place"];
      const fold = await aboveTheFold(page, [...actions, ...navigation]);
      expect(Object.entries(fold).filter(([, shown]) => !shown)).toEqual([]);

      if (narrow) {
        await page.getByRole("button", { name: "More" }).click();
        await page.getByRole("button", { name: "Settings & tools" }).click();
        await page.getByRole("button", { name: "Account, audio & Town settings" }).click();
      } else {
        await page.getByRole("button", { name: /Account & devices/ }).click();
      }
      await page.getByRole("heading", { name: "Be recognizable across your Towns" }).waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${SHOTS}/settings-${width}x${height}.png` });
      expect(await layoutProblems(page)).toEqual([]);
      expect(
        Object.entries(await aboveTheFold(page, ["Add picture", "Save profile"])).filter(([, shown]) => !shown),
      ).toEqual(narrow ? [["Save profile", false]] : []);
      expect(errors).toEqual([]);
      await page.context().close();
    });
  }

  it("keeps the compact rail to the window at a 130 % display scale", async () => {
    const { page } = await openDemo(1440, 900);
    await page.getByRole("button", { name: "Settings & tools" }).click();
    await page.getByRole("button", { name: "130%" }).click();
    await page.keyboard.press("Escape");
    await page.waitForFunction(
      () => document.querySelector(".switchboard-shell")?.getAttribute("data-size") === "compact",
    );
    const box = await page.locator(".switchboard-shell").boundingBox();
    const frame = await page.locator(".desktop-frame").boundingBox();
    expect(Math.round(box!.x + box!.width)).toBeLessThanOrEqual(Math.round(frame!.x + frame!.width));
    expect(Math.round(box!.y + box!.height)).toBeLessThanOrEqual(Math.round(frame!.y + frame!.height));
    await page.screenshot({ path: `${SHOTS}/tonight-1440x900-scale130.png` });
    expect(await layoutProblems(page)).toEqual([]);
    await page.context().close();
  });
});
