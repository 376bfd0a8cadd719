// Game streams: Watch and sharing, signed in.
import fs from "node:fs";
import path from "node:path";
import { sleep, expect, expectEqual } from "../harness.mjs";
import { pageText, clickAt } from "../page.mjs";
import {
  startFakeService,
  pointPageAt,
  signIn,
  FAKE_MEDIA_FLAGS,
  serveVoicePage,
  voiceParticipant,
  memberGrant,
  expectJoinPaths,
} from "../service.mjs";

export const checks = {};

const watchButton = `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Watch")`;
const selectedFrameShown = `(() => { const v = document.querySelector(".watch-tile.selected video"); return !!v && v.videoWidth > 0; })()`;

/** Opens Watch; `leaseId` is the stream it must show first. Resolves once the selected tile shows a frame. */
async function openWatch(app, { leaseId, frame = true } = {}) {
  for (let i = 0; i < 50 && !(await app.evaluate(`!!document.querySelector(".stream-viewer")`)); i++) {
    await clickAt(app, watchButton);
    await sleep(300);
  }
  if (leaseId)
    await app.waitFor(`!!document.querySelector('.watch-tile.selected[data-stream-id="${leaseId}"]')`, 20000);
  if (frame) await app.waitFor(selectedFrameShown, 40000);
}

const shoot = async (app, name) => {
  if (!process.env.QUILLORA_E2E_SHOTS) return;
  const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
  fs.writeFileSync(path.join(process.env.QUILLORA_E2E_SHOTS, name), Buffer.from(shot.data, "base64"));
};

// Game streams in the real program. The fixture stream nobody publishes shows the fake service's moving
// test picture in Watch, below a title bar that stays usable. Then a headless Chromium member shares its
// (fake) screen under a stream lease; the signed-in page watches it in the Watch overlay (a decoded frame
// in a watch-only room), then joins that room and shares its own (fake) capture, which the member receives
// and decodes.
checks.page_stream = async ({ start }) => {
  const fake = await startFakeService({ media: true });
  const voicePage = await serveVoicePage();
  let member;
  try {
    const app = await start({ env: { QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MEDIA_FLAGS.join(" ") } });
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);

    await app.waitFor(`${pageText("Wick Ashford")}`, 20000);
    await openWatch(app);
    // The picture moves, and the title bar's buttons are on top of Watch, not under it.
    const picture = `document.querySelector(".watch-tile.selected video")`;
    const shownFrames = `${picture}.getVideoPlaybackQuality().totalVideoFrames`;
    const firstFrames = await app.evaluate(shownFrames);
    await app.waitFor(`${shownFrames} >= ${firstFrames + 10}`, 20000);
    expectEqual(
      await app.evaluate(`(() => {
        const close = document.querySelector(".window-close").getBoundingClientRect();
        return document.elementFromPoint(close.x + close.width / 2, close.y + close.height / 2)?.closest("button")?.getAttribute("aria-label");
      })()`),
      await app.evaluate(`document.querySelector(".window-close").getAttribute("aria-label")`),
      "the title bar's close button is on top while Watch is open",
    );
    await shoot(app, "watch-test-picture.png");
    if (process.env.QUILLORA_E2E_SHOTS) {
      const small = { width: 1080, height: 700, deviceScaleFactor: 1, mobile: false };
      await app.cdp("Emulation.setDeviceMetricsOverride", small);
      await app.evaluate(
        `document.querySelector(".stream-viewer").dispatchEvent(new PointerEvent("pointermove", { bubbles: true })), true`,
      );
      await sleep(300);
      await shoot(app, "watch-test-picture-1080x700.png");
      await app.cdp("Emulation.clearDeviceMetricsOverride");
    }
    await app.evaluate(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })), true`);
    await app.waitFor(`!document.querySelector(".stream-viewer")`, 10000);

    member = await voiceParticipant(voicePage.url);
    expectEqual(
      await member.page.evaluate(
        (g) => window.voiceHarness.join(g, { muted: true }),
        await memberGrant(fake, "u-friend"),
      ),
      true,
      "the member's encrypted join",
    );
    const { lease_id: leaseId } = await fake.control("POST", "stream-lease", {
      town_id: "town-ember",
      room_id: "room-ember-game",
      user_id: "u-friend",
    });

    // Watch opens on the member's stream before it has a picture: after its deadline it says the stream
    // did not start. Once the member streams, Try again shows it, decoded in a watch-only room.
    await openWatch(app, { leaseId, frame: false });
    await app.waitFor(`${pageText("Wick Ashford’s stream did not start.")}`, 40000);
    expect(!(await app.evaluate(selectedFrameShown)), "no frame before the member streams");
    await shoot(app, "watch-not-started.png");
    expectEqual(
      await member.page.evaluate(() => window.voiceHarness.startStream(false, "efficient")),
      true,
      "the member streams",
    );
    await clickAt(
      app,
      `[...document.querySelectorAll(".watch-stalled button")].find((b) => b.textContent.includes("Try again"))`,
    );
    await app.waitFor(`!document.querySelector(".watch-stalled")`, 5000);
    await app.waitFor(selectedFrameShown, 40000);
    expect(
      (await app.evaluate(`document.querySelector(".watch-tile.selected")?.getAttribute("aria-label")`)) ===
        "Select Wick Ashford's stream",
      "the member's stream is the one shown",
    );
    await shoot(app, "watch-stream.png");
    await app.evaluate(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })), true`);
    await app.waitFor(`!document.querySelector(".stream-viewer")`, 10000);

    // The page joins the member's room and shares its own capture; the member receives it.
    await app.evaluate(
      `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Voice").click(), true`,
    );
    const room = `[...document.querySelectorAll(".voice-room")].find((card) => card.querySelector("h2")?.textContent === "Game night")`;
    await app.waitFor(`!!${room}`, 20000);
    await clickAt(app, `${room}.querySelector(".room-action")`);
    await app.waitFor(`${room}.classList.contains("joined") && ${pageText("end-to-end encrypted")}`, 30000);
    await member.page.evaluate(() => window.voiceHarness.leave());
    await fake.control("POST", "stream-lease-end", { town_id: "town-ember", user_id: "u-friend" });
    await member.close();
    member = await voiceParticipant(voicePage.url);
    expectEqual(
      await member.page.evaluate(
        (g) => window.voiceHarness.join(g, { muted: true }),
        await memberGrant(fake, "u-friend"),
      ),
      true,
      "the member rejoins to watch",
    );
    await app.waitFor(`!!document.querySelector(".stream-start:not([disabled])")`, 30000);
    await clickAt(app, `document.querySelector(".stream-start")`);
    await app.waitFor(`${pageText("You are live")}`, 30000);
    await member.page.waitForFunction(
      () => {
        const shown = window.voiceHarness.showStream("u-owner");
        return shown.known && shown.width > 0;
      },
      undefined,
      { timeout: 40000, polling: 250 },
    );
    const log = await fake.control("GET", "log");
    expect(
      log.some(
        (entry) =>
          entry.method === "POST" && entry.path === "/towns/town-ember/voice/room-ember-game/screen-share-lease",
      ),
      "the page asked for the room's stream lease",
    );
    expect(
      log.some((entry) => entry.method === "POST" && /\/voice\/streams\/[^/]+\/media-session$/.test(entry.path)),
      "Watch asked for a watch-only session",
    );
    await expectJoinPaths(fake, { "u-owner": "/rtc", "u-friend": "/rtc/v1" });
    await app.stop();
  } finally {
    await member?.close();
    voicePage.close();
    fake.stop();
  }
};
checks.page_stream.budgetMs = 220000;
// Like page_voice, with game streams.
Object.assign(checks.page_stream, { testHooks: true, ctestTimeout: 240 });
