import type { Browser, BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { galleryOut } from "./paths";
import { launchChromium, serveFolder } from "./server";

export interface GallerySession {
  browser: Browser;
  origin: string;
  /** Every path the gallery asked the test server for. */
  requests: string[];
  /** Every URL the page requested, from any origin. */
  pageRequests: string[];
  open(options?: BrowserContextOptions): Promise<Page>;
  close(): Promise<void>;
}

export async function startGallery(): Promise<GallerySession> {
  const server = await serveFolder(galleryOut);
  const browser = await launchChromium();
  const pageRequests: string[] = [];
  let contexts: BrowserContext[] = [];
  return {
    browser,
    origin: server.origin,
    requests: server.requests,
    pageRequests,
    async open(options: BrowserContextOptions = {}) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, ...options });
      // At most two pages live at a time (a test may compare two).
      await Promise.all(contexts.slice(0, -1).map((old) => old.close()));
      contexts = [...contexts.slice(-1), context];
      const page = await context.newPage();
      page.on("request", (request) => pageRequests.push(request.url()));
      page.on("pageerror", (error) => {
        throw error;
      });
      await page.goto(`${server.origin}/gallery.html`);
      await page.waitForSelector(".gallery");
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

export const galleryLog = (page: Page) => page.evaluate(() => window.__galleryLog.slice());

export const activeId = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return "body";
    return active.id || active.getAttribute("aria-label") || active.tagName.toLowerCase();
  });

declare global {
  interface Window {
    __galleryLog: string[];
  }
}
