// The local Steam library and the server view on the demo.
import fs from "node:fs";
import path from "node:path";
import { here, sleep, expect, expectEqual, tempHome } from "../harness.mjs";
import { pageText, enterDemo, findGateway, gatewayCall } from "../page.mjs";

export const checks = {};

// A Steam tree under a temporary HOME (the fixture manifests, a library index and a recording steam.sh):
// Settings lists the installed games by name, search filters them, and Play hands the AppID to the launcher.
// Then the server view on the demo: a declined confirmation and a wrong-case Town name change nothing.
function steamTree(home) {
  const root = path.join(home.dir, ".local/share/Steam");
  const apps = path.join(root, "steamapps");
  fs.mkdirSync(apps, { recursive: true });
  const fixtures = path.join(here, "../steam/fixtures");
  for (const name of fs.readdirSync(fixtures).filter((n) => /^appmanifest_\d+\.acf$/.test(n))) {
    fs.copyFileSync(path.join(fixtures, name), path.join(apps, name));
  }
  fs.writeFileSync(
    path.join(apps, "libraryfolders.vdf"),
    `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${root}"\n\t}\n}\n`,
  );
  const record = path.join(home.dir, "launches.txt");
  fs.writeFileSync(path.join(root, "steam.sh"), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${record}'\n`, { mode: 0o755 });
  return record;
}

checks.page_steam = async ({ start }) => {
  const home = tempHome();
  const record = steamTree(home);
  const app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await app.waitFor(pageText("From your people"));
  await app.evaluate(`document.querySelector(".sw-account").click()`);
  await app.waitFor(pageText("6 installed games found locally"), 20000);
  await app.evaluate(`document.querySelector(".steam-library-disclosure summary").click()`);
  const names = `[...document.querySelectorAll(".steam-library-row strong")].map((s) => s.firstChild.textContent)`;
  await app.waitFor(`${names}.length === 6`);
  expectEqual(
    await app.evaluate(names),
    [
      "7 Days to Die Dedicated Server",
      "Automobilista 2 - Dedicated Server",
      "Counter-Strike: Condition Zero",
      "Deathmatch Classic",
      "Half-Life Dedicated Server",
      "Steamworks Common Redistributables",
    ],
    "the fixture games by name",
  );
  // With QUILLORA_E2E_SHOTS set: the card at the smallest desktop window and at a narrow one.
  const shots = process.env.QUILLORA_E2E_SHOTS;
  const shootAt = async (name, scrollTo) => {
    if (!shots) return;
    for (const [width, height] of [
      [1080, 700],
      [700, 800],
    ]) {
      await app.cdp("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
      await sleep(400);
      if (scrollTo) await app.evaluate(`document.querySelector(${JSON.stringify(scrollTo)})?.scrollIntoView(), true`);
      await sleep(200);
      const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(path.join(shots, `${name}-${width}x${height}.png`), Buffer.from(shot.data, "base64"));
    }
    await app.cdp("Emulation.clearDeviceMetricsOverride");
  };
  await shootAt("steam-card", "#steam-integration");
  await shootAt("steam-library", ".steam-library-disclosure");
  // Search (a native input event, as typing sends) over names and AppIDs.
  const search = async (text) => {
    await app.evaluate(
      `(() => { const input = document.querySelector(".steam-library-search input"); input.focus(); input.select(); return true; })()`,
    );
    await app.cdp("Input.insertText", { text });
  };
  await search("dedicated");
  await app.waitFor(`${names}.length === 3`);
  await search("294420");
  await app.waitFor(`JSON.stringify(${names}) === JSON.stringify(["7 Days to Die Dedicated Server"])`);
  await search("deathmatch");
  await app.waitFor(`JSON.stringify(${names}) === JSON.stringify(["Deathmatch Classic"])`);
  await app.evaluate(`[...document.querySelectorAll(".steam-library-row button")][0].click()`);
  await app.waitFor(pageText("Launch request sent to Steam for Deathmatch Classic"), 15000);
  for (let i = 0; i < 50 && !fs.existsSync(record); i++) await sleep(100);
  expectEqual(fs.readFileSync(record, "utf8"), "-applaunch 40\n", "the launcher's arguments");

  // The server view on the demo, with nobody online so that disruptive controls are open.
  expect(await app.evaluate(findGateway), "the page's gateway");
  await gatewayCall(app, `await g.commit((draft) => { draft.town.server.playersOnline = 0; }); return true;`);
  await app.evaluate(
    `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Server").click()`,
  );
  await app.waitFor(pageText("Demonstration server"), 15000);
  await shootAt("server", null);
  await app.evaluate(
    `(() => { window.__confirms = []; window.confirm = (text) => { window.__confirms.push(text); return false; }; return true; })()`,
  );
  const tab = (name) =>
    `[...document.querySelectorAll(".game-admin-tabs button")].find((b) => b.textContent === ${JSON.stringify(name)}).click()`;
  await app.evaluate(tab("Console"));
  await app.evaluate(`document.querySelector(".server-console-input input").focus()`);
  await app.cdp("Input.insertText", { text: "/kick Wick" });
  await app.evaluate(`document.querySelector(".server-console-input button").click()`);
  await app.waitFor("window.__confirms.length === 1");
  expectEqual(
    await app.evaluate("window.__confirms"),
    ["Send destructive game command “/kick Wick”?"],
    "the confirmation",
  );
  await sleep(500);
  expect(!(await app.evaluate(pageText("Game command queued and audited"))), "a declined command was sent");
  expectEqual(
    await app.evaluate(`document.querySelector(".server-console-input input").value`),
    "/kick Wick",
    "the declined command stays typed",
  );
  await app.evaluate(tab("Settings"));
  await app.evaluate(`document.querySelector(".world-reset input").focus()`);
  await app.cdp("Input.insertText", { text: "sunday survivors" });
  expectEqual(
    await app.evaluate(`document.querySelector(".world-reset button").disabled`),
    true,
    "reset with a wrong-case name",
  );
  await app.evaluate(`document.querySelector(".world-reset button").click()`);
  await sleep(500);
  expect(!(await app.evaluate(pageText("Protected world reset queued"))), "a wrong-case name reset the world");
  await shootAt("server-settings", ".world-reset");
  if (shots) {
    await gatewayCall(app, `await g.navigate("timeline"); return true;`);
    await app.waitFor(pageText("Every brave change gets an undo button."));
    await shootAt("timeline", null);
    await gatewayCall(app, `await g.navigate("mods"); return true;`);
    await app.waitFor(pageText("7DTD CLOSED BETA"));
    await shootAt("mods", null);
  }
  await app.stop();
};
