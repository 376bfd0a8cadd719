// The session module's desktop passkey hand-off and the link handler, together: a "passkey-complete"
// link is acted on only while the session module waits for a hand-off of the same flow.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { communitySession, sessionSentences } from "../community/session";
import { isPasskeyHandoffWaiting } from "../platform/passkeyHandoff";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import { fakeGateway } from "./fakeSession";
import { handleDeepLink, linkContext } from "./nativeBridge";
import { sessionModule } from "./sessionModule";

const HANDOFF = "h".repeat(40);
const signInLink = `quillora://passkey-complete#handoff=${HANDOFF}`;
const registrationLink = `quillora://passkey-complete#handoff=${HANDOFF}&flow=registration`;
const authAnswer = {
  access_token: "tok-pk",
  expires_at: "2099-01-01T00:00:00Z",
  user: { id: "u1", email: "a@b.c", handle: "ash", display_name: "Ash", accent: "#70e7b5" },
};

let host: FakeHost;
let paths: string[];

function json(body: unknown): Response {
  return new Response(JSON.stringify(body), { status: 200 });
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(
    "quillora-community-session-v1",
    JSON.stringify({ token: "tok-old", expiresAt: "2099-01-01T00:00:00Z", user: { id: "u1" } }),
  );
  host = installFakeHost();
  paths = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      const path = new URL(url).pathname.replace("/api/v1/community", "");
      paths.push(path);
      if (path.endsWith("/handoff")) {
        return json({
          handoff_url: "https://service.example/p",
          expires_at: new Date(Date.now() + 60_000).toISOString(),
        });
      }
      if (path === "/auth/passkeys/native/exchange") return json(authAnswer);
      return json({});
    }),
  );
});

afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const follow = (link: string) => handleDeepLink(link, fakeGateway(), linkContext(sessionModule));
const exchanges = () => paths.filter((path) => path.includes("exchange"));

/** Lets the hand-off request answer and the opener be called. */
async function handoffStarted() {
  await vi.waitFor(() => expect(host.calls.some((call) => call.name === "plugin:opener|open_url")).toBe(true));
}

describe("passkey hand-off guard", () => {
  it("ignores a completion link when no hand-off waits", async () => {
    await follow(signInLink);
    await follow(registrationLink);
    expect(exchanges()).toEqual([]);
  });

  it("lets the matching sign-in link through while the sign-in waits, and no other", async () => {
    const signedIn = communitySession.signInWithPasskey("a@b.c");
    await handoffStarted();
    expect(isPasskeyHandoffWaiting("authentication")).toBe(true);
    await follow(registrationLink);
    expect(exchanges()).toEqual([]);
    await follow(signInLink);
    await expect(signedIn).resolves.toMatchObject({ token: "tok-pk" });
    expect(exchanges()).toEqual(["/auth/passkeys/native/exchange"]);
    expect(isPasskeyHandoffWaiting("authentication")).toBe(false);
    await follow(signInLink);
    expect(exchanges()).toHaveLength(1);
  });

  it("lets the registration link through while a passkey registration waits", async () => {
    const registered = communitySession.registerPasskey();
    await handoffStarted();
    expect(isPasskeyHandoffWaiting("registration")).toBe(true);
    await follow(registrationLink);
    await expect(registered).resolves.toBeUndefined();
    expect(exchanges()).toEqual(["/auth/passkeys/native/registration/exchange"]);
    expect(isPasskeyHandoffWaiting("registration")).toBe(false);
  });

  it.each([
    ["times out", sessionSentences.handoffExpired, () => vi.advanceTimersByTimeAsync(61_000)],
    [
      "is cancelled by a failure",
      "Ceremony refused",
      async () => void window.dispatchEvent(new CustomEvent("quillora:passkey-failed", { detail: "Ceremony refused" })),
    ],
  ])("ends the wait when the hand-off %s", async (_name, message, trigger) => {
    vi.useFakeTimers();
    const outcome = communitySession.signInWithPasskey("").catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(0);
    expect(isPasskeyHandoffWaiting("authentication")).toBe(true);
    await trigger();
    expect(await outcome).toBe(message);
    expect(isPasskeyHandoffWaiting("authentication")).toBe(false);
    await follow(signInLink);
    expect(exchanges()).toEqual([]);
  });

  it("ends the wait when the secure browser cannot be opened", async () => {
    host.answers.set("plugin:opener|open_url", () => {
      throw "Not allowed to open url https://service.example/p";
    });
    await expect(communitySession.signInWithPasskey("")).rejects.toThrow(sessionSentences.openerFailed);
    expect(isPasskeyHandoffWaiting("authentication")).toBe(false);
  });
});
