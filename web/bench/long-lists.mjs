// Frame times while scrolling the Feed and a conversation of 2,000 entries each, in headless Chromium.
// Prints figures; asserts nothing. Run from web/: node bench/long-lists.mjs
import { startBench, summary } from "./harness.mjs";

const bench = await startBench();
const { browser } = bench;

for (const view of ["feed", "chats"]) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const started = Date.now();
  await page.goto(`${bench.origin}/bench/long-lists.html?view=${view}`);
  await page.waitForSelector(view === "feed" ? ".feed-post" : ".direct-message", { timeout: 60000 });
  const firstPaint = Date.now() - started;
  const mounted = await page.evaluate(
    (v) => document.querySelectorAll(v === "feed" ? ".feed-post" : ".direct-message").length,
    view,
  );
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
  const after = await page.evaluate(
    (v) => document.querySelectorAll(v === "feed" ? ".feed-post" : ".direct-message").length,
    view,
  );
  console.log(
    `${view}: first rows after ${firstPaint} ms, ${mounted} rows mounted of 2000 (${after} after scrolling)`,
    summary(times),
  );
  await page.close();
}

await bench.close();
