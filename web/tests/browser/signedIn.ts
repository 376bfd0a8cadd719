// The release page signed in as one of the fake community service's fixture accounts (the owner unless
// told). The page talks to its built-in https origin; the context routes that origin's requests and its
// realtime socket to the fake service on loopback.
import type { Browser, BrowserContext, Page } from "playwright-core";
import WebSocket from "ws";
import { SESSION_KEY } from "../../src/community/session/store";
import { ACCOUNTS, FIXED_TOKENS } from "../fake-service/world";

const BUILT_ORIGIN = "https://community.quillora.app";

export interface SignedInOptions {
  /** Where the built page is served. */
  origin: string;
  /** The fake community service's origin. */
  fakeOrigin: string;
  width?: number;
  height?: number;
  /** Runs on the new context before the page opens (init scripts of the caller's own). */
  prepare?: (context: BrowserContext) => Promise<unknown>;
  /** Who is signed in: the fixture owner unless another fixture account is named. */
  account?: { key: keyof typeof ACCOUNTS; handle: string; displayName: string; accent: string };
}

const OWNER = { key: "owner", handle: "corin", displayName: "Corin Vale", accent: "#40c4c8" } as const;

export async function openSignedIn(
  browser: Browser,
  { origin, fakeOrigin, width = 1440, height = 900, prepare, account = OWNER }: SignedInOptions,
): Promise<{ page: Page; errors: string[] }> {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const session = {
    token: FIXED_TOKENS[account.key],
    expiresAt: "2099-01-01T00:00:00.000Z",
    user: {
      id: ACCOUNTS[account.key].id,
      email: ACCOUNTS[account.key].email,
      handle: account.handle,
      displayName: account.displayName,
      accent: account.accent,
    },
  };
  await context.addInitScript(
    ([key, value]) => localStorage.setItem(key, value),
    [SESSION_KEY, JSON.stringify(session)],
  );
  await prepare?.(context);
  await context.route(`${BUILT_ORIGIN}/**`, async (route) => {
    const url = route.request().url().replace(BUILT_ORIGIN, fakeOrigin);
    // A request still in flight when the check closes its page has nobody left to answer.
    await route
      .fetch({ url })
      .then((response) => route.fulfill({ response }))
      .catch(() => undefined);
  });
  await context.routeWebSocket(/^wss:\/\/community\.quillora\.app\//, (route) => {
    const server = new WebSocket(
      route.url().replace("wss://community.quillora.app", fakeOrigin.replace("http:", "ws:")),
    );
    const pending: string[] = [];
    server.on("open", () => pending.splice(0).forEach((text) => server.send(text)));
    server.on("message", (data) => route.send(data.toString()));
    server.on("close", (code, reason) => route.close({ code: code === 1005 ? 1000 : code, reason: reason.toString() }));
    server.on("error", () => undefined);
    route.onMessage((message) => {
      const text = String(message);
      if (server.readyState === WebSocket.OPEN) server.send(text);
      else pending.push(text);
    });
    route.onClose(() => server.close());
  });
  await page.goto(`${origin}/`);
  return { page, errors };
}
