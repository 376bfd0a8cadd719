// The main window as a desktop user meets it: copying to the desktop's clipboard, right clicks, coming
// back without a tray host, and links from page content handed to the system's opener.
import { execFileSync } from "node:child_process";
import { sleep, expect, expectEqual, recordingOpener, spawnBinary, tempHome } from "../harness.mjs";
import { clickAt, clickUntil, enterDemo, pageText } from "../page.mjs";

export const checks = {};

const hasTool = (cmd) => {
  try {
    execFileSync("sh", ["-c", `command -v ${cmd}`]);
    return true;
  } catch {
    return false;
  }
};
const needTools = (name, ...tools) => {
  const missing = tools.filter((t) => !hasTool(t));
  if (missing.length) {
    console.log(`${name}: skipped (${missing.join(", ")} needed)`);
    process.exit(77);
  }
};
const xclipText = () => {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", timeout: 5000 });
  } catch {
    return null;
  }
};
// A copy button of the page puts its text on the desktop's clipboard.
checks.copy_to_clipboard = async ({ start }) => {
  needTools("copy_to_clipboard", "xclip");
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await app.evaluate(`document.querySelector('.sw-nav-list button[aria-label="Server"]').click()`);
  await app.waitFor(`!!document.querySelector('button[aria-label="Copy server endpoint"]')`, 15000);
  const address = await app.evaluate(`document.querySelector(".server-address span").textContent`);
  expect(address, "the server's address");
  await clickAt(app, `document.querySelector('button[aria-label="Copy server endpoint"]')`);
  await app.waitFor(`${pageText("Server endpoint copied")} || ${pageText("could not be copied")}`);
  expect(
    await app.evaluate(pageText("Server endpoint copied")),
    `the copy failed: ${await app.evaluate("document.body.innerText.slice(-300)")}`,
  );
  expectEqual(xclipText(), address, "the X clipboard");
  // Script clipboard access is for writing: reading stays refused.
  expectEqual(
    await app.evaluate(`navigator.clipboard.readText().then(() => "read", (e) => e.name)`),
    "NotAllowedError",
    "reading",
  );
  await app.stop();
};

// No engine menu on a right click; selected text gets Copy and Select all, a text field its four editing
// commands, which work.
checks.context_menu = async ({ start }) => {
  needTools("context_menu", "xdotool", "xclip");
  const xdo = (...args) => execFileSync("xdotool", args, { encoding: "utf8" });
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  const visibleWindows = () => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.child.pid), ""], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      })
        .trim()
        .split("\n")
        .filter(Boolean);
    } catch {
      return [];
    }
  };
  // Window coordinates of the middle of an element (the page is drawn 1:1 at the window's origin).
  const win = xdo("search", "--pid", String(app.child.pid), "--name", "^Quillora$").trim().split("\n")[0];
  const at = async (selector) => {
    const g = Object.fromEntries(
      xdo("getwindowgeometry", "--shell", win)
        .trim()
        .split("\n")
        .map((l) => l.split("="))
        .map(([k, v]) => [k, +v]),
    );
    const r = await app.evaluate(
      `(() => { const r = (${selector}).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`,
    );
    return [String(Math.round(g.X + r[0])), String(Math.round(g.Y + r[1]))];
  };
  await app.evaluate(`(window.__menus = 0, addEventListener("contextmenu", () => window.__menus++), true)`);
  const before = visibleWindows();
  const heading = `[...document.querySelectorAll("h1, h2")].find((h) => h.textContent.includes("Come back to Town."))`;
  xdo("mousemove", ...(await at(heading)), "click", "3");
  await app.waitFor("window.__menus === 1");
  // The page heard the right click; a round trip through the host lets any menu of it appear first.
  await app.invoke("tray_available");
  expectEqual(visibleWindows(), before, "windows after a right click on text");
  // Selected text: Copy and Select all.
  const menuOpened = async (what) => {
    let opened = [];
    for (let i = 0; i < 50 && opened.length === 0; i++) {
      opened = visibleWindows().filter((w) => !before.includes(w));
      if (!opened.length) await sleep(100);
    }
    expectEqual(opened.length, 1, `one menu on ${what}`);
    return +xdo("getwindowgeometry", "--shell", opened[0]).match(/HEIGHT=(\d+)/)[1];
  };
  const selected = await app.evaluate(`(getSelection().selectAllChildren(${heading}), getSelection().toString())`);
  xdo("mousemove", ...(await at(heading)), "click", "3");
  await app.waitFor("window.__menus === 2");
  const selectedHeight = await menuOpened("selected text");
  expect(selectedHeight > 30 && selectedHeight < 110, `selected-text menu height ${selectedHeight}`);
  if (process.env.QUILLORA_E2E_SHOT)
    execFileSync("import", ["-window", "root", process.env.QUILLORA_E2E_SHOT.replace(/\.png$/, "-selected.png")]);
  xdo("key", "Down", "Return");
  for (let i = 0; i < 50 && xclipText() !== selected; i++) await sleep(100);
  expectEqual(xclipText(), selected, "Copy put the selected text on the clipboard");
  await app.evaluate(`(getSelection().removeAllRanges(), true)`);
  // A text field: type, select all, then Cut from its menu.
  const field = `document.querySelector("input[type=email], input[type=text], input:not([type])")`;
  xdo("mousemove", ...(await at(field)), "click", "1");
  await app.waitFor(`document.activeElement === ${field}`);
  xdo("type", "--delay", "20", "copy me");
  await app.waitFor(`${field}.value === "copy me"`);
  xdo("key", "ctrl+a");
  await app.invoke("tray_available"); // the key has reached the page before the next click
  xdo("mousemove", ...(await at(field)), "click", "3");
  await app.waitFor("window.__menus === 3");
  // Four entries in a column: Cut, Copy, Paste, Select all (the engine's menu is far longer).
  const height = await menuOpened("the text field");
  expect(height > 60 && height < 200, `menu height ${height}`);
  xdo("key", "Down");
  // With Cut highlighted.
  if (process.env.QUILLORA_E2E_SHOT) execFileSync("import", ["-window", "root", process.env.QUILLORA_E2E_SHOT]);
  xdo("key", "Return");
  await app.waitFor(`${field}.value === ""`);
  expectEqual(xclipText(), "copy me", "Cut put the text on the clipboard");
  await app.stop();
};
// It moves the pointer and reads the menus on the display: alone on it.
checks.context_menu.serial = true;

// Without a tray host, closing minimises; a link brings the window back (un-minimised) and the close
// button says what it does.
checks.link_restores = async ({ start }) => {
  const home = tempHome();
  const app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  expectEqual(await app.invoke("tray_available"), { ok: true, value: false }, "no tray host");
  const close = `document.querySelector(".window-close")`;
  await app.waitFor(`${close}.title === "Minimize (this desktop has no tray)"`);
  await app.evaluate(
    `(() => { window.__seen = []; window.__QUILLORA__.listen("runtime-shown", () => window.__seen.push("shown")); return true; })()`,
  );
  await app.evaluate(`${close}.click()`);
  await app.waitFor(`window.__QUILLORA__.invoke("plugin:window|is_minimized")`);
  const r = await spawnBinary(["quillora://invite/BACK"], home.env).exited;
  expectEqual(r.code, 0, `second start exit code (${r.stderr})`);
  await app.waitFor(`window.__seen.length === 1`);
  expectEqual(await app.invoke("plugin:window|is_minimized"), { ok: true, value: false }, "un-minimised by the link");
  expectEqual(await app.invoke("plugin:window|is_visible"), { ok: true, value: true }, "visible");
  // A plain second start does the same.
  await app.invoke("plugin:window|minimize");
  await app.waitFor(`window.__QUILLORA__.invoke("plugin:window|is_minimized")`);
  expectEqual((await spawnBinary([], home.env).exited).code, 0, "plain second start");
  await app.waitFor(`window.__seen.length === 2`);
  expectEqual(
    await app.invoke("plugin:window|is_minimized"),
    { ok: true, value: false },
    "un-minimised by a second start",
  );
  await app.stop();
};

// Links from page content: only web addresses reach the system's opener, and a refused one is explained.
checks.table_link = async ({ start }) => {
  const home = tempHome();
  const { env, openedUrls } = recordingOpener(home);
  const app = await start({ home, env });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, pageText("Sunday Survivors"));
  const fill = (label, value) =>
    app.evaluate(`(() => {
    const field = [...document.querySelectorAll("label")].find((l) => l.textContent.startsWith(${JSON.stringify(label)})).querySelector("input");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, ${JSON.stringify(value)});
    field.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  })()`);
  await app.evaluate(`document.querySelector('.sw-nav-list button[aria-label="Game Spaces"]').click()`);
  await app.waitFor(pageText("A place at the table."));
  await clickUntil(app, "Open a Campaign Table", `!!document.querySelector("dialog[open], [role=dialog]")`);
  await fill("Campaign name", "E2E Mail Keep");
  await fill("HTTPS link", "mailto:gm@example.com?attach=/etc/passwd");
  await clickUntil(app, "Open Table", pageText("E2E Mail Keep"));
  await clickUntil(
    app,
    "Open VTT",
    pageText("This link is not a web address (http or https), so Quillora did not open it"),
  );
  // The host's opener says the same kind of thing in a sentence of its own.
  expectEqual(
    await app.invoke("plugin:opener|open_url", { url: "mailto:gm@example.com?attach=/etc/passwd" }),
    {
      ok: false,
      error: "This email link asks for more than an address, subject and text, so Quillora did not open it",
    },
    "mail with an attachment",
  );
  expectEqual(
    await app.invoke("plugin:opener|open_url", { url: "javascript:alert(1)" }),
    {
      ok: false,
      error: "Quillora opens only web, email and phone links, so it did not open this one",
    },
    "a script link",
  );
  expectEqual(
    await app.invoke("plugin:opener|open_url", { url: "https://example.com/ok" }),
    { ok: true, value: null },
    "a web link",
  );
  expectEqual(openedUrls(), ["https://example.com/ok"], "only the web link reached the opener");
  await app.stop();
};
