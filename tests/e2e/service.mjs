// The fake community service and another voice member beside it.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { here, tempDirs, launched, expectEqual } from "./harness.mjs";
import { pageText } from "./page.mjs";

const require = createRequire(path.join(here, "../../web/package.json"));

// The fake community service (web/tests/fake-service), started as its own program on a free loopback port.
// With `media`, its voice rooms get their media from a loopback room server beside it; with `hostile`, it
// answers one of the hostile variants of web/tests/fake-service/hostile.ts.
export async function startFakeService({ media = false, hostile = null } = {}) {
  const extra = [...(media ? ["--media-port", "0"] : []), ...(hostile ? ["--hostile", hostile] : [])];
  const child = spawn("npm", ["run", "--silent", "fake-service", "--", "--port", "0", ...extra], {
    cwd: path.join(here, "../../web"),
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  launched.push({
    child: {
      kill: (signal) => {
        try {
          process.kill(-child.pid, signal);
        } catch {
          // Already gone.
        }
      },
    },
  });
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
  const control = (method, route, body) =>
    new Promise((resolve, reject) => {
      const req = http.request(
        `${origin}/__fake/${route}`,
        { method, headers: { "content-type": "application/json" } },
        (res) => {
          let text = "";
          res.on("data", (d) => (text += d));
          res.on("end", () => resolve(text ? JSON.parse(text) : null));
        },
      );
      req.on("error", reject);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  return {
    origin,
    email,
    password,
    control,
    stop: () => {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    },
  };
}

// Points a test-hook build's page at the fake service: the origin the page reads in such builds, and the
// page's content-security policy lifted for this debugging session (the build's policy names its own origin).
export async function pointPageAt(app, origin) {
  await app.cdp("Page.enable");
  await app.cdp("Page.setBypassCSP", { enabled: true });
  await app.evaluate(`localStorage.setItem("quillora-test-community-origin", ${JSON.stringify(origin)}), true`);
  await app.cdp("Page.reload");
  await app.waitFor(`performance.getEntriesByType("navigation")[0].type === "reload" && !!window.__QUILLORA__`, 20000);
}

// Signs in through the sign-in screen with the fixture account the fake service printed; done when `ready`
// (an expression) holds, by default when the owner's Town is shown.
export async function signIn(app, fake, ready = pageText("Ember Hollow")) {
  await app.waitFor(pageText("Come back to Town."), 30000);
  const fill = (name, value) =>
    app.evaluate(`(() => {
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
  await app.waitFor(ready, 30000);
}

// Chromium's fake microphone, granted without asking; media plays without a gesture. Only tests set these.
export const FAKE_MEDIA_FLAGS = [
  "--use-fake-device-for-media-stream",
  "--use-fake-ui-for-media-stream",
  "--autoplay-policy=no-user-gesture-required",
];

// The voice test page (web/tests/voice: the voice engine alone), built into a temporary folder and served on loopback.
export async function serveVoicePage() {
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
    if (!file.startsWith(out + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile())
      return void res.writeHead(404).end();
    res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/tests/voice/harness.html`, close: () => server.close() };
}

// Another member: headless Debian Chromium with a fake microphone on the voice test page.
export async function voiceParticipant(pageUrl) {
  const { chromium } = require("playwright-core");
  const browser = await chromium.launch({
    executablePath: process.env.QUILLORA_CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
      ...FAKE_MEDIA_FLAGS,
    ],
  });
  const page = await browser.newPage();
  await page.goto(pageUrl);
  await page.waitForFunction(() => "voiceHarness" in window);
  return { page, close: () => browser.close() };
}

// Another member joins a voice room on the fake service; answers that member's media grant as the page maps it.
export async function memberGrant(fake, userId) {
  const wire = await fake.control("POST", "voice-join", {
    town_id: "town-ember",
    room_id: "room-ember-game",
    user_id: userId,
  });
  return {
    url: wire.url,
    token: wire.token,
    e2eeKey: wire.e2ee_key,
    roomName: wire.room_name,
    participantIdentity: wire.participant_identity,
    expiresAt: wire.expires_at,
  };
}

/** Page-world expression: the voice test page has decoded audible sound from `identity`. */
export const hearsVoice = (identity) =>
  `window.voiceHarness.received().then((list) => list.some((e) => e.identity === ${JSON.stringify(identity)} && e.totalAudioEnergy > 0.01))`;

// The signalling path each member joined over, from the fake service's room server: the host's engine
// (Chromium 102) receives encrypted rooms on a connection of its own ("/rtc"), while headless Chromium
// takes the single connection ("/rtc/v1") that the server serves to every client. A member's watch-only
// sessions ("<member>~watch~<lease>") count as that member's.
export async function expectJoinPaths(fake, expected) {
  const joins = (await fake.control("GET", "media-log")).filter((entry) => entry.type === "join");
  const paths = (identity) =>
    [
      ...new Set(
        joins.filter((join) => join.identity.split("~")[0] === identity).map((join) => join.detail.connections),
      ),
    ]
      .map((connections) => (connections === 1 ? "/rtc/v1" : "/rtc"))
      .join(" and ");
  const actual = Object.fromEntries(Object.keys(expected).map((identity) => [identity, paths(identity)]));
  expectEqual(actual, expected, "signalling paths");
}
