// The whole offline demo in headless Chromium at 1440×900, the minimum window (1080×700) and a phone
// (390×844), and the signed-in Server view against the fake community service (its Town named at the
// longest length a name is shown): every destination and the sheets and dialogs its views open, each checked for accessibility
// (axe-core), boxes that leave their card, dialog or scroll container, clipped or overflowing text,
// overlapping controls, controls under 24×24 px, icons drawn as blocks inside a line of text, buttons whose
// hover, pressed or focus state loses its text's contrast, and console errors. Screenshots of every screen land in build/browser-walk/.
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ACCOUNTS, TOWNS } from "../fake-service/fixtures";
import { CommunityWorld, createFakeCommunity } from "../fake-service/world";
import { openDemo } from "./demo";
import { releaseOut, webRoot } from "./paths";
import { launchChromium, serveFolder } from "./server";
import { stateContrastFaults } from "./stateContrast";
import { openSignedIn } from "./signedIn";

const SHOTS = process.env.QUILLORA_WALK_SHOTS ?? `${webRoot}/../build/browser-walk`;
const AXE = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

type Step = (page: Page) => Promise<unknown>;
type Screen = [name: string, steps: Step[]];

const SIZES = [
  [1440, 900],
  [1080, 700],
  [390, 844],
] as const;

/** Closes whatever sheet or dialog is open, and leaves a conversation that took the whole window. */
async function closeAll(page: Page) {
  if ((await page.locator(".switchboard-shell[data-focus=true]").count()) > 0)
    await page.getByRole("button", { name: "Back to chats" }).first().click();
  for (let i = 0; i < 4 && (await page.locator("dialog[open], [role=dialog]").count()) > 0; i++) {
    await page.keyboard.press("Escape");
    await page.waitForTimeout(120);
  }
}

/** Opens a destination from the rail or the phone bar, or from "More" where neither shows it. */
const go =
  (name: string): Step =>
  async (page) => {
    await closeAll(page);
    const rail = page.getByRole("navigation", { name: /destinations/ }).getByRole("button", { name, exact: true });
    if (await rail.isVisible()) await rail.click();
    else {
      await page.getByRole("button", { name: "More", exact: true }).click();
      await page.getByRole("dialog", { name: "More" }).getByRole("button", { name, exact: true }).click();
    }
  };

/** An entry of "Settings & tools". */
const tool =
  (name: string): Step =>
  async (page) => {
    await closeAll(page);
    const settings = page.getByRole("button", { name: "Settings & tools", exact: true });
    if (!(await settings.isVisible())) await page.getByRole("button", { name: "More", exact: true }).click();
    await page.getByRole("button", { name: "Settings & tools", exact: true }).last().click();
    await page.getByRole("dialog", { name: "Settings & tools" }).getByRole("button", { name, exact: true }).click();
  };

const click =
  (name: string | RegExp, role: "button" | "tab" | "link" = "button"): Step =>
  (page) =>
    page
      .getByRole(role, { name, exact: typeof name === "string" })
      .first()
      .click();
const see =
  (text: string | RegExp): Step =>
  (page) =>
    page.getByText(text).first().waitFor();
const dialog =
  (name: string | RegExp): Step =>
  (page) =>
    page.getByRole("dialog", { name }).last().waitFor();
const fill =
  (label: string, value: string): Step =>
  (page) =>
    page.getByLabel(label, { exact: true }).last().fill(value);

const selectedTab =
  (name: string): Step =>
  (page) =>
    page.getByRole("tab", { name, selected: true }).waitFor();
/** A button of the frame, or of "More" where a narrow window folds it away. */
const orMore =
  (name: RegExp): Step =>
  async (page) => {
    const button = page.getByRole("button", { name }).first();
    if (!(await button.isVisible())) await page.getByRole("button", { name: "More", exact: true }).click();
    await page.getByRole("button", { name }).last().click();
  };

/** Screen pixels a token and its name need to be read, and the share of its room the canvas must fill. */
const TOKEN_MIN_PX = 24;
const LABEL_MIN_PX = 11;
const ROOM_SHARE = 0.9;

/**
 * The shared board as drawn: each token and its name readable, the canvas filling the room it has on one
 * side at least (no band beside or under it), the zoom bar clear of the scene.
 */
const readableBoard: Step = async (page) => {
  const board = page.getByRole("region", { name: "Shared tabletop" });
  await board.getByRole("button", { name: "Token", exact: true }).click();
  await board.locator("[data-token-id]").first().waitFor();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const drawn = await page.evaluate(() => {
    const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
    const canvas = box(".tt-canvas");
    const fit = box(".tt-fit");
    const area = box(".tt-canvas-area");
    const foot = box(".tt-stage-foot");
    const scene = box(".tt-ground");
    const zoom = box(".tt-zoom");
    return {
      tokens: [...document.querySelectorAll(".tt-token")].map((token) => ({
        disc: Math.round(token.querySelector("circle")!.getBoundingClientRect().width),
        label: Math.round(token.nextElementSibling!.querySelector(".tt-token-label")!.getBoundingClientRect().height),
      })),
      // The room: the fit box's width, and the height the area leaves over the row under the canvas.
      widthShare: canvas.width / fit.width,
      heightShare: canvas.height / Math.max(1, Math.min(area.bottom, innerHeight) - foot.height - area.top),
      zoomOverScene:
        Math.min(zoom.right, scene.right) > Math.max(zoom.left, scene.left) &&
        Math.min(zoom.bottom, scene.bottom) > Math.max(zoom.top, scene.top),
    };
  });
  for (const token of drawn.tokens) {
    expect(token.disc, "token width").toBeGreaterThanOrEqual(TOKEN_MIN_PX);
    expect(token.label, "label height").toBeGreaterThanOrEqual(LABEL_MIN_PX);
  }
  expect(Math.max(drawn.widthShare, drawn.heightShare), "canvas share of its room").toBeGreaterThanOrEqual(ROOM_SHARE);
  expect(drawn.zoomOverScene, "zoom bar over the scene").toBe(false);
};

const SCREENS: Screen[] = [
  ["tonight", [go("Tonight"), see("From your people")]],
  ["voice", [go("Voice"), see("Test microphone")]],
  ["feed", [go("Feed"), see(/Share something with/)]],
  ["feed tools", [go("Feed"), click("Feed tools"), dialog("Feed tools")]],
  [
    "feed composer",
    [go("Feed"), click(/Share something with/), (page) => page.locator(".sw-page-scroll textarea").first().waitFor()],
  ],
  ["reaction picker", [go("Feed"), click("React"), (page) => page.locator(".reaction-picker").waitFor()]],
  ["post types", [go("Feed"), click("Feed tools"), click("Manage post types"), dialog(/Shape your Town/)]],
  ["watch", [go("Watch"), dialog("Watch")]],
  ["game spaces", [go("Game Spaces"), see("A place at the table.")]],
  [
    "table creation",
    [
      go("Game Spaces"),
      click("Open a Campaign Table"),
      dialog(/./),
      async (page) =>
        expect(await page.evaluate(() => document.activeElement?.closest("label")?.textContent)).toBe("Campaign name"),
    ],
  ],
  [
    "tabletop",
    [
      go("Game Spaces"),
      click("Open a Campaign Table"),
      fill("Campaign name", "Ember Keep"),
      click("Open Table"),
      see("Offline demo · saved on this device"),
      click("Create your first scene"),
      (page) => page.getByRole("group", { name: "Tabletop map: Scene 1" }).waitFor(),
      readableBoard,
    ],
  ],
  ["events", [go("Events"), see("Put the next good night on the map.")]],
  ["event creation", [go("Events"), click("Create event"), dialog("Plan a Town event")]],
  ["chats", [go("Chats"), see(/Want me to save you a spot/)]],
  ["chat open", [go("Chats"), click(/^Wick/), (page) => page.getByRole("textbox").last().waitFor()]],
  ["new chat", [go("Chats"), click("New chat"), dialog(/./)]],
  ["roads", [go("Roads"), click("Governance")]],
  ["server", [go("Server"), see("Demonstration server")]],
  ["server settings", [go("Server"), click("Settings", "tab"), selectedTab("Settings")]],
  ["server updates", [go("Server"), click("Updates", "tab"), selectedTab("Updates")]],
  ["settings", [tool("Account, audio & Town settings"), see("Be recognizable across your Towns")]],
  ["members", [tool("Members & moderation"), see("Your council, in plain language.")]],
  ["notifications", [closeAll, orMore(/^Notifications/), dialog("Town activity")]],
  ["find a place", [closeAll, (page) => page.keyboard.press("Control+k"), dialog("Find a place")]],
  ["settings & tools", [tool("Demo scenarios"), dialog("Prototype controls")]],
  // Last: the Capital has destinations of its own.
  [
    "capital",
    [closeAll, orMore(/^Capital$/), (page) => page.locator(".switchboard-shell[data-scope=capital]").waitFor()],
  ],
];

/** What the walk finds wrong on the screen as it is drawn now. */
function layoutFaults(page: Page) {
  return page.evaluate(() => {
    const faults: string[] = [];
    const label = (element: Element) => {
      const name = element.getAttribute("aria-label") ?? (element.textContent ?? "").trim().slice(0, 40);
      return `${element.tagName.toLowerCase()}.${(element.getAttribute("class") ?? "").split(" ")[0]} "${name}"`;
    };
    const scrolls = (style: CSSStyleDeclaration) => style.overflowX !== "visible";
    // The part of an element on screen: its box cut by every clipping ancestor and the window.
    const shown = (element: Element): DOMRect | null => {
      const cut = (box: DOMRect, clip: { left: number; top: number; right: number; bottom: number }) => {
        const left = Math.max(box.left, clip.left);
        const top = Math.max(box.top, clip.top);
        // Never a negative size: a DOMRect would turn it round.
        return new DOMRect(
          left,
          top,
          Math.max(0, Math.min(box.right, clip.right) - left),
          Math.max(0, Math.min(box.bottom, clip.bottom) - top),
        );
      };
      let box = cut(element.getBoundingClientRect(), { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
      for (let parent = element.parentElement; parent; parent = parent.parentElement) {
        const style = getComputedStyle(parent);
        if (!scrolls(style) && style.overflowY === "visible") continue;
        box = cut(box, parent.getBoundingClientRect());
      }
      return box.width > 1 && box.height > 1 ? box : null;
    };
    const modal = document.querySelector("dialog[open]:modal, [role=dialog][aria-modal=true]");
    const CONTROLS =
      "button, a[href], input:not([type=hidden]), select, textarea, [role=button], [role=tab], [role=checkbox], [role=radio], [role=switch], summary";
    // Inside a box clipped to nothing on purpose (a name for assistive technology only).
    const clippedAway = (element: Element) => {
      for (let node: Element | null = element; node; node = node.parentElement)
        if (getComputedStyle(node).clip !== "auto") return true;
      return false;
    };
    // Drawn, whether scrolled into view or not; with a modal open, only what is inside it.
    const rendered = (element: Element) =>
      element.checkVisibility({ contentVisibilityAuto: true, visibilityProperty: true } as CheckVisibilityOptions) &&
      !element.closest("[hidden], [inert], [aria-hidden=true]") &&
      !clippedAway(element) &&
      (!modal || modal.contains(element));
    const own = (element: Element) =>
      Array.from(element.childNodes).some((node) => node.nodeType === 3 && node.textContent!.trim());
    const positioned = (style: CSSStyleDeclaration) => style.position === "absolute" || style.position === "fixed";
    /** The card, dialog or scroll container an element must stay inside horizontally. */
    const container = (element: Element): Element | null => {
      for (let parent = element.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const style = getComputedStyle(parent);
        if (parent.matches("dialog, [role=dialog]") || scrolls(style)) return parent;
        const bordered =
          parseFloat(style.borderLeftWidth) > 0 &&
          parseFloat(style.borderRightWidth) > 0 &&
          parseFloat(style.borderTopLeftRadius) > 0;
        if (bordered && style.display !== "inline") return parent;
        if (positioned(style)) return null;
      }
      return null;
    };
    const all = Array.from(document.querySelectorAll("body *")).filter((element) => rendered(element));
    for (const element of all) {
      const style = getComputedStyle(element);
      if (element.closest("svg") && element.tagName !== "svg") continue;
      const box = element.getBoundingClientRect();
      if (!positioned(style) && box.width > 0) {
        const outer = container(element);
        if (outer) {
          const edge = outer.getBoundingClientRect();
          const outerStyle = getComputedStyle(outer);
          const left = edge.left + (scrolls(outerStyle) ? 0 : 0);
          if (box.left < left - 1 || box.right > edge.right + 1)
            faults.push(
              `leaves its ${outer.tagName.toLowerCase()}.${(outer.getAttribute("class") ?? "").split(" ")[0]} by ${Math.round(Math.max(left - box.left, box.right - edge.right))}px: ${label(element)}`,
            );
        }
      }
      if (
        own(element) &&
        !(element instanceof HTMLInputElement) &&
        !(element instanceof HTMLTextAreaElement) &&
        !(element instanceof HTMLSelectElement)
      ) {
        const clamp = style.getPropertyValue("-webkit-line-clamp");
        if (style.textOverflow !== "ellipsis" && (clamp === "none" || clamp === "")) {
          if (element.scrollWidth > element.clientWidth + 1 && style.display !== "inline")
            faults.push(`text cut or overflowing sideways: ${label(element)}`);
          if (
            style.overflowY !== "visible" &&
            element.scrollHeight > element.clientHeight + 2 &&
            style.overflowY !== "auto" &&
            style.overflowY !== "scroll"
          )
            faults.push(`text cut below: ${label(element)}`);
        }
        // Text that spills out of its button above or below is drawn over its neighbours.
        const control = element.parentElement?.closest(CONTROLS);
        if (control) {
          const edge = control.getBoundingClientRect();
          if (box.top < edge.top - 1 || box.bottom > edge.bottom + 1)
            faults.push(
              `text leaves its control by ${Math.round(Math.max(edge.top - box.top, box.bottom - edge.bottom))}px: ${label(element)}`,
            );
        }
      }
      const icon = element.tagName === "svg" && (element.classList.contains("lucide") || box.width <= 32);
      if (icon && style.display === "block" && element.parentElement) {
        const parent = getComputedStyle(element.parentElement);
        if (!/flex|grid/.test(parent.display) && (element.parentElement.textContent ?? "").trim())
          faults.push(`icon drawn as a block in a line of text: ${label(element.parentElement)}`);
      }
    }
    const controls = all.filter((element) => element.matches(CONTROLS));
    for (const control of controls) {
      const box = control.getBoundingClientRect();
      // A control inside a label answers to the label's box; a link in running text is exempt.
      const target = control.closest("label") ?? control;
      const size = target.getBoundingClientRect();
      const inline = control.matches("a") && getComputedStyle(control).display === "inline";
      if (!inline && (size.width < 23.5 || size.height < 23.5) && box.width > 0 && box.height > 0)
        faults.push(`under 24×24 (${Math.round(size.width)}×${Math.round(size.height)}): ${label(control)}`);
    }
    const sticky = (element: Element) => {
      for (let node: Element | null = element; node; node = node.parentElement)
        if (getComputedStyle(node).position === "sticky") return true;
      return false;
    };
    const overlap = (a: DOMRect, b: DOMRect) =>
      Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 &&
      Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
    const boxes = controls
      .filter((control) => !control.closest("label")?.contains(control) || control.matches("input"))
      .map((control) => [control, shown(control)] as const);
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, boxA] = boxes[i];
        const [b, boxB] = boxes[j];
        if (!boxA || !boxB || a.contains(b) || b.contains(a)) continue;
        // Content scrolling beneath a sticky bar is how a sticky bar works.
        if (sticky(a) || sticky(b)) continue;
        // A panel that floats over the page (a picker, a menu) covers what is under it by design.
        const layer = (element: Element) => element.closest("[role=dialog], dialog, [role=menu]");
        if (layer(a) !== layer(b)) continue;
        if (!overlap(boxA, boxB)) continue;
        // Only where one is drawn over the other: what hides under a panel or outside a scroller is not compared.
        const x = (Math.max(boxA.left, boxB.left) + Math.min(boxA.right, boxB.right)) / 2;
        const y = (Math.max(boxA.top, boxB.top) + Math.min(boxA.bottom, boxB.bottom)) / 2;
        const hit = document.elementFromPoint(x, y);
        if (hit && (a.contains(hit) || b.contains(hit))) faults.push(`controls overlap: ${label(a)} / ${label(b)}`);
      }
    // One top-level heading a screen (axe asks for at least one).
    const headings = Array.from(document.querySelectorAll("h1")).filter((heading) => heading.checkVisibility());
    if (headings.length > 1) faults.push(`${headings.length} h1 headings: ${headings.map(label).join(", ")}`);
    return faults;
  });
}

/** axe-core's violations on the page (WCAG 2.1 A and AA, the focus order, one banner and one h1). */
async function accessibilityFaults(page: Page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const axe = (
      window as unknown as {
        axe: {
          run: (
            context: unknown,
            options: unknown,
          ) => Promise<{
            violations: { id: string; tags: string[]; nodes: { target: unknown[]; failureSummary?: string }[] }[];
          }>;
        };
      }
    ).axe;
    const result = await axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
      // Beyond the WCAG tags: one banner landmark and one top-level heading per screen.
      rules: {
        tabindex: { enabled: true },
        "landmark-no-duplicate-banner": { enabled: true },
        "page-has-heading-one": { enabled: true },
      },
      resultTypes: ["violations"],
    });
    // Rules axe ships switched off as still experimental are left out, as in its default run.
    return result.violations
      .filter((violation) => !violation.tags.includes("experimental"))
      .flatMap((violation) => violation.nodes.map((node) => `${violation.id}: ${node.target.join(" ")}`));
  });
}

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Awaited<ReturnType<typeof launchChromium>>;
const { service } = createFakeCommunity();
let fakeOrigin = "";

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  fakeOrigin = await service.start();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  await service.stop();
});

/** Runs a screen's steps, screenshots it and answers what the walk finds wrong there. */
async function walkScreen(page: Page, errors: string[], folder: string, name: string, steps: Step[]) {
  errors.length = 0;
  const file = `${folder}/${name.replace(/[^a-z0-9]+/gi, "-")}`;
  try {
    for (const step of steps) await step(page);
  } finally {
    await page.screenshot({ path: `${file}.png` });
  }
  await page.evaluate(() => document.fonts.ready);
  // A notice left by an earlier screen lasts 3.2 s: this screen is measured without it.
  await page
    .locator(".toast")
    .waitFor({ state: "detached", timeout: 5000 })
    .catch(() => undefined);
  // Let entrance transitions finish before measuring.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
  await page.screenshot({ path: `${file}.png` });
  const found = {
    layout: await layoutFaults(page),
    accessibility: await accessibilityFaults(page),
    states: await stateContrastFaults(page),
    console: [...errors],
  };
  writeFileSync(`${file}.json`, JSON.stringify(found, null, 2));
  return found;
}

describe.each(SIZES)("the demo at %i×%i", (width, height) => {
  let page: Page;
  let errors: string[];
  const folder = `${SHOTS}/${width}x${height}`;

  beforeAll(async () => {
    mkdirSync(folder, { recursive: true });
    ({ page, errors } = await openDemo(browser, served.origin, width, height));
    page.setDefaultTimeout(8000);
  });
  afterAll(() => page?.context().close());

  it.each(SCREENS)("%s", async (name, steps) => {
    expect(await walkScreen(page, errors, folder, name, steps)).toEqual({
      layout: [],
      accessibility: [],
      states: [],
      console: [],
    });
  });
});

// The longest Town name the page shows (longer ones are shortened to it).
const LONG_TOWN_NAME =
  "Lantern Reach of the Northern Harbour Lights, where the Old Keepers Gather for Games Every Friday Night Until Dawn!!".padEnd(
    120,
    "!",
  );

describe.each(SIZES)("signed in at %i×%i", (width, height) => {
  let page: Page;
  let errors: string[];
  const folder = `${SHOTS}/signed-in/${width}x${height}`;

  beforeAll(async () => {
    mkdirSync(folder, { recursive: true });
    service.clearScripts();
    const world = new CommunityWorld(service);
    const lantern = world.town(TOWNS.lantern);
    lantern.name = LONG_TOWN_NAME;
    // The owner's side of the server, with its tabs.
    for (const member of lantern.members) member.role = member.user_id === ACCOUNTS.owner.id ? "owner" : "member";
    ({ page, errors } = await openSignedIn(browser, { origin: served.origin, fakeOrigin, width, height }));
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.setDefaultTimeout(8000);
    await page.locator(".switchboard-shell").waitFor({ timeout: 45_000 });
  });
  afterAll(() => page?.context().close());

  it.each<Screen>([
    ["server", [go("Server"), see("Lantern Reach server")]],
    ...(["Settings", "Players", "Console", "Updates"] as const).map((tab): Screen => [
      `server ${tab.toLowerCase()}`,
      [go("Server"), click(tab, "tab"), selectedTab(tab)],
    ]),
    ["time machine", [tool("Time Machine"), see("TIME MACHINE")]],
  ])("%s", async (name, steps) => {
    expect(await walkScreen(page, errors, folder, name, steps)).toEqual({
      layout: [],
      accessibility: [],
      states: [],
      console: [],
    });
  });
});

describe("focus layouts", () => {
  it("gives a conversation on a phone the whole window, its composer at the bottom", async () => {
    const { page, errors } = await openDemo(browser, served.origin, 390, 844);
    await go("Chats")(page);
    await click(/^Wick/)(page);
    const composer = page.locator(".direct-composer");
    await composer.waitFor();
    const layout = await page.evaluate(() => ({
      chrome: document.querySelector(".sw-chrome")?.checkVisibility() ?? false,
      phoneBar: document.querySelector(".sw-phone-nav")?.checkVisibility() ?? false,
      gapBelowComposer: Math.round(
        innerHeight - document.querySelector(".direct-composer")!.getBoundingClientRect().bottom,
      ),
    }));
    expect(layout.chrome || layout.phoneBar).toBe(false);
    expect(layout.gapBelowComposer).toBeLessThanOrEqual(24);
    // A notice raised now stays clear of the composer for the whole time it shows.
    await page.evaluate(() => void Promise.reject(new Error("Quillora could not reach the community right now")));
    await page.locator(".toast").waitFor();
    const covers = await page.evaluate(() => {
      const toast = document.querySelector(".toast")!.getBoundingClientRect();
      const composer = document.querySelector(".direct-composer")!.getBoundingClientRect();
      return Math.min(toast.bottom, composer.bottom) > Math.max(toast.top, composer.top);
    });
    expect(covers, "notice over the composer").toBe(false);
    await page.getByRole("button", { name: "Back to chats" }).first().click();
    await page.locator(".sw-phone-nav").waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
