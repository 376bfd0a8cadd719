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
import { execFileSync, spawn } from "node:child_process";
import crypto from "node:crypto";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { Cdp, fetchJson, freePort } from "./cdp.mjs";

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

// With `bytes`, arguments may hold octal escapes ("\\377") that reach the program as raw bytes.
function spawnBinary(args = [], env = {}, { bytes = false } = {}) {
  const decode = 'b=$1; shift; n=$#; i=0; while [ $i -lt $n ]; do a=$1; shift; set -- "$@" "$(printf %b "$a")"; i=$((i+1)); done; exec "$b" "$@"';
  const [file, argv] = bytes ? ["/bin/sh", ["-c", decode, "sh", binary, ...args]] : [binary, args];
  const child = spawn(file, argv, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  child.stdout.on("data", () => {});
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, stderr })));
  return { child, exited, stderrText: () => stderr };
}


const launched = [];

async function start({ args = [], env = {}, home = tempHome(), bytes = false } = {}) {
  const port = await freePort();
  const proc = spawnBinary(args, { ...home.env, ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }, { bytes });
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
  // Every console error or warning and every uncaught exception of the page's walk (both worlds).
  const consoleProblems = [];
  cdp.on("Runtime.consoleAPICalled", (p) => {
    if (["error", "warning", "assert"].includes(p.type))
      consoleProblems.push(`console.${p.type}: ${p.args.map((a) => a.value ?? a.description ?? a.type).join(" ")}`);
  });
  cdp.on("Runtime.exceptionThrown", (p) =>
    consoleProblems.push(`uncaught: ${p.exceptionDetails.exception?.description ?? p.exceptionDetails.text}`));
  // The bridge's isolated world of the current document.
  let isolatedContext = null;
  cdp.on("Runtime.executionContextCreated", (p) => {
    if (p.context.auxData?.type === "isolated") isolatedContext = p.context.id;
  });
  await cdp.send("Runtime.enable");
  const app = {
    home,
    port,
    consoleProblems,
    allowConsole: false,
    debugPort: port,
    cdp: (m, p) => cdp.send(m, p),
    onCdp: (m, h) => cdp.on(m, h),
    exited: proc.exited,
    child: proc.child,
    async evaluate(expression) {
      const r = await cdp.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(`page error: ${JSON.stringify(r.exceptionDetails)}`);
      return r.result.value;
    },
    // Evaluates in the bridge's isolated world (where the channel transport lives).
    async evaluateIsolated(expression) {
      const r = await cdp.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true, contextId: isolatedContext });
      if (r.exceptionDetails) throw new Error(`isolated world error: ${JSON.stringify(r.exceptionDetails)}`);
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
      if (!app.allowConsole && consoleProblems.length)
        throw new Error(`the page logged problems:\n${consoleProblems.join("\n")}`);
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

// Sends raw argument text straight to the host object from the isolated world (bypassing the page's
// shim and its JSON.stringify), with the given key; resolves with the host's [ok, json] reply, or
// "no reply" after `waitMs`.
const rawInvoke = (key, name, argsExpression, waitMs = 10000) => `new Promise((resolve) => {
  const t = qt.webChannelTransport, passOn = t.onmessage, id = "raw-" + Math.random();
  let invokeIndex = null;
  const timer = setTimeout(() => { t.onmessage = passOn; resolve("no reply"); }, ${waitMs});
  t.onmessage = (m) => {
    const d = typeof m.data === "string" ? JSON.parse(m.data) : m.data;
    if (d.type === 10 && d.id === 900001) {
      invokeIndex = d.data.quillora.methods.find((x) => x[0] === "invoke")[1];
      t.send(JSON.stringify({ type: 6, object: "quillora", method: invokeIndex, args: [${JSON.stringify(key)}, id, ${JSON.stringify(name)}, ${argsExpression}], id: 900002 }));
      return;
    }
    // Answered at once: [ok, json] as the call's own result; otherwise with the reply signal.
    if (d.type === 10 && d.id === 900002) {
      if (Array.isArray(d.data) && d.data.length === 2) {
        clearTimeout(timer);
        t.onmessage = passOn;
        resolve([d.data[0], d.data[1]]);
      }
      return;
    }
    if (d.type === 1 && d.object === "quillora" && Array.isArray(d.args) && d.args[0] === id) {
      clearTimeout(timer);
      t.onmessage = passOn;
      resolve([d.args[1], d.args[2]]);
    }
    passOn(m);
  };
  t.send(JSON.stringify({ type: 3, id: 900001 }));
})`;

const kTestKey = "5eed".repeat(16);

checks.bridge = async ({ start }) => {
  const app = await start({ env: { QUILLORA_TEST_INVOKE_KEY: kTestKey } });
  await app.waitFor(pageText("Come back to Town."), 30000);
  // A page script that watches every way the bridge's traffic could pass by it.
  await app.evaluate(`(() => {
    const seen = [];
    const note = (where, value) => { try { seen.push(where + " " + (typeof value === "string" ? value : JSON.stringify(value))); } catch { seen.push(where); } };
    for (const target of [window, document])
      for (const type of ["quillora-ipc-call", "quillora-ipc-reply", "quillora-ipc-event", "quillora-bridge-port", "message"])
        target.addEventListener(type, (e) => note("event " + type, e.detail ?? e.data ?? ""), true);
    const dispatch = EventTarget.prototype.dispatchEvent;
    EventTarget.prototype.dispatchEvent = function (e) { note("dispatch " + e.type, e.detail ?? e.data ?? ""); return dispatch.call(this, e); };
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (m) { note("port", m); return post.apply(this, arguments); };
    // Built-ins the shim could call on the way: their replacements note any bridge message they see.
    const bridgeMessage = (m) => !!m && typeof m === "object" && ("calls" in m || "reply" in m || "event" in m);
    Function.prototype.call = function (self, ...rest) {
      if (self instanceof MessagePort && bridgeMessage(rest[0])) note("port via call", rest[0]);
      return Reflect.apply(this, self, rest);
    };
    const data = Object.getOwnPropertyDescriptor(MessageEvent.prototype, "data").get;
    Object.defineProperty(MessageEvent.prototype, "data", { configurable: true, get() {
      const value = Reflect.apply(data, this, []);
      if (this.target instanceof MessagePort && bridgeMessage(value)) note("port via data", value);
      return value;
    } });
    const stringify = JSON.stringify;
    JSON.stringify = function () { const t = stringify.apply(JSON, arguments); note("stringify", t); return t; };
    const parse = JSON.parse;
    JSON.parse = function (t) { note("parse", t); return parse.apply(JSON, arguments); };
    window.__seen = seen;
    return true;
  })()`);
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "call while watched");
  const rid = (await app.invoke("plugin:store|load", { path: "watched.json" })).value;
  expectEqual((await app.invoke("plugin:store|set", { rid, key: "k", value: [1, 2] })).ok, true, "store set while watched");
  const seen = await app.evaluate("window.__seen");
  expect(!seen.some((s) => s.includes(kTestKey)), "a page script saw the invoke key");
  // (The page's own scheduler posts null on a message port of its own.)
  expectEqual(seen.filter((s) => /^(event|dispatch quillora-|port)/.test(s) && s !== "port null"), [], "bridge traffic a page script saw");
  // Forged calls: the old event path with the right key, and a port offered late. Neither is answered or acted on.
  const forged = await app.evaluate(`new Promise((resolve) => {
    document.dispatchEvent(new CustomEvent("quillora-ipc-call", { detail: JSON.stringify({
      key: ${JSON.stringify(kTestKey)}, id: "forged-1", cmd: "plugin:window|hide", args: "{}" }) }));
    const pair = new MessageChannel();
    const taken = !document.dispatchEvent(new MessageEvent("quillora-bridge-port", { ports: [pair.port2], cancelable: true }));
    let answered = false;
    pair.port1.onmessage = () => { answered = true; };
    pair.port1.postMessage({ id: "forged-2", cmd: "plugin:window|hide", args: "{}" });
    setTimeout(() => resolve({ taken, answered }), 1500);
  })`);
  expectEqual(forged, { taken: false, answered: false }, "forged calls");
  expectEqual(await app.invoke("plugin:window|is_visible"), { ok: true, value: true }, "the window stayed visible");
  // Frames get no bridge.
  expectEqual(await app.evaluate(`new Promise((resolve) => {
    const f = document.createElement("iframe");
    f.srcdoc = "<p>frame</p>";
    f.onload = () => resolve(typeof f.contentWindow.__QUILLORA__);
    document.body.appendChild(f);
  })`), "undefined", "bridge in a frame");
  // Deep arguments sent raw (the page's own JSON.stringify would refuse them) leave the host running.
  const deep = (n) => `'{"payload":' + "[".repeat(${n}) + "]".repeat(${n}) + '}'`;
  const nested = "invalid args for command `studio_engine_start`: the arguments are nested deeper than 64 levels";
  expectEqual(await app.evaluateIsolated(rawInvoke(kTestKey, "studio_engine_start", deep(150000))), [false, JSON.stringify(nested)], "150,000 deep");
  expectEqual(await app.evaluateIsolated(rawInvoke(kTestKey, "plugin:store|set", `'{"rid":${rid},"key":"d","value":' + "[".repeat(100000) + "]".repeat(100000) + '}'`)),
    [false, JSON.stringify("invalid args for command `plugin:store|set`: the arguments are nested deeper than 64 levels")], "100,000 deep store value");
  expectEqual(await app.evaluateIsolated(rawInvoke(kTestKey, "hide_to_tray", `'{"suspend":"\\\\ud800"}'`)),
    [false, JSON.stringify("invalid args for command `hide_to_tray`: the arguments could not be read")], "unreadable text");
  expectEqual(await app.evaluateIsolated(rawInvoke("0".repeat(64), "plugin:window|hide", "'{}'", 1500)), "no reply", "call with another key");
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "still answering");
  // A reload while calls are still under way leaves the new page's console clean.
  await app.evaluate(`(() => { for (let i = 0; i < 20; i++) window.__QUILLORA__.invoke("get_steam_local_inventory"); return true; })()`);
  await app.cdp("Page.reload");
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload" && !!window.__QUILLORA__`);
  await app.waitFor(pageText("Come back to Town."), 30000);
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "after the reload");
  expectEqual(app.child.exitCode, null, "the host is running");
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

// No tray host here: closing (and the page's own close button) minimises the window instead of hiding it.
checks.close_keeps_running = async ({ start }) => {
  const app = await start();
  const state = async () => [(await app.invoke("plugin:window|is_minimized")).value, (await app.invoke("plugin:window|is_visible")).value];
  expectEqual(await app.invoke("plugin:window|close"), { ok: true, value: null }, "close");
  await app.waitFor(`window.__QUILLORA__.invoke("plugin:window|is_minimized")`);
  expectEqual(await state(), [true, true], "minimised, not hidden, after close");
  await sleep(2500);  // past the delayed trim
  expectEqual(app.child.exitCode, null, "the process keeps running");
  expectEqual(await app.invoke("set_memory_usage_mode", { low: true }), { ok: true, value: null }, "still answering");
  expectEqual(await app.invoke("hide_to_tray", { suspend: false }), { ok: true, value: null }, "hide to tray");
  expectEqual(await state(), [true, true], "minimised, not hidden, by the close button");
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
  await handedOver(Array.from({ length: 65 }, (_, i) => `a${i}`), [["shown", null]]);
  // Idle clients of the hand-over socket delay no second start: served one after the other, their
  // deadlines would outlast the second start's wait for its confirmation.
  const socket = path.join(home.env.XDG_RUNTIME_DIR, "com.quillora.portal", "instance.sock");
  const idle = await Promise.all(Array.from({ length: 20 }, () => new Promise((resolve, reject) => {
    const c = net.connect(socket, () => resolve(c));
    c.on("error", reject);
  })));
  await handedOver(["quillora://invite/fast"], [["link", ["quillora://invite/fast"]], ["shown", null]]);
  idle.forEach((c) => c.destroy());
  expectEqual(app.child.exitCode, null, "the instance keeps running");
  await app.stop();
};

// The renderer processes, as the browser's DevTools endpoint lists them.
async function rendererPids(app) {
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
  await app.waitFor(`document.body.innerText.includes("Come back to Town.")`, 30000);
  // The page applies its own streaming policy (off) whenever its window gains or loses focus, and other
  // windows on the display may take the focus at any time. The page is kept focused whatever the
  // display does, and its own policy call for that focus is answered before the check's calls.
  await app.cdp("Emulation.setFocusEmulationEnabled", { enabled: true });
  await app.waitFor("document.hasFocus()");
  await app.invoke("plugin:app|version");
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

// The window on an X desktop, alone on the display: its icon, resize edges, Ctrl + wheel, and closing
// before and after a tray host appears.
checks.desktop = async ({ start }) => {
  const { execFileSync } = await import("node:child_process");
  const has = (cmd) => { try { execFileSync("sh", ["-c", `command -v ${cmd}`]); return true; } catch { return false; } };
  if (!has("trayer") || !has("xdotool") || !has("xprop")) {
    console.log("desktop: skipped (trayer, xdotool and xprop are needed)");
    process.exit(77);
  }
  const xdo = (...args) => execFileSync("xdotool", args, { encoding: "utf8" });
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  const geometryOf = (id) => Object.fromEntries(xdo("getwindowgeometry", "--shell", id).trim().split("\n").map((l) => l.split("=")).map(([k, v]) => [k, +v]));
  const win = xdo("search", "--pid", String(app.child.pid), "--name", "^Quillora$").trim().split("\n")
    .find((id) => geometryOf(id).WIDTH === 1440);
  expect(win, "the window was not found");
  const geometry = () => geometryOf(win);
  // The window icon comes from the brand symbol's icon files, in several sizes.
  const icon = execFileSync("xprop", ["-id", win, "_NET_WM_ICON"], { encoding: "utf8" });
  const sizes = [...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => +m[1]);
  expect(sizes.includes(32) && sizes.includes(128), `window icon sizes: ${sizes}`);
  // Resizing from the edges and corners, never below 1080 x 700.
  const drag = async (x, y, dx, dy) => {
    xdo("mousemove", String(x), String(y));
    await sleep(100);
    xdo("mousedown", "1");
    for (let i = 1; i <= 4; i++) {
      xdo("mousemove", String(Math.round(x + (dx * i) / 4)), String(Math.round(y + (dy * i) / 4)));
      await sleep(50);
    }
    xdo("mouseup", "1");
    await sleep(300);
    const g = geometry();
    return [g.X, g.Y, g.WIDTH, g.HEIGHT];
  };
  const g0 = geometry();
  const [x0, y0] = [g0.X, g0.Y];
  expectEqual(await drag(x0 + 1439, y0 + 450, -200, 0), [x0, y0, 1240, 900], "right edge");
  expectEqual(await drag(x0 + 1239, y0 + 450, -1000, 0), [x0, y0, 1080, 900], "right edge at the minimum");
  expectEqual(await drag(x0 + 540, y0 + 899, 0, -600), [x0, y0, 1080, 700], "bottom edge at the minimum");
  expectEqual(await drag(x0 + 1079, y0 + 699, 120, 80), [x0, y0, 1200, 780], "bottom-right corner");
  expectEqual(await drag(x0 + 2, y0 + 2, 60, 40), [x0 + 60, y0 + 40, 1140, 740], "top-left corner");
  expectEqual(await drag(x0 + 62, y0 + 300, 400, 0), [x0 + 120, y0 + 40, 1080, 740], "left edge at the minimum");
  await app.waitFor("window.innerWidth === 1080 && window.innerHeight === 740");
  // Ctrl + wheel reaches the page but does not zoom it.
  await app.evaluate(`(window.__wheels = 0, addEventListener("wheel", (e) => { if (e.ctrlKey) window.__wheels++; }), true)`);
  const g1 = geometry();
  xdo("mousemove", String(g1.X + 500), String(g1.Y + 400));
  xdo("keydown", "ctrl");
  for (let i = 0; i < 3; i++) xdo("click", "4");
  xdo("keyup", "ctrl");
  await app.waitFor("window.__wheels >= 3");
  await sleep(500);
  expectEqual(await app.evaluate("[devicePixelRatio, innerWidth]"), [1, 1080], "zoom after Ctrl + wheel");
  // No tray host yet: closing minimises.
  const state = async () => [(await app.invoke("plugin:window|is_minimized")).value, (await app.invoke("plugin:window|is_visible")).value];
  await app.invoke("plugin:window|close");
  expectEqual(await state(), [true, true], "closed without a tray host");
  await app.invoke("plugin:window|toggle_maximize");
  await app.invoke("plugin:window|toggle_maximize");
  // A tray host appears: closing hides again, and the icon brings the window back.
  const tray = spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
    "--heighttype", "pixel", "--height", "32"], { stdio: "ignore" });
  launched.push({ child: tray });
  try {
    await app.evaluate(`(() => { window.__seen = []; window.__QUILLORA__.listen("runtime-shown", () => window.__seen.push("shown")); return true; })()`);
    let hidden = false;
    for (let i = 0; i < 40 && !hidden; i++) {
      await sleep(250);
      try { xdo("search", "--class", "trayer"); } catch { continue; }
      await app.invoke("plugin:window|close");
      hidden = (await app.invoke("plugin:window|is_visible")).value === false;
      if (!hidden) {
        await app.invoke("plugin:window|toggle_maximize");
        await app.invoke("plugin:window|toggle_maximize");
      }
    }
    expect(hidden, "closing with a tray host must hide the window");
    await app.waitFor("document.visibilityState === 'hidden'");
    const trayWin = xdo("search", "--class", "trayer").trim().split("\n").pop();
    const tg = geometryOf(trayWin);
    const x = tg.X + tg.WIDTH - 12, y = tg.Y + 14;
    // A left click on the icon brings the window back.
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
    if (app.consoleProblems.length) throw new Error(`the page logged problems:\n${app.consoleProblems.join("\n")}`);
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

// From the sign-in screen into the offline demo, until `ready` holds.
async function enterDemo(app, ready) {
  await clickUntil(app, "Explore the offline interactive demo", pageText("Explore the interactive demo"));
  await clickUntil(app, "Explore the interactive demo", ready);
}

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
  await enterDemo(app, pageText("Sunday Survivors"));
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
      await app.evaluate(`document.querySelector("dialog[open] .sw-dialog-foot button, dialog[open] header button").click()`);
      await app.waitFor(`!document.querySelector("dialog[open]")`);
    }
  }
  // Settings: the run-at-startup toggle writes and removes the autostart entry through the host.
  await app.evaluate(`document.querySelector(".sw-account").click()`);
  await app.waitFor(pageText("Stay useful without becoming noisy"));
  await sleep(300);
  await shoot("settings");
  // "Check now" reaches the title bar's update panel, which exists inside the desktop host.
  await app.evaluate(`[...document.querySelectorAll(".setting-item button")].find((b) => b.textContent === "Check now").click()`);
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
  await app.cdp("Emulation.setDeviceMetricsOverride", { width: 1080, height: 700, deviceScaleFactor: 1, mobile: false });
  await app.evaluate(`document.querySelector(".sw-nav-list button").click()`);
  await app.waitFor(`document.querySelector(".switchboard-shell").dataset.size === "compact" && ${pageText("From your people")}`);
  await sleep(300);
  await shoot("tonight-1080x700");
  const railSize = await app.evaluate(`(() => { const nav = document.querySelector(".sw-nav"); return [nav.scrollHeight, nav.clientHeight]; })()`);
  expect(railSize[0] <= railSize[1], `the compact rail scrolls at 1080×700: ${railSize}`);
  await app.cdp("Emulation.clearDeviceMetricsOverride");
  // At a 130 % display scale the zoomed shell still fills the window (compact layout at 1440 / 1.3 px).
  await app.evaluate(`[...document.querySelectorAll(".sw-nav-footer button")].find((b) => b.textContent.includes("Settings & tools")).click()`);
  await app.waitFor(`!!document.querySelector("dialog[open]")`);
  await app.evaluate(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "130%").click()`);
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
  fs.writeFileSync(path.join(apps, "libraryfolders.vdf"), `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${root}"\n\t}\n}\n`);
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
  expectEqual(await app.evaluate(names), [
    "7 Days to Die Dedicated Server", "Automobilista 2 - Dedicated Server", "Counter-Strike: Condition Zero",
    "Deathmatch Classic", "Half-Life Dedicated Server", "Steamworks Common Redistributables",
  ], "the fixture games by name");
  // With QUILLORA_E2E_SHOTS set: the card at the smallest desktop window and at a narrow one.
  const shots = process.env.QUILLORA_E2E_SHOTS;
  const shootAt = async (name, scrollTo) => {
    if (!shots) return;
    for (const [width, height] of [[1080, 700], [700, 800]]) {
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
    await app.evaluate(`(() => { const input = document.querySelector(".steam-library-search input"); input.focus(); input.select(); return true; })()`);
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
  await app.evaluate(`[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Server").click()`);
  await app.waitFor(pageText("Demonstration server"), 15000);
  await shootAt("server", null);
  await app.evaluate(`(() => { window.__confirms = []; window.confirm = (text) => { window.__confirms.push(text); return false; }; return true; })()`);
  const tab = (name) => `[...document.querySelectorAll(".game-admin-tabs button")].find((b) => b.textContent === ${JSON.stringify(name)}).click()`;
  await app.evaluate(tab("Console"));
  await app.evaluate(`document.querySelector(".server-console-input input").focus()`);
  await app.cdp("Input.insertText", { text: "/kick Wick" });
  await app.evaluate(`document.querySelector(".server-console-input button").click()`);
  await app.waitFor("window.__confirms.length === 1");
  expectEqual(await app.evaluate("window.__confirms"), ["Send destructive game command “/kick Wick”?"], "the confirmation");
  await sleep(500);
  expect(!(await app.evaluate(pageText("Game command queued and audited"))), "a declined command was sent");
  expectEqual(await app.evaluate(`document.querySelector(".server-console-input input").value`), "/kick Wick", "the declined command stays typed");
  await app.evaluate(tab("Settings"));
  await app.evaluate(`document.querySelector(".world-reset input").focus()`);
  await app.cdp("Input.insertText", { text: "sunday survivors" });
  expectEqual(await app.evaluate(`document.querySelector(".world-reset button").disabled`), true, "reset with a wrong-case name");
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

// Events on the demo: an event planned in the calendar is still there after a restart; its web link goes to
// the system's opener (a recording stand-in for xdg-open on PATH), and script links are refused on the way in
// and on the way out.
checks.page_events = async ({ start }) => {
  const home = tempHome();
  const bin = path.join(home.dir, "bin");
  const opened = path.join(home.dir, "opened.txt");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const env = { PATH: `${bin}:${process.env.PATH}` };
  const openedUrls = () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
  const setField = (selector, value) => app.evaluate(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) return false;
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, ${JSON.stringify(value)});
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
    return true;
  })()`);
  const openAgenda = async () => {
    await app.evaluate(`[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Events").click()`);
    await app.waitFor(pageText("Put the next good night on the map."));
    await app.waitFor(`!!document.querySelector('[role=tab]')`);
    await app.evaluate(`[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === "agenda").click()`);
    await app.waitFor(`!document.querySelector(".calendar-skeleton") && !!document.querySelector(".calendar-agenda")`);
  };
  const joinOf = (title) => `[...document.querySelectorAll(".crossroads-event")].find((card) => card.textContent.includes(${JSON.stringify(title)}))
    ?.querySelector(".crossroads-event-actions .primary-button")`;

  let app = await start({ home, env });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await app.waitFor(findGateway);
  await openAgenda();
  await clickUntil(app, "Create event", `!!document.querySelector('[role=dialog][aria-label="Plan a Town event"]')`);
  expect(await setField('[role=dialog] input', "E2E link night"), "event name field");
  expect(await setField('select[aria-label="Destination type"]', "external"), "destination type");
  await app.waitFor(`!!document.querySelector('input[aria-label="Destination"]')`);
  // A script link is refused before anything is sent.
  await setField('input[aria-label="Destination"]', "javascript:alert(document.domain)");
  await clickButton(app, "Publish event");
  await app.waitFor(pageText("starts with https://"));
  expect(await app.evaluate(`!!document.querySelector('[role=dialog][aria-label="Plan a Town event"]')`), "the dialog stays open");
  await setField('input[aria-label="Destination"]', "https://example.com/e2e-night");
  await clickButton(app, "Publish event");
  await app.waitFor(pageText("Event created"));
  await app.waitFor(`!!(${joinOf("E2E link night")})`);
  await app.evaluate(`${joinOf("E2E link night")}.click()`);
  for (let i = 0; i < 50 && openedUrls().length === 0; i++) await sleep(100);
  expectEqual(openedUrls(), ["https://example.com/e2e-night"], "the event link went to the opener");

  // An event that carries a script link (as a service might send) is not opened either.
  await gatewayCall(app, `await g.createCrossroadsEvent({ title: "E2E script night", startsAt: new Date(Date.now() + 7200000).toISOString(),
    durationMinutes: 60, destination: { kind: "external", label: "External link", url: "javascript:alert(1)" } }); return true;`);
  await app.evaluate(`[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === "week").click()`);
  await app.evaluate(`[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === "agenda").click()`);
  await app.waitFor(`!!(${joinOf("E2E script night")})`);
  await app.evaluate(`${joinOf("E2E script night")}.click()`);
  await app.waitFor(pageText("This event link is not a web address, so it was not opened"));
  expectEqual(await app.invoke("plugin:opener|open_url", { url: "javascript:alert(1)" }), {
    ok: false, error: "Not allowed to open url javascript:alert(1)" }, "the host's opener refuses a script link");
  await sleep(500);
  expectEqual(openedUrls(), ["https://example.com/e2e-night"], "nothing else reached the opener");
  await app.stop();

  // The planned event is still on the calendar after a restart.
  app = await start({ home, env });
  await app.waitFor(pageText("Sunday Survivors"), 30000);
  await openAgenda();
  await app.waitFor(pageText("E2E link night"));
  await app.stop();
};

// The page's gateway, found through the app root's props in the React tree (test-only; the page has no handle).
const findGateway = `(() => {
  const root = document.getElementById("root");
  const key = root && Object.keys(root).find((k) => k.startsWith("__reactContainer$"));
  const stack = key ? [root[key]] : [];
  while (stack.length) {
    const fiber = stack.pop();
    const gateway = fiber.memoizedProps && fiber.memoizedProps.gateway;
    if (gateway && typeof gateway.load === "function" && typeof gateway.createCampaignTable === "function") {
      window.__e2eGateway = gateway;
      return true;
    }
    if (fiber.sibling) stack.push(fiber.sibling);
    if (fiber.child) stack.push(fiber.child);
  }
  return false;
})()`;
const gatewayCall = (app, body) => app.evaluate(`(async (g) => { ${body} })(window.__e2eGateway)`);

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

  const seen = await gatewayCall(app, `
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
  `);
  expectEqual(seen, { roll: "roll", badRoll: "Use a roll such as 1d20, 2d6+3, or 4d8-2", dates: 3,
    stale: "Someone else updated this memory. Reload before saving again.", board: 1, call: ["connected", "lounge", 1] }, "tables and voice");
  if (priorityChecked) await niceIs(-5);

  const admin = await gatewayCall(app, `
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
  `);
  expect(admin.streamsAfterLeave === 0, "leaving voice ends the local stream");
  expect(admin.ban === true && admin.ended === true, `ban and rally: ${JSON.stringify(admin)}`);
  expect(typeof admin.join === "string" && /Steam/.test(admin.join), `joinGame without Steam answers the host's sentence: ${admin.join}`);
  if (priorityChecked) await niceIs(0);
  await app.waitFor(pageText("E2E Town"));
  await sleep(500); // past the 120 ms save
  await app.stop();

  app = await start({ home });
  await app.waitFor(pageText("E2E Town"), 30000);
  await app.waitFor(findGateway);
  const after = await gatewayCall(app, `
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
  `);
  expectEqual(after, {
    gameSpaces: ["E2E Keep"], recap: "E2E recap body", posts: 2, reply: true, voice: ["connected", "lounge", true, 0], room: true, role: true,
    ban: ["dace"], change: ["complete", 100, "scan"], server: "running", monthly: [31, 28], rally: true, highways: ["proposed"],
  }, "after a restart");
  await app.stop();
};

// Game Spaces on the demo in the real program: a table with a scene and dragged tokens, a roll from the log,
// a session planned, started and wrapped, its memory saved and published. The board comes back unchanged
// when the view is reopened; the published memory is still in the Journal after a restart (the demo keeps
// tables and boards in memory only).
checks.page_tabletop = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, pageText("Sunday Survivors"));
  const press = (selector) => app.evaluate(`(() => {
    const element = ${selector};
    if (!element || element.disabled) return false;
    element.click();
    return true;
  })()`);
  // A button by its whole text or name; a tab by the start of its text (the Log tab carries a count).
  const button = (text) =>
    `[...document.querySelectorAll("button")].find((b) => b.getAttribute("role") === "tab" ? b.textContent.startsWith(${JSON.stringify(text)}) : b.textContent.trim() === ${JSON.stringify(text)} || b.getAttribute("aria-label") === ${JSON.stringify(text)})`;
  const pressUntil = async (text, expression) => {
    const end = Date.now() + 20000;
    while (Date.now() < end) {
      await press(button(text));
      try {
        await app.waitFor(expression, 1500);
        return;
      } catch {}
    }
    throw new Error(`"${text}" never led to ${expression}`);
  };
  const fill = (selector, value) => app.evaluate(`(() => {
    const field = ${selector};
    const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(field, ${JSON.stringify(value)});
    field.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  })()`);
  const labelled = (text, tag = "input") =>
    `[...document.querySelectorAll("label")].find((l) => l.textContent.startsWith(${JSON.stringify(text)})).querySelector(${JSON.stringify(tag)})`;
  const rail = (label) => press(`document.querySelector('.sw-nav-list button[aria-label=${JSON.stringify(label)}]')`);
  const tokens = `[...document.querySelectorAll("[data-token-id]")].map((t) => t.getAttribute("aria-label") + "@" + t.getAttribute("transform"))`;

  await rail("Game Spaces");
  await app.waitFor(pageText("A place at the table."));
  await pressUntil("Open a Campaign Table", `!!document.querySelector("dialog[open], [role=dialog]")`);
  await fill(labelled("Campaign name"), "E2E Keep");
  await pressUntil("Open Table", pageText("Offline demo · not persisted"));
  await pressUntil("Create your first scene", `!!document.querySelector('input[aria-label="New scene name"]')`);
  await fill(`document.querySelector('input[aria-label="New scene name"]')`, "Hall");
  await pressUntil("Create scene", `!!document.querySelector('[aria-label="Tabletop map: Hall"]')`);
  await pressUntil("Token", `document.querySelectorAll("[data-token-id]").length === 1`);
  await pressUntil("Token", `document.querySelectorAll("[data-token-id]").length === 2`);
  // Drag the second token to the middle of the scene with the real pointer.
  const from = await app.evaluate(`(() => {
    const canvas = document.querySelector(".tt-canvas");
    canvas.scrollIntoView({ block: "center" });
    const token = document.querySelector('[data-token-id][aria-label="Token 2"] circle').getBoundingClientRect();
    const ground = document.querySelector(".tt-ground").getBoundingClientRect();
    return { x: token.left + token.width / 2, y: token.top + token.height / 2, tx: ground.left + ground.width / 2, ty: ground.top + ground.height / 2 };
  })()`);
  await app.cdp("Input.dispatchMouseEvent", { type: "mouseMoved", x: from.x, y: from.y });
  await app.cdp("Input.dispatchMouseEvent", { type: "mousePressed", x: from.x, y: from.y, button: "left", buttons: 1, clickCount: 1 });
  for (let i = 1; i <= 6; i++) {
    await app.cdp("Input.dispatchMouseEvent", { type: "mouseMoved", x: from.x + ((from.tx - from.x) * i) / 6, y: from.y + ((from.ty - from.y) * i) / 6, button: "left", buttons: 1 });
  }
  await app.cdp("Input.dispatchMouseEvent", { type: "mouseReleased", x: from.tx, y: from.ty, button: "left", buttons: 0, clickCount: 1 });
  await app.waitFor(`document.querySelector('[data-token-id][aria-label="Token 2"]').getAttribute("transform") === "translate(800 500)"`, 15000);
  const board = await app.evaluate(tokens);

  // A roll from the log, then a session planned, started and wrapped.
  await pressUntil("Campaign details", `!!document.querySelector('[role=tab]')`);
  await pressUntil("Log", `!!document.querySelector('textarea[aria-label="Table log entry"]')`);
  await fill(`document.querySelector('textarea[aria-label="Table log entry"]')`, "/roll 2d6+1");
  await pressUntil("Save to log", `[...document.querySelectorAll(".table-log-entry.is-roll")].some((e) => e.textContent.includes("2d6+1 →"))`);
  await pressUntil("Table", `!!document.querySelector(".table-tray")`);
  await app.evaluate(`(document.querySelector(".table-tray").open = true)`);
  await pressUntil("Plan the next session", pageText("PUT A NIGHT ON THE TABLE"));
  await pressUntil("Plan session", pageText("Session added to the Table and Town calendar"));
  await app.evaluate(`(document.querySelector(".table-tray").open = true)`);
  await pressUntil("Start session", pageText("LIVE SESSION"));
  await pressUntil("Wrap & recap", pageText("Session wrapped. Its private memory draft is ready in History."));

  // The memory, saved and published after the confirmation.
  await pressUntil("Campaign details", `!!document.querySelector('[role=tab]')`);
  await pressUntil("History", pageText("CAMPAIGN MEMORY"));
  await press(`document.querySelector(".table-session-open:not([disabled])")`);
  await app.waitFor(pageText("PRIVATE DRAFT · REVISION 1"), 15000);
  await fill(labelled("What should the party remember?", "textarea"), "E2E memory of the hall");
  await pressUntil("Save private draft", pageText("PRIVATE DRAFT · REVISION 2"));
  await app.evaluate(`(window.confirm = () => true, true)`);
  await pressUntil("Publish to Town Journal", pageText("Publish updated memory"));

  // Leaving Game Spaces and coming back opens the same board.
  await rail("Tonight");
  await app.waitFor(`!document.querySelector(".qv-tabletop")`);
  await rail("Game Spaces");
  await pressUntil("Table", `document.querySelectorAll("[data-token-id]").length === 2`);
  expectEqual(await app.evaluate(tokens), board, "the board after reopening Game Spaces");
  await sleep(500); // past the 120 ms save
  await app.stop();

  app = await start({ home });
  await app.waitFor(pageText("Sunday Survivors"), 30000);
  await app.waitFor(findGateway);
  const posts = await gatewayCall(app, `return (await g.load()).town.feed.filter((p) => p.body === "E2E memory of the hall").map((p) => p.kind);`);
  expectEqual(posts, ["recap"], "the published memory after a restart");
  await app.stop();
};

// The fake community service (web/tests/fake-service), started as its own program on a free loopback port.
// With `media`, its voice rooms get their media from a loopback room server beside it.
async function startFakeService({ media = false } = {}) {
  const child = spawn("npm", ["run", "--silent", "fake-service", "--", "--port", "0", ...(media ? ["--media-port", "0"] : [])], {
    cwd: path.join(here, "../../web"),
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  launched.push({ child: { kill: (signal) => { try { process.kill(-child.pid, signal); } catch {} } } });
  let output = "";
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`fake service did not start: ${output}`)), 60000);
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

// Signs in through the sign-in screen with the fixture account the fake service printed.
async function signIn(app, fake) {
  await app.waitFor(pageText("Come back to Town."), 30000);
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
}

checks.page_signed_in = async ({ start }) => {
  const fake = await startFakeService();
  try {
    const home = tempHome();
    let app = await start({ home });
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);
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

// The Feed view's composer: a journal entry written and posted as a person does it (focus, type, Post).
async function postFromFeedView(app, text) {
  await app.evaluate(`[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Feed").click(), true`);
  await app.waitFor(`!!document.querySelector(".composer-collapsed")`, 20000);
  await app.evaluate(`document.querySelector(".composer-collapsed").click(), true`);
  await app.waitFor(`!!document.querySelector('textarea[aria-label="Journal entry"]')`);
  await app.evaluate(`document.querySelector('textarea[aria-label="Journal entry"]').focus(), true`);
  await app.cdp("Input.insertText", { text });
  await app.waitFor(`![...document.querySelectorAll(".composer-footer button[type=submit]")].some((b) => b.disabled)`);
  await clickAt(app, `document.querySelector(".composer-footer button[type=submit]")`);
  await app.waitFor(`[...document.querySelectorAll(".feed-posts article, .feed-posts .feed-post-slot")].some((p) => p.innerText.includes(${JSON.stringify(text)}))`, 20000);
}

// A journal entry posted from the Feed view: on the demo it is still there after a restart; signed in, the
// view sends the request the gateway's operation tests expect.
checks.feed_view = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await postFromFeedView(app, "Lanterns at the east gate tonight");
  await sleep(500); // past the demo's save delay
  await app.stop();
  app = await start({ home });
  await app.waitFor(`!!document.querySelector(".switchboard-shell")`, 30000);
  await app.evaluate(`[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Feed").click(), true`);
  await app.waitFor(pageText("Lanterns at the east gate tonight"), 20000);
  await app.stop();

  const fake = await startFakeService();
  try {
    const signedIn = await start();
    await pointPageAt(signedIn, fake.origin);
    await signIn(signedIn, fake);
    await postFromFeedView(signedIn, "Signed-in journal entry");
    const log = await fake.control("GET", "log");
    const post = log.find((entry) => entry.method === "POST" && entry.path === "/towns/town-ember/feed");
    expect(post, `the post reached the service: ${JSON.stringify(log.map((e) => `${e.method} ${e.path}`))}`);
    const body = post.body;
    expectEqual([body.body, typeof body.request_id, body.kind, body.attachment_ids],
      ["Signed-in journal entry", "string", "message", []], "the post's request");
    await signedIn.stop();
  } finally {
    fake.stop();
  }
};
checks.feed_view.budgetMs = 150000;

// ---- The Studio engine host, with the fake engine signed by a certificate made here.

function sh(cwd, command) {
  return execFileSync("sh", ["-c", command], { cwd, stdio: ["ignore", "pipe", "pipe"] }).toString();
}

// A folder with the fake engine and its seven runtimes, each with a detached CMS signature that
// chains to the returned CA; and an Ed25519 key pair for capability grants.
function studioInstall() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-studio-e2e-"));
  tempDirs.push(work);
  const ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  sh(work, `openssl req -x509 ${ec} -keyout ca.key -out ca.pem -subj /CN=e2e-ca -days 2 ` +
    "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  fs.writeFileSync(path.join(work, "code.ext"), "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
  sh(work, `openssl req ${ec} -keyout signer.key -out signer.csr -subj /CN=e2e-signer`);
  sh(work, "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 -extfile code.ext");
  const bin = path.join(work, "app", "binaries");
  fs.mkdirSync(bin, { recursive: true });
  const files = ["quillora-studio.exe", "livekit.dll", "livekit_ffi.dll", "avcodec-62.dll", "avformat-62.dll",
    "avutil-60.dll", "swresample-6.dll", "swscale-9.dll"];
  fs.copyFileSync(process.env.QUILLORA_E2E_FAKE_ENGINE, path.join(bin, files[0]));
  fs.chmodSync(path.join(bin, files[0]), 0o755);
  for (const f of files.slice(1)) fs.writeFileSync(path.join(bin, f), f);
  for (const f of files)
    sh(work, `openssl cms -sign -binary -in app/binaries/${f} -signer signer.pem -inkey signer.key -outform DER -out app/binaries/${f}.p7s`);
  // A certificate for the loopback page of a browser source.
  sh(work, `openssl req -x509 ${ec} -keyout page.key -out page.pem -subj /CN=127.0.0.1 -days 2 -addext subjectAltName=IP:127.0.0.1`);
  const keys = crypto.generateKeyPairSync("ed25519");
  const publicKey = keys.publicKey.export({ format: "der", type: "spki" }).subarray(-32).toString("base64");
  const sign = (claims, key = keys.privateKey) => {
    const body = Buffer.from(JSON.stringify(claims)).toString("base64url");
    const signature = crypto.sign(null, Buffer.from("quillora-studio-capability-grant-v1." + body), key);
    return `${body}.${signature.toString("base64url")}`;
  };
  return { work, base: path.join(work, "app"), ca: path.join(work, "ca.pem"), publicKey, sign };
}

// A D-Bus session of the check's own with an unlocked Secret Service (gnome-keyring).
function privateSecretService(home) {
  const out = execFileSync("dbus-launch", ["--sh-syntax"], { env: { ...process.env, ...home.env } }).toString();
  const address = /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(out)[1];
  const pid = Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(out)[1]);
  const env = { ...process.env, ...home.env, DBUS_SESSION_BUS_ADDRESS: address };
  execFileSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], { env, input: "pw", stdio: ["pipe", "ignore", "ignore"] });
  return { address, stop: () => { try { process.kill(pid); } catch {} } };
}

// An X server of the check's own, so no other test's window covers the one looked at.
async function privateDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.on("exit", () => reject(new Error("Xvfb did not start")));
  });
  return { display: `:${number}`, stop: () => xvfb.kill() };
}

function xwininfo(id, display) {
  const text = execFileSync("xwininfo", ["-id", String(id)], { env: { ...process.env, DISPLAY: display } }).toString();
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(text)[1]);
  return { mapped: /Map State: IsViewable/.test(text), x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"),
    rx: num("Relative upper-left X"), ry: num("Relative upper-left Y"), width: num("Width"), height: num("Height") };
}

function engineLog(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)) : [];
}

checks.studio = async ({ start }) => {
  const install = studioInstall();
  const log = path.join(install.work, "engine.log");
  const scenario = path.join(install.work, "scenario.json");
  fs.writeFileSync(scenario, JSON.stringify({ log, session: { paint: true } }));
  const requests = () => engineLog(log).filter((e) => e.request).map((e) => e.request);

  // The remote page of a browser source, over HTTPS on loopback; every request is logged.
  const seen = [];
  const server = https.createServer({ key: fs.readFileSync(path.join(install.work, "page.key")),
    cert: fs.readFileSync(path.join(install.work, "page.pem")) }, (req, res) => {
    seen.push(`${req.headers.host}${req.url}`);
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><title>overlay</title><p>overlay</p>");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const pagePort = server.address().port;

  const home = tempHome();
  const secrets = privateSecretService(home);
  const x = await privateDisplay();
  try {
    const app = await start({ home, env: {
      DISPLAY: x.display,
      DBUS_SESSION_BUS_ADDRESS: secrets.address,
      QUILLORA_TEST_STUDIO_DIR: install.base,
      QUILLORA_TEST_STUDIO_TRUST: install.ca,
      QUILLORA_TEST_STUDIO_KEY: install.publicKey,
      QUILLORA_FAKE_ENGINE: scenario,
      QTWEBENGINE_CHROMIUM_FLAGS: "--ignore-certificate-errors",
    } });
    const probe = await app.invoke("studio_engine_probe");
    expectEqual(probe, { ok: true, value: { available: true, version: "1.4.0", protocolVersion: 1, backend: "native",
      capabilities: ["livekit-e2ee-publish"] } }, "probe of the signed engine");
    const binding = await app.invoke("studio_device_binding");
    expect(binding.ok && /^[0-9a-f]{64}$/.test(binding.value), `binding ${JSON.stringify(binding)}`);
    expectEqual(await app.invoke("studio_device_binding"), binding, "the same binding again");

    const rect = { x: 100, y: 120, width: 640, height: 360, dpiScale: 1, visible: true };
    expectEqual(await app.invoke("studio_preview_rect", { payload: rect }), { ok: true, value: null }, "rectangle before start");
    const now = Math.floor(Date.now() / 1000);
    const claims = { grantId: "g-1", leaseId: "lease-1", deviceSessionId: "ds-1", participantIdentity: "member-1",
      deviceBinding: binding.value, width: 1280, height: 720, fps: 30, capabilities: ["record"], issuedAt: now - 5,
      expiresAt: now + 300 };
    const payload = (grant) => ({ leaseId: "lease-1", deviceSessionId: "ds-1", participantIdentity: "member-1",
      capabilityGrant: grant, width: 1280, height: 720, fps: 30, token: "room-token", e2eeKey: "room-key", previewHwnd: 7 });
    const forged = install.sign(claims, crypto.generateKeyPairSync("ed25519").privateKey);
    expectEqual(await app.invoke("studio_engine_start", { payload: payload(forged) }),
      { ok: false, error: "Studio capability grant signature is invalid." }, "forged grant");
    expect(!engineLog(log).some((e) => e.mode === "session"), "no engine started for a forged grant");

    expectEqual(await app.invoke("studio_engine_start", { payload: payload(install.sign(claims)) }),
      { ok: true, value: null }, "start");
    const started = requests()[0];
    expectEqual(started.type, "start", "first request");
    expect(!("capabilityGrant" in started.payload) && started.payload.capabilityGrantId === "g-1", "grant replaced by its id");
    const hwnd = started.payload.previewHwnd;
    expect(hwnd !== 7, "the page's handle never reaches the engine");
    expectEqual(requests()[1], { height: 360.0, protocolVersion: 1, scaleFactor: 1, type: "previewRect", visible: true,
      width: 640, x: 100, y: 120 }, "rectangle replayed");

    // The surface is over the page at the rectangle, and the engine's drawing shows there.
    const surface = xwininfo(hwnd, x.display);
    expectEqual([surface.mapped, surface.rx, surface.ry, surface.width, surface.height], [true, 100, 120, 640, 360], "surface");
    await sleep(400);
    const shotFile = path.join(install.work, "preview.png");
    execFileSync("import", ["-window", "root", "-depth", "8", `PNG24:${shotFile}`], { env: { ...process.env, DISPLAY: x.display } });
    if (process.env.QUILLORA_E2E_SHOTS) fs.copyFileSync(shotFile, path.join(process.env.QUILLORA_E2E_SHOTS, "studio-preview.png"));
    const shot = decodePng(fs.readFileSync(shotFile));
    expectEqual(shot.pixel(surface.x + 320, surface.y + 180), [255, 0, 255], "the engine's preview inside the surface");
    expect(shot.pixel(surface.x - 20, surface.y + 180).join() !== "255,0,255", "nothing drawn beside the surface");

    // A browser source: an isolated window without the bridge, locked to its origin.
    const url = `https://127.0.0.1:${pagePort}/overlay.html`;
    const added = await app.invoke("studio_browser_source_add", { url });
    expect(added.ok, `browser source: ${JSON.stringify(added)}`);
    const folder = path.join(home.env.XDG_DATA_HOME, "com.quillora.portal", "browser-sources", `source-${added.value}`);
    expect(fs.existsSync(folder), "profile folder");
    expectEqual(requests().at(-1).type, "browserSourceAdd", "engine told of the source");
    let target;
    for (let i = 0; i < 100 && !target; i++) {
      await sleep(100);
      target = (await fetchJson(`http://127.0.0.1:${app.debugPort}/json`)).find((t) => t.url === url);
    }
    expect(target, "the source's page loaded");
    const source = new Cdp(target.webSocketDebuggerUrl);
    await source.open();
    const evalIn = async (expression) =>
      (await source.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true })).result.value;
    await sleep(300);
    expectEqual(await evalIn(`[window.open("/popup") === null, navigator.clipboard === undefined,
      typeof window.__QUILLORA__, typeof qt]`), [true, true, "undefined", "undefined"], "isolation");
    // Frames are held to the source's origin as well.
    await evalIn(`new Promise((resolve) => {
      const away = document.createElement("iframe");
      away.src = "https://localhost:${pagePort}/framed-away";
      document.body.append(away);
      const here = document.createElement("iframe");
      here.src = "/framed-here";
      here.onload = () => resolve(true);
      document.body.append(here);
    })`);
    expect(seen.some((s) => s.endsWith("/framed-here")), "a frame of the source's origin loads");
    // A command sent the way the program's own page sends it goes nowhere.
    await evalIn(`document.dispatchEvent(new CustomEvent("quillora-ipc-call", { detail: JSON.stringify({
      key: "x", id: "1", cmd: "studio_engine_stop", args: "{}" }) }))`);
    await evalIn(`location.href = "https://localhost:${pagePort}/elsewhere"`);
    await sleep(800);
    expect(!seen.some((s) => s.includes("/popup") || s.includes("/elsewhere") || s.includes("/framed-away")), `requests: ${seen}`);
    await evalIn(`location.href = "/next.html"`);
    for (let i = 0; i < 50 && !seen.some((s) => s.endsWith("/next.html")); i++) await sleep(100);
    expect(seen.some((s) => s.endsWith("/next.html")), "same-origin navigation is followed");
    source.close();
    expect(!requests().some((r) => r.type === "stop"), "the source's page reached no command");

    expectEqual(await app.invoke("studio_browser_source_remove", { id: added.value }), { ok: true, value: null }, "remove");
    const removed = Date.now();
    while (fs.existsSync(folder) && Date.now() - removed < 3500) await sleep(50);
    expect(!fs.existsSync(folder), "the source's folder is gone within 3.25 s");

    expectEqual(await app.invoke("studio_engine_stop"), { ok: true, value: null }, "stop");
    expectEqual(requests().at(-1), { protocolVersion: 1, type: "stop" }, "stop request");
    expect(!xwininfo(hwnd, x.display).mapped, "stop hides the surface");
    const engine = engineLog(log).find((e) => e.mode === "session").pid;
    for (let i = 0; i < 50 && fs.existsSync(`/proc/${engine}`) && !/\) Z/.test(fs.readFileSync(`/proc/${engine}/stat`, "utf8")); i++)
      await sleep(100);
    expect(!fs.existsSync(`/proc/${engine}`) || /\) Z/.test(fs.readFileSync(`/proc/${engine}/stat`, "utf8")), "engine ended");

    const orphan = await app.invoke("studio_browser_source_add", { url });
    expectEqual(orphan, { ok: false, error: "Start a Studio broadcast first." }, "source without a session");
    await app.stop();
  } finally {
    server.close();
    secrets.stop();
    x.stop();
  }
};
// The heaviest check (certificates, the engine, a second web view): more time on a loaded machine.
checks.studio.budgetMs = 160000;

// ---- voice ---------------------------------------------------------------------------------------------

// Chromium's fake microphone, granted without asking; media plays without a gesture. Only tests set these.
const FAKE_MEDIA_FLAGS = ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream", "--autoplay-policy=no-user-gesture-required"];

// The voice test page (web/tests/voice: the voice engine alone), built into a temporary folder and served on loopback.
async function serveVoicePage() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-voice-page-"));
  tempDirs.push(out);
  execFileSync("npx", ["vite", "build", "-c", "tests/voice/vite.config.ts"], {
    cwd: path.join(here, "../../web"),
    env: { ...process.env, QUILLORA_VOICE_HARNESS_OUT: out },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript" };
  const server = http.createServer((req, res) => {
    const file = path.normalize(path.join(out, decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname)));
    if (!file.startsWith(out + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return void res.writeHead(404).end();
    res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/tests/voice/harness.html`, close: () => server.close() };
}

// Another member: headless Debian Chromium with a fake microphone on the voice test page.
async function voiceParticipant(pageUrl) {
  const { chromium } = require("playwright-core");
  const browser = await chromium.launch({
    executablePath: process.env.QUILLORA_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--no-first-run", "--disable-sync", ...FAKE_MEDIA_FLAGS],
  });
  const page = await browser.newPage();
  await page.goto(pageUrl);
  await page.waitForFunction(() => "voiceHarness" in window);
  return { page, close: () => browser.close() };
}

// Another member joins a voice room on the fake service; answers that member's media grant as the page maps it.
async function memberGrant(fake, userId) {
  const wire = await fake.control("POST", "voice-join", { town_id: "town-ember", room_id: "room-ember-game", user_id: userId });
  return { url: wire.url, token: wire.token, e2eeKey: wire.e2ee_key, roomName: wire.room_name,
    participantIdentity: wire.participant_identity, expiresAt: wire.expires_at };
}

/** Page-world expression: the voice test page has decoded audible sound from `identity`. */
const hearsVoice = (identity) =>
  `window.voiceHarness.received().then((list) => list.some((e) => e.identity === ${JSON.stringify(identity)} && e.totalAudioEnergy > 0.01))`;

// The loopback room server serves only the classic signalling path: the SDK's first try at the newer
// one fails with a 404 that the web engine itself reports. That, and nothing else, may reach the console.
function withoutSignallingFallback(problems) {
  const rest = problems.filter((line) => !/\/rtc\/v1|status of 404/.test(line));
  problems.splice(0, problems.length, ...rest);
}

// The voice engine inside our web engine (Chromium 102): an encrypted room on the fake service's loopback
// room server with a headless Chromium member; each decrypts and hears the other, and sees the other speak.
checks.voice_in_host = async ({ start }) => {
  const fake = await startFakeService({ media: true });
  const voicePage = await serveVoicePage();
  let member;
  try {
    const app = await start({ env: { QUILLORA_TEST_ALLOW_NAVIGATION: "1", QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MEDIA_FLAGS.join(" ") } });
    await app.cdp("Page.enable");
    await app.cdp("Page.navigate", { url: voicePage.url });
    await app.waitFor(`"voiceHarness" in window`, 20000);
    expectEqual(await app.evaluate(`window.voiceHarness.join(${JSON.stringify(await memberGrant(fake, "u-owner"))})`), true, "encrypted join in the host");
    member = await voiceParticipant(voicePage.url);
    expectEqual(await member.page.evaluate((g) => window.voiceHarness.join(g), await memberGrant(fake, "u-friend")), true, "encrypted join in Chromium");
    await app.waitFor(hearsVoice("u-friend"), 30000);
    await member.page.waitForFunction(hearsVoice("u-owner"), undefined, { timeout: 30000 });
    await app.waitFor(`window.voiceHarness.updates.some((u) => (u.activeSpeakerIds ?? []).includes("u-friend"))`, 20000);
    await app.evaluate(`window.voiceHarness.leave().then(() => true)`);
    expectEqual(await app.evaluate(`window.voiceHarness.updates.at(-1)`), { status: "ready", encrypted: false, activeSpeakerIds: [] }, "leave");
    withoutSignallingFallback(app.consoleProblems);
    await app.stop();
  } finally {
    await member?.close();
    voicePage.close();
    fake.stop();
  }
};
checks.voice_in_host.budgetMs = 220000;

// A real mouse click (a user gesture, as a person's is) in the middle of the element `selector` finds.
async function clickAt(app, selector) {
  const box = await app.evaluate(`(() => {
    const element = ${selector};
    if (!element) return null;
    element.scrollIntoView({ block: "center" });
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  expect(box, `nothing to click: ${selector}`);
  for (const type of ["mousePressed", "mouseReleased"]) {
    await app.cdp("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
  }
}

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
    await app.evaluate(`[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Voice").click(), true`);
    await app.waitFor(pageText("Choose a room. Voice connects only when you join."), 20000);
    const room = `[...document.querySelectorAll(".voice-room")].find((card) => card.querySelector("h2")?.textContent === "Game night")`;
    await clickAt(app, `${room}.querySelector(".room-action")`);
    await app.waitFor(`${room}.classList.contains("joined") && ${pageText("end-to-end encrypted")}`, 30000);

    member = await voiceParticipant(voicePage.url);
    expectEqual(await member.page.evaluate((g) => window.voiceHarness.join(g), await memberGrant(fake, "u-friend")), true, "the member's encrypted join");
    // The member's fake microphone sounds; the page marks the member speaking, and the member hears the page.
    await app.waitFor(`[...${room}.querySelectorAll(".room-people li")].some((li) => li.textContent.includes("Wick Ashford") && li.textContent.includes("Speaking"))`, 30000);
    await member.page.waitForFunction(hearsVoice("u-owner"), undefined, { timeout: 30000 });
    if (process.env.QUILLORA_E2E_SHOTS) {
      const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(path.join(process.env.QUILLORA_E2E_SHOTS, "voice-call.png"), Buffer.from(shot.data, "base64"));
    }

    await clickAt(app, `${room}.querySelector(".room-action")`);
    await app.waitFor(`!${room}.classList.contains("joined")`, 20000);
    // The media closes first; the service hears of the leave right after.
    const left = (log) => log.some((entry) => entry.method === "DELETE" && entry.path === "/towns/town-ember/voice/leave");
    let log = [];
    for (let i = 0; i < 100 && !left(log); i++) {
      await sleep(100);
      log = await fake.control("GET", "log");
    }
    expect(left(log), "the leave reached the service");
    withoutSignallingFallback(app.consoleProblems);
    await app.stop();
  } finally {
    await member?.close();
    voicePage.close();
    fake.stop();
  }
};
checks.page_voice.budgetMs = 220000;

// Game streams in the real program: a headless Chromium member shares its (fake) screen under a stream
// lease; the signed-in page watches it in the Watch overlay (a decoded frame in a watch-only room), then
// joins that room and shares its own (fake) capture, which the member receives and decodes.
checks.page_stream = async ({ start }) => {
  const fake = await startFakeService({ media: true });
  const voicePage = await serveVoicePage();
  let member;
  try {
    const app = await start({ env: { QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MEDIA_FLAGS.join(" ") } });
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);

    member = await voiceParticipant(voicePage.url);
    expectEqual(await member.page.evaluate((g) => window.voiceHarness.join(g, { muted: true }), await memberGrant(fake, "u-friend")), true, "the member's encrypted join");
    await fake.control("POST", "stream-lease", { town_id: "town-ember", room_id: "room-ember-game", user_id: "u-friend" });
    expectEqual(await member.page.evaluate(() => window.voiceHarness.startStream(false, "efficient")), true, "the member streams");

    // Watch opens on the member's stream and decodes it in a watch-only room.
    const watchButton = `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Watch")`;
    await app.waitFor(`${pageText("Wick Ashford")}`, 20000);
    for (let i = 0; i < 50 && !(await app.evaluate(`!!document.querySelector(".stream-viewer")`)); i++) {
      await clickAt(app, watchButton);
      await sleep(300);
    }
    await app.waitFor(`(() => { const v = document.querySelector(".watch-tile.selected video"); return !!v && v.videoWidth > 0; })()`, 40000);
    expect(await app.evaluate(`document.querySelector(".watch-tile.selected")?.getAttribute("aria-label")`) === "Select Wick Ashford's stream", "the member's stream is the one shown");
    if (process.env.QUILLORA_E2E_SHOTS) {
      const shot = await app.cdp("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(path.join(process.env.QUILLORA_E2E_SHOTS, "watch-stream.png"), Buffer.from(shot.data, "base64"));
    }
    await app.evaluate(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })), true`);
    await app.waitFor(`!document.querySelector(".stream-viewer")`, 10000);

    // The page joins the member's room and shares its own capture; the member receives it.
    await app.evaluate(`[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Voice").click(), true`);
    const room = `[...document.querySelectorAll(".voice-room")].find((card) => card.querySelector("h2")?.textContent === "Game night")`;
    await app.waitFor(`!!${room}`, 20000);
    await clickAt(app, `${room}.querySelector(".room-action")`);
    await app.waitFor(`${room}.classList.contains("joined") && ${pageText("end-to-end encrypted")}`, 30000);
    await member.page.evaluate(() => window.voiceHarness.leave());
    await fake.control("POST", "stream-lease-end", { town_id: "town-ember", user_id: "u-friend" });
    await member.close();
    member = await voiceParticipant(voicePage.url);
    expectEqual(await member.page.evaluate((g) => window.voiceHarness.join(g, { muted: true }), await memberGrant(fake, "u-friend")), true, "the member rejoins to watch");
    await app.waitFor(`!!document.querySelector(".stream-start:not([disabled])")`, 30000);
    await clickAt(app, `document.querySelector(".stream-start")`);
    await app.waitFor(`${pageText("You are live")}`, 30000);
    await member.page.waitForFunction(() => {
      const shown = window.voiceHarness.showStream("u-owner");
      return shown.known && shown.width > 0;
    }, undefined, { timeout: 40000, polling: 250 });
    const log = await fake.control("GET", "log");
    expect(log.some((entry) => entry.method === "POST" && entry.path === "/towns/town-ember/voice/room-ember-game/screen-share-lease"), "the page asked for the room's stream lease");
    expect(log.some((entry) => entry.method === "POST" && /\/voice\/streams\/[^/]+\/media-session$/.test(entry.path)), "Watch asked for a watch-only session");
    withoutSignallingFallback(app.consoleProblems);
    await app.stop();
  } finally {
    await member?.close();
    voicePage.close();
    fake.stop();
  }
};
checks.page_stream.budgetMs = 220000;

// ---- desktop helper: start-up sweep, links through the desktop's openers ----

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
  expectEqual(left.filter((name) => fs.existsSync(path.join(sources, name))), [], "folders the sweep left");
  expectEqual(await app.invoke("set_streaming_runtime", { active: false }), { ok: true, value: null }, "still answering");
  expectEqual(app.child.exitCode, null, "the program runs");
  await app.stop();
};

// The build's desktop entry, registered as the README says, hands links to the running instance
// through xdg-open without a desktop environment (its generic mode) and through gio.
checks.desktop_entry_links = async ({ start }) => {
  const has = (cmd) => { try { execFileSync("sh", ["-c", `command -v ${cmd}`]); return true; } catch { return false; } };
  if (!has("xdg-open") || !has("xdg-mime") || !has("gio") || !has("desktop-file-validate")) {
    console.log("desktop_entry_links: skipped (xdg-utils, libglib2.0-bin and desktop-file-utils are needed)");
    process.exit(77);
  }
  const entry = path.join(path.dirname(binary), "quillora.desktop");
  expectEqual(execFileSync("desktop-file-validate", [entry], { encoding: "utf8" }), "", "desktop-file-validate");
  const home = tempHome();
  // A bare window manager: no desktop environment is named anywhere.
  const env = { ...process.env, ...home.env };
  for (const name of ["XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
    "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP", "BROWSER", "QTWEBENGINE_REMOTE_DEBUGGING"]) delete env[name];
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
  const opened = (cmd, args) => new Promise((resolve) => {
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
  expectEqual(await app.invoke("plugin:deep-link|get_current"), { ok: true, value: ["quillora://invite/from-gio"] }, "current link");
  await app.stop();
};

const check = checks[checkName];
if (!binary || !check) {
  console.error(`usage: driver.mjs <binary> <${Object.keys(checks).join("|")}>`);
  process.exit(2);
}
// Checks that build a page and start servers of their own get longer.
const watchdog = setTimeout(() => {
  console.error(`${checkName}: timed out`);
  launched.forEach((p) => p.child.kill("SIGKILL"));
  process.exit(1);
}, check.budgetMs ?? 90000);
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
