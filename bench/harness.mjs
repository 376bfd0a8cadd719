// What the benches that drive both engines share: each side on an X server of its own (Quillora's page over
// its debugging endpoint, the peer as Debian's `chromium --app` on the same built page served from loopback),
// and the walk through the offline demo's rail.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { Cdp as BaseCdp, fetchJson, freePort } from "../tests/e2e/cdp.mjs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const now = () => performance.timeOrigin + performance.now();

const temps = [];
process.on("exit", () => temps.forEach((d) => fs.rmSync(d, { recursive: true, force: true })));
export const tempDir = (name) => {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), `quillora-bench-${name}-`));
  temps.push(d);
  return d;
};

// Evaluated again when a navigation replaced the document under way (the first load of a window).
export class Cdp extends BaseCdp {
  async evaluate(expression) {
    for (let attempt = 0; ; attempt++) {
      try {
        const r = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
        if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
        return r.result.value;
      } catch (e) {
        if (attempt >= 20 || !/context was destroyed|Cannot find context|navigated or closed/.test(e.message)) throw e;
        await sleep(20);
      }
    }
  }
}

// ---- an X server of its own, with a tray host ----
export async function startDisplay() {
  for (let n = 140; n < 240; n++) {
    if (fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const x = spawn("Xvfb", [`:${n}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
    for (let i = 0; i < 50; i++) {
      await sleep(100);
      if (fs.existsSync(`/tmp/.X11-unix/X${n}`)) break;
    }
    if (x.exitCode !== null) continue;
    const tray = spawn("trayer", ["--expand", "false", "--width", "40"], {
      stdio: "ignore",
      env: { ...process.env, DISPLAY: `:${n}` },
    });
    await sleep(300);
    return {
      display: `:${n}`,
      stop: async () => {
        for (const p of [tray, x]) {
          if (p.exitCode === null) {
            p.kill("SIGTERM");
            await new Promise((r) => p.once("exit", r));
          }
        }
      },
    };
  }
  throw new Error("no free display number");
}

export function serveFolder(folder) {
  const types = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".json": "application/json",
    ".woff2": "font/woff2",
    ".webmanifest": "application/manifest+json",
    ".ico": "image/x-icon",
  };
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(folder, rel === "/" ? "index.html" : rel);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ origin: `http://127.0.0.1:${server.address().port}`, server })),
  );
}

// Starts one side on an X server of its own and finds its page over the debugging protocol; `stop` ends both.
// The environment of a program started as a new user on `display`, its folders under `home`.
export function freshHome(display, home) {
  fs.mkdirSync(`${home}/run`, { mode: 0o700 });
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: `${home}/data`,
    XDG_CONFIG_HOME: `${home}/config`,
    XDG_RUNTIME_DIR: `${home}/run`,
    XDG_CACHE_HOME: `${home}/cache`,
  };
}

export async function launch(side, served, { binary, env: extraEnv = [] }) {
  const x = await startDisplay();
  const port = await freePort();
  const home = tempDir(side);
  const env = freshHome(x.display, home);
  delete env.QTWEBENGINE_CHROMIUM_FLAGS;
  let file, args;
  if (side === "quillora") {
    file = binary;
    args = [];
    env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
    if (process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = "1";
    for (const [k, v] of extraEnv) env[k] = v;
  } else {
    file = "chromium";
    args = [
      `--app=${served.origin}/`,
      `--user-data-dir=${home}/profile`,
      `--remote-debugging-port=${port}`,
      "--window-size=1440,900",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--password-store=basic",
      ...(process.getuid() === 0 ? ["--no-sandbox"] : []),
    ];
  }
  const exec = now();
  const child = spawn(file, args, { env, stdio: "ignore" });
  const run = {
    child,
    x,
    port,
    exec,
    stop: async () => {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await Promise.race([new Promise((r) => child.once("exit", r)), sleep(10000)]);
        if (child.exitCode === null) child.kill("SIGKILL");
      }
      await x.stop();
    },
    findPage: async () => {
      for (const end = Date.now() + 60000; Date.now() < end; await sleep(10)) {
        try {
          const list = await fetchJson(`http://127.0.0.1:${port}/json`);
          const target = list.find(
            (t) => t.type === "page" && (t.url.startsWith("quillora://app/") || t.url.startsWith(served.origin)),
          );
          if (target) return target;
        } catch {
          // Not listening yet: asked again.
        }
      }
      throw new Error(`${side}: no page over CDP`);
    },
  };
  return run;
}

export const within = (expression, ms = 90000) =>
  `Promise.race([${expression}, new Promise((resolve) => setTimeout(() => resolve(null), ${ms}))])`;

// ---- the demo: every rail destination, twice ----
// "Sign in" on the screen, stamped at the frame after it appeared (or at once when it already shows).
export const SIGN_IN_VISIBLE = `(() => {
  const visible = () => [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Sign in" && b.getBoundingClientRect().width > 0);
  const stamp = () => performance.timeOrigin + performance.now();
  if (visible()) return { at: stamp(), late: true };
  return new Promise((resolve) => {
    const seen = () => {
      if (!visible()) return;
      observer.disconnect();
      requestAnimationFrame(() => resolve({ at: stamp(), late: false }));
    };
    const observer = new MutationObserver(seen);
    observer.observe(document, { childList: true, subtree: true, characterData: true, attributes: true });
  });
})()`;

export const RAIL = `[...document.querySelectorAll('nav[aria-label="Town destinations"] .sw-nav-list button')]`;

// From the sign-in screen into the offline demo (the page reloads into it, then its welcome) until the rail shows.
export const ENTER_DEMO = `new Promise((resolve) => {
  const ways = ["Explore the offline interactive demo", "Explore the interactive demo"];
  const look = () => {
    if (${RAIL}.length) return resolve(true);
    const b = [...document.querySelectorAll("button")].find((b) => ways.includes(b.textContent.trim()) && !b.disabled);
    if (b && !b.dataset.benchClicked) {
      b.dataset.benchClicked = "1";
      b.click();
    }
    setTimeout(look, 20);
  };
  look();
})`;

// Arms the measurement of one switch and answers where to click. From the click to the frame that painted
// the new content: the destination is current (Watch: its dialog is open), nothing is loading, and the
// frame after it found no change of the page since.
export const ARM_SWITCH = (name) => `(() => {
  const button = ${RAIL}.find((b) => b.getAttribute("aria-label") === ${JSON.stringify(name)});
  if (!button) return null;
  const arrived = () => (button.getAttribute("aria-current") === "page" || !!document.querySelector("dialog[open], [role=dialog]")) &&
    !document.querySelector(".destination-loading");
  window.__benchSwitch = new Promise((resolve) => {
    document.addEventListener("click", (e) => {
      const clicked = e.timeStamp;
      let changed = performance.now(), committed = null;
      const observer = new MutationObserver(() => {
        changed = performance.now();
        if (committed === null && arrived()) committed = changed - clicked;
      });
      observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true, attributes: true });
      const give = (value) => { observer.disconnect(); resolve(value); };
      let frameStart = -1, painted = -1;
      const frame = () => requestAnimationFrame(() => {
        const start = performance.now();
        setTimeout(() => {
          if (frameStart >= 0 && changed < frameStart && arrived()) return give({ ms: painted - clicked, committed });
          if (performance.now() - clicked > 5000) return give(null);
          frameStart = start;
          painted = performance.now();
          frame();
        }, 0);
      });
      frame();
    }, { capture: true, once: true });
  });
  const r = button.getBoundingClientRect();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
})()`;

export async function clickAt(cdp, { x, y }) {
  for (const type of ["mousePressed", "mouseReleased"])
    await cdp.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
}

export async function closeDialogs(cdp) {
  for (let i = 0; i < 4 && (await cdp.evaluate(`!!document.querySelector("dialog[open], [role=dialog]")`)); i++) {
    for (const type of ["keyDown", "keyUp"])
      await cdp.send("Input.dispatchKeyEvent", { type, key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 });
    await sleep(150);
  }
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
