// The app frame as a person uses it in the real window: the place switcher from the keyboard, drawers below
// the title bar, the demo after a restart, and two members seeing each other's posts and messages live.
import fs from "node:fs";
import path from "node:path";
import { expect, expectEqual, sleep, tempHome } from "../harness.mjs";
import { clickAt, enterDemo, findGateway, gatewayCall, pageText } from "../page.mjs";
import { pointPageAt, signIn, startFakeService } from "../service.mjs";

export const checks = {};

const shell = `!!document.querySelector(".switchboard-shell")`;
const railButton = (label) =>
  `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === ${JSON.stringify(label)})`;
const key = async (app, keyName, code, modifiers = 0, text = "") => {
  for (const type of ["keyDown", "keyUp"]) {
    await app.cdp("Input.dispatchKeyEvent", {
      type,
      key: keyName,
      code,
      modifiers,
      windowsVirtualKeyCode:
        keyName.length === 1 ? keyName.toUpperCase().charCodeAt(0) : { Enter: 13, Escape: 27, ArrowDown: 40 }[keyName],
      text: type === "keyDown" ? text : undefined,
    });
  }
};

// Ctrl+K, a few letters, Enter: the view opens; the switcher opens empty the next time. A drawer leaves the
// window's own buttons on top.
checks.page_switcher = async ({ start }) => {
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, shell);
  // Keys go to the focused page whatever other windows on the shared display do.
  await app.cdp("Emulation.setFocusEmulationEnabled", { enabled: true });
  await app.waitFor("document.hasFocus()");
  await key(app, "k", "KeyK", 2);
  await app.waitFor(
    `document.activeElement && document.activeElement.getAttribute("aria-label") === "Search destinations and Towns"`,
  );
  await app.cdp("Input.insertText", { text: "feed" });
  await key(app, "Enter", "Enter", 0, "\r");
  await app.waitFor(`!!document.querySelector(".composer-collapsed")`, 20000);
  expect(!(await app.evaluate(`!!document.querySelector("dialog[open]")`)), "the switcher closed after Enter");
  await key(app, "k", "KeyK", 2);
  await app.waitFor(`!!document.querySelector('input[aria-label="Search destinations and Towns"]')`);
  expectEqual(
    await app.evaluate(`document.querySelector('input[aria-label="Search destinations and Towns"]').value`),
    "",
    "the switcher opens empty",
  );
  await key(app, "Escape", "Escape");
  await app.waitFor(`!document.querySelector("dialog[open]")`);

  // The conversation drawer starts below the title bar: minimise, maximise and close stay reachable.
  await clickAt(
    app,
    `[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Open conversation"))`,
  );
  await app.waitFor(`!!document.querySelector('aside[aria-label="Town conversation"]')`);
  const covered = await app.evaluate(`[...document.querySelectorAll(".window-tools .window-button")].map((button) => {
    const r = button.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return button.contains(hit) ? "" : button.getAttribute("aria-label");
  }).filter(Boolean)`);
  expectEqual(covered, [], "window buttons covered by the drawer");
  await app.stop();
};

// What the demo showed before a restart it shows after it: a campaign table, a direct message and its picture.
checks.page_demo_restart = async ({ start }) => {
  const home = tempHome();
  const store = path.join(home.env.XDG_DATA_HOME, "com.quillora.portal", "quillora.prototype.json");
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, shell);
  expect(await app.evaluate(findGateway), "the page's gateway");
  const made = await gatewayCall(
    app,
    `
    const table = await g.createCampaignTable({ name: "Lantern Vault", voiceRoomId: "quiet" });
    const conversation = await g.openDirectConversation("wick");
    const bytes = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3]);
    const picture = await g.uploadDirectAttachment(conversation.id, new File([bytes], "map.png", { type: "image/png" }));
    await g.sendDirectMessage(conversation.id, "The vault map", [picture.id]);
    return { conversation: conversation.id, picture: picture.id };`,
  );
  // Kept shortly after the last operation: wait for the store file to hold it.
  for (let i = 0; i < 100; i++) {
    const text = fs.existsSync(store) ? fs.readFileSync(store, "utf8") : "";
    if (text.includes("Lantern Vault") && text.includes("The vault map") && text.includes("image/png;base64")) break;
    await sleep(100);
  }
  await app.stop();

  app = await start({ home });
  await app.waitFor(shell, 30000);
  await app.evaluate(`${railButton("Game Spaces")}.click(), true`);
  await app.waitFor(pageText("Lantern Vault"), 20000);
  expect(await app.evaluate(findGateway), "the page's gateway after the restart");
  const after = await gatewayCall(
    app,
    `
    const page = await g.loadDirectMessages(${JSON.stringify(made.conversation)});
    const file = await g.getDirectAttachment(${JSON.stringify(made.conversation)}, ${JSON.stringify(made.picture)});
    return { bodies: page.items.map((m) => m.body), bytes: [...new Uint8Array(await file.arrayBuffer())] };`,
  );
  expect(after.bodies.includes("The vault map"), `the message after a restart: ${JSON.stringify(after.bodies)}`);
  expectEqual(after.bytes, [137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3], "the picture's bytes after a restart");
  await app.stop();
};

// Another member's client: signs in through the service's API and answers JSON calls as that member.
async function memberOf(origin, email, password) {
  const base = `${origin}/api/v1/community`;
  const json = async (answer) => (answer.status === 204 ? null : answer.json());
  const login = await json(
    await fetch(`${base}/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, password, device_name: "Quillora on Windows" }),
    }),
  );
  expect(login && login.access_token, `the second member signs in: ${JSON.stringify(login)}`);
  return async (method, route, body) =>
    json(
      await fetch(`${base}${route}`, {
        method,
        headers: { Authorization: `Bearer ${login.access_token}`, "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      }),
    );
}

// Two members side by side: the program signed in as the owner sees the friend's post and direct message
// without a reload (the friend writes through the service's API, as the friend's own client does).
checks.page_two_members = async ({ start }) => {
  const fake = await startFakeService();
  try {
    const app = await start();
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);
    await app.evaluate(`${railButton("Feed")}.click(), true`);
    await app.waitFor(`!!document.querySelector(".composer-collapsed")`, 20000);
    const asFriend = await memberOf(fake.origin, "friend@quillora.test", "ember-hollow-friend");
    await asFriend("POST", "/towns/town-ember/feed", {
      request_id: "friend-post-1",
      body: "Friend's lantern run",
      kind: "message",
      attachment_ids: [],
    });
    await app.waitFor(pageText("Friend's lantern run"), 10000);

    await app.evaluate(`${railButton("Chats")}.click(), true`);
    await app.waitFor(pageText("Private conversations"), 20000);
    const opened = await asFriend("POST", "/direct/conversations/with/u-owner");
    await asFriend("POST", `/direct/conversations/${encodeURIComponent(opened.id)}/messages`, {
      body: "Meet at the gate?",
      attachment_ids: [],
      request_id: "friend-dm-1",
    });
    await app.waitFor(pageText("Meet at the gate?"), 10000);
    await app.stop();
  } finally {
    fake.stop();
  }
};
checks.page_two_members.testHooks = true;
