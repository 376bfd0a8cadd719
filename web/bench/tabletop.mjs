// Frame times while dragging a token across a board of 12 scenes and 80 tokens, in headless Chromium.
// Prints figures; asserts nothing. Run from web/: node bench/tabletop.mjs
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

const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
const started = Date.now();
await page.goto(`http://127.0.0.1:${port}/bench/tabletop.html`);
await page.waitForFunction(() => document.querySelectorAll("[data-token-id]").length === 80, null, { timeout: 60000 });
console.log(`board with 80 tokens drawn after ${Date.now() - started} ms`);

// Each round drags another token from its place to the far corner.
for (const round of [1, 2, 3]) {
  const id = `token-${round * 11}`;
  const token = await page.locator(`[data-token-id="${id}"] circle`).boundingBox();
  const ground = await page.locator(".tt-ground").boundingBox();
  const from = { x: token.x + token.width / 2, y: token.y + token.height / 2 };
  const to = { x: ground.x + ground.width * 0.9, y: ground.y + ground.height * 0.85 };
  await page.evaluate(() => {
    window.__frames = [];
    window.__running = true;
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (window.__running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const moveStarted = Date.now();
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 120 });
  await page.mouse.up();
  const dragMs = Date.now() - moveStarted;
  await page.waitForFunction((moved) => document.querySelector(`[data-token-id="${moved}"]`) === document.querySelector("[data-token-id]:last-of-type"), id);
  const times = await page.evaluate(() => {
    window.__running = false;
    return window.__frames.slice(1);
  });
  console.log(`drag ${round}: 120 pointer moves in ${dragMs} ms`, summary(times));
}

await browser.close();
await server.close();
