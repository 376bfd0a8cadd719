// A link the page opens in a new window of a plain browser: the new window neither reaches back to the
// page nor is told the page's address.
import { afterAll, beforeAll, expect, it } from "vitest";
import { openWithoutReferrer } from "../../src/kit/urls";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Awaited<ReturnType<typeof launchChromium>>;

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

it("opens a link without the page's address and without an opener", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  // A page of this origin whose address carries something private.
  const html = { contentType: "text/html", body: "<!doctype html><title>Page</title>" };
  await context.route(/page-with-a-secret|elsewhere/, (route) => route.fulfill(html));
  await page.goto(`${served.origin}/page-with-a-secret?private=token`);
  const request = context.waitForEvent("request", (entry) => entry.url().endsWith("/elsewhere.html"));
  const popup = context.waitForEvent("page");
  const opened = await page.evaluate(
    `(${openWithoutReferrer.toString()})(${JSON.stringify(`${served.origin}/elsewhere.html`)}) !== null`,
  );
  expect(opened).toBe(true);
  expect((await request).headers().referer).toBeUndefined();
  const target = await popup;
  await target.waitForURL(/elsewhere/);
  expect(await target.evaluate(() => window.opener)).toBeNull();
  await context.close();
});
