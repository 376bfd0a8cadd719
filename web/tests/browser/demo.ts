// The built page on the offline demo in a fresh browser context, with every page error and console error collected.
import type { Browser, Page } from "playwright-core";

export async function openDemo(
  browser: Browser,
  origin: string,
  width: number,
  height: number,
): Promise<{ page: Page; errors: string[] }> {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  // Straight to the demo: the sign-in screen's probe of the community host is not part of these checks.
  await context.addInitScript(() => localStorage.setItem("quillora-use-local-demo", "true"));
  await page.goto(`${origin}/`);
  await page.getByRole("button", { name: "Explore the interactive demo" }).click({ timeout: 30000 });
  await page.locator(".switchboard-shell").waitFor({ timeout: 30000 });
  return { page, errors };
}
