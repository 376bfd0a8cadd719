// Renders the logo into the PNG icons under public/ with headless Chromium.
// Run: node scripts/make-icons.mjs
import { readFileSync } from "node:fs";
import { chromium } from "playwright-core";

const svg = readFileSync(new URL("../public/favicon.svg", import.meta.url), "utf8");
const dataUrl = `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
const out = (name) => new URL(`../public/${name}`, import.meta.url).pathname;

const icons = [
  { file: "favicon.png", size: 64, opaque: false, inset: 0 },
  { file: "apple-touch-icon.png", size: 180, opaque: true, inset: 0 },
  { file: "icons/quillora-192.png", size: 192, opaque: false, inset: 0 },
  { file: "icons/quillora-512.png", size: 512, opaque: false, inset: 0 },
  // Maskable: the symbol smaller, on a full-bleed dark background.
  { file: "icons/quillora-maskable-512.png", size: 512, opaque: true, inset: 0.2 },
];

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
    "--disable-sync",
  ],
});
try {
  const page = await browser.newPage();
  for (const icon of icons) {
    const pad = Math.round(icon.size * icon.inset);
    await page.setViewportSize({ width: icon.size, height: icon.size });
    await page.setContent(
      `<html><body style="margin:0;background:${icon.opaque ? "#101E32" : "transparent"}">` +
        `<img src="${dataUrl}" style="display:block;margin:${pad}px;width:${icon.size - 2 * pad}px;height:${icon.size - 2 * pad}px"></body></html>`,
    );
    await page.waitForFunction(() => document.images[0].complete);
    await page.screenshot({ path: out(icon.file), omitBackground: !icon.opaque });
  }
} finally {
  await browser.close();
}
