// The Feed, Chats and Members views on the offline demo in headless Chromium: the main flows, the keyboard
// path through the composer, screenshots at a wide and a narrow size, and the main actions on screen at
// 1080×700. An operation the demo does not offer yet must show its sentence, never a pretend success.
import { mkdirSync, writeFileSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDemo as openDemoIn } from "./demo";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const SHOTS = process.env.QUILLORA_SHOTS ?? "/tmp/quillora-community";
// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(`${SHOTS}/pixel.png`, PNG);
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const openDemo = (width: number, height: number) => openDemoIn(browser, served.origin, width, height);

async function go(page: Page, name: "Feed" | "Chats" | "Voice") {
  const rail = page.getByRole("navigation", { name: "Town destinations" });
  if (await rail.isVisible()) await rail.getByRole("button", { name, exact: true }).click();
  else if (await page.getByRole("button", { name, exact: true }).first().isVisible()) {
    await page.getByRole("button", { name, exact: true }).first().click();
  } else {
    await page.getByRole("button", { name: "More", exact: true }).click();
    await page.getByRole("button", { name, exact: true }).last().click();
  }
}

async function goMembers(page: Page) {
  const tools = page.getByRole("button", { name: "Settings & tools" }).first();
  if (!(await tools.isVisible())) await page.getByRole("button", { name: "More", exact: true }).click();
  await tools.click();
  await page.getByRole("button", { name: "Members & moderation" }).click();
  await page.getByText("YOUR PEOPLE").waitFor();
}

/** Names of the given controls that are not wholly inside the window. */
function offScreen(page: Page, names: string[]) {
  return page.evaluate((wanted) => {
    const out: string[] = [];
    for (const name of wanted) {
      const node = [...document.querySelectorAll("button, a, textarea")].find((element) =>
        (element.getAttribute("aria-label") || element.textContent || "").includes(name),
      );
      const box = node?.getBoundingClientRect();
      if (!box || box.width === 0 || box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth)
        out.push(name);
    }
    return out;
  }, names);
}

describe("community views on the demo", () => {
  it("posts from the keyboard with an image, reacts, and replies in the conversation", async () => {
    const { page, errors } = await openDemo(1440, 900);
    await go(page, "Feed");
    const opener = page.getByRole("button", { name: /Share something with/ });
    await opener.focus();
    await page.keyboard.press("Enter");
    const box = page.getByLabel("Journal entry");
    await box.focus();
    await page.keyboard.type("Anyone up for a run tonight?");
    await page.getByLabel("Choose feed attachments").setInputFiles(`${SHOTS}/pixel.png`);
    await page.locator(".composer-attachments", { hasText: "pixel.png" }).waitFor();
    await box.focus();
    await page.keyboard.press("Control+Enter");
    const card = page.locator(".feed-post", { hasText: "Anyone up for a run tonight?" }).first();
    await card.waitFor();
    await page.screenshot({ path: `${SHOTS}/feed-1440.png` });
    await card.getByRole("button", { name: "React" }).click();
    await page.getByRole("dialog", { name: "Choose a reaction" }).getByRole("button", { name: "👍" }).click();
    await card.locator(".post-reaction-summary").getByText("1").waitFor();
    await card.getByRole("button", { name: "Reply" }).click();
    await card.getByLabel("Write a reply").fill("Count me in");
    await page.keyboard.press("Enter");
    await card.getByRole("button", { name: /Open conversation|View all/ }).click();
    const drawer = page.getByRole("complementary", { name: "Town conversation" });
    await drawer.getByText("Count me in").waitFor();
    await drawer.getByLabel("Reply to the conversation").fill("Bringing snacks");
    await page.keyboard.press("Control+Enter");
    await drawer.getByText("Bringing snacks").waitFor();
    await page.keyboard.press("Escape");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("sends a direct message with an image", async () => {
    const { page, errors } = await openDemo(1440, 900);
    await go(page, "Chats");
    await page.getByText("Private conversations").first().waitFor();
    if (!(await page.locator(".direct-composer").isVisible())) {
      await page.getByRole("button", { name: "New chat" }).first().click();
      await page.locator(".direct-contact-list button:not([disabled])").first().click();
    }
    await page.locator(".direct-composer textarea").waitFor();
    await page.getByLabel("Choose images").setInputFiles(`${SHOTS}/pixel.png`);
    await page.locator(".direct-pending-media").getByText("pixel.png").waitFor();
    await page.locator(".direct-composer textarea").fill("Screenshot from last night");
    await page.keyboard.press("Enter");
    const sent = page.locator(".direct-message.mine", { hasText: "Screenshot from last night" }).last();
    await sent.waitFor();
    await sent.getByRole("img", { name: "pixel.png" }).waitFor();
    expect(await sent.locator("a.direct-media").getAttribute("href")).toMatch(/^blob:http:\/\/127\.0\.0\.1:/);
    await page.screenshot({ path: `${SHOTS}/chats-1440.png` });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("changes a member's role", async () => {
    const { page, errors } = await openDemo(1440, 900);
    await goMembers(page);
    await page.screenshot({ path: `${SHOTS}/members-1440.png`, fullPage: true });
    const row = page
      .locator(".member-row")
      .filter({ hasNot: page.locator(".role-owner") })
      .first();
    await row.getByRole("button", { name: /^View profile for/ }).click();
    await page.getByRole("button", { name: "Place in Town" }).click();
    const choice = page.locator(".role-assignment-list input:not([disabled])").first();
    const roleName = (await choice.locator("xpath=..").locator("span").first().innerText()).split("\n")[0];
    await choice.click();
    await page.getByRole("button", { name: "Save placement" }).click();
    // Saved: the editor closes and the roster shows the badge.
    await page.locator(".role-assignment").waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await row.locator(".role-badge", { hasText: roleName }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("puts the Chats composer at the bottom of a phone screen with a conversation open", async () => {
    const { page, errors } = await openDemo(390, 844);
    await go(page, "Chats");
    await page.locator(".conversation-items button").first().click();
    await page.locator(".switchboard-shell[data-focus=true]").waitFor();
    const composer = page.locator(".direct-composer");
    await composer.waitFor();
    // The form itself and its buttons: a form stretched over the free space leaves its buttons floating.
    const gaps = await composer.evaluate((node) => {
      const send = [...node.querySelectorAll("button")].find((button) => button.textContent?.trim() === "Send");
      return [
        innerHeight - node.getBoundingClientRect().bottom,
        innerHeight - (send?.getBoundingClientRect().bottom ?? 0),
      ];
    });
    await page.screenshot({ path: `${SHOTS}/chat-open-390.png` });
    expect(Math.abs(gaps[0])).toBeLessThanOrEqual(3);
    expect(gaps[1]).toBeLessThanOrEqual(16);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it.each([
    [1080, 700],
    [390, 844],
  ])("keeps each view's main actions on screen at %i×%i", async (width, height) => {
    const { page, errors } = await openDemo(width, height);
    await go(page, "Feed");
    await page.getByRole("button", { name: /Share something with/ }).waitFor();
    expect(await offScreen(page, ["Feed tools", "Share something with"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/feed-${width}.png` });
    await go(page, "Chats");
    await page.locator(".messages-view").waitFor();
    await page.waitForTimeout(300);
    const narrow = width < 760;
    expect(await offScreen(page, narrow ? ["New chat"] : ["New chat", "Send", "GIF / meme"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/chats-${width}.png` });
    await goMembers(page);
    expect(await offScreen(page, ["Invite friends"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/members-${width}.png` });
    await go(page, "Voice");
    await page.getByText("Offline demo · No microphone is accessed.").waitFor();
    await page.waitForTimeout(300);
    expect(await offScreen(page, ["New voice room", "Join room"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/voice-${width}.png` });
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
