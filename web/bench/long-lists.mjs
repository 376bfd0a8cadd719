// Frame times while scrolling the Feed and a conversation of 2,000 entries each, in headless Chromium.
// Prints figures; asserts nothing. Run from web/: node bench/long-lists.mjs
import { createServer } from "vite";
import { chromium } from "playwright-core";

const server = await createServer({ configFile: "vite.config.ts", server: { host: "127.0.0.1", port: 0 }, logLevel: "warn" });
await server.listen();
const { port } = server.httpServer.address();
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-sync"],
});

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { frames: times.length, mean: +(times.reduce((a, b) => a + b, 0) / times.length).toFixed(1), p50: +at(0.5).toFixed(1), p95: +at(0.95).toFixed(1), max: +sorted[sorted.length - 1].toFixed(1), over50ms: times.filter((t) => t > 50).length };
}

for (const view of ["feed", "chats"]) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const started = Date.now();
  await page.goto(`http://127.0.0.1:${port}/bench/long-lists.html?view=${view}`);
  await page.waitForSelector(view === "feed" ? ".feed-post" : ".direct-message", { timeout: 60000 });
  const firstPaint = Date.now() - started;
  const mounted = await page.evaluate((v) => document.querySelectorAll(v === "feed" ? ".feed-post" : ".direct-message").length, view);
  const times = await page.evaluate(async (v) => {
    const scroller = v === "feed" ? document.getElementById("root") : document.querySelector(".direct-message-scroll");
    const frames = [];
    let last = performance.now();
    let running = true;
    const tick = (now) => {
      frames.push(now - last);
      last = now;
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    const step = v === "feed" ? 400 : -400;
    for (let i = 0; i < 150; i++) {
      scroller.scrollTop += step;
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    running = false;
    return frames.slice(1);
  }, view);
  const after = await page.evaluate((v) => document.querySelectorAll(v === "feed" ? ".feed-post" : ".direct-message").length, view);
  console.log(`${view}: first rows after ${firstPaint} ms, ${mounted} rows mounted of 2000 (${after} after scrolling)`, summary(times));
  await page.close();
}

await browser.close();
await server.close();
