// The page's bridge to the host: what page scripts can see of it, forged and raw calls, foreign origins.
import http from "node:http";
import { expect, expectEqual } from "../harness.mjs";
import { pageText } from "../page.mjs";

export const checks = {};

// Sends raw argument text straight to the host object from the isolated world (bypassing the page's
// shim and its JSON.stringify), with the given key; resolves with the host's [ok, json] answer, or
// "no reply" after `waitMs`.
const rawInvoke = (key, name, argsExpression, waitMs = 10000) => `new Promise((resolve) => {
  const t = qt.webChannelTransport, passOn = t.onmessage, doc = "raw-" + Math.random() + ":", id = "1";
  const timer = setTimeout(() => { t.onmessage = passOn; resolve("no reply"); }, ${waitMs});
  // The answers' text, [[id, ok, value], ...]: this call's [ok, value as JSON].
  const answer = (text) => {
    const found = JSON.parse(text).find((a) => a[0] === id);
    if (!found) return false;
    clearTimeout(timer);
    t.onmessage = passOn;
    resolve([found[1], JSON.stringify(found[2])]);
    return true;
  };
  t.onmessage = (m) => {
    const d = typeof m.data === "string" ? JSON.parse(m.data) : m.data;
    if (d.type === 10 && d.id === 900001) {
      const send = d.data.quillora.methods.find((x) => x[0] === "send")[1];
      // Written as the isolated world writes it: "~", '"', backslash and control characters as "~" and one character.
      const calls = ("[[" + JSON.stringify(id) + "," + ${JSON.stringify(JSON.stringify(name))} + "," + ${argsExpression} + "]]")
        .replace(/~/g, "~0").replace(/"/g, "~1").replace(/\\\\/g, "~2")
        .replace(/[\\x00-\\x1f]/g, (c) => "~" + String.fromCharCode(c.charCodeAt(0) + 64));
      t.send(JSON.stringify({ type: 6, object: "quillora", method: send, args: [${JSON.stringify(key)}, doc, calls], id: doc + "1" }));
      return;
    }
    // Answered at once: the message's own result; otherwise with the post signal, for this document.
    if (d.type === 10 && d.id === doc + "1") {
      if (d.data) answer(d.data);
      return;
    }
    if (d.type === 1 && d.object === "quillora" && Array.isArray(d.args) && d.args[0] === doc && answer(d.args[1])) return;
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
    // (Calls and answers travel as texts: [[id, ...], ...] or {"event": ...}.)
    const bridgeMessage = (m) =>
      typeof m === "string" ? /^(\\[\\[|\\{"event")/.test(m) : !!m && typeof m === "object" && ("calls" in m || "reply" in m || "event" in m);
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
    const detail = Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get;
    Object.defineProperty(CustomEvent.prototype, "detail", { configurable: true, get() {
      const value = Reflect.apply(detail, this, []);
      if (bridgeMessage(value)) note("event detail", value);
      return value;
    } });
    const stringify = JSON.stringify;
    JSON.stringify = function () { const t = stringify.apply(JSON, arguments); note("stringify", t); return t; };
    const parse = JSON.parse;
    JSON.parse = function (t) { note("parse", t); return parse.apply(JSON, arguments); };
    window.__seen = seen;
    return true;
  })()`);
  expectEqual(
    await app.invoke("set_streaming_runtime", { active: false }),
    { ok: true, value: null },
    "call while watched",
  );
  const rid = (await app.invoke("plugin:store|load", { path: "watched.json" })).value;
  expectEqual(
    (await app.invoke("plugin:store|set", { rid, key: "k", value: [1, 2] })).ok,
    true,
    "store set while watched",
  );
  const seen = await app.evaluate("window.__seen");
  expect(!seen.some((s) => s.includes(kTestKey)), "a page script saw the invoke key");
  // (The page's own scheduler posts null on a message port of its own; the page's JSON calls are its
  // own unless they carry the bridge's texts of calls or answers.)
  expectEqual(
    seen.filter(
      (s) =>
        (/^(event|dispatch quillora-|port)/.test(s) && s !== "port null") || /^(parse|stringify) \[\["\d+",/.test(s),
    ),
    [],
    "bridge traffic a page script saw",
  );
  // Forged calls: the old event path with the right key, and a port or a node offered late. None is answered or acted on.
  const forged = await app.evaluate(`new Promise((resolve) => {
    document.dispatchEvent(new CustomEvent("quillora-ipc-call", { detail: JSON.stringify({
      key: ${JSON.stringify(kTestKey)}, id: "forged-1", cmd: "plugin:window|hide", args: "{}" }) }));
    const pair = new MessageChannel();
    const taken = !document.dispatchEvent(new MessageEvent("quillora-bridge-port", { ports: [pair.port2], cancelable: true }));
    let answered = false;
    pair.port1.onmessage = () => { answered = true; };
    pair.port1.postMessage({ id: "forged-2", cmd: "plugin:window|hide", args: "{}" });
    const node = document.createElement("span");
    const nodeTaken = !document.dispatchEvent(new MouseEvent("quillora-bridge-port", { relatedTarget: node, cancelable: true }));
    node.addEventListener("quillora-host", () => { answered = true; });
    node.dispatchEvent(new CustomEvent("quillora-page", { detail: JSON.stringify([["forged-3", "plugin:window|hide", "{}"]]) }));
    setTimeout(() => resolve({ taken, nodeTaken, answered }), 1500);
  })`);
  expectEqual(forged, { taken: false, nodeTaken: false, answered: false }, "forged calls");
  expectEqual(await app.invoke("plugin:window|is_visible"), { ok: true, value: true }, "the window stayed visible");
  // Frames get no bridge.
  expectEqual(
    await app.evaluate(`new Promise((resolve) => {
    const f = document.createElement("iframe");
    f.srcdoc = "<p>frame</p>";
    f.onload = () => resolve(typeof f.contentWindow.__QUILLORA__);
    document.body.appendChild(f);
  })`),
    "undefined",
    "bridge in a frame",
  );
  // Deep arguments sent raw (the page's own JSON.stringify would refuse them) leave the host running.
  const deep = (n) => `'{"payload":' + "[".repeat(${n}) + "]".repeat(${n}) + '}'`;
  const nested = "invalid args for command `studio_engine_start`: the arguments are nested deeper than 64 levels";
  expectEqual(
    await app.evaluateIsolated(rawInvoke(kTestKey, "studio_engine_start", deep(150000))),
    [false, JSON.stringify(nested)],
    "150,000 deep",
  );
  expectEqual(
    await app.evaluateIsolated(
      rawInvoke(
        kTestKey,
        "plugin:store|set",
        `'{"rid":${rid},"key":"d","value":' + "[".repeat(100000) + "]".repeat(100000) + '}'`,
      ),
    ),
    [
      false,
      JSON.stringify("invalid args for command `plugin:store|set`: the arguments are nested deeper than 64 levels"),
    ],
    "100,000 deep store value",
  );
  expectEqual(
    await app.evaluateIsolated(rawInvoke(kTestKey, "hide_to_tray", `'{"suspend":"\\\\ud800"}'`)),
    [false, JSON.stringify("invalid args for command `hide_to_tray`: the arguments could not be read")],
    "unreadable text",
  );
  // Texts of every awkward kind cross the channel and come back as they were.
  const awkward = [
    "~",
    "~0~1~2~@~_~~",
    '"quoted" \\ \\\\ \\u0041',
    "\u0000\u0001\n\r\t\u001f\u007f",
    "é 😀 \u2028\u2029 \uffff",
  ];
  expectEqual(
    await app.invoke("plugin:store|set", { rid, key: "awkward", value: awkward }),
    { ok: true, value: null },
    "awkward set",
  );
  expectEqual(
    await app.invoke("plugin:store|get", { rid, key: "awkward" }),
    { ok: true, value: { value: awkward, exists: true } },
    "awkward texts",
  );
  expectEqual(
    await app.invoke("plugin:store|set", { rid, key: "lone", value: "a\ud800" }),
    { ok: false, error: "invalid args for command `plugin:store|set`: the arguments could not be read" },
    "lone surrogate",
  );
  expectEqual(
    await app.evaluateIsolated(rawInvoke("0".repeat(64), "plugin:window|hide", "'{}'", 1500)),
    "no reply",
    "call with another key",
  );
  expectEqual(
    await app.invoke("set_streaming_runtime", { active: false }),
    { ok: true, value: null },
    "still answering",
  );
  // A reload while calls are still under way leaves the new page's console clean.
  await app.evaluate(
    `(() => { for (let i = 0; i < 20; i++) window.__QUILLORA__.invoke("get_steam_local_inventory"); return true; })()`,
  );
  await app.cdp("Page.reload");
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload" && !!window.__QUILLORA__`);
  await app.waitFor(pageText("Come back to Town."), 30000);
  expectEqual(
    await app.invoke("set_streaming_runtime", { active: false }),
    { ok: true, value: null },
    "after the reload",
  );
  expectEqual(app.child.exitCode, null, "the host is running");
  await app.stop();
};
checks.bridge.testHooks = true;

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
  expectEqual(
    await app.invoke("hide_to_tray", { suspend: false }),
    {
      ok: false,
      error: "Command hide_to_tray not allowed by ACL",
    },
    "own command from a foreign page",
  );
  expectEqual(
    await app.invoke("plugin:store|load", { path: "x.json" }),
    {
      ok: false,
      error: "Command plugin:store|load not allowed by ACL",
    },
    "plug-in command from a foreign page",
  );
  expectEqual(await app.evaluate("document.visibilityState"), "visible", "window stays visible");
  await app.stop();
  server.close();
};
// Leaves the own page for a loopback one (a test-hook navigation).
checks.foreign_origin.testHooks = true;
