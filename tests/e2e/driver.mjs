// End-to-end checks of the real host under X (Xvfb in CI), driven over the Chrome DevTools Protocol.
//
//   node tests/e2e/driver.mjs <path-to-quillora> <check-name>
//
// Each check starts its own Quillora with a private HOME/XDG folders and its own debugging port
// (QTWEBENGINE_REMOTE_DEBUGGING is set here, never by the program). To add a check:
//   1. write `checks.my_check = async (ctx) => { ... }` below. `ctx.start()` launches Quillora and
//      answers an `app` with `evaluate(expr)` (page world, promises awaited), `invoke(name, args)`
//      (resolves {ok, value} or {ok:false, error}), `cdp(method, params)`, `waitFor(expr)`, `exited`
//      (a promise of {code, stderr}) and `stop()`; `ctx.spawn(args, env)` starts the binary bare.
//      Throw (or use `expect`) to fail.
//   2. register it in tests/e2e/CMakeLists.txt (the list of check names).
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../web/package.json"));
const WebSocket = require("ws");

const [binary, checkName] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function expect(cond, message) {
  if (!cond) throw new Error(message);
}
function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

async function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const tempDirs = [];
process.on("exit", () => tempDirs.forEach((d) => fs.rmSync(d, { recursive: true, force: true })));

function tempHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-e2e-"));
  tempDirs.push(dir);
  const runtime = path.join(dir, "run");
  fs.mkdirSync(runtime, { mode: 0o700 });
  return {
    dir,
    env: { HOME: dir, XDG_DATA_HOME: path.join(dir, "data"), XDG_CONFIG_HOME: path.join(dir, "config"), XDG_RUNTIME_DIR: runtime },
  };
}

function spawnBinary(args = [], env = {}) {
  const child = spawn(binary, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  child.stdout.on("data", () => {});
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, stderr })));
  return { child, exited, stderrText: () => stderr };
}

class Cdp {
  constructor(url) {
    this.ws = new WebSocket(url);
    this.seq = 0;
    this.pending = new Map();
    this.ws.on("message", (data) => {
      const msg = JSON.parse(data);
      const p = this.pending.get(msg.id);
      if (!p) return;
      this.pending.delete(msg.id);
      msg.error ? p.reject(new Error(msg.error.message)) : p.resolve(msg.result);
    });
  }
  open() {
    return new Promise((resolve, reject) => {
      this.ws.once("open", resolve);
      this.ws.once("error", reject);
    });
  }
  send(method, params = {}) {
    const id = ++this.seq;
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  close() {
    this.ws.close();
  }
}

async function fetchJson(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => {
        try {
          resolve(JSON.parse(body));
        } catch (e) {
          reject(e);
        }
      });
    }).on("error", reject);
  });
}

const launched = [];

async function start({ args = [], env = {}, home = tempHome() } = {}) {
  const port = await freePort();
  const proc = spawnBinary(args, { ...home.env, ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
  launched.push(proc);
  let target;
  for (let i = 0; i < 150 && !target; i++) {
    await sleep(200);
    try {
      const list = await fetchJson(`http://127.0.0.1:${port}/json`);
      target = list.find((t) => t.type === "page" && t.url.startsWith("quillora://app/"));
    } catch {}
  }
  if (!target) throw new Error(`no page over CDP; stderr:\n${proc.stderrText()}`);
  const cdp = new Cdp(target.webSocketDebuggerUrl);
  await cdp.open();
  const app = {
    home,
    cdp: (m, p) => cdp.send(m, p),
    exited: proc.exited,
    child: proc.child,
    async evaluate(expression) {
      const r = await cdp.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(`page error: ${JSON.stringify(r.exceptionDetails)}`);
      return r.result.value;
    },
    async waitFor(expression, timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      while (Date.now() < end) {
        try {
          if (await app.evaluate(expression)) return;
        } catch {}
        await sleep(100);
      }
      throw new Error(`timed out waiting for ${expression}`);
    },
    invoke(name, args) {
      return app.evaluate(`window.__QUILLORA__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args ?? {})})
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))`);
    },
    async stop() {
      cdp.close();
      proc.child.kill("SIGTERM");
      await proc.exited;
    },
  };
  await app.waitFor("document.readyState === 'complete' && !!window.__QUILLORA__");
  return app;
}

// A PNG's pixels (8-bit RGB or RGBA, not interlaced).
function decodePng(buf) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString("ascii", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[data[9]];
    } else if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = (v + p) & 0xff;
    }
  }
  return { width, height, channels, pixel: (x, y) => Array.from(out.subarray((y * width + x) * channels, (y * width + x) * channels + 3)) };
}

const checks = {};

checks.renders = async ({ start }) => {
  const app = await start();
  // The boot module has handed over to the app (the splash itself is checked in page_demo).
  await app.waitFor("document.body.innerText.includes('Come back to Town.')", 30000);
  expectEqual(await app.evaluate("window.__QUILLORA__.host"), "quillora-desktop", "bridge host");
  // The page's module and style sheet load from the embedded files under the policy.
  expectEqual(await app.evaluate(`import(document.querySelector("script[type=module]").src).then(() => "loaded", (e) => String(e))`),
    "loaded", "module script");
  expect(await app.evaluate(`!!document.querySelector("meta[http-equiv=Content-Security-Policy]")`), "policy meta tag");
  expect(await app.evaluate(`Array.from(document.styleSheets).some((s) => s.cssRules.length > 0)`), "style sheet applied");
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
  expect(darkest.every((v) => v < 64), `the main colour ${ranked[0][0]} is not the dark background`);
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
  await app.stop();
};

checks.own_command = async ({ start }) => {
  const app = await start();
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "own command");
  expectEqual(await app.invoke("hide_to_tray", { suspend: "yes" }), {
    ok: false,
    error: 'invalid args `suspend` for command `hide_to_tray`: invalid type: string "yes", expected a boolean',
  }, "argument error");
  expectEqual(await app.invoke("Hide_to_tray", { suspend: false }), { ok: false, error: "Command Hide_to_tray not found" }, "unknown");
  expectEqual(await app.invoke("plugin:window|set_title", { title: "x" }), {
    ok: false, error: "Command plugin:window|set_title not allowed by ACL" }, "setter refused");
  expectEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.8.2" }, "version");
  expectEqual(await app.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }), {
    ok: false, error: "Not allowed to open url file:///etc/passwd" }, "opener scope");
  expectEqual(await app.invoke("plugin:process|exit", { code: 3 }), {
    ok: false, error: "Command plugin:process|exit not allowed by ACL" }, "exit is not granted");
  const probe = await app.invoke("studio_engine_probe");
  expect(probe.ok && probe.value.available === false && probe.value.backend === "unavailable", "probe folds its failure");
  // A Steam command answers from its task.
  const inv = await app.invoke("get_steam_local_inventory");
  expect(inv.ok, `inventory: ${JSON.stringify(inv)}`);
  await app.stop();
};

checks.store = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  const rid = (await app.invoke("plugin:store|load", { path: "quillora.prototype.json" })).value;
  expectEqual(await app.invoke("plugin:store|set", { rid, key: "k", value: { a: 1 } }), { ok: true, value: null }, "set");
  expectEqual((await app.invoke("plugin:store|save", { rid })).ok, true, "save");
  expectEqual(await app.invoke("plugin:store|load", { path: "../escape.json" }), {
    ok: false, error: "The store path must be a plain file name: ../escape.json" }, "traversal refused");
  await app.stop();
  const file = path.join(home.env.XDG_DATA_HOME, "com.quillora.portal", "quillora.prototype.json");
  expectEqual(JSON.parse(fs.readFileSync(file, "utf8")), { k: { a: 1 } }, "store file");
  expectEqual(fs.statSync(path.join(home.env.XDG_DATA_HOME, "com.quillora.portal")).mode & 0o777, 0o700, "data folder mode");
  app = await start({ home });
  const rid2 = (await app.invoke("plugin:store|load", { path: "quillora.prototype.json" })).value;
  expectEqual(await app.invoke("plugin:store|get", { rid: rid2, key: "k" }), { ok: true, value: { value: { a: 1 }, exists: true } }, "reloaded");
  await app.stop();
};

checks.no_key = async ({ start }) => {
  const app = await start();
  const answered = await app.evaluate(`new Promise((resolve) => {
    let got = false;
    document.addEventListener("quillora-ipc-reply", (e) => { if (JSON.parse(e.detail).id === "probe-1") got = true; });
    document.dispatchEvent(new CustomEvent("quillora-ipc-call", { detail: JSON.stringify({
      key: "0000", id: "probe-1", cmd: "set_streaming_runtime", args: JSON.stringify({ active: false }) }) }));
    setTimeout(() => resolve(got), 1500);
  })`);
  expectEqual(answered, false, "unkeyed call answered");
  // Frames get neither the bridge nor the key.
  expectEqual(await app.evaluate(`new Promise((resolve) => {
    const f = document.createElement("iframe");
    f.srcdoc = "<p>frame</p>";
    f.onload = () => resolve(typeof f.contentWindow.__QUILLORA__);
    document.body.appendChild(f);
  })`), "undefined", "bridge in a frame");
  expectEqual((await app.invoke("set_streaming_runtime", { active: false })).ok, true, "keyed call afterwards");
  await app.stop();
};

checks.foreign_origin = async ({ start }) => {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><title>foreign</title><p>foreign page</p>");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const app = await start({ env: { QUILLORA_TEST_ALLOW_NAVIGATION: "1" } });
  await app.cdp("Page.navigate", { url });
  await app.waitFor(`location.href === ${JSON.stringify(url)} && !!window.__QUILLORA__`);
  expectEqual(await app.invoke("hide_to_tray", { suspend: false }), {
    ok: false, error: "Command hide_to_tray not allowed by ACL" }, "own command from a foreign page");
  expectEqual(await app.invoke("plugin:store|load", { path: "x.json" }), {
    ok: false, error: "Command plugin:store|load not allowed by ACL" }, "plug-in command from a foreign page");
  expectEqual(await app.evaluate("document.visibilityState"), "visible", "window stays visible");
  await app.stop();
  server.close();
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


checks.second_instance = async ({ start }) => {
  const home = tempHome();
  const app = await start({ home, args: ["quillora://invite/first"] });
  expectEqual(await app.invoke("plugin:deep-link|get_current"), { ok: true, value: ["quillora://invite/first"] }, "link at first start");
  await app.evaluate(`(() => {
    window.__seen = [];
    window.__QUILLORA__.listen("deep-link://new-url", (p) => window.__seen.push(["link", p]));
    window.__QUILLORA__.listen("runtime-shown", (p) => window.__seen.push(["shown", p]));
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
  expectEqual(await app.evaluate("window.__seen"), [["link", ["quillora://invite/abc"]], ["shown", null]], "events");
  await app.waitFor("document.visibilityState === 'visible'");
  expectEqual(await app.invoke("plugin:deep-link|get_current"), { ok: true, value: ["quillora://invite/abc"] }, "current link");
  await second(["quillora://invite/other", "--extra"]);
  await second(["https://example.com/"]);
  await app.waitFor("window.__seen.length >= 4");
  await sleep(300);
  expectEqual(await app.evaluate("window.__seen.slice(2)"), [["shown", null], ["shown", null]], "no link from rejected lists");
  expectEqual(await app.invoke("plugin:deep-link|get_current"), { ok: true, value: ["quillora://invite/abc"] }, "unchanged");
  await app.stop();
};

checks.close_keeps_running = async ({ start }) => {
  const app = await start();
  expectEqual(await app.invoke("plugin:window|close"), { ok: true, value: null }, "close");
  await app.waitFor("document.visibilityState === 'hidden'");
  await sleep(2500);  // past the delayed trim
  expectEqual(app.child.exitCode, null, "the process keeps running");
  expectEqual(await app.invoke("set_memory_usage_mode", { low: true }), { ok: true, value: null }, "still answering");
  expectEqual(await app.invoke("hide_to_tray", { suspend: true }), { ok: true, value: null }, "hide to tray");
  await app.stop();
};

function niceOfTree(rootPid) {
  const stat = (p) => {
    try {
      const text = fs.readFileSync(p, "utf8");
      return text.slice(text.lastIndexOf(")") + 2).split(" ");
    } catch {
      return null;
    }
  };
  const parents = new Map();
  for (const d of fs.readdirSync("/proc")) if (/^\d+$/.test(d)) { const f = stat(`/proc/${d}/stat`); if (f) parents.set(+d, +f[1]); }
  const tree = new Set([rootPid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) if (tree.has(ppid) && !tree.has(pid)) { tree.add(pid); grew = true; }
  }
  const nice = [];
  for (const pid of tree) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch {}
    for (const t of tasks) { const f = stat(`/proc/${pid}/task/${t}/stat`); if (f) nice.push({ pid, tid: +t, nice: +f[16] }); }
  }
  return { processes: tree.size, nice };
}

checks.streaming_priority = async ({ start }) => {
  if (process.getuid() !== 0) {
    console.log("streaming_priority: skipped (needs root to raise priority)");
    process.exit(77);
  }
  const app = await start();
  // The page applies its own runtime policy once it has loaded; let it settle first.
  await app.waitFor(`document.body.innerText.includes("Come back to Town.")`, 30000);
  await sleep(500);
  const pid = app.child.pid;
  const all = async (value) => {
    for (let i = 0; i < 25; i++) {
      const t = niceOfTree(pid);
      if (t.processes > 1 && t.nice.every((n) => n.nice === value)) return t;
      await sleep(200);
    }
    const t = niceOfTree(pid);
    throw new Error(`not every thread at nice ${value}: ${JSON.stringify(t.nice.filter((n) => n.nice !== value).slice(0, 5))}`);
  };
  expectEqual(await app.invoke("set_streaming_runtime", { active: true }), { ok: true, value: null }, "on");
  const raised = await all(-5);
  expect(raised.processes >= 2, "the engine's helper processes belong to the tree");
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "off");
  await all(0);
  await app.stop();
};

checks.tray = async ({ start }) => {
  const { execFileSync } = await import("node:child_process");
  const has = (cmd) => { try { execFileSync("sh", ["-c", `command -v ${cmd}`]); return true; } catch { return false; } };
  if (!has("trayer") || !has("xdotool")) {
    console.log("tray: skipped (trayer and xdotool are needed for a tray host)");
    process.exit(77);
  }
  const tray = spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
    "--heighttype", "pixel", "--height", "32"], { stdio: "ignore" });
  launched.push({ child: tray });
  await sleep(1000);
  try {
    const app = await start();
    await app.evaluate(`(() => { window.__seen = []; window.__QUILLORA__.listen("runtime-shown", () => window.__seen.push("shown")); return true; })()`);
    const xdo = (...args) => execFileSync("xdotool", args, { encoding: "utf8" });
    const win = xdo("search", "--class", "trayer").trim().split("\n").pop();
    const geo = Object.fromEntries(xdo("getwindowgeometry", "--shell", win).trim().split("\n").map((l) => l.split("=")));
    const x = +geo.X + +geo.WIDTH - 12, y = +geo.Y + 14;
    // A left click on the icon brings a hidden window back.
    await app.invoke("plugin:window|hide");
    await app.waitFor("document.visibilityState === 'hidden'");
    xdo("mousemove", String(x), String(y), "click", "1");
    await app.waitFor("document.visibilityState === 'visible' && window.__seen.length === 1");
    // "Quit Quillora" (the last item) ends the process with 0.
    // On a loaded machine the menu can open late: try again with a longer wait.
    let r = { code: "still running" };
    for (let attempt = 1; attempt <= 4 && r.code === "still running"; attempt++) {
      xdo("mousemove", String(x), String(y), "click", "3");
      await sleep(800 * attempt);
      xdo("key", "Up", "Return");
      r = await Promise.race([app.exited, sleep(2500 * attempt).then(() => ({ code: "still running" }))]);
      if (r.code === "still running") xdo("key", "Escape");
    }
    expectEqual(r.code, 0, "exit code after Quit");
  } finally {
    tray.kill();
  }
};

// The page's own screens, with nobody signed in.
const clickButton = (app, text) =>
  app.evaluate(`(() => {
    const b = [...document.querySelectorAll("button")].find((e) => e.textContent.includes(${JSON.stringify(text)}));
    if (!b) return false;
    b.click();
    return true;
  })()`);
// Clicks until the page shows what the click leads to (a button can render before its handler is ready).
async function clickUntil(app, text, expression, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    await clickButton(app, text);
    try {
      await app.waitFor(expression, 1500);
      return;
    } catch {}
  }
  throw new Error(`clicking "${text}" never led to ${expression}; page: ${(await app.evaluate("document.body.innerText")).slice(0, 300)}`);
}
const pageText = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;

checks.page_demo = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  // The splash shows before the app module: watch for it across a reload.
  await app.cdp("Page.enable");
  await app.cdp("Page.addScriptToEvaluateOnNewDocument", { source: `sessionStorage.setItem("e2e-injected", "1"); new MutationObserver(() => {
    if (document.body && document.body.innerText.includes("Opening your Town…")) sessionStorage.setItem("e2e-splash", "seen");
  }).observe(document, { childList: true, subtree: true, characterData: true });` });
  await app.cdp("Page.reload");
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload"`);
  await app.waitFor(pageText("Come back to Town."), 30000);
  expectEqual(await app.evaluate(`[sessionStorage.getItem("e2e-injected"), sessionStorage.getItem("e2e-splash")]`), ["1", "seen"], "splash before the sign-in screen");
  await clickUntil(app, "Explore the offline interactive demo", pageText("Explore the interactive demo"));
  await clickUntil(app, "Explore the interactive demo", pageText("Sunday Survivors"));
  await sleep(500);  // past the 120 ms save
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

checks.page_links = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  // A second start hands its invitation to the running page.
  const r = await spawnBinary(["quillora://invite/E2ECODE"], home.env).exited;
  expectEqual(r.code, 0, `second start exit code (${r.stderr})`);
  await app.waitFor(pageText("Claim your seat."), 15000);
  expect(await app.evaluate(`[...document.querySelectorAll("input")].some((i) => i.value.includes("E2ECODE"))`),
    "the invitation code is filled in");
  // A Steam link result is parsed by the page inside the engine and acted on while a link is pending.
  await app.evaluate(`(() => {
    sessionStorage.setItem("quillora-pending-steam-link-v1", new Date(Date.now() + 600000).toISOString());
    window.__steam = [];
    window.addEventListener("quillora:steam-linked", (e) => window.__steam.push(e.detail));
    return true;
  })()`);
  expectEqual((await spawnBinary(["quillora://steam-linked?steam_link=success"], home.env).exited).code, 0, "steam link hand-over");
  await app.waitFor("window.__steam.length === 1", 15000);
  expectEqual(await app.evaluate("window.__steam"), ["success"], "steam-linked event");
  await app.stop();
  // A reset link at start reloads the page exactly once.
  app = await start({ home: tempHome(), args: ["quillora://reset/E2ETOKEN"] });
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload"`, 20000);
  const origin = await app.evaluate("performance.timeOrigin");
  await sleep(3000);
  expectEqual(await app.evaluate("performance.timeOrigin"), origin, "no second reload");
  expectEqual(await app.evaluate(`localStorage.getItem("quillora-password-reset-token")`), "E2ETOKEN", "reset token kept");
  await app.stop();
};

// The fake community service (web/tests/fake-service), started as its own program on a free loopback port.
async function startFakeService() {
  const child = spawn("npm", ["run", "--silent", "fake-service", "--", "--port", "0"], {
    cwd: path.join(here, "../../web"),
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  launched.push({ child: { kill: (signal) => { try { process.kill(-child.pid, signal); } catch {} } } });
  let output = "";
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`fake service did not start: ${output}`)), 30000);
    const read = (data) => {
      output += data;
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (found && /Sign in as (\S+) with the password (\S+)/.test(output)) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.on("exit", (code) => reject(new Error(`fake service exited with ${code}: ${output}`)));
  });
  const [, email, password] = /Sign in as (\S+) with the password (\S+)/.exec(output);
  const control = (method, route, body) => new Promise((resolve, reject) => {
    const req = http.request(`${origin}/__fake/${route}`, { method, headers: { "content-type": "application/json" } }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve(text ? JSON.parse(text) : null));
    });
    req.on("error", reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
  return { origin, email, password, control, stop: () => { try { process.kill(-child.pid, "SIGTERM"); } catch {} } };
}

// Points a test-hook build's page at the fake service: the origin the page reads in such builds, and the
// page's content-security policy lifted for this debugging session (the build's policy names its own origin).
async function pointPageAt(app, origin) {
  await app.cdp("Page.enable");
  await app.cdp("Page.setBypassCSP", { enabled: true });
  await app.evaluate(`localStorage.setItem("quillora-test-community-origin", ${JSON.stringify(origin)}), true`);
  await app.cdp("Page.reload");
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload" && !!window.__QUILLORA__`, 20000);
}

checks.page_signed_in = async ({ start }) => {
  const fake = await startFakeService();
  try {
    const home = tempHome();
    let app = await start({ home });
    await pointPageAt(app, fake.origin);
    await app.waitFor(pageText("Come back to Town."), 30000);
    // Sign in through the sign-in screen with the fixture account the service printed.
    const fill = (name, value) => app.evaluate(`(() => {
      const input = document.querySelector('input[name="${name}"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(value)});
      input.dispatchEvent(new Event("input", { bubbles: true }));
      return true;
    })()`);
    await app.waitFor(pageText("Community host online"), 20000);
    await fill("email", fake.email);
    await fill("password", fake.password);
    await app.waitFor(`!document.querySelector('button[type="submit"]').disabled`);
    await app.evaluate(`document.querySelector('button[type="submit"]').click(), true`);
    await app.waitFor(pageText("Ember Hollow"), 30000);
    // The socket opens at the end of the first refresh and authenticates in one round trip.
    let sockets = [];
    for (let i = 0; i < 100 && !sockets.some((s) => s.town_id === "town-ember" && s.user_id); i++) {
      await sleep(150);
      sockets = await fake.control("GET", "sockets");
    }
    expect(sockets.some((s) => s.town_id === "town-ember" && s.user_id), `an authenticated socket for the Town: ${JSON.stringify(sockets)}`);
    // A realtime envelope makes the page refresh and show the change.
    await fake.control("PATCH", "town", { id: "town-ember", changes: { name: "Ember Hollow Rebuilt" } });
    await fake.control("POST", "envelope", { event: "town.updated", data: {}, town_id: "town-ember" });
    await app.waitFor(pageText("Ember Hollow Rebuilt"), 15000);
    await app.stop();
    // Started again, the program comes back signed in.
    app = await start({ home });
    await pointPageAt(app, fake.origin);
    await app.waitFor(pageText("Ember Hollow Rebuilt"), 30000);
    expect(!(await app.evaluate(pageText("Come back to Town."))), "no sign-in screen after a restart");
    await app.stop();
  } finally {
    fake.stop();
  }
};

const check = checks[checkName];
if (!binary || !check) {
  console.error(`usage: driver.mjs <binary> <${Object.keys(checks).join("|")}>`);
  process.exit(2);
}
const watchdog = setTimeout(() => {
  console.error(`${checkName}: timed out`);
  launched.forEach((p) => p.child.kill("SIGKILL"));
  process.exit(1);
}, 90000);
try {
  await check({ start, spawn: spawnBinary, tempHome });
  console.log(`${checkName}: ok`);
  clearTimeout(watchdog);
  process.exit(0);
} catch (e) {
  console.error(`${checkName}: ${e.stack || e}`);
  launched.forEach((p) => p.child.kill("SIGKILL"));
  process.exit(1);
}
