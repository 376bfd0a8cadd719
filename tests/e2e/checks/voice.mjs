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
import { nativeMember, disposeNative } from "../native.mjs";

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
// view; a page that starts again after its renderer ended mid-call ends that call on the service and says
// why; joined again, a headless Chromium member in the same room: the page shows that member speaking, the
// member hears the page, and leaving tells the service.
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
    const joinRoom = async () => {
      await clickAt(app, `${room}.querySelector(".room-action")`);
      await app.waitFor(`${room}.classList.contains("joined") && ${pageText("end-to-end encrypted")}`, 30000);
    };
    const left = (entry) => entry.method === "DELETE" && entry.path === "/towns/town-ember/voice/leave";
    const leaves = async () => (await fake.control("GET", "log")).filter(left).length;
    await joinRoom();

    // The page's renderer ends in the middle of the call and the program loads the page again: the new page
    // takes the user out of the room on the service and says why in the Voice view.
    app.allowConsole = true;
    await app.cdp("Page.crash").catch(() => undefined);
    await app.waitFor(`!!document.querySelector(".sw-nav-list")`, 40000);
    app.allowConsole = false;
    await app.evaluate(
      `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Voice").click(), true`,
    );
    await app.waitFor(
      pageText("Your voice call in Game night ended because Quillora's page restarted. Join the room again to talk."),
      20000,
    );
    if (process.env.QUILLORA_E2E_SHOTS) {
      const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(
        path.join(process.env.QUILLORA_E2E_SHOTS, "voice-restarted.png"),
        Buffer.from(shot.data, "base64"),
      );
      await app.cdp("Emulation.setDeviceMetricsOverride", {
        width: 1080,
        height: 700,
        deviceScaleFactor: 1,
        mobile: false,
      });
      await sleep(300);
      const small = await app.cdp("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(
        path.join(process.env.QUILLORA_E2E_SHOTS, "voice-restarted-1080x700.png"),
        Buffer.from(small.data, "base64"),
      );
      await app.cdp("Emulation.clearDeviceMetricsOverride");
    }
    expectEqual(await leaves(), 1, "the new page told the service the call ended");
    expect(
      await app.evaluate(`!${room}.classList.contains("joined") && !${room}.innerText.includes("Corin Vale")`),
      "the room is not joined, and the service no longer lists the user in it",
    );

    // The new page joins again; a member joins after it.
    await joinRoom();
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
    for (let i = 0; i < 100 && (await leaves()) < 2; i++) await sleep(100);
    expectEqual(await leaves(), 2, "the leave reached the service");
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

// Native members beside the voice engine in our web engine (Chromium 102, which receives on a connection
// of its own): a member with a wrong key sounds in the room; a member who joins after it and one who
// leaves and comes back are each heard by the page, and hear it; the wrong key decodes silence.
checks.voice_native_members = async ({ start }) => {
  const fake = await startFakeService({ media: true });
  const voicePage = await serveVoicePage();
  const natives = [];
  const lease = async () => {
    const answer = await fake.control("POST", "stream-lease", {
      town_id: "town-ember",
      room_id: "room-ember-game",
      user_id: "u-friend",
    });
    if (!answer?.lease_id) throw new Error(`the stream lease was refused: ${JSON.stringify(answer)}`);
  };
  const join = async (userId, options = {}) => {
    const grant = await memberGrant(fake, userId);
    const member = await nativeMember(grant, options.wrongKey ? "a wrong key" : grant.e2eeKey, options).catch(
      async (error) => {
        // What the room server did with this member, and which requests it took long to answer.
        const log = (await fake.control("GET", "media-log")).filter(
          (entry) => entry.identity === userId || entry.type === "slow",
        );
        throw new Error(`${userId} could not join: ${error.message}; the room server logged ${JSON.stringify(log)}`);
      },
    );
    natives.push(member);
    return member;
  };
  // The page's decoded energy from a member's current track, -1 while it has none.
  const energy = (identity) =>
    app.evaluate(
      `window.voiceHarness.received().then((list) => list.find((e) => e.identity === ${JSON.stringify(identity)})?.totalAudioEnergy ?? -1)`,
    );
  const heardByPage = async (identity, what) => {
    await app.waitFor(hearsVoice(identity), 40000).catch(async (error) => {
      const list = await app.evaluate(`window.voiceHarness.received()`);
      const subscribed = await app.evaluate(`window.voiceHarness.subscribed()`);
      const updates = await app.evaluate(`window.voiceHarness.updates.filter((u) => u.status || u.error)`);
      throw new Error(
        `${what}: ${error.message}; the page's renderer crashed ${crashes} times; the page received ${JSON.stringify(list)}, subscribed ${JSON.stringify(subscribed)}, reported ${JSON.stringify(updates)}`,
      );
    });
  };
  const hearsPage = async (member, what) => {
    for (let i = 0; i < 400 && !((member.peaks.get("u-owner") ?? 0) > 1000); i++) await sleep(100);
    expect((member.peaks.get("u-owner") ?? 0) > 1000, `${what}: the member hears the page`);
  };
  let app;
  let crashes = 0;
  try {
    app = await start({
      env: { QUILLORA_TEST_ALLOW_NAVIGATION: "1", QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MEDIA_FLAGS.join(" ") },
    });
    // The SDK logs each undecryptable frame of the wrong key as an error; that is what this check makes.
    app.allowConsole = true;
    app.onCdp("Inspector.targetCrashed", () => (crashes += 1));
    await app.cdp("Inspector.enable");
    await app.cdp("Page.enable");
    await app.cdp("Page.navigate", { url: voicePage.url });
    await app.waitFor(`"voiceHarness" in window`, 20000);
    expectEqual(
      await app.evaluate(`window.voiceHarness.join(${JSON.stringify(await memberGrant(fake, "u-owner"))})`),
      true,
      "encrypted join in the host",
    );
    const [friend] = await Promise.all([
      join("u-friend", { screen: "h264", beforeScreen: lease }),
      join("u-moderator", { wrongKey: true }),
    ]);
    await heardByPage("u-friend", "the first member");
    await hearsPage(friend, "the first member");

    const late = await join("u-newcomer");
    await heardByPage("u-newcomer", "the late joiner");
    await hearsPage(late, "the late joiner");

    await friend.leave();
    await app.waitFor(
      `window.voiceHarness.received().then((list) => !list.some((e) => e.identity === "u-friend"))`,
      20000,
    );
    const back = await join("u-friend");
    await heardByPage("u-friend", "the member who came back");
    await hearsPage(back, "the member who came back");

    // The wrong key's voice arrives (the page names the member it cannot decrypt) and decodes to silence,
    // in the page and in a member with the right key.
    await app.waitFor(`window.voiceHarness.updates.some((u) => (u.error ?? "").includes("Tamber Reed"))`, 20000);
    expectEqual(await energy("u-moderator"), 0, "the wrong key decodes silence in the page");
    expectEqual(late.peaks.get("u-moderator") ?? 0, 0, "the wrong key decodes silence in a member");
    await expectJoinPaths(fake, { "u-owner": "/rtc" });
    await app.stop();
  } finally {
    await Promise.all(natives.map((member) => member.leave()));
    await disposeNative();
    voicePage.close();
    fake.stop();
  }
};
checks.voice_native_members.budgetMs = 280000;
// Like voice_in_host, with native members instead of a Chromium one.
Object.assign(checks.voice_native_members, { testHooks: true, ctestTimeout: 300 });
