// The end-to-end harness: starts the real binary with private HOME/XDG folders and its own debugging port
// (QTWEBENGINE_REMOTE_DEBUGGING is set here, never by the program) and drives its page over CDP.
//
// `start()` launches Quillora and answers an `app` with `evaluate(expr)` (page world, promises awaited),
// `invoke(name, args)` (resolves {ok, value} or {ok:false, error}), `cdp(method, params)`, `waitFor(expr)`,
// `exited` (a promise of {code, stderr}) and `stop()`; `spawnBinary(args, env)` starts the binary bare.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { Cdp, fetchJson, freePort } from "./cdp.mjs";

// The folder of the end-to-end checks.
export const here = path.dirname(fileURLToPath(import.meta.url));

export const binary = process.argv[2];
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function expect(cond, message) {
  if (!cond) throw new Error(message);
}
export function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual),
    e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

export const tempDirs = [];
process.on("exit", () => tempDirs.forEach((d) => fs.rmSync(d, { recursive: true, force: true })));

export function tempHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-e2e-"));
  tempDirs.push(dir);
  const runtime = path.join(dir, "run");
  fs.mkdirSync(runtime, { mode: 0o700 });
  return {
    dir,
    env: {
      HOME: dir,
      XDG_DATA_HOME: path.join(dir, "data"),
      XDG_CONFIG_HOME: path.join(dir, "config"),
      XDG_RUNTIME_DIR: runtime,
    },
  };
}

// A stand-in for the system's opener: an xdg-open first on PATH (in `env`) that records the URLs it is
// handed, which `openedUrls()` answers in order.
export function recordingOpener(home) {
  const bin = path.join(home.dir, "bin");
  const opened = path.join(home.dir, "opened.txt");
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  return {
    env: { PATH: `${bin}:${process.env.PATH}` },
    openedUrls: () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
  };
}

// With `bytes`, arguments may hold octal escapes ("\\377") that reach the program as raw bytes.
export function spawnBinary(args = [], env = {}, { bytes = false } = {}) {
  const decode =
    'b=$1; shift; n=$#; i=0; while [ $i -lt $n ]; do a=$1; shift; set -- "$@" "$(printf %b "$a")"; i=$((i+1)); done; exec "$b" "$@"';
  const [file, argv] = bytes ? ["/bin/sh", ["-c", decode, "sh", binary, ...args]] : [binary, args];
  const child = spawn(file, argv, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  child.stdout.on("data", () => {});
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, stderr })));
  return { child, exited, stderrText: () => stderr };
}
export const launched = [];

export async function start({ args = [], env = {}, home = tempHome(), bytes = false } = {}) {
  const port = await freePort();
  const proc = spawnBinary(args, { ...home.env, ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }, { bytes });
  launched.push(proc);
  let target;
  for (let i = 0; i < 150 && !target; i++) {
    await sleep(200);
    try {
      const list = await fetchJson(`http://127.0.0.1:${port}/json`);
      target = list.find((t) => t.type === "page" && t.url.startsWith("quillora://app/"));
    } catch {
      // Not listening yet: asked again.
    }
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
    consoleProblems.push(`uncaught: ${p.exceptionDetails.exception?.description ?? p.exceptionDetails.text}`),
  );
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
    stderrText: proc.stderrText,
    async evaluate(expression) {
      const r = await cdp.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(`page error: ${JSON.stringify(r.exceptionDetails)}`);
      return r.result.value;
    },
    // Evaluates in the bridge's isolated world (where the channel transport lives).
    async evaluateIsolated(expression) {
      const r = await cdp.send("Runtime.evaluate", {
        expression,
        awaitPromise: true,
        returnByValue: true,
        contextId: isolatedContext,
      });
      if (r.exceptionDetails) throw new Error(`isolated world error: ${JSON.stringify(r.exceptionDetails)}`);
      return r.result.value;
    },
    async waitFor(expression, timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      while (Date.now() < end) {
        try {
          if (await app.evaluate(expression)) return;
        } catch {
          // The page is between documents: asked again.
        }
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
export function decodePng(buf) {
  let pos = 8,
    width = 0,
    height = 0,
    channels = 0;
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
        const pa = Math.abs(b - c),
          pb = Math.abs(a - c),
          pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = (v + p) & 0xff;
    }
  }
  return {
    width,
    height,
    channels,
    pixel: (x, y) => Array.from(out.subarray((y * width + x) * channels, (y * width + x) * channels + 3)),
  };
}

const procStat = (p) => {
  try {
    const text = fs.readFileSync(p, "utf8");
    return text.slice(text.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
};

// The process and all its descendants.
export function treeOf(rootPid) {
  const parents = new Map();
  for (const d of fs.readdirSync("/proc"))
    if (/^\d+$/.test(d)) {
      const f = procStat(`/proc/${d}/stat`);
      if (f) parents.set(+d, +f[1]);
    }
  const tree = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parents)
      if (tree.has(ppid) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
  }
  return tree;
}

export function niceOfTree(rootPid) {
  const tree = treeOf(rootPid);
  const nice = [];
  for (const pid of tree) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch {
      // The process ended meanwhile.
    }
    for (const t of tasks) {
      const f = procStat(`/proc/${pid}/task/${t}/stat`);
      if (f) nice.push({ pid, tid: +t, nice: +f[16] });
    }
  }
  return { processes: tree.size, nice };
}
