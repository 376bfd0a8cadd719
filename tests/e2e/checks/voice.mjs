// Voice: the voice engine inside the host's web engine, and the Voice view signed in.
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
  hearsVoice,
  expectJoinPaths,
} from "../service.mjs";

export const checks = {};

// The voice engine inside our web engine (Chromium 102): an encrypted room on the fake service's loopback
// room server with a headless Chromium member; each decrypts and hears the other, and sees the other speak.
checks.voice_in_host = async ({ start }) => {
  const fake = await startFakeService({ media: true });
  const voicePage = await serveVoicePage();
  let member;
  try {
    const app = await start({
      env: { QUILLORA_TEST_ALLOW_NAVIGATION: "1", QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MEDIA_FLAGS.join(" ") },
    });
    await app.cdp("Page.enable");
    await app.cdp("Page.navigate", { url: voicePage.url });
    await app.waitFor(`"voiceHarness" in window`, 20000);
    expectEqual(
      await app.evaluate(`window.voiceHarness.join(${JSON.stringify(await memberGrant(fake, "u-owner"))})`),
      true,
      "encrypted join in the host",
    );
    member = await voiceParticipant(voicePage.url);
    expectEqual(
      await member.page.evaluate((g) => window.voiceHarness.join(g), await memberGrant(fake, "u-friend")),
      true,
      "encrypted join in Chromium",
    );
    await app.waitFor(hearsVoice("u-friend"), 30000);
    await member.page.waitForFunction(hearsVoice("u-owner"), undefined, { timeout: 30000 });
    await app.waitFor(
      `window.voiceHarness.updates.some((u) => (u.activeSpeakerIds ?? []).includes("u-friend"))`,
      20000,
    );
    await app.evaluate(`window.voiceHarness.leave().then(() => true)`);
    expectEqual(
      await app.evaluate(`window.voiceHarness.updates.at(-1)`),
      { status: "ready", encrypted: false, activeSpeakerIds: [] },
      "leave",
    );
    await expectJoinPaths(fake, { "u-owner": "/rtc", "u-friend": "/rtc/v1" });
    await app.stop();
  } finally {
    await member?.close();
    voicePage.close();
    fake.stop();
  }
};
checks.voice_in_host.budgetMs = 220000;
// Builds the voice test page and starts a room server and a Chromium member; leaves the own page for the
// voice test page (a test-hook navigation).
Object.assign(checks.voice_in_host, { testHooks: true, ctestTimeout: 240 });

// The whole path in the real program: signed in against the fake service, a room joined from the Voice
// view, a headless Chromium member in the same room; the page shows that member speaking, the member hears
// the page, and leaving tells the service.
checks.page_voice = async ({ start }) => {
  const fake = await startFakeService({ media: true });
  const voicePage = await serveVoicePage();
  let member;
  try {
    const app = await start({ env: { QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MEDIA_FLAGS.join(" ") } });
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);
    await app.evaluate(
      `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Voice").click(), true`,
    );
    await app.waitFor(pageText("Choose a room. Voice connects only when you join."), 20000);
    const room = `[...document.querySelectorAll(".voice-room")].find((card) => card.querySelector("h2")?.textContent === "Game night")`;
    await clickAt(app, `${room}.querySelector(".room-action")`);
    await app.waitFor(`${room}.classList.contains("joined") && ${pageText("end-to-end encrypted")}`, 30000);

    member = await voiceParticipant(voicePage.url);
    expectEqual(
      await member.page.evaluate((g) => window.voiceHarness.join(g), await memberGrant(fake, "u-friend")),
      true,
      "the member's encrypted join",
    );
    // The member's fake microphone sounds; the page marks the member speaking, and the member hears the page.
    // Generous: on a loaded machine the first audible frames can take a while through the room server.
    await app.waitFor(
      `[...${room}.querySelectorAll(".room-people li")].some((li) => li.textContent.includes("Wick Ashford") && li.textContent.includes("Speaking"))`,
      60000,
    );
    await member.page.waitForFunction(hearsVoice("u-owner"), undefined, { timeout: 60000 });
    if (process.env.QUILLORA_E2E_SHOTS) {
      const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(path.join(process.env.QUILLORA_E2E_SHOTS, "voice-call.png"), Buffer.from(shot.data, "base64"));
    }

    await clickAt(app, `${room}.querySelector(".room-action")`);
    await app.waitFor(`!${room}.classList.contains("joined")`, 20000);
    // The media closes first; the service hears of the leave right after.
    const left = (log) =>
      log.some((entry) => entry.method === "DELETE" && entry.path === "/towns/town-ember/voice/leave");
    let log = [];
    for (let i = 0; i < 100 && !left(log); i++) {
      await sleep(100);
      log = await fake.control("GET", "log");
    }
    expect(left(log), "the leave reached the service");
    await expectJoinPaths(fake, { "u-owner": "/rtc", "u-friend": "/rtc/v1" });
    await app.stop();
  } finally {
    await member?.close();
    voicePage.close();
    fake.stop();
  }
};
checks.page_voice.budgetMs = 220000;
// Signs in against the fake service like page_signed_in; builds the voice test page, starts a room server
// and a Chromium member.
Object.assign(checks.page_voice, { testHooks: true, ctestTimeout: 240 });
