import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import type { LoopbackRoomServer } from "../media-server/server";

const types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".webp": "image/webp",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};

/** Serves a built folder on 127.0.0.1 at a free port; only files inside the folder. */
export async function serveFolder(
  root: string,
): Promise<{ origin: string; requests: string[]; close: () => Promise<void> }> {
  const requests: string[] = [];
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    requests.push(path);
    const file = normalize(join(root, path === "/" ? "/index.html" : path));
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.QUILLORA_CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
      ...extraArgs,
    ],
  });
}

/** Chromium's fake microphone and camera, granted without asking, and media that plays without a gesture. */
export const FAKE_MEDIA_ARGS = [
  "--use-fake-device-for-media-stream",
  "--use-fake-ui-for-media-stream",
  "--autoplay-policy=no-user-gesture-required",
];

/** A page of its own (a fresh context) on the voice test page, its errors collected under `name`. */
export async function openVoiceHarness(
  browser: Browser,
  origin: string,
  name: string,
  errors: string[],
): Promise<Page> {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on("pageerror", (error) => errors.push(`${name}: ${error.message}`));
  await page.goto(`${origin}/tests/voice/harness.html`);
  await page.waitForFunction(() => "voiceHarness" in window);
  return page;
}

/** A media grant for one member of a room on the loopback room server, as the community service hands it out. */
export const roomGrant = (
  server: LoopbackRoomServer,
  room: string,
  e2eeKey: string,
  identity: string,
  options: { canPublish?: boolean } = {},
) => ({
  url: server.url,
  token: server.token({ room, identity, ...options }),
  e2eeKey,
  roomName: room,
  participantIdentity: identity,
  expiresAt: "",
});

/** What a voice test page has received from one member. */
export const receivedFrom = async (page: Page, from: string) =>
  (await page.evaluate(() => window.voiceHarness.received())).find((entry) => entry.identity === from);
