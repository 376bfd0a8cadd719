// Real encrypted game streams between real pages: a headless Chromium member shares its (fake camera)
// screen through the voice engine as H.264 simulcast; another page watches it in a watch-only room
// and decodes the layer its quality asks for, whatever the other members of the room send; a stream
// published without encryption is refused.
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRoomServer } from "../media-server/server";
import { webRoot } from "./paths";
import { FAKE_MEDIA_ARGS, launchChromium, openVoiceHarness, serveFolder } from "./server";

const harnessOut = `${webRoot}/.browser-build/voice`;
const ROOM = "den";
const ROOM_KEY = "the den's room key";
const WAIT = { timeout: 25_000, polling: 200 };

let server: LoopbackRoomServer;
let site: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const pageErrors: string[] = [];
let streamer: Page;
let watcher: Page;
let plain: Page;
let stale: Page;

const openPage = (name: string) => openVoiceHarness(browser, site.origin, name, pageErrors);

const grant = (identity: string, options: { canPublish?: boolean; e2eeKey?: string } = {}) => ({
  url: server.url,
  token: server.token({ room: ROOM, identity, canPublish: options.canPublish }),
  e2eeKey: options.e2eeKey ?? ROOM_KEY,
  roomName: ROOM,
  participantIdentity: identity,
  expiresAt: "",
});

const watched = (streamId: string) => watcher.evaluate((id) => window.voiceHarness.watched(id), streamId);

beforeAll(async () => {
  await build({ configFile: `${webRoot}/tests/voice/vite.config.ts` });
  server = new LoopbackRoomServer();
  await server.start();
  site = await serveFolder(harnessOut);
  browser = await launchChromium(FAKE_MEDIA_ARGS);
  [streamer, watcher, plain, stale] = await Promise.all(["ana", "bo", "cy", "dee"].map(openPage));
  expect(await streamer.evaluate((g) => window.voiceHarness.join(g, { muted: true }), grant("ana"))).toBe(true);
});

afterAll(async () => {
  await Promise.all(
    [streamer, watcher, plain, stale].map((page) =>
      page?.evaluate(() => window.voiceHarness.leave()).catch(() => undefined),
    ),
  );
  await browser?.close();
  await site?.close();
  await server?.stop();
});

describe("game streams on the loopback room server", () => {
  it("a shared screen arrives encrypted in a watch-only room and decodes at the chosen layer", async () => {
    expect(await streamer.evaluate(() => window.voiceHarness.startStream(false, "game"))).toBe(true);
    const published = await streamer.evaluate(() => window.voiceHarness.streamPublished());
    expect(published).toMatchObject({ published: true, encrypted: true });
    expect(server.log).toContainEqual(
      expect.objectContaining({ type: "publish", identity: "ana", detail: { source: 3, encrypted: true } }),
    );

    // The watcher joins only to receive, under an identity of its own.
    await watcher.evaluate(({ g }) => window.voiceHarness.watch("L1", "ana", g, "data-saver"), {
      g: grant("bo-watch", { canPublish: false }),
    });
    await watcher.waitForFunction(() => window.voiceHarness.watched("L1").frames > 10, undefined, WAIT);
    const low = await watched("L1");
    expect(low.errors).toEqual([]);
    // The lowest layer of the "game" profile: 640 wide, fitted to the capture's aspect ratio.
    expect(low.width).toBe(640);
    expect(low.height).toBeLessThanOrEqual(360);

    await watcher.evaluate(() => window.voiceHarness.setWatchQuality("L1", "source"));
    await watcher.waitForFunction(() => window.voiceHarness.watched("L1").width > 640, undefined, WAIT);
    const high = await watched("L1");
    expect(high.width).toBeGreaterThan(640);
    expect(high.errors).toEqual([]);
    expect(high.measured).toBeGreaterThan(0);
    expect(server.log.filter((event) => event.type === "layer").map((event) => event.detail?.layer)).toEqual(
      expect.arrayContaining(["q", "f"]),
    );
  });

  it("a member speaking with a stale key leaves the watch standing: the viewer receives only the stream", async () => {
    await watcher.evaluate(({ g }) => window.voiceHarness.watch("L3", "ana", g, "data-saver"), {
      g: grant("bo-watch-3", { canPublish: false }),
    });
    await watcher.waitForFunction(() => window.voiceHarness.watched("L3").frames > 10, undefined, WAIT);

    expect(await stale.evaluate((g) => window.voiceHarness.join(g), grant("dee", { e2eeKey: "a stale key" }))).toBe(
      true,
    );
    // Positive control: the streamer's own call receives dee's voice and cannot decrypt it.
    await streamer.waitForFunction(
      () => window.voiceHarness.updates.some((update) => update.error?.startsWith("dee's audio cannot be decrypted")),
      undefined,
      WAIT,
    );
    const shown = (await watched("L3")).frames;
    await watcher.waitForFunction((count) => window.voiceHarness.watched("L3").frames > count + 60, shown, WAIT);
    expect((await watched("L3")).errors).toEqual([]);
    expect((await watched("L1")).errors).toEqual([]);
    // Only the streamer's screen went to the watch-only rooms; no member's microphone did.
    const forwarded = server.log.filter(
      (event) => event.type === "forward" && String(event.identity).startsWith("bo-watch"),
    );
    expect(forwarded.length).toBeGreaterThan(0);
    expect(new Set(forwarded.map((event) => event.detail?.from))).toEqual(new Set(["ana"]));
    await stale.evaluate(() => window.voiceHarness.leave());
  });

  it("a stream published without end-to-end encryption is refused by the viewer", async () => {
    await plain.evaluate(({ url, token }) => window.voiceHarness.joinPlain(url, token), {
      url: server.url,
      token: server.token({ room: ROOM, identity: "cy" }),
    });
    await plain.evaluate(() => window.voiceHarness.publishPlainScreen());
    await watcher.evaluate(({ g }) => window.voiceHarness.watch("L2", "cy", g, "balanced"), {
      g: grant("bo-watch-2", { canPublish: false }),
    });
    await watcher.waitForFunction(() => window.voiceHarness.watched("L2").errors.length > 0, undefined, WAIT);
    const refused = await watched("L2");
    // One refusal, for the screen: the streamer's (unencrypted) microphone is not even asked for.
    expect(new Set(refused.errors)).toEqual(
      new Set(["Quillora blocked a stream track that was not end-to-end encrypted."]),
    );
    expect(refused.frames).toBe(0);
    expect(server.log).toContainEqual(
      expect.objectContaining({ type: "publish", identity: "cy", detail: { source: 3, encrypted: false } }),
    );
    expect(pageErrors).toEqual([]);
  });
});
