// The Events, Roads and Capital views on the offline demo in headless Chromium: planning a weekly event and
// answering it, stepping months from 31 January, a Road and a City in the governance drawer, joining an
// open table in the Capital, and screenshots at a wide, the smallest desktop and a narrow size.
import { mkdirSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDemo } from "./demo";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const SHOTS = process.env.QUILLORA_SHOTS ?? "/tmp/quillora-crossroads";
const STATE_KEY = "quillora.prototype.state.v1";

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  mkdirSync(SHOTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

function open(width: number, height: number) {
  return openDemo(browser, served.origin, width, height);
}

/** Opens a destination from the rail, or from "More" where the rail is folded away. */
async function go(page: Page, name: string) {
  const rail = page.getByRole("navigation", { name: "Town destinations" });
  if (await rail.isVisible()) await rail.getByRole("button", { name, exact: true }).click();
  else {
    await page.getByRole("button", { name: "More", exact: true }).click();
    await page.getByRole("button", { name, exact: true }).last().click();
  }
}

/** Adds two neighbouring Towns, an active and a proposed Road, and a City to the stored demo, then reloads. */
async function withRoads(page: Page) {
  await page.waitForFunction((key) => !!localStorage.getItem(key), STATE_KEY);
  await page.evaluate((key) => {
    const record = JSON.parse(localStorage.getItem(key)!);
    const here = { id: record.town.id, name: record.town.name, accent: record.town.accent };
    const town = (id: string, name: string, accent: string) => ({
      id,
      name,
      tagline: `${name} plays together`,
      accent,
      role: "member",
      isCapital: false,
      memberLimit: 32,
      voiceLimit: 20,
    });
    record.townDirectory.push(
      town("town-river", "Riverside Guild", "#6fbcff"),
      town("town-hill", "Hilltop Crew", "#f3bf62"),
    );
    const road = (id: string, other: { id: string; name: string; accent: string }, state: string) => ({
      id,
      townA: here,
      townB: other,
      state,
      proposedByTownId: other.id,
      approvalRound: 1,
      approvalTownIds: state === "active" ? [here.id, other.id] : [other.id],
      policies: [],
      activatedAt: null,
      pausedAt: null,
      revokedAt: null,
      createdAt: "2026-01-01T00:00:00Z",
      updatedAt: "2026-01-01T00:00:00Z",
    });
    record.highways = [
      road("road-river", { id: "town-river", name: "Riverside Guild", accent: "#6fbcff" }, "active"),
      road("road-hill", { id: "town-hill", name: "Hilltop Crew", accent: "#f3bf62" }, "proposed"),
    ];
    record.cities = [
      {
        id: "city-lake",
        name: "Lakeshore",
        state: "forming",
        tier: "forming",
        charter: {
          version: 1,
          body: "Every Town keeps its own voice and shares the roads in good faith.",
          ratificationDeadline: "2030-01-01T00:00:00Z",
          ratifiedAt: null,
        },
        towns: [
          { town: here, state: "active", ratifiedAt: null, joinedAt: null },
          {
            town: { id: "town-river", name: "Riverside Guild", accent: "#6fbcff" },
            state: "active",
            ratifiedAt: null,
            joinedAt: null,
          },
        ],
        council: [],
        offices: [],
        graphRepairDeadline: null,
        provisionalUntil: null,
        createdAt: "2026-01-01T00:00:00Z",
        updatedAt: "2026-01-01T00:00:00Z",
      },
    ];
    localStorage.setItem(key, JSON.stringify(record));
  }, STATE_KEY);
  await page.reload();
  await page.locator(".switchboard-shell").waitFor({ timeout: 30000 });
}

describe("Events, Roads and the Capital on the demo", () => {
  it("plans a weekly event, answers it, and lists its dates", async () => {
    const { page, errors } = await open(1440, 900);
    await go(page, "Events");
    await page.getByRole("heading", { name: "Put the next good night on the map." }).waitFor();
    await page.getByRole("button", { name: "Create event" }).click();
    const dialog = page.getByRole("dialog", { name: "Plan a Town event" });
    await dialog.getByLabel("EVENT NAME").fill("Weekly raid");
    await dialog.getByLabel("Repeat this event").check();
    await dialog.getByRole("button", { name: "Wed" }).click();
    await dialog.getByRole("button", { name: "Mon" }).click();
    expect(await dialog.getByRole("button", { name: "Mon" }).getAttribute("aria-pressed")).toBe("true");
    await page.screenshot({ path: `${SHOTS}/events-create-1440.png` });
    await dialog.getByRole("button", { name: "Publish event" }).click();
    await page.getByText("4 event dates created").waitFor();
    await dialog.waitFor({ state: "detached" });
    await page.getByRole("tab", { name: "agenda" }).click();
    const card = page.locator(".crossroads-event", { hasText: "Weekly raid" }).first();
    await card.waitFor();
    await card.getByRole("button", { name: "Maybe" }).click();
    await card.getByRole("button", { name: "Maybe" }).and(page.locator(".active")).waitFor();
    await card.getByRole("button", { name: "Going" }).click();
    await card.getByRole("button", { name: "Going" }).and(page.locator(".active")).waitFor();
    await page.screenshot({ path: `${SHOTS}/events-agenda-1440.png` });
    // The answer is kept: a fresh load of the range shows it again.
    await page.getByRole("tab", { name: "week" }).click();
    await page.getByRole("tab", { name: "agenda" }).click();
    await page
      .locator(".crossroads-event", { hasText: "Weekly raid" })
      .first()
      .getByRole("button", { name: "Going" })
      .and(page.locator(".active"))
      .waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("steps months from 31 January without skipping February", async () => {
    const { page, errors } = await open(1440, 900);
    await page.context().clock.setFixedTime(new Date(2027, 0, 31, 12, 0));
    await go(page, "Events");
    await page.getByRole("tab", { name: "month" }).click();
    const label = page.locator(".calendar-range-label");
    await label.filter({ hasText: "January 2027" }).waitFor();
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      await page.getByRole("button", { name: "Next range" }).click();
      seen.push((await label.textContent()) ?? "");
    }
    expect(seen).toEqual(["February 2027", "March 2027", "April 2027"]);
    await page.getByRole("button", { name: "Today" }).click();
    await page.getByRole("button", { name: "Previous range" }).click();
    expect(await label.textContent()).toBe("December 2026");
    expect(await page.locator(".calendar-month-day").count()).toBe(42);
    await page.screenshot({ path: `${SHOTS}/events-month-1440.png` });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("opens a Road's visitor policy and a City in the governance drawer", async () => {
    const { page, errors } = await open(1440, 900);
    await withRoads(page);
    await go(page, "Roads");
    await page.getByRole("heading", { name: "Your people can travel without becoming public." }).waitFor();
    await page.getByText("1 Road action waiting").waitFor();
    const places = page.getByRole("region", { name: "Places" });
    await places.getByText("Riverside Guild").waitFor();
    expect(await places.getByText("Calendar and shared posts").count()).toBe(1);
    await places.getByRole("button", { name: "Visit" }).click();
    await page.locator(".roads-context", { hasText: "Riverside Guild" }).waitFor();
    await page.screenshot({ path: `${SHOTS}/roads-1440.png` });

    await page.getByRole("button", { name: "Review" }).click();
    const drawer = page.getByRole("dialog", { name: "Road and City governance" });
    const hill = drawer.locator(".highway-card", { hasText: "Hilltop Crew" });
    await hill.getByRole("button", { name: "Approve" }).click();
    await page.getByText("Highway to Hilltop Crew opened").waitFor();
    await drawer.getByRole("button", { name: "Manage Highway to Riverside Guild" }).click();
    await drawer.getByLabel("Voice rooms").check();
    await drawer.locator(".policy-list input").first().check();
    await drawer.getByRole("button", { name: "Save access" }).click();
    await page.getByText("Highway visitor policy saved").waitFor();
    await drawer.getByRole("button", { name: /Lakeshore/ }).click();
    await drawer.getByText("Every Town keeps its own voice").waitFor();
    await drawer.getByText("No council proposals yet.").waitFor();
    await page.screenshot({ path: `${SHOTS}/roads-drawer-1440.png` });
    await drawer.getByRole("button", { name: "Close governance" }).click();
    await page.getByRole("region", { name: "Places" }).getByText("1 room").waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("shows a paging button on the side where a Roads shelf hides cards, and it pages back", async () => {
    const { page, errors } = await open(1440, 900);
    await go(page, "Roads");
    const shelf = page.getByRole("region", { name: "Shared calendar" });
    await shelf.getByRole("button", { name: "Going" }).nth(1).waitFor();
    const earlier = shelf.getByRole("button", { name: "Earlier in Shared calendar" });
    const more = shelf.getByRole("button", { name: "More in Shared calendar" });
    // Wide, every card shows: no paging buttons.
    expect(await earlier.count()).toBe(0);
    expect(await more.count()).toBe(0);
    // Narrower, the shelf hides its last card; scrolled to the end it hides the first.
    await page.setViewportSize({ width: 900, height: 700 });
    await more.waitFor();
    const track = shelf.locator(".road-shelf-track");
    await track.evaluate((node) => (node.scrollLeft = node.scrollWidth));
    await earlier.waitFor();
    await more.waitFor({ state: "detached" });
    await page.screenshot({ path: `${SHOTS}/roads-shelf-900.png` });
    await earlier.click();
    await page.waitForFunction((node) => node.scrollLeft === 0, await track.elementHandle());
    await earlier.waitFor({ state: "detached" });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("opens a table in the Capital and joins it", async () => {
    const { page, errors } = await open(1440, 900);
    await withRoads(page);
    await page
      .getByRole("navigation", { name: "Town destinations" })
      .getByRole("button", { name: "Capital", exact: true })
      .click();
    await page.getByText("TONIGHT IN QUILLORA CAPITAL").waitFor({ timeout: 15000 });
    await page.getByRole("region", { name: "Now Boarding" }).waitFor();
    await page.getByRole("button", { name: "Open a Table" }).first().click();
    const dialog = page.getByRole("dialog", { name: "What are we playing?" });
    await dialog.getByLabel("Table name").fill("Late co-op run");
    await dialog.getByLabel("Seats").fill("40");
    expect(await dialog.getByLabel("Seats").inputValue()).toBe("32");
    await dialog.getByRole("button", { name: "Open Table" }).click();
    await page.getByText("Your Open Table is now boarding.").waitFor();
    await page.getByText("Late co-op run has seats right now.").waitFor();
    const card = page.locator(".boarding-card.open-table", { hasText: "Late co-op run" });
    await card.getByRole("button", { name: "Rejoin table" }).click();
    await page.getByText("Your seat is already reserved.").waitFor();
    await page.screenshot({ path: `${SHOTS}/capital-1440.png` });
    await page.screenshot({ path: `${SHOTS}/capital-1440-full.png`, fullPage: true });
    // The Town gates and the road map reach the other Towns.
    expect(await page.locator(".road-network .road-active").count()).toBe(1);
    await page.getByRole("button", { name: "Open the Town gates" }).click();
    await page.getByRole("button", { name: "You are here" }).waitFor();
    expect(await page.getByRole("button", { name: "Visit Town" }).count()).toBe(3);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it.each([
    [1080, 700],
    [390, 844],
  ])("keeps the main actions on screen at %i×%i", async (width, height) => {
    const { page, errors } = await open(width, height);
    await withRoads(page);
    await go(page, "Events");
    await page.getByRole("button", { name: "Subscribe" }).waitFor();
    const visible = async (names: string[]) => {
      const out: string[] = [];
      for (const name of names) {
        const box = await page.getByRole("button", { name, exact: true }).first().boundingBox();
        if (!box || box.x < 0 || box.x + box.width > width + 1) out.push(name);
      }
      return out;
    };
    expect(await visible(["Create event", "Previous range", "Today", "Next range", "Subscribe"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/events-${width}.png` });
    await page.getByRole("button", { name: "Create event" }).click();
    await page.getByRole("dialog", { name: "Plan a Town event" }).waitFor();
    await page.screenshot({ path: `${SHOTS}/events-create-${width}.png` });
    await page.keyboard.press("Escape");
    await go(page, "Roads");
    await page.getByRole("region", { name: "Places" }).waitFor();
    expect(await visible(["Invite a Town", "Governance"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/roads-${width}.png` });
    await page.getByRole("button", { name: "Governance" }).click();
    await page.getByRole("dialog", { name: "Road and City governance" }).waitFor();
    expect(await visible(["Close governance"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/roads-drawer-${width}.png` });
    await page.getByRole("button", { name: "Close governance" }).click();
    if (width >= 760)
      await page
        .getByRole("navigation", { name: "Town destinations" })
        .getByRole("button", { name: "Capital", exact: true })
        .click();
    else {
      await page.getByRole("button", { name: "More", exact: true }).click();
      await page
        .getByRole("button", { name: /Capital/ })
        .last()
        .click();
    }
    await page.getByText("TONIGHT IN QUILLORA CAPITAL").waitFor({ timeout: 15000 });
    expect(await visible(["Open a Table", "Convention schedule"])).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/capital-${width}.png` });
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
