// The Studio engine host, with the fake engine signed by a certificate made here.
import { execFileSync, spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { Cdp, fetchJson } from "../cdp.mjs";
import { sleep, expect, expectEqual, tempDirs, tempHome, decodePng } from "../harness.mjs";

export const checks = {};

function sh(cwd, command) {
  return execFileSync("sh", ["-c", command], { cwd, stdio: ["ignore", "pipe", "pipe"] }).toString();
}

// A folder with the fake engine and its seven runtimes, each with a detached CMS signature that
// chains to the returned CA; and an Ed25519 key pair for capability grants.
function studioInstall() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-studio-e2e-"));
  tempDirs.push(work);
  const ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  sh(
    work,
    `openssl req -x509 ${ec} -keyout ca.key -out ca.pem -subj /CN=e2e-ca -days 2 ` +
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
  );
  fs.writeFileSync(path.join(work, "code.ext"), "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
  sh(work, `openssl req ${ec} -keyout signer.key -out signer.csr -subj /CN=e2e-signer`);
  sh(
    work,
    "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 -extfile code.ext",
  );
  const bin = path.join(work, "app", "binaries");
  fs.mkdirSync(bin, { recursive: true });
  const files = [
    "quillora-studio.exe",
    "livekit.dll",
    "livekit_ffi.dll",
    "avcodec-62.dll",
    "avformat-62.dll",
    "avutil-60.dll",
    "swresample-6.dll",
    "swscale-9.dll",
  ];
  fs.copyFileSync(process.env.QUILLORA_E2E_FAKE_ENGINE, path.join(bin, files[0]));
  fs.chmodSync(path.join(bin, files[0]), 0o755);
  for (const f of files.slice(1)) fs.writeFileSync(path.join(bin, f), f);
  for (const f of files)
    sh(
      work,
      `openssl cms -sign -binary -in app/binaries/${f} -signer signer.pem -inkey signer.key -outform DER -out app/binaries/${f}.p7s`,
    );
  // A certificate for the loopback page of a browser source.
  sh(
    work,
    `openssl req -x509 ${ec} -keyout page.key -out page.pem -subj /CN=127.0.0.1 -days 2 -addext subjectAltName=IP:127.0.0.1`,
  );
  const keys = crypto.generateKeyPairSync("ed25519");
  const publicKey = keys.publicKey.export({ format: "der", type: "spki" }).subarray(-32).toString("base64");
  const sign = (claims, key = keys.privateKey) => {
    const body = Buffer.from(JSON.stringify(claims)).toString("base64url");
    const signature = crypto.sign(null, Buffer.from("quillora-studio-capability-grant-v1." + body), key);
    return `${body}.${signature.toString("base64url")}`;
  };
  return { work, base: path.join(work, "app"), ca: path.join(work, "ca.pem"), publicKey, sign };
}

// A D-Bus session of the check's own with a Secret Service (gnome-keyring): unlocked, or with `unlock`
// false, without a default collection yet (a desktop whose login keyring was never set up).
function privateSecretService(home, { unlock = true } = {}) {
  const out = execFileSync("dbus-launch", ["--sh-syntax"], { env: { ...process.env, ...home.env } }).toString();
  const address = /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(out)[1];
  const pid = Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(out)[1]);
  const env = { ...process.env, ...home.env, DBUS_SESSION_BUS_ADDRESS: address };
  execFileSync("gnome-keyring-daemon", [unlock ? "--unlock" : "--start", "--components=secrets"], {
    env,
    input: unlock ? "pw" : "",
    stdio: ["pipe", "ignore", "ignore"],
  });
  return {
    address,
    stop: () => {
      try {
        process.kill(pid);
      } catch {
        // Already gone.
      }
    },
  };
}

// An X server of the check's own, so no other test's window covers the one looked at.
async function privateDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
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
  return {
    mapped: /Map State: IsViewable/.test(text),
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    rx: num("Relative upper-left X"),
    ry: num("Relative upper-left Y"),
    width: num("Width"),
    height: num("Height"),
  };
}

function engineLog(file) {
  return fs.existsSync(file)
    ? fs
        .readFileSync(file, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l))
    : [];
}

checks.studio = async ({ start }) => {
  const install = studioInstall();
  const log = path.join(install.work, "engine.log");
  const scenario = path.join(install.work, "scenario.json");
  fs.writeFileSync(scenario, JSON.stringify({ log, session: { paint: true } }));
  const requests = () =>
    engineLog(log)
      .filter((e) => e.request)
      .map((e) => e.request);

  // The remote page of a browser source, over HTTPS on loopback; every request is logged.
  const seen = [];
  const server = https.createServer(
    {
      key: fs.readFileSync(path.join(install.work, "page.key")),
      cert: fs.readFileSync(path.join(install.work, "page.pem")),
    },
    (req, res) => {
      seen.push(`${req.headers.host}${req.url}`);
      res.writeHead(200, { "content-type": "text/html" });
      res.end("<!doctype html><title>overlay</title><p>overlay</p>");
    },
  );
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const pagePort = server.address().port;

  const home = tempHome();
  const secrets = privateSecretService(home);
  const x = await privateDisplay();
  try {
    const app = await start({
      home,
      env: {
        DISPLAY: x.display,
        DBUS_SESSION_BUS_ADDRESS: secrets.address,
        QUILLORA_TEST_STUDIO_DIR: install.base,
        QUILLORA_TEST_STUDIO_TRUST: install.ca,
        QUILLORA_TEST_STUDIO_KEY: install.publicKey,
        QUILLORA_FAKE_ENGINE: scenario,
        QTWEBENGINE_CHROMIUM_FLAGS: "--ignore-certificate-errors",
      },
    });
    const probe = await app.invoke("studio_engine_probe");
    expectEqual(
      probe,
      {
        ok: true,
        value: {
          available: true,
          version: "1.4.0",
          protocolVersion: 1,
          backend: "native",
          capabilities: ["livekit-e2ee-publish"],
        },
      },
      "probe of the signed engine",
    );
    const binding = await app.invoke("studio_device_binding");
    expect(binding.ok && /^[0-9a-f]{64}$/.test(binding.value), `binding ${JSON.stringify(binding)}`);
    expectEqual(await app.invoke("studio_device_binding"), binding, "the same binding again");

    const rect = { x: 100, y: 120, width: 640, height: 360, dpiScale: 1, visible: true };
    expectEqual(
      await app.invoke("studio_preview_rect", { payload: rect }),
      { ok: true, value: null },
      "rectangle before start",
    );
    const now = Math.floor(Date.now() / 1000);
    const claims = {
      grantId: "g-1",
      leaseId: "lease-1",
      deviceSessionId: "ds-1",
      participantIdentity: "member-1",
      deviceBinding: binding.value,
      width: 1280,
      height: 720,
      fps: 30,
      capabilities: ["record"],
      issuedAt: now - 5,
      expiresAt: now + 300,
    };
    const payload = (grant) => ({
      leaseId: "lease-1",
      deviceSessionId: "ds-1",
      participantIdentity: "member-1",
      capabilityGrant: grant,
      width: 1280,
      height: 720,
      fps: 30,
      token: "room-token",
      e2eeKey: "room-key",
      previewHwnd: 7,
    });
    const forged = install.sign(claims, crypto.generateKeyPairSync("ed25519").privateKey);
    expectEqual(
      await app.invoke("studio_engine_start", { payload: payload(forged) }),
      { ok: false, error: "Studio capability grant signature is invalid." },
      "forged grant",
    );
    expect(!engineLog(log).some((e) => e.mode === "session"), "no engine started for a forged grant");

    expectEqual(
      await app.invoke("studio_engine_start", { payload: payload(install.sign(claims)) }),
      { ok: true, value: null },
      "start",
    );
    const started = requests()[0];
    expectEqual(started.type, "start", "first request");
    expect(
      !("capabilityGrant" in started.payload) && started.payload.capabilityGrantId === "g-1",
      "grant replaced by its id",
    );
    const hwnd = started.payload.previewHwnd;
    expect(hwnd !== 7, "the page's handle never reaches the engine");
    expectEqual(
      requests()[1],
      {
        height: 360.0,
        protocolVersion: 1,
        scaleFactor: 1,
        type: "previewRect",
        visible: true,
        width: 640,
        x: 100,
        y: 120,
      },
      "rectangle replayed",
    );

    // The surface is over the page at the rectangle, and the engine's drawing shows there.
    const surface = xwininfo(hwnd, x.display);
    expectEqual(
      [surface.mapped, surface.rx, surface.ry, surface.width, surface.height],
      [true, 100, 120, 640, 360],
      "surface",
    );
    await sleep(400);
    const shotFile = path.join(install.work, "preview.png");
    execFileSync("import", ["-window", "root", "-depth", "8", `PNG24:${shotFile}`], {
      env: { ...process.env, DISPLAY: x.display },
    });
    if (process.env.QUILLORA_E2E_SHOTS)
      fs.copyFileSync(shotFile, path.join(process.env.QUILLORA_E2E_SHOTS, "studio-preview.png"));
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
    // The target is listed as soon as its navigation starts; until the source's document is in place, an
    // evaluation lands in the window's first empty document, where no script of the window runs.
    const inSource = `location.href === ${JSON.stringify(url)} && document.readyState !== "loading"`;
    for (let i = 0; i < 100 && !(await evalIn(inSource)); i++) await sleep(100);
    expect(await evalIn(inSource), "the source's document is in place");
    expectEqual(
      await evalIn(`[window.open("/popup") === null, navigator.clipboard === undefined,
      typeof window.__QUILLORA__, typeof qt]`),
      [true, true, "undefined", "undefined"],
      "isolation",
    );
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
    expect(
      seen.some((s) => s.endsWith("/framed-here")),
      "a frame of the source's origin loads",
    );
    // A command sent the way the program's own page sends it goes nowhere.
    await evalIn(`document.dispatchEvent(new CustomEvent("quillora-ipc-call", { detail: JSON.stringify({
      key: "x", id: "1", cmd: "studio_engine_stop", args: "{}" }) }))`);
    await evalIn(`location.href = "https://localhost:${pagePort}/elsewhere"`);
    await sleep(800);
    expect(
      !seen.some((s) => s.includes("/popup") || s.includes("/elsewhere") || s.includes("/framed-away")),
      `requests: ${seen}`,
    );
    await evalIn(`location.href = "/next.html"`);
    for (let i = 0; i < 50 && !seen.some((s) => s.endsWith("/next.html")); i++) await sleep(100);
    expect(
      seen.some((s) => s.endsWith("/next.html")),
      "same-origin navigation is followed",
    );
    source.close();
    expect(!requests().some((r) => r.type === "stop"), "the source's page reached no command");

    expectEqual(
      await app.invoke("studio_browser_source_remove", { id: added.value }),
      { ok: true, value: null },
      "remove",
    );
    const removed = Date.now();
    while (fs.existsSync(folder) && Date.now() - removed < 3500) await sleep(50);
    expect(!fs.existsSync(folder), "the source's folder is gone within 3.25 s");

    expectEqual(await app.invoke("studio_engine_stop"), { ok: true, value: null }, "stop");
    expectEqual(requests().at(-1), { protocolVersion: 1, type: "stop" }, "stop request");
    expect(!xwininfo(hwnd, x.display).mapped, "stop hides the surface");
    await waitGone(engineLog(log).find((e) => e.mode === "session").pid, "the engine");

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
Object.assign(checks.studio, { testHooks: true, ctestTimeout: 180 });

// ---- The Studio host off the UI thread: a silent engine, a killed host, a keyring without a default
// collection.

function processGone(pid) {
  try {
    return /\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return true;
  }
}

async function waitGone(pid, what) {
  for (let i = 0; i < 100 && !processGone(pid); i++) await sleep(100);
  expect(processGone(pid), `${what} (pid ${pid}) has ended`);
}

// Quillora with the signed fake engine playing `session` and an unlocked keyring of its own; answers the
// app, a valid start payload, the engine's log and a clean-up.
async function studioApp(start, session) {
  const install = studioInstall();
  const log = path.join(install.work, "engine.log");
  const scenario = path.join(install.work, "scenario.json");
  fs.writeFileSync(scenario, JSON.stringify({ log, session }));
  const home = tempHome();
  const secrets = privateSecretService(home);
  const app = await start({
    home,
    env: {
      DBUS_SESSION_BUS_ADDRESS: secrets.address,
      QUILLORA_TEST_STUDIO_DIR: install.base,
      QUILLORA_TEST_STUDIO_TRUST: install.ca,
      QUILLORA_TEST_STUDIO_KEY: install.publicKey,
      QUILLORA_FAKE_ENGINE: scenario,
    },
  });
  const binding = await app.invoke("studio_device_binding");
  expect(binding.ok, `binding ${JSON.stringify(binding)}`);
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    grantId: "g-1",
    leaseId: "lease-1",
    deviceSessionId: "ds-1",
    participantIdentity: "member-1",
    deviceBinding: binding.value,
    width: 1280,
    height: 720,
    fps: 30,
    capabilities: ["record"],
    issuedAt: now - 5,
    expiresAt: now + 300,
  };
  const payload = {
    leaseId: "lease-1",
    deviceSessionId: "ds-1",
    participantIdentity: "member-1",
    capabilityGrant: install.sign(claims),
    width: 1280,
    height: 720,
    fps: 30,
  };
  return { app, payload, log, stop: () => secrets.stop() };
}

// The same with a running broadcast; answers the engine's session log entry too.
async function startStudioBroadcast(start, session) {
  const s = await studioApp(start, session);
  expectEqual(await s.app.invoke("studio_engine_start", { payload: s.payload }), { ok: true, value: null }, "start");
  return { ...s, engine: engineLog(s.log).find((e) => e.mode === "session") };
}

async function engineReceived(log, type) {
  for (let i = 0; i < 200; i++) {
    if (engineLog(log).some((e) => e.request?.type === type)) return;
    await sleep(50);
  }
  throw new Error(`the engine never received ${type}`);
}

// Runs `call` (a page expression giving a promise) while the page counts its own animation frames, and
// `meanwhile` once the call is under way. Answers both settled values, the frames painted while the call
// was pending, and whether `meanwhile` was answered before it; then waits for 30 more frames.
function paintingWhile(call, meanwhile = "null") {
  return `(async () => {
    const settle = (p) => Promise.resolve(p).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    let frames = 0, pending = true;
    const tick = () => { if (pending) { frames++; requestAnimationFrame(tick); } };
    requestAnimationFrame(tick);
    const answer = settle(${call}).then((r) => { pending = false; return r; });
    const during = await settle(${meanwhile});
    const answeredMeanwhile = pending;
    const result = await answer;
    const framesWhilePending = frames;
    await new Promise((resolve) => { let n = 0; const next = () => (++n >= 30 ? resolve() : requestAnimationFrame(next)); requestAnimationFrame(next); });
    return { result, framesWhilePending, during, answeredMeanwhile };
  })()`;
}

const pageInvoke = (name, args = {}) => `window.__QUILLORA__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`;

checks.studio_silent_engine = async ({ start }) => {
  const s = await startStudioBroadcast(start, { replies: { recordingStart: "hang" } });
  try {
    const seen = await s.app.evaluate(
      paintingWhile(pageInvoke("studio_recording_start", { remuxMp4: false }), pageInvoke("studio_engine_probe")),
    );
    expectEqual(
      seen.result,
      { ok: false, error: "Studio engine did not answer in time, so the broadcast was stopped." },
      "the silent engine's answer",
    );
    expect(
      seen.during.ok && seen.during.value.available && seen.answeredMeanwhile,
      `another command is answered while the engine is silent: ${JSON.stringify(seen.during)}`,
    );
    expect(
      seen.framesWhilePending >= 30,
      `the page kept painting while the engine was silent (${seen.framesWhilePending} frames)`,
    );
    await waitGone(s.engine.pid, "the silent engine");
    expectEqual(
      await s.app.invoke("studio_recording_stop"),
      { ok: false, error: "Start a Studio broadcast first." },
      "no answer of the silent engine reaches a later request",
    );
    await s.app.stop();
  } finally {
    s.stop();
  }
};
Object.assign(checks.studio_silent_engine, { testHooks: true, budgetMs: 120000, ctestTimeout: 180 });

// An engine that answers one request twice: the extra reply is never taken for the next request's.
checks.studio_extra_frame = async ({ start }) => {
  const s = await startStudioBroadcast(start, {
    replies: { recordingStart: { ok: true } },
    extra: { recordingStart: { ok: false, error: "Not recording." } },
  });
  try {
    expectEqual(await s.app.invoke("studio_recording_start", { remuxMp4: false }), { ok: true, value: null }, "start");
    expectEqual(
      await s.app.invoke("studio_recording_stop"),
      { ok: false, error: "Studio engine sent a reply nobody asked for, so the broadcast was stopped." },
      "the request after the extra reply",
    );
    await waitGone(s.engine.pid, "the engine");
    expectEqual(
      await s.app.invoke("studio_replay_save", { seconds: 30 }),
      { ok: false, error: "Start a Studio broadcast first." },
      "later requests",
    );
    expectEqual(
      engineLog(s.log)
        .filter((e) => e.request)
        .map((e) => e.request.type),
      ["start", "recordingStart"],
      "what reached the engine",
    );
    await s.app.stop();
  } finally {
    s.stop();
  }
};
checks.studio_extra_frame.testHooks = true;

// Stop while the engine is silent: during a request, during the start, and with nothing under way. Stop
// answers at once instead of after the engine's reply bound (10 s, 30 s for a start).
checks.studio_stop_silent_engine = async ({ start }) => {
  const cases = [
    {
      name: "request",
      silent: "recordingStart",
      cut: "The broadcast was stopped before Studio finished this request.",
    },
    { name: "start", silent: "start", cut: "The broadcast was stopped before it started." },
    { name: "idle", silent: "stop" },
  ];
  for (const c of cases) {
    const s =
      c.silent === "start"
        ? await studioApp(start, { replies: { start: "hang" } })
        : await startStudioBroadcast(start, { replies: { [c.silent]: "hang" } });
    try {
      const call =
        c.silent === "start"
          ? pageInvoke("studio_engine_start", { payload: s.payload })
          : c.silent === "recordingStart"
            ? pageInvoke("studio_recording_start", { remuxMp4: false })
            : "null";
      await s.app.evaluate(
        `(window.__cut = Promise.resolve(${call}).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })), true)`,
      );
      if (c.silent !== "stop") await engineReceived(s.log, c.silent);
      const pid = engineLog(s.log).find((e) => e.mode === "session").pid;
      const began = performance.now();
      const stopped = await s.app.invoke("studio_engine_stop");
      const ms = Math.round(performance.now() - began);
      console.log(`studio_stop_silent_engine: Stop answered in ${ms} ms with the engine silent (${c.name})`);
      expectEqual(stopped, { ok: true, value: null }, `stop (${c.name})`);
      expect(ms < 4000, `Stop waited ${ms} ms for the silent engine (${c.name})`);
      if (c.cut)
        expectEqual(await s.app.evaluate("window.__cut"), { ok: false, error: c.cut }, `the cut call (${c.name})`);
      await waitGone(pid, `the silent engine (${c.name})`);
      await s.app.stop();
    } finally {
      s.stop();
    }
  }
};
Object.assign(checks.studio_stop_silent_engine, { testHooks: true, budgetMs: 120000, ctestTimeout: 180 });

checks.studio_killed_host = async ({ start }) => {
  const s = await startStudioBroadcast(start, { grandchild: true });
  try {
    expect(!processGone(s.engine.pid) && !processGone(s.engine.grandchild), "the engine and its own child run");
    s.app.child.kill("SIGKILL");
    await s.app.exited;
    await waitGone(s.engine.pid, "the engine");
    await waitGone(s.engine.grandchild, "the engine's own child");
  } finally {
    s.stop();
  }
};
checks.studio_killed_host.testHooks = true;

checks.studio_keyring = async ({ start }) => {
  const home = tempHome();
  const secrets = privateSecretService(home, { unlock: false });
  try {
    const app = await start({ home, env: { DBUS_SESSION_BUS_ADDRESS: secrets.address } });
    const binding = await app.evaluate(paintingWhile(pageInvoke("studio_device_binding")));
    expectEqual(
      binding.result,
      { ok: false, error: "Unlock your keyring to create the Studio device binding." },
      "binding",
    );
    const rtmp = await app.evaluate(
      paintingWhile(pageInvoke("studio_rtmp_save", { serverUrl: "rtmps://ingest.example/app", streamKey: "sk_1" })),
    );
    expectEqual(
      rtmp.result,
      { ok: false, error: "Unlock your keyring to save the external output settings." },
      "stream key",
    );
    await app.stop();
  } finally {
    secrets.stop();
  }
};

// A key store library that cannot be opened (zlib under libsecret's name first on the library path):
// the commands say what is missing, and the log names the library and the loader's reason once.
checks.studio_broken_library = async ({ start }) => {
  const libs = fs.mkdtempSync(path.join(os.tmpdir(), "quillora-broken-libs-"));
  tempDirs.push(libs);
  const zlib = ["/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1"].find((f) => fs.existsSync(f));
  fs.copyFileSync(zlib, path.join(libs, "libsecret-1.so.0"));
  const app = await start({ env: { LD_LIBRARY_PATH: libs } });
  const missing = "libsecret-1.so.0 has no secret_collection_for_alias_sync";
  expectEqual(
    await app.invoke("studio_rtmp_configured"),
    {
      ok: false,
      error: `The system keyring (Secret Service) could not read the external output settings (${missing}).`,
    },
    "stream key read",
  );
  expectEqual(
    await app.invoke("studio_rtmp_save", { serverUrl: "rtmps://ingest.example/app", streamKey: "sk_1" }),
    { ok: false, error: `The system keyring (Secret Service) rejected the external output settings (${missing}).` },
    "stream key save",
  );
  const logged = app
    .stderrText()
    .split("\n")
    .filter((l) => l.includes("libsecret-1.so.0"));
  expectEqual(logged, [`Quillora Studio: ${missing}`], "the log");
  await app.stop();
};
