// The page on the offline demo: the splash and the stored demo, the app frame, and the demo domains.
import fs from "node:fs";
import path from "node:path";
import { binary, sleep, expect, expectEqual, tempHome, niceOfTree } from "../harness.mjs";
import { pageText, enterDemo, findGateway, gatewayCall } from "../page.mjs";

export const checks = {};

checks.page_demo = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  // The splash shows before the app module: watch for it across a reload.
  await app.cdp("Page.enable");
  await app.cdp("Page.addScriptToEvaluateOnNewDocument", {
    source: `sessionStorage.setItem("e2e-injected", "1"); new MutationObserver(() => {
    if (document.body && document.body.innerText.includes("Opening your Town…")) sessionStorage.setItem("e2e-splash", "seen");
  }).observe(document, { childList: true, subtree: true, characterData: true });`,
  });
  await app.cdp("Page.reload");
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload"`);
  await app.waitFor(pageText("Come back to Town."), 30000);
  expectEqual(
    await app.evaluate(`[sessionStorage.getItem("e2e-injected"), sessionStorage.getItem("e2e-splash")]`),
    ["1", "seen"],
    "splash before the sign-in screen",
  );
  await enterDemo(app, pageText("Sunday Survivors"));
  await sleep(500); // past the 120 ms save
  await app.stop();
  // The demo record lives in the host's store file, and the next start opens the demo where it was.
  const file = path.join(home.env.XDG_DATA_HOME, "com.quillora.portal", "quillora.prototype.json");
  const stored = JSON.parse(fs.readFileSync(file, "utf8"))["quillora.prototype.state.v1"];
  expect(stored && stored.version === 1, `stored record: ${JSON.stringify(stored)?.slice(0, 200)}`);
  app = await start({ home });
  await app.waitFor(pageText("Sunday Survivors"), 30000);
  expect(!(await app.evaluate(pageText("Explore the interactive demo"))), "onboarding stays complete after a restart");
  await app.stop();
};

// The app frame on the demo: every rail destination, Settings' run-at-startup toggle and its autostart
// entry, and screenshots of Tonight and Settings (saved next to the binary, under e2e-shots/).
checks.page_frame = async ({ start }) => {
  const home = tempHome();
  const app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await app.waitFor(pageText("From your people"));
  const shots = path.join(path.dirname(binary), "e2e-shots");
  fs.mkdirSync(shots, { recursive: true });
  const shoot = async (name) => {
    const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(shot.data, "base64"));
  };
  await shoot("tonight");
  const rail = (label) => `(() => {
    const button = [...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === ${JSON.stringify(label)});
    if (!button) return false;
    button.click();
    return true;
  })()`;
  const destinations = [
    ["Voice", "Offline demo · No microphone is accessed."],
    ["Feed", "Share something with"],
    ["Watch", "No streams right now"],
    ["Game Spaces", "A place at the table."],
    ["Events", "Put the next good night on the map."],
    ["Chats", "Private conversations"],
    ["Roads", "Your people can travel without becoming public."],
    ["Server", "Demonstration server"],
    ["Tonight", "From your people"],
  ];
  for (const [label, text] of destinations) {
    expect(await app.evaluate(rail(label)), `rail button ${label}`);
    await app.waitFor(pageText(text));
    if (label === "Watch") {
      await app.evaluate(
        `document.querySelector("dialog[open] .sw-dialog-foot button, dialog[open] header button").click()`,
      );
      await app.waitFor(`!document.querySelector("dialog[open]")`);
    }
  }
  // Settings: the run-at-startup toggle writes and removes the autostart entry through the host.
  await app.evaluate(`document.querySelector(".sw-account").click()`);
  await app.waitFor(pageText("Stay useful without becoming noisy"));
  await sleep(300);
  await shoot("settings");
  // "Check now" reaches the title bar's update panel, which exists inside the desktop host.
  await app.evaluate(
    `[...document.querySelectorAll(".setting-item button")].find((b) => b.textContent === "Check now").click()`,
  );
  await app.waitFor(`!!document.querySelector(".app-update-panel")`);
  await app.evaluate(`document.querySelector(".app-update-close").click()`);
  await app.waitFor(`!document.querySelector(".app-update-panel")`);
  const entry = path.join(home.env.XDG_CONFIG_HOME, "autostart", "Quillora.desktop");
  const toggle = `document.querySelector('[role=switch][aria-label="Run at startup"]')`;
  const flip = async (checked) => {
    await app.evaluate(`${toggle}.click()`);
    await app.waitFor(`${toggle}.getAttribute("aria-checked") === ${JSON.stringify(String(checked))}`);
  };
  expectEqual(await app.evaluate(`${toggle}.getAttribute("aria-checked")`), "true", "run at startup starts on");
  await flip(false);
  expect(!fs.existsSync(entry), "no autostart entry after turning it off");
  await flip(true);
  expect(fs.existsSync(entry), "the autostart entry is written");
  const text = fs.readFileSync(entry, "utf8");
  expect(text.includes("[Desktop Entry]") && text.includes("Exec="), `autostart entry: ${text}`);
  await app.waitFor(pageText("Quillora will start with Linux"));
  await flip(false);
  expect(!fs.existsSync(entry), "the autostart entry is removed");
  await app.waitFor(pageText("Linux startup disabled"));
  // The smallest desktop window: the compact rail fits without scrolling.
  await app.cdp("Emulation.setDeviceMetricsOverride", {
    width: 1080,
    height: 700,
    deviceScaleFactor: 1,
    mobile: false,
  });
  await app.evaluate(`document.querySelector(".sw-nav-list button").click()`);
  await app.waitFor(
    `document.querySelector(".switchboard-shell").dataset.size === "compact" && ${pageText("From your people")}`,
  );
  await sleep(300);
  await shoot("tonight-1080x700");
  const railSize = await app.evaluate(
    `(() => { const nav = document.querySelector(".sw-nav"); return [nav.scrollHeight, nav.clientHeight]; })()`,
  );
  expect(railSize[0] <= railSize[1], `the compact rail scrolls at 1080×700: ${railSize}`);
  await app.cdp("Emulation.clearDeviceMetricsOverride");
  // At a 130 % display scale the zoomed shell still fills the window (compact layout at 1440 / 1.3 px).
  await app.evaluate(
    `[...document.querySelectorAll(".sw-nav-footer button")].find((b) => b.textContent.includes("Settings & tools")).click()`,
  );
  await app.waitFor(`!!document.querySelector("dialog[open]")`);
  await app.evaluate(
    `[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "130%").click()`,
  );
  await app.waitFor(`document.querySelector(".switchboard-shell").dataset.size === "compact"`);
  await app.evaluate(`document.querySelector("dialog[open] header button").click()`);
  await app.evaluate(`document.querySelector(".sw-nav-list button").click()`);
  await app.waitFor(pageText("From your people"));
  await sleep(300);
  await shoot("tonight-scale-130");
  const corners = await app.evaluate(`[
    !!document.elementFromPoint(innerWidth - 4, innerHeight - 4)?.closest(".sw-voice-strip"),
    !!document.elementFromPoint(innerWidth - 4, innerHeight / 2)?.closest(".sw-presence-slot"),
  ]`);
  expectEqual(corners, [true, true], "the zoomed shell reaches the window's right and bottom edges");
  await app.stop();
};

// Each demo domain's main actions through the page's gateway, and their results after a restart.
checks.demo_domains = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, pageText("Sunday Survivors"));
  await app.waitFor(findGateway);
  const priorityChecked = process.getuid() === 0;
  const niceIs = async (value) => {
    for (let i = 0; i < 50; i++) {
      if (niceOfTree(app.child.pid).nice.every((n) => n.nice === value)) return;
      await sleep(100);
    }
    throw new Error(`the process tree is not at nice ${value}`);
  };

  const seen = await gatewayCall(
    app,
    `
    const out = {};
    const townId = (await g.load()).town.id;
    const refused = (promise) => promise.then(() => "accepted", (error) => error.message);
    // Campaign tables and the tabletop.
    const table = await g.createCampaignTable({ name: "E2E Keep", voiceRoomId: "quiet" });
    const spaceId = table.space.id;
    const session = await g.createGameSpaceSession(spaceId, { title: "Night one", startsAt: new Date().toISOString() });
    await g.startGameSpaceSession(spaceId, session.id);
    out.roll = (await g.rollGameSpaceDice(spaceId, "2d6+3")).kind;
    out.badRoll = await refused(g.rollGameSpaceDice(spaceId, "1d0"));
    await g.wrapGameSpaceSession(spaceId, session.id, "E2E highlight");
    out.dates = (await g.loadGameSpaceSessionMemory(spaceId, session.id)).dateOptions.length;
    await g.updateGameSpaceSessionMemory(spaceId, session.id, { expectedRevision: 1, body: "E2E recap body" });
    out.stale = await refused(g.updateGameSpaceSessionMemory(spaceId, session.id, { expectedRevision: 1, body: "late" }));
    await g.publishGameSpaceSessionMemory(spaceId, session.id);
    const board = await g.changeTabletop(townId, spaceId, { kind: "create_scene", sceneId: "scene-e2e", nonce: crypto.randomUUID(), expectedRevision: 0, value: { name: "Hall" } });
    out.board = board.revision;
    // Voice and a game stream.
    await g.joinVoice("lounge");
    await g.setMuted(true);
    await g.startScreenShare(true);
    const inCall = (await g.load()).voice;
    out.call = [inCall.connection, inCall.roomId, inCall.streams.filter((s) => s.local).length];
    return out;
  `,
  );
  expectEqual(
    seen,
    {
      roll: "roll",
      badRoll: "Use a roll such as 1d20, 2d6+3, or 4d8-2",
      dates: 3,
      stale: "Someone else updated this memory. Reload before saving again.",
      board: 1,
      call: ["connected", "lounge", 1],
    },
    "tables and voice",
  );
  if (priorityChecked) await niceIs(-5);

  const admin = await gatewayCall(
    app,
    `
    const out = {};
    await g.leaveVoice();
    out.streamsAfterLeave = (await g.load()).voice.streams.length;
    await g.joinVoice("lounge");
    // Administration and the game server.
    await g.createVoiceRoom("E2E Room");
    await g.updateTownIdentity("E2E Town", "Made end to end", "#70e7b5");
    await g.createTownRole({ name: "E2E Role", description: "", icon: "star", accent: "#fff", position: 20, permissions: ["manage_events"], isDefault: false });
    out.ban = await g.banMember("dace", "e2e ban");
    await g.setScenario("dependency");
    await g.beginModChange(["fabric-api"]);
    await g.runModChange();
    await g.powerServer("restart");
    out.join = await g.joinGame().then((outcome) => outcome, (error) => error.message);
    // Feed, events, rallies and Roads.
    await g.createFeedPost({ body: "E2E post" });
    await g.replyToPost("post-update", "E2E reply");
    await g.createCrossroadsEvent({ title: "E2E monthly", startsAt: new Date(2027, 0, 31, 19, 0).toISOString(), durationMinutes: 60,
      recurrence: { frequency: "monthly", interval: 1, byWeekdays: [], occurrenceCount: 2 } });
    const rally = await g.createRally("now");
    out.ended = await g.endRally(rally);
    const capital = (await g.load()).townDirectory.find((town) => town.isCapital);
    await g.proposeHighway(capital.id);
    return out;
  `,
  );
  expect(admin.streamsAfterLeave === 0, "leaving voice ends the local stream");
  expect(admin.ban === true && admin.ended === true, `ban and rally: ${JSON.stringify(admin)}`);
  expect(
    typeof admin.join === "string" && /Steam/.test(admin.join),
    `joinGame without Steam answers the host's sentence: ${admin.join}`,
  );
  if (priorityChecked) await niceIs(0);
  await app.waitFor(pageText("E2E Town"));
  await sleep(500); // past the 120 ms save
  await app.stop();

  app = await start({ home });
  await app.waitFor(pageText("E2E Town"), 30000);
  await app.waitFor(findGateway);
  const after = await gatewayCall(
    app,
    `
    const s = await g.load();
    const change = s.activeChange;
    const monthly = s.town.events.filter((e) => e.title === "E2E monthly").map((e) => new Date(e.startsAt).getDate());
    return {
      gameSpaces: s.town.gameSpaces.map((space) => space.name),
      recap: s.town.recaps.find((r) => r.title === "Night one")?.highlight,
      posts: s.town.feed.filter((p) => p.body === "E2E post" || p.body === "E2E recap body").length,
      reply: s.town.feed.find((p) => p.id === "post-update").replies.some((r) => r.body === "E2E reply"),
      voice: [s.voice.connection, s.voice.roomId, s.voice.muted, s.voice.streams.length],
      room: s.town.voiceRooms.some((r) => r.name === "E2E Room"),
      role: s.town.roles.some((r) => r.name === "E2E Role"),
      ban: s.townBans.map((b) => b.userId),
      change: [change.stage, change.progress, change.checks.find((c) => c.state === "failed")?.id],
      server: s.town.server.state,
      monthly,
      rally: s.town.recaps.some((r) => r.title === "Jump in now"),
      highways: s.highways.map((h) => h.state),
    };
  `,
  );
  expectEqual(
    after,
    {
      gameSpaces: ["E2E Keep"],
      recap: "E2E recap body",
      posts: 2,
      reply: true,
      voice: ["connected", "lounge", true, 0],
      room: true,
      role: true,
      ban: ["dace"],
      change: ["complete", 100, "scan"],
      server: "running",
      monthly: [31, 28],
      rally: true,
      highways: ["proposed", "active"],
    },
    "after a restart (the proposed Road, then the seed's own)",
  );
  await app.stop();
};
