// Second starts and their links: the hand-over to the running instance and what the page does with links.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { binary, sleep, expect, expectEqual, tempHome, spawnBinary } from "../harness.mjs";
import { pageText } from "../page.mjs";

export const checks = {};

checks.second_instance = async ({ start }) => {
  const home = tempHome();
  const app = await start({ home, args: ["quillora://invite/first"] });
  expectEqual(
    await app.invoke("plugin:deep-link|get_current"),
    { ok: true, value: ["quillora://invite/first"] },
    "link at first start",
  );
  await app.evaluate(`(() => {
    window.__seen = [];
    // A handler never sees the event that carried the host's message in (nor the channel it came by).
    const note = (entry) => window.__seen.push(window.event === undefined ? entry : ["window.event", String(window.event.type)]);
    window.__QUILLORA__.listen("deep-link://new-url", (p) => note(["link", p]));
    window.__QUILLORA__.listen("runtime-shown", (p) => note(["shown", p]));
    return true;
  })()`);
  await app.invoke("plugin:window|hide");
  await app.waitFor("document.visibilityState === 'hidden'");
  const second = async (args) => {
    const began = Date.now();
    const r = await spawnBinary(args, home.env).exited;
    expectEqual(r.code, 0, `second start ${args} exit code (${r.stderr})`);
    expect(Date.now() - began < 10000, "the second start must end quickly");
  };
  await second(["QUILLORA://invite/abc"]);
  await app.waitFor("window.__seen.length >= 2");
  expectEqual(
    await app.evaluate("window.__seen"),
    [
      ["link", ["quillora://invite/abc"]],
      ["shown", null],
    ],
    "events",
  );
  await app.waitFor("document.visibilityState === 'visible'");
  expectEqual(
    await app.invoke("plugin:deep-link|get_current"),
    { ok: true, value: ["quillora://invite/abc"] },
    "current link",
  );
  await second(["quillora://invite/other", "--extra"]);
  await second(["https://example.com/"]);
  await app.waitFor("window.__seen.length >= 4");
  await sleep(300);
  expectEqual(
    await app.evaluate("window.__seen.slice(2)"),
    [
      ["shown", null],
      ["shown", null],
    ],
    "no link from rejected lists",
  );
  expectEqual(
    await app.invoke("plugin:deep-link|get_current"),
    { ok: true, value: ["quillora://invite/abc"] },
    "unchanged",
  );
  await app.stop();
};

// A running instance takes a link that is not UTF-8 for no link, answers the page's get_current, and
// shows its window for every second start: oversize ones, and ones behind idle clients of its socket.
checks.hand_over = async ({ start }) => {
  const home = tempHome();
  const bad = "quillora://invite/ab\\377cd";
  const app = await start({ home, args: [bad], bytes: true });
  const current = await Promise.race([app.invoke("plugin:deep-link|get_current"), sleep(5000).then(() => "no answer")]);
  expectEqual(current, { ok: true, value: null }, "get_current with a link that is not UTF-8 at first start");
  await app.waitFor(pageText("Come back to Town."), 30000);
  await app.evaluate(`(() => {
    window.__seen = [];
    window.__QUILLORA__.listen("deep-link://new-url", (p) => window.__seen.push(["link", p]));
    window.__QUILLORA__.listen("runtime-shown", (p) => window.__seen.push(["shown", p]));
    return true;
  })()`);
  const second = async (args, options) => {
    const r = await spawnBinary(args, home.env, options).exited;
    expectEqual(r.code, 0, `second start exit code (${r.stderr})`);
    expect(!r.stderr.includes("did not confirm"), `the hand-over was not confirmed: ${r.stderr}`);
    return r;
  };
  const handedOver = async (args, events, options) => {
    await app.evaluate("(window.__seen = [], true)");
    await app.invoke("plugin:window|hide");
    await app.waitFor("document.visibilityState === 'hidden'");
    const r = await second(args, options);
    await app.waitFor(`window.__seen.length >= ${events.length}`);
    await app.waitFor("document.visibilityState === 'visible'");
    expectEqual(await app.evaluate("window.__seen"), events, `events for ${String(args).slice(0, 40)}`);
    return r;
  };
  await handedOver([bad], [["shown", null]], { bytes: true });
  const long = await handedOver(["quillora://invite/" + "x".repeat(100 * 1024)], [["shown", null]]);
  expect(long.stderr.includes("too many or too long"), `stderr: ${long.stderr}`);
  await handedOver(
    Array.from({ length: 65 }, (_, i) => `a${i}`),
    [["shown", null]],
  );
  // Idle clients of the hand-over socket delay no second start: served one after the other, their
  // deadlines would outlast the second start's wait for its confirmation.
  const socket = path.join(home.env.XDG_RUNTIME_DIR, "com.quillora.portal", "instance.sock");
  const idle = await Promise.all(
    Array.from(
      { length: 20 },
      () =>
        new Promise((resolve, reject) => {
          const c = net.connect(socket, () => resolve(c));
          c.on("error", reject);
        }),
    ),
  );
  await handedOver(
    ["quillora://invite/fast"],
    [
      ["link", ["quillora://invite/fast"]],
      ["shown", null],
    ],
  );
  idle.forEach((c) => c.destroy());
  expectEqual(app.child.exitCode, null, "the instance keeps running");
  await app.stop();
};

// The build's desktop entry, registered as the README says, hands links to the running instance
// through xdg-open without a desktop environment (its generic mode) and through gio.
checks.desktop_entry_links = async ({ start }) => {
  const has = (cmd) => {
    try {
      execFileSync("sh", ["-c", `command -v ${cmd}`]);
      return true;
    } catch {
      return false;
    }
  };
  if (!has("xdg-open") || !has("xdg-mime") || !has("gio") || !has("desktop-file-validate")) {
    console.log("desktop_entry_links: skipped (xdg-utils, libglib2.0-bin and desktop-file-utils are needed)");
    process.exit(77);
  }
  const entry = path.join(path.dirname(binary), "quillora.desktop");
  expectEqual(execFileSync("desktop-file-validate", [entry], { encoding: "utf8" }), "", "desktop-file-validate");
  const home = tempHome();
  // A bare window manager: no desktop environment is named anywhere.
  const env = { ...process.env, ...home.env };
  for (const name of [
    "XDG_CURRENT_DESKTOP",
    "XDG_SESSION_DESKTOP",
    "DESKTOP_SESSION",
    "KDE_FULL_SESSION",
    "GNOME_DESKTOP_SESSION_ID",
    "MATE_DESKTOP_SESSION_ID",
    "LXQT_SESSION_CONFIG",
    "DESKTOP",
    "BROWSER",
    "QTWEBENGINE_REMOTE_DEBUGGING",
  ])
    delete env[name];
  const applications = path.join(home.env.XDG_DATA_HOME, "applications");
  fs.mkdirSync(applications, { recursive: true });
  fs.copyFileSync(entry, path.join(applications, "quillora.desktop"));
  execFileSync("xdg-mime", ["default", "quillora.desktop", "x-scheme-handler/quillora"], { env });
  const app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await app.evaluate(`(() => {
    window.__links = [];
    window.__QUILLORA__.listen("deep-link://new-url", (p) => window.__links.push(p[0]));
    return true;
  })()`);
  const opened = (cmd, args) =>
    new Promise((resolve) => {
      const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"] });
      let output = "";
      child.stdout.on("data", (d) => (output += d));
      child.stderr.on("data", (d) => (output += d));
      child.on("exit", (code) => resolve({ code, output }));
    });
  const viaXdg = await opened("xdg-open", ["quillora://invite/from-xdg-open"]);
  expectEqual(viaXdg.code, 0, `xdg-open exit code (${viaXdg.output})`);
  await app.waitFor(`window.__links.includes("quillora://invite/from-xdg-open")`);
  const viaGio = await opened("gio", ["open", "quillora://invite/from-gio"]);
  expectEqual(viaGio.code, 0, `gio open exit code (${viaGio.output})`);
  await app.waitFor(`window.__links.includes("quillora://invite/from-gio")`);
  expectEqual(
    await app.invoke("plugin:deep-link|get_current"),
    { ok: true, value: ["quillora://invite/from-gio"] },
    "current link",
  );
  await app.stop();
};

checks.page_links = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  // A second start hands its invitation to the running page.
  const r = await spawnBinary(["quillora://invite/E2ECODE"], home.env).exited;
  expectEqual(r.code, 0, `second start exit code (${r.stderr})`);
  await app.waitFor(pageText("Claim your seat."), 15000);
  expect(
    await app.evaluate(`[...document.querySelectorAll("input")].some((i) => i.value.includes("E2ECODE"))`),
    "the invitation code is filled in",
  );
  // A Steam link result is parsed by the page inside the engine and acted on while a link is pending.
  await app.evaluate(`(() => {
    sessionStorage.setItem("quillora-pending-steam-link-v1", new Date(Date.now() + 600000).toISOString());
    window.__steam = [];
    window.addEventListener("quillora:steam-linked", (e) => window.__steam.push(e.detail));
    return true;
  })()`);
  expectEqual(
    (await spawnBinary(["quillora://steam-linked?steam_link=success"], home.env).exited).code,
    0,
    "steam link hand-over",
  );
  await app.waitFor("window.__steam.length === 1", 15000);
  expectEqual(await app.evaluate("window.__steam"), ["success"], "steam-linked event");
  await app.stop();
  // A reset link at start reloads the page exactly once.
  app = await start({ home: tempHome(), args: ["quillora://reset/E2ETOKEN"] });
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload"`, 20000);
  const origin = await app.evaluate("performance.timeOrigin");
  await sleep(3000);
  expectEqual(await app.evaluate("performance.timeOrigin"), origin, "no second reload");
  expectEqual(
    await app.evaluate(`localStorage.getItem("quillora-password-reset-token")`),
    "E2ETOKEN",
    "reset token kept",
  );
  await app.stop();
};
