// The first-run screens (sign-in, first Town, demo introduction) in Chromium, at the window's sizes, with
// the desktop host's title bar: every main action in view, the theme's controls, the shipped body face,
// the logo while the window is unfocused, keyboard submission.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { galleryOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

type Screen = [name: string, query: string, clicks: string[], actions: string[]];

const SCREENS: Screen[] = [
  [
    "sign-in",
    "screen=signin&registration=open&passkeys=1",
    [],
    ["Enter Quillora", "Explore the offline interactive demo"],
  ],
  [
    "sign-in, host offline",
    "screen=signin&host=offline&passkeys=1",
    [],
    ["Enter Quillora", "Try again", "Explore the offline interactive demo"],
  ],
  [
    "create account, open with a safety check",
    "screen=create&registration=open&sitekey=1",
    ["Create account"],
    ["Create my identity", "Explore the offline interactive demo"],
  ],
  [
    "create account, open without a site key",
    "screen=create&registration=open",
    ["Create account"],
    ["Create my identity", "Explore the offline interactive demo"],
  ],
  [
    "create account, closed",
    "screen=create",
    ["Create account"],
    ["Create my identity", "Explore the offline interactive demo"],
  ],
  [
    "recover",
    "screen=signin",
    ["Forgot your password?"],
    ["Send private reset link", "Explore the offline interactive demo"],
  ],
  ["reset", "screen=reset", [], ["Replace password", "Explore the offline interactive demo"]],
  ["first Town", "screen=community", [], ["Create a Town", "Join by invitation"]],
  ["first Town, create", "screen=community", ["Create a Town"], ["Create my Town"]],
  ["first Town, join", "screen=community", ["Join by invitation"], ["Join Town"]],
  ["demo welcome", "screen=demo", [], ["Create my Quillora identity", "Explore the interactive demo"]],
  ["demo identity", "screen=demo", ["Create my Quillora identity"], ["Continue"]],
  ["demo Town", "screen=demo", ["Create my Quillora identity", "Continue"], ["Enter Sunday Survivors"]],
];

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
let shared: Page;

async function newPage(init?: () => void): Promise<Page> {
  const page = await browser.newPage();
  page.on("pageerror", (error) => {
    throw error;
  });
  if (init) await page.addInitScript(init);
  // The account safety check's script comes from its own origin: never fetched here.
  await page.route(
    (url) => !url.href.startsWith(served.origin),
    (route) => route.abort(),
  );
  return page;
}

beforeAll(async () => {
  served = await serveFolder(galleryOut);
  browser = await launchChromium();
  shared = await newPage();
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

/** A screen of access.html after pressing the named buttons; one page serves every check but a few. */
async function open(
  query: string,
  clicks: string[] = [],
  viewport = { width: 1080, height: 700 },
  page = shared,
): Promise<Page> {
  await page.setViewportSize(viewport);
  await page.goto(`${served.origin}/access.html?${query}`);
  await page.locator(".onboarding .setup-card").waitFor();
  for (const name of clicks) await page.getByRole("button", { name, exact: true }).click();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

/** Where each named button is: inside the viewport below the title bar, and not covered by anything. */
async function mainActionsInView(page: Page, actions: string[]) {
  const places = [];
  for (const action of actions) {
    const place = await page.getByRole("button", { name: action, exact: true }).evaluate((button) => {
      const box = button.getBoundingClientRect();
      const titleBar = document.querySelector(".window-chrome")!.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return {
        inView: box.top >= titleBar.bottom && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth,
        onTop: hit !== null && button.contains(hit),
      };
    });
    places.push({ action, ...place });
  }
  return places;
}

/** Secondary and text buttons whose look differs from the same classes outside any screen (the theme's). */
function themeDifferences(page: Page) {
  return page.evaluate(() => {
    const properties = [
      "color",
      "background-color",
      "background-image",
      "border-top-color",
      "border-top-width",
      "border-top-left-radius",
      "font-size",
      "font-weight",
      "padding-left",
    ];
    const found: string[] = [];
    for (const button of document.querySelectorAll<HTMLElement>(
      ".onboarding .secondary-button, .onboarding .text-button",
    )) {
      const reference = document.createElement("button");
      reference.className = button.className.replace(/\baccess-\S+/g, "").trim();
      document.body.append(reference);
      const mine = getComputedStyle(button);
      const theirs = getComputedStyle(reference);
      for (const property of button.classList.contains("secondary-button")
        ? [...properties, "min-height"]
        : properties) {
        const a = mine.getPropertyValue(property);
        const b = theirs.getPropertyValue(property);
        if (a !== b) found.push(`${button.textContent!.trim()}: ${property} ${a} ≠ ${b}`);
      }
      reference.remove();
    }
    return found;
  });
}

/** Classes on the screen that no rule of the page's style sheets selects. */
function unstyledClasses(page: Page) {
  return page.evaluate(() => {
    const selectors: string[] = [];
    const collect = (rules: CSSRuleList) => {
      for (const rule of Array.from(rules)) {
        if (rule instanceof CSSStyleRule) selectors.push(rule.selectorText);
        else if ("cssRules" in rule) collect((rule as CSSGroupingRule).cssRules);
      }
    };
    for (const sheet of Array.from(document.styleSheets)) collect(sheet.cssRules);
    const styled = new Set(
      selectors.flatMap((selector) => Array.from(selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g), (m) => m[1])),
    );
    // Hooks for other code, not looks: the safety check's script finds its slot by its class, the icon
    // library marks its drawings.
    const hook = (name: string) => name === "cf-turnstile" || name === "is-scene-visible" || name.startsWith("lucide");
    const used = new Set(
      Array.from(document.querySelectorAll(".onboarding, .onboarding *"), (element) =>
        Array.from(element.classList),
      ).flat(),
    );
    return [...used].filter((name) => !styled.has(name) && !hook(name)).sort();
  });
}

describe("at the minimum window size, 1080 x 700", () => {
  it.each(SCREENS)(
    "%s: main actions in view, the theme's controls, no class without a look",
    async (_name, query, clicks, actions) => {
      const page = await open(query, clicks);
      expect(await mainActionsInView(page, actions)).toEqual(
        actions.map((action) => ({ action, inView: true, onTop: true })),
      );
      expect(await themeDifferences(page)).toEqual([]);
      expect(await unstyledClasses(page)).toEqual([]);
    },
  );
});

describe("at 1440 x 900", () => {
  it.each(SCREENS)("%s: every main action is in view without scrolling", async (_name, query, clicks, actions) => {
    const page = await open(query, clicks, { width: 1440, height: 900 });
    expect(await mainActionsInView(page, actions)).toEqual(
      actions.map((action) => ({ action, inView: true, onTop: true })),
    );
  });
});

describe("the first-run screens", () => {
  it.each([
    ["sign-in", "screen=signin&registration=open&passkeys=1"],
    ["first Town", "screen=community"],
    ["demo welcome", "screen=demo"],
  ])("%s: the card sits in the middle of a 2560 x 1440 window", async (_name, query) => {
    const page = await open(query, [], { width: 2560, height: 1440 });
    const offset = await page.evaluate(() => {
      const card = document.querySelector(".setup-card")!.getBoundingClientRect();
      const area = document.querySelector(".onboarding")!.getBoundingClientRect();
      return {
        x: Math.abs(card.left + card.width / 2 - (area.left + area.width / 2)),
        y: Math.abs(card.top + card.height / 2 - (area.top + area.height / 2)),
      };
    });
    expect(offset.x).toBeLessThanOrEqual(1);
    expect(offset.y).toBeLessThanOrEqual(6);
  });

  it("keeps the scene behind the content when a narrow window scrolls to its end", async () => {
    const page = await open("screen=create&registration=open&sitekey=1&shell=browser", ["Create account"], {
      width: 420,
      height: 640,
    });
    const covered = await page.evaluate(() => {
      const body = document.querySelector(".onboarding-body")!;
      const scrolls = body.scrollHeight > body.clientHeight + 100;
      body.scrollTop = body.scrollHeight;
      const view = body.getBoundingClientRect();
      const scene = document.querySelector(".onboarding > .scene-art")!.getBoundingClientRect();
      return { scrolls, scene: scene.top <= view.top && scene.bottom >= view.bottom };
    });
    expect(covered).toEqual({ scrolls: true, scene: true });
  });

  it("tells the emphasised line of the welcome heading apart", async () => {
    const page = await open("screen=demo");
    const looks = await page.evaluate(() => {
      const look = (element: Element) => {
        const style = getComputedStyle(element);
        // Not the font style: the heading face has no italics, an italic line draws upright.
        return [style.color, style.backgroundImage, style.getPropertyValue("-webkit-text-fill-color")].join(" | ");
      };
      return {
        heading: look(document.querySelector(".welcome-panel h1")!),
        emphasis: look(document.querySelector(".welcome-panel h1 em")!),
      };
    });
    expect(looks.emphasis).not.toBe(looks.heading);
  });

  it.each<[string, string, string[], string, string]>([
    [
      "the demo's display name",
      "screen=demo",
      ["Create my Quillora identity"],
      "DISPLAY NAME",
      "completeOnboarding Corin Ashdown / Sunday Survivors",
    ],
    [
      "the demo's Town name",
      "screen=demo",
      ["Create my Quillora identity", "Continue"],
      "TOWN NAME",
      "completeOnboarding Corin Ashdown / Sunday Survivors",
    ],
    ["the first Town's name", "screen=community", ["Create a Town"], "TOWN NAME", "completeOnboarding  / Night Owls"],
  ])("Enter in %s submits its step", async (_name, query, clicks, field, expected) => {
    const page = await open(query, clicks);
    const input = page.getByLabel(field, { exact: true });
    if (query === "screen=community") await input.fill("Night Owls");
    await input.press("Enter");
    if (field === "DISPLAY NAME") {
      await page.getByRole("heading", { name: "Name your private Town" }).waitFor();
      await page.getByLabel("TOWN NAME", { exact: true }).press("Enter");
    }
    await page.waitForFunction((line) => window.__accessLog.includes(line), expected);
  });

  it.each([
    ["sign-in", "screen=signin"],
    ["demo welcome", "screen=demo"],
  ])("%s: the animated logo shows whole while the window is unfocused", async (_name, query) => {
    const page = await open(
      query,
      [],
      undefined,
      await newPage(() => {
        Document.prototype.hasFocus = () => false;
      }),
    );
    await page.waitForTimeout(300);
    const logo = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector(".onboarding .brand-logo.is-animated")!);
      return {
        hidden: document.body.classList.contains("quillora-background"),
        opacity: style.opacity,
        filter: style.filter,
        transform: style.transform,
      };
    });
    expect(logo).toEqual({
      hidden: true,
      opacity: "1",
      filter: expect.stringMatching(/^(none|blur\(0px\))$/),
      transform: expect.stringMatching(/^(none|matrix\(1, 0, 0, 1, 0, 0\))$/),
    });
    await page.close();
  });

  it("draws body text in the face shipped with the page where the system has no Segoe UI", async () => {
    const page = await open("screen=signin");
    const session = await page.context().newCDPSession(page);
    await session.send("DOM.enable");
    await session.send("CSS.enable");
    const { root } = await session.send("DOM.getDocument");
    const { nodeId } = await session.send("DOM.querySelector", {
      nodeId: root.nodeId,
      selector: ".access-card p:not(.eyebrow)",
    });
    const { fonts } = await session.send("CSS.getPlatformFontsForNode", { nodeId });
    await session.detach();
    expect(fonts.map((font) => [font.familyName, font.isCustomFont])).toEqual([["Noto Sans", true]]);
  });
});

declare global {
  interface Window {
    __accessLog: string[];
  }
}
