// The host process: its page and scheme, its own commands and store, starts without a display or a web
// engine context, closing without a tray host, renderer crashes and the streaming priority.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { Cdp, fetchJson } from "../cdp.mjs";
import { sleep, expect, expectEqual, tempHome, spawnBinary, decodePng, niceOfTree, treeOf } from "../harness.mjs";
import { pageText } from "../page.mjs";

export const checks = {};

checks.renders = async ({ start }) => {
  // Test builds mark each request the scheme answers.
  const app = await start({ env: { QUILLORA_TEST_TRACE_START: "1" } });
  // The boot module has handed over to the app (the splash itself is checked in page_demo).
  await app.waitFor("document.body.innerText.includes('Come back to Town.')", 30000);
  expectEqual(await app.evaluate("window.__QUILLORA__.host"), "quillora-desktop", "bridge host");
  // The page's module and style sheet load from the embedded files under the policy.
  expectEqual(
    await app.evaluate(
      `import(document.querySelector("script[type=module]").src).then(() => "loaded", (e) => String(e))`,
    ),
    "loaded",
    "module script",
  );
  expect(await app.evaluate(`!!document.querySelector("meta[http-equiv=Content-Security-Policy]")`), "policy meta tag");
  expect(
    await app.evaluate(`Array.from(document.styleSheets).some((s) => s.cssRules.length > 0)`),
    "style sheet applied",
  );
  // A request to a live origin the policy does not list is refused by the policy.
  const server = http.createServer((req, res) => {
    res.writeHead(200, { "access-control-allow-origin": "*" });
    res.end("open");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const blocked = await app.evaluate(`new Promise((resolve) => {
    let violated = "";
    document.addEventListener("securitypolicyviolation", (e) => { violated = e.violatedDirective; });
    const x = new XMLHttpRequest(); x.open("GET", "http://127.0.0.1:${server.address().port}/");
    x.onload = () => resolve("loaded"); x.onerror = () => setTimeout(() => resolve("refused " + violated), 200); x.send(); })`);
  server.close();
  expectEqual(blocked, "refused connect-src", "unlisted origin");
  const size = await app.evaluate("[window.innerWidth, window.innerHeight]");
  expectEqual(size, [1440, 900], "window size");
  const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
  const png = decodePng(Buffer.from(shot.data, "base64"));
  // Not blank, and drawn on the dark background rather than white.
  const colours = new Map();
  for (let y = 0; y < png.height; y += 3)
    for (let x = 0; x < png.width; x += 3) {
      const key = png.pixel(x, y).join(",");
      colours.set(key, (colours.get(key) || 0) + 1);
    }
  const ranked = [...colours.entries()].sort((a, b) => b[1] - a[1]);
  expect(ranked.length > 1, "the screenshot is blank");
  expect(!colours.has("255,255,255") || colours.get("255,255,255") < ranked[0][1], "the page is mostly white");
  const darkest = ranked[0][0].split(",").map(Number);
  expect(
    darkest.every((v) => v < 64),
    `the main colour ${ranked[0][0]} is not the dark background`,
  );
  // The embedded scheme: exact MIME types and 404s.
  // (XHR: the engine's fetch() reaches custom schemes only from Qt 6.6.)
  const res = await app.evaluate(`(async () => {
    const get = (url) => new Promise((resolve) => {
      const x = new XMLHttpRequest();
      x.open("GET", url);
      x.onload = () => resolve([x.status, x.getResponseHeader("content-type")]);
      x.onerror = () => resolve(["failed", null]);
      x.send();
    });
    const index = await get("/index.html");
    return [index[0], index[1], (await get("/nope.js"))[0], (await get("/assets/%2e%2e/%2e%2e/etc/passwd"))[0]];
  })()`);
  expect(res[0] === 200 && res[1].startsWith("text/html"), `index.html served as ${res}`);
  expect(res[2] !== 200 && res[3] !== 200, `unknown paths must fail: ${res}`);
  // The window's icon is the program's own: the page's icons are never fetched.
  const icons = app.stderrText().match(/ request \/(favicon\.|apple-touch-icon|icons\/)\S*/g) ?? [];
  expectEqual(icons, [], "the page's icons fetched");
  await app.stop();
};

checks.own_command = async ({ start }) => {
  const app = await start();
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "own command");
  expectEqual(
    await app.invoke("hide_to_tray", { suspend: "yes" }),
    {
      ok: false,
      error: 'invalid args `suspend` for command `hide_to_tray`: invalid type: string "yes", expected a boolean',
    },
    "argument error",
  );
  expectEqual(
    await app.invoke("Hide_to_tray", { suspend: false }),
    { ok: false, error: "Command Hide_to_tray not found" },
    "unknown",
  );
  expectEqual(
    await app.invoke("plugin:window|set_title", { title: "x" }),
    {
      ok: false,
      error: "Command plugin:window|set_title not allowed by ACL",
    },
    "setter refused",
  );
  expectEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.8.2" }, "version");
  expectEqual(
    await app.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }),
    {
      ok: false,
      error: "Quillora opens only web, email and phone links, so it did not open this one",
    },
    "opener scope",
  );
  expectEqual(
    await app.invoke("plugin:process|exit", { code: 3 }),
    {
      ok: false,
      error: "Command plugin:process|exit not allowed by ACL",
    },
    "exit is not granted",
  );
  const probe = await app.invoke("studio_engine_probe");
  expect(
    probe.ok && probe.value.available === false && probe.value.backend === "unavailable",
    "probe folds its failure",
  );
  // A Steam command answers from its task.
  const inv = await app.invoke("get_steam_local_inventory");
  expect(inv.ok, `inventory: ${JSON.stringify(inv)}`);
  await app.stop();
};

checks.store = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  const rid = (await app.invoke("plugin:store|load", { path: "quillora.prototype.json" })).value;
  expectEqual(
    await app.invoke("plugin:store|set", { rid, key: "k", value: { a: 1 } }),
    { ok: true, value: null },
    "set",
  );
  expectEqual((await app.invoke("plugin:store|save", { rid })).ok, true, "save");
  expectEqual(
    await app.invoke("plugin:store|load", { path: "../escape.json" }),
    {
      ok: false,
      error: "The store path must be a plain file name: ../escape.json",
    },
    "traversal refused",
  );
  // A delayed store writes its file on the host's timer, and one whose delay has not run out when the
  // program ends.
  const folder = path.join(home.env.XDG_DATA_HOME, "com.quillora.portal");
  const delayed = async (name, autoSave) => {
    const id = (await app.invoke("plugin:store|load", { path: name, options: { autoSave } })).value;
    expectEqual((await app.invoke("plugin:store|set", { rid: id, key: "d", value: [autoSave] })).ok, true, name);
  };
  await delayed("soon.json", 50);
  await delayed("late.json", 600000);
  for (let i = 0; i < 100 && !fs.existsSync(path.join(folder, "soon.json")); i++) await sleep(50);
  expectEqual(JSON.parse(fs.readFileSync(path.join(folder, "soon.json"), "utf8")), { d: [50] }, "written after 50 ms");
  expect(!fs.existsSync(path.join(folder, "late.json")), "not written before its delay");
  await app.stop();
  expectEqual(
    JSON.parse(fs.readFileSync(path.join(folder, "late.json"), "utf8")),
    { d: [600000] },
    "written at the end",
  );
  const file = path.join(folder, "quillora.prototype.json");
  expectEqual(JSON.parse(fs.readFileSync(file, "utf8")), { k: { a: 1 } }, "store file");
  expectEqual(
    fs.statSync(path.join(home.env.XDG_DATA_HOME, "com.quillora.portal")).mode & 0o777,
    0o700,
    "data folder mode",
  );
  app = await start({ home });
  const rid2 = (await app.invoke("plugin:store|load", { path: "quillora.prototype.json" })).value;
  expectEqual(
    await app.invoke("plugin:store|get", { rid: rid2, key: "k" }),
    { ok: true, value: { value: { a: 1 }, exists: true } },
    "reloaded",
  );
  await app.stop();
};

checks.no_display = async () => {
  const env = { ...tempHome().env, DISPLAY: "", WAYLAND_DISPLAY: "" };
  const { exited } = spawnBinary([], env);
  const r = await exited;
  expectEqual(r.code, 101, "exit code");
  expect(r.stderr.includes("error while running Quillora"), `stderr: ${r.stderr}`);
};

checks.context_failure = async () => {
  const { exited } = spawnBinary([], { ...tempHome().env, QUILLORA_TEST_FAIL_CONTEXT: "1" });
  const r = await exited;
  expectEqual(r.code, 101, "exit code");
  expectEqual(r.stderr.trimEnd().split("\n").length, 1, `one stderr line: ${r.stderr}`);
};
checks.context_failure.testHooks = true;

// A folder of the browser-source sweep whose name lies past the id range: the program starts and
// runs, and the sweep removes it with the other folders left behind.
checks.sweep_out_of_range = async ({ start }) => {
  const home = tempHome();
  const sources = path.join(home.env.XDG_DATA_HOME, "com.quillora.portal", "browser-sources");
  const left = ["source-9999999999999999999", "source-99999999999999999999", "source-1"];
  for (const name of left) fs.mkdirSync(path.join(sources, name, "deep"), { recursive: true });
  const app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  for (let i = 0; i < 100 && left.some((name) => fs.existsSync(path.join(sources, name))); i++) await sleep(100);
  expectEqual(
    left.filter((name) => fs.existsSync(path.join(sources, name))),
    [],
    "folders the sweep left",
  );
  expectEqual(
    await app.invoke("set_streaming_runtime", { active: false }),
    { ok: true, value: null },
    "still answering",
  );
  expectEqual(app.child.exitCode, null, "the program runs");
  await app.stop();
};

// No tray host here: closing (and the page's own close button) minimises the window instead of hiding it.
checks.close_keeps_running = async ({ start }) => {
  const app = await start();
  const state = async () => [
    (await app.invoke("plugin:window|is_minimized")).value,
    (await app.invoke("plugin:window|is_visible")).value,
  ];
  expectEqual(await app.invoke("plugin:window|close"), { ok: true, value: null }, "close");
  await app.waitFor(`window.__QUILLORA__.invoke("plugin:window|is_minimized")`);
  expectEqual(await state(), [true, true], "minimised, not hidden, after close");
  await sleep(2500); // past the delayed trim
  expectEqual(app.child.exitCode, null, "the process keeps running");
  expectEqual(await app.invoke("set_memory_usage_mode", { low: true }), { ok: true, value: null }, "still answering");
  expectEqual(await app.invoke("hide_to_tray", { suspend: false }), { ok: true, value: null }, "hide to tray");
  expectEqual(await state(), [true, true], "minimised, not hidden, by the close button");
  await app.stop();
};

// A burst of hide requests from the page shares one pending trim: the host's thread count stays flat.
checks.hide_burst_threads = async ({ start }) => {
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  const threads = () => fs.readdirSync(`/proc/${app.child.pid}/task`).length;
  const before = threads();
  const answers = await app.evaluate(`Promise.all(Array.from({ length: 200 }, () =>
    window.__QUILLORA__.invoke("hide_to_tray", { suspend: true }).then(() => true, () => false)))`);
  expectEqual(answers.filter((ok) => !ok).length, 0, "hide requests refused");
  // The trim waits 2 s before it runs: every thread a request started is still there now.
  const after = threads();
  console.log(`hide_burst_threads: ${before} host threads before, ${after} after 200 hide requests`);
  expect(after < 80, `${after} host threads after 200 hide requests`);
  expect(after - before < 10, `the burst added ${after - before} threads`);
  await app.stop();
};

// The renderer processes, as the browser's DevTools endpoint lists them.
export async function rendererPids(app) {
  const { webSocketDebuggerUrl } = await fetchJson(`http://127.0.0.1:${app.port}/json/version`);
  const browser = new Cdp(webSocketDebuggerUrl);
  await browser.open();
  try {
    const { processInfo } = await browser.send("SystemInfo.getProcessInfo");
    return processInfo.filter((p) => p.type === "renderer").map((p) => p.id);
  } finally {
    browser.close();
  }
}

// A renderer killed from outside: the page comes back; killed again and again, a recovery page says so.
checks.renderer_crash = async ({ start }) => {
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  // The renderers come from the engine's sandboxed zygote; its idle unsandboxed one is not started.
  const commands = [...treeOf(app.child.pid)].map((pid) => {
    try {
      // The engine rewrites its processes' command lines into one text.
      return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").join(" ").split(" ");
    } catch {
      return [];
    }
  });
  expect(
    commands.some((c) => c.includes("--type=zygote")),
    "the engine's zygote is in the tree",
  );
  expect(!commands.some((c) => c.includes("--no-zygote-sandbox")), "no unsandboxed zygote");
  const crash = async () => {
    const renderers = await rendererPids(app);
    expect(renderers.length > 0, "no renderer process found");
    const origin = await app.evaluate("performance.timeOrigin");
    renderers.forEach((pid) => process.kill(pid, "SIGKILL"));
    return origin;
  };
  for (let i = 1; i <= 2; i++) {
    const origin = await crash();
    await app.waitFor(`performance.timeOrigin !== ${origin} && ${pageText("Come back to Town.")}`, 20000);
  }
  await crash();
  await app.waitFor(`location.pathname === "/quillora-recovery.html" && ${pageText("Try again")}`, 20000);
  expect(await app.evaluate(pageText("stopped working")), "the recovery page says what happened");
  await app.evaluate(`(document.querySelector("a").click(), true)`);
  await app.waitFor(pageText("Come back to Town."), 30000);
  expectEqual(app.child.exitCode, null, "the host is running");
  await app.stop();
};

checks.streaming_priority = async ({ start }) => {
  if (process.getuid() !== 0) {
    console.log("streaming_priority: skipped (needs root to raise priority)");
    process.exit(77);
  }
  const app = await start();
  await app.waitFor(`document.body.innerText.includes("Come back to Town.")`, 30000);
  // The page applies its own streaming policy (off) whenever its window gains or loses focus, and other
  // windows on the display may take the focus at any time. The page is kept focused whatever the
  // display does, and its own policy call for that focus is answered before the check's calls.
  await app.cdp("Emulation.setFocusEmulationEnabled", { enabled: true });
  await app.waitFor("document.hasFocus()");
  await app.invoke("plugin:app|version");
  const pid = app.child.pid;
  const all = async (value) => {
    // Up to 15 s: on a loaded machine the tree's threads are reached one by one.
    for (let i = 0; i < 75; i++) {
      const t = niceOfTree(pid);
      if (t.processes > 1 && t.nice.every((n) => n.nice === value)) return t;
      await sleep(200);
    }
    const t = niceOfTree(pid);
    throw new Error(
      `not every thread at nice ${value}: ${JSON.stringify(t.nice.filter((n) => n.nice !== value).slice(0, 5))}`,
    );
  };
  expectEqual(await app.invoke("set_streaming_runtime", { active: true }), { ok: true, value: null }, "on");
  const raised = await all(-5);
  expect(raised.processes >= 2, "the engine's helper processes belong to the tree");
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "off");
  await all(0);
  await app.stop();
};
