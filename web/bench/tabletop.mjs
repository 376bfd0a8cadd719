// Frame times while dragging a token across a board of 12 scenes and 80 tokens, in headless Chromium.
// Prints figures; asserts nothing. Run from web/: node bench/tabletop.mjs
import { startBench, summary } from "./harness.mjs";

const bench = await startBench();
const { browser } = bench;

const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
const started = Date.now();
await page.goto(`${bench.origin}/bench/tabletop.html`);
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
  await page.waitForFunction(
    (moved) =>
      document.querySelector(`[data-token-id="${moved}"]`) === document.querySelector("[data-token-id]:last-of-type"),
    id,
  );
  const times = await page.evaluate(() => {
    window.__running = false;
    return window.__frames.slice(1);
  });
  console.log(`drag ${round}: 120 pointer moves in ${dragMs} ms`, summary(times));
}

await bench.close();
