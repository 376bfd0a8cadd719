// Real encrypted voice between real pages: headless Chromium participants with fake microphones join
// one room on the loopback room server through the voice engine; one without any microphone listens.
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRoomServer } from "../media-server/server";
import { webRoot } from "./paths";
import { FAKE_MEDIA_ARGS, launchChromium, openVoiceHarness, receivedFrom, serveFolder } from "./server";

const harnessOut = `${webRoot}/.browser-build/voice`;
const ROOM = "lounge";
const ROOM_KEY = "a shared room key";
/** Received energy that only decoded sound reaches; silence and concealment stay at 0. */
const AUDIBLE = 0.01;
const WAIT = { timeout: 20_000, polling: 100 };

let server: LoopbackRoomServer;
let site: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
let deviceless: Browser | undefined;
const pageErrors: string[] = [];
let ana: Page;
let bo: Page;
let cy: Page;
let dan: Page;

const openPage = (name: string) => openVoiceHarness(browser, site.origin, name, pageErrors);

const grant = (identity: string, e2eeKey = ROOM_KEY) => ({
  url: server.url,
  token: server.token({ room: ROOM, identity }),
  e2eeKey,
  roomName: ROOM,
  participantIdentity: identity,
  expiresAt: "",
});

async function join(page: Page, name: string, e2eeKey = ROOM_KEY): Promise<void> {
  const encrypted = await page.evaluate((g) => window.voiceHarness.join(g), grant(name, e2eeKey));
  expect(encrypted).toBe(true);
}

/** Waits until `page` has decoded audible sound from `from`. */
const hears = (page: Page, from: string) =>
  page.waitForFunction(
    async ({ identity, audible }) =>
      (await window.voiceHarness.received()).some(
        (entry) => entry.identity === identity && entry.totalAudioEnergy > audible,
      ),
    { identity: from, audible: AUDIBLE },
    WAIT,
  );

beforeAll(async () => {
  await build({ configFile: `${webRoot}/tests/voice/vite.config.ts` });
  server = new LoopbackRoomServer();
  await server.start();
  site = await serveFolder(harnessOut);
  browser = await launchChromium(FAKE_MEDIA_ARGS);
  // Four pages at once: three through the voice engine (one with a stale key), one plain SDK page without encryption.
  [ana, bo, cy, dan] = await Promise.all(["ana", "bo", "cy", "dan"].map(openPage));
  await Promise.all([join(ana, "ana"), join(bo, "bo"), join(cy, "cy", "a stale key")]);
  await dan.evaluate(({ url, token }) => window.voiceHarness.joinPlain(url, token), {
    url: server.url,
    token: server.token({ room: ROOM, identity: "dan" }),
  });
});

afterAll(async () => {
  await deviceless?.close();
  await browser?.close();
  await site?.close();
  await server?.stop();
});

describe("voice round trip on the loopback room server", () => {
  it("two members with the room key hear each other, decrypted, and see each other speak", async () => {
    await Promise.all([hears(ana, "bo"), hears(bo, "ana")]);
    expect(await ana.evaluate(() => window.voiceHarness.playing())).toContainEqual({
      identity: "bo",
      source: "microphone",
      paused: false,
    });
    await ana.waitForFunction(
      () => window.voiceHarness.updates.some((update) => update.activeSpeakerIds?.includes("bo")),
      undefined,
      WAIT,
    );
    const published = server.log
      .filter((event) => event.type === "publish")
      .map((event) => [event.identity, event.detail?.encrypted]);
    expect(Object.fromEntries(published)).toEqual({ ana: true, bo: true, cy: true, dan: false });
  });

  it("the microphone test meters the published microphone", async () => {
    await bo.evaluate(() => window.voiceHarness.startMicrophoneTest(false));
    await bo.waitForFunction(
      () => window.voiceHarness.updates.some((update) => (update.microphoneTestLevel ?? 0) > 0.05),
      undefined,
      WAIT,
    );
    await bo.evaluate(() => window.voiceHarness.stopMicrophoneTest());
    // The last report of the test (a transport measurement may come after it).
    expect(
      await bo.evaluate(() => window.voiceHarness.updates.filter((update) => "microphoneTestActive" in update).at(-1)),
    ).toEqual({
      microphoneTestActive: false,
      microphoneTestLevel: 0,
      microphoneListenback: false,
    });
    // The published microphone was cloned, not taken over: bo's voice keeps arriving.
    const before = (await receivedFrom(ana, "bo"))?.packetsReceived ?? 0;
    await ana.waitForFunction(
      async (count) =>
        ((await window.voiceHarness.received()).find((entry) => entry.identity === "bo")?.packetsReceived ?? 0) >
        count + 50,
      before,
      WAIT,
    );
  });

  it("a voice boosted above 100 % is heard through its gain", async () => {
    await hears(ana, "bo");
    const peak = await ana.evaluate(() => window.voiceHarness.boostedPeak("bo", 1.3, 2500));
    expect(peak).toBeGreaterThan(AUDIBLE);
    await ana.evaluate(() => window.voiceHarness.boostedPeak("bo", 1, 0));
  });

  it("a member with a wrong key gets no audible audio, is not heard, and leaves the others' call standing", async () => {
    // Positive control in the same room at the same time: the right key decodes bo.
    await hears(ana, "bo");
    await cy.waitForFunction(
      async () =>
        ((await window.voiceHarness.received()).find((entry) => entry.identity === "bo")?.packetsReceived ?? 0) > 100,
      undefined,
      WAIT,
    );
    await ana.waitForFunction(
      async () =>
        ((await window.voiceHarness.received()).find((entry) => entry.identity === "cy")?.packetsReceived ?? 0) > 100,
      undefined,
      WAIT,
    );
    expect((await receivedFrom(cy, "bo"))?.totalAudioEnergy).toBe(0);
    expect((await receivedFrom(cy, "ana"))?.totalAudioEnergy).toBe(0);
    expect((await receivedFrom(ana, "cy"))?.totalAudioEnergy).toBe(0);

    const anaState = await ana.evaluate(() => ({
      connected: window.voiceHarness.connected(),
      errors: window.voiceHarness.updates.map((update) => update.error).filter(Boolean),
    }));
    expect(anaState.connected).toBe(true);
    // One calm notice that names the member, not the SDK's text.
    expect(anaState.errors).toEqual([
      "cy's audio cannot be decrypted: their key does not match this room, so they are silent to you.",
    ]);
  });

  it("an unencrypted microphone is refused: never played and declined at the server", async () => {
    await ana.waitForFunction(
      () =>
        window.voiceHarness
          .subscribed()
          .some((entry) => entry.identity === "dan" && entry.encrypted === false && !entry.subscribed),
      undefined,
      WAIT,
    );
    expect((await ana.evaluate(() => window.voiceHarness.playing())).map((entry) => entry.identity)).not.toContain(
      "dan",
    );
    await expect
      .poll(() => server.log.some((event) => event.type === "decline" && event.identity === "ana"), WAIT)
      .toBe(true);
  });

  it("a member without any microphone joins listen-only, says so plainly, and receives the others", async () => {
    // Chromium without its fake devices, on a machine without a sound card: no microphone at all.
    deviceless = await launchChromium(["--use-fake-ui-for-media-stream", "--autoplay-policy=no-user-gesture-required"]);
    const eve = await openVoiceHarness(deviceless, site.origin, "eve", pageErrors);
    expect(
      await eve.evaluate(async () =>
        (await navigator.mediaDevices.enumerateDevices()).filter((device) => device.kind === "audioinput"),
      ),
    ).toEqual([]);
    await join(eve, "eve");
    const reported = await eve.evaluate(() => window.voiceHarness.updates);
    expect(reported.filter((update) => update.status).at(-1)).toMatchObject({
      status: "connected",
      error: "No microphone found — you can listen; choose a device in Settings to talk",
    });
    expect(reported.filter((update) => update.error?.includes("Requested device not found"))).toEqual([]);
    expect(await eve.evaluate(() => window.voiceHarness.microphonePublished())).toBe(false);
    await eve.waitForFunction(
      async () =>
        ((await window.voiceHarness.received()).find((entry) => entry.identity === "bo")?.packetsReceived ?? 0) > 50,
      undefined,
      WAIT,
    );
    await eve.evaluate(() => window.voiceHarness.leave());
  });

  it("a leave reaches the room and the others", async () => {
    await bo.evaluate(() => window.voiceHarness.leave());
    expect(await bo.evaluate(() => window.voiceHarness.updates.at(-1))).toEqual({
      status: "ready",
      encrypted: false,
      activeSpeakerIds: [],
    });
    await expect.poll(() => server.members(ROOM), WAIT).not.toContain("bo");
    await ana.waitForFunction(
      () => !window.voiceHarness.playing().some((entry) => entry.identity === "bo"),
      undefined,
      WAIT,
    );
    expect(pageErrors).toEqual([]);
  });
});
