import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeCommunityService } from "../../../tests/fake-service/server";
import { setCommunityOriginForTests } from "../../config";
import {
  LOCAL_DEMO_KEY,
  PASSWORD_RESET_KEY,
  PENDING_INVITE_KEY,
  SESSION_KEY,
  authErrorMessage,
  base64UrlToBuffer,
  bufferToBase64Url,
  communitySession,
  confirmPasswordReset,
  emailDeliveryReady,
  needsSignIn,
  normalizeAccessCode,
  parseAccessCode,
  parseInviteToken,
  readSession,
  registerIdentity,
  rememberPendingInvite,
  requestEmailVerification,
  sessionSentences,
  signIn,
  signInWithPasskey,
  signOut,
  startHostProbe,
  loadHostCapabilities,
  type HostStatus,
} from ".";

const authAnswer = {
  access_token: "tok-123",
  expires_at: "2099-01-01T00:00:00Z",
  refresh_token: "never-stored",
  user: { id: "u1", email: "a@b.c", handle: "ash", display_name: "Ash Vale", accent: "#70e7b5" },
};

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  delete window.__QUILLORA__;
});

describe("readSession", () => {
  const now = Date.parse("2026-05-01T12:00:00.000Z");
  it.each([
    ["absent", null, null, false],
    ["empty", "", null, true],
    ["not JSON (kept in storage)", "{nope", null, true],
    ["no token (removed)", JSON.stringify({ expiresAt: "2099-01-01T00:00:00Z", user: {} }), null, false],
    ["JSON null has no token (removed)", "null", null, false],
    ["a bare number has no token (removed)", "42", null, false],
    [
      "expires exactly now (removed)",
      JSON.stringify({ token: "t", expiresAt: "2026-05-01T12:00:00.000Z" }),
      null,
      false,
    ],
    ["expired (removed)", JSON.stringify({ token: "t", expiresAt: "2026-05-01T11:59:59.999Z" }), null, false],
    ["unreadable expiry counts as not expired", JSON.stringify({ token: "t", expiresAt: "soon" }), "t", true],
    ["valid", JSON.stringify({ token: "t", expiresAt: "2026-05-01T12:00:00.001Z" }), "t", true],
  ])("%s", (_name, stored, token, keptInStorage) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    if (stored !== null) localStorage.setItem(SESSION_KEY, stored);
    expect(readSession()?.token ?? null).toBe(token);
    expect(localStorage.getItem(SESSION_KEY) !== null).toBe(keptInStorage);
  });

  it("needsSignIn follows the session and the exact demo flag", () => {
    expect(needsSignIn()).toBe(true);
    localStorage.setItem(LOCAL_DEMO_KEY, "yes");
    expect(needsSignIn()).toBe(true);
    localStorage.setItem(LOCAL_DEMO_KEY, "true");
    expect(needsSignIn()).toBe(false);
    localStorage.removeItem(LOCAL_DEMO_KEY);
    localStorage.setItem(SESSION_KEY, "{broken");
    expect(needsSignIn()).toBe(true);
  });
});

describe("authErrorMessage", () => {
  const long = "x".repeat(181);
  it.each([
    ["/auth/login", 429, "slow down", sessionSentences.tooMany],
    ["/auth/register", 429, undefined, sessionSentences.tooMany],
    ["/auth/register", 403, "nope", sessionSentences.inviteInvalid],
    ["/auth/register", 409, "dup", sessionSentences.identityTaken],
    ["/auth/register", 422, [{ loc: "email" }], sessionSentences.identityInvalid],
    ["/auth/login", 401, "Readable detail", sessionSentences.loginMismatch],
    ["/auth/login", 400, undefined, sessionSentences.loginMismatch],
    ["/auth/register", 400, "  Handle too short  ", "Handle too short"],
    ["/auth/register", 400, long, sessionSentences.authGeneric],
    ["/auth/register", 400, "x".repeat(180), "x".repeat(180)],
    ["/auth/register", 400, "PostgreSQL said no", sessionSentences.authGeneric],
    ["/auth/register", 400, "Traceback (most recent call last)", sessionSentences.authGeneric],
    ["/auth/register", 400, "Failed at line 12", sessionSentences.authGeneric],
    ["/auth/register", 400, "see /API/v1", sessionSentences.authGeneric],
    ["/auth/register", 500, "   ", sessionSentences.authGeneric],
    ["/auth/register", 500, { detail: "object" }, sessionSentences.authGeneric],
  ])("%s %d %j", (path, status, detail, expected) => {
    expect(authErrorMessage(path, status, detail)).toBe(expected);
  });
});

describe("access codes and invitations", () => {
  const hex = "0123456789abcdefABCDEF0123456789";
  it.each([
    [`BETA_REGISTRATION_CODE = "${hex}"`, `QVBETA-${hex}`],
    [`beta_registration_code='${hex}'`, `QVBETA-${hex}`],
    [`  ${hex}  `, `QVBETA-${hex}`],
    [hex.slice(1), hex.slice(1)],
    [`${hex}0`, `${hex}0`],
    ["qvbeta-abc", "qvbeta-abc"],
    ["", ""],
  ])("normalizeAccessCode(%j)", (input, expected) => {
    expect(normalizeAccessCode(input)).toBe(expected);
  });
  expect(normalizeAccessCode(undefined)).toBe("");

  it.each([
    ["QUILLORA://INVITE/my%20code?x=1", "my code"],
    ["quillora://invite/abc/def", "abc"],
    ["quillora://invite/bad%zzescape#frag", "bad%zzescape"],
    ["quillora://invite/", "quillora://invite/"],
    ["  plain-token  ", "plain-token"],
    ["   ", ""],
  ])("parseInviteToken(%j)", (input, expected) => {
    expect(parseInviteToken(input)).toBe(expected);
  });

  it.each([
    ["", { betaCode: "", inviteToken: "" }],
    ["qvbeta-lower", { betaCode: "qvbeta-lower", inviteToken: "" }],
    [hex, { betaCode: `QVBETA-${hex}`, inviteToken: "" }],
    [hex.slice(1), { betaCode: "", inviteToken: hex.slice(1) }],
    ["quillora://invite/tok", { betaCode: "", inviteToken: "tok" }],
  ])("parseAccessCode(%j)", (input, expected) => {
    expect(parseAccessCode(input)).toEqual(expected);
  });

  it("rememberPendingInvite stores a token and clears the demo flag, but ignores blank text", () => {
    localStorage.setItem(LOCAL_DEMO_KEY, "true");
    expect(rememberPendingInvite("   ")).toBe("");
    expect(localStorage.getItem(LOCAL_DEMO_KEY)).toBe("true");
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBeNull();
    expect(rememberPendingInvite("quillora://invite/abc")).toBe("abc");
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBe("abc");
    expect(localStorage.getItem(LOCAL_DEMO_KEY)).toBeNull();
  });

  it.each([
    [null, false],
    [{ email_delivery: true }, true],
    [{ email_delivery: true, account_email_ready: null }, true],
    [{ email_delivery: true, account_email_ready: false }, false],
    [{ email_delivery: false, account_email_ready: true }, true],
  ])("emailDeliveryReady(%j)", (capabilities, expected) => {
    expect(emailDeliveryReady(capabilities)).toBe(expected);
  });
});

describe("base64url", () => {
  it("round-trips every length mod 4 and decodes padded text", () => {
    for (let length = 0; length <= 9; length++) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 97 + 251) & 0xff);
      const text = bufferToBase64Url(bytes)!;
      expect(text).not.toMatch(/[+/=]/);
      expect(new Uint8Array(base64UrlToBuffer(text))).toEqual(bytes);
      expect(new Uint8Array(base64UrlToBuffer(btoa(String.fromCharCode(...bytes))))).toEqual(bytes);
    }
    expect(bufferToBase64Url(null)).toBeNull();
    expect(bufferToBase64Url(new Uint8Array([0xfb, 0xff]))).toBe("-_8");
  });
});

describe("passkey hand-off in the desktop shell", () => {
  function installBridge(invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>) {
    window.__QUILLORA__ = { invoke: invoke as never, listen: () => () => {} };
  }
  function stubHandoff(url: string, expiresInMs: number) {
    vi.stubGlobal(
      "fetch",
      vi.fn(
        async () =>
          new Response(
            JSON.stringify({ handoff_url: url, expires_at: new Date(Date.now() + expiresInMs).toISOString() }),
            {
              status: 200,
            },
          ),
      ),
    );
  }
  afterEach(() => vi.unstubAllGlobals());

  it("waits at least 10 s, ignores a completion without token, and resolves with the stored session", async () => {
    vi.useFakeTimers();
    const invoke = vi.fn(async () => null);
    installBridge(invoke);
    stubHandoff("https://service.example/passkey", -60_000);
    const result = signInWithPasskey("");
    let settled = false;
    void result.then(
      () => (settled = true),
      () => (settled = true),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledWith("plugin:opener|open_url", { url: "https://service.example/passkey" });
    window.dispatchEvent(new CustomEvent("quillora:passkey-complete", { detail: {} }));
    await vi.advanceTimersByTimeAsync(9_000);
    expect(settled).toBe(false);
    window.dispatchEvent(new CustomEvent("quillora:passkey-complete", { detail: { token: "tk" } }));
    await expect(result).resolves.toEqual({ token: "tk" });
  });

  it.each([
    ["expiry", async () => vi.advanceTimersByTimeAsync(300_000), sessionSentences.handoffExpired],
    [
      "failure without text",
      async () => window.dispatchEvent(new CustomEvent("quillora:passkey-failed", { detail: "" })),
      sessionSentences.handoffSignInFailed,
    ],
    [
      "failure with text",
      async () => window.dispatchEvent(new CustomEvent("quillora:passkey-failed", { detail: "Ceremony refused" })),
      "Ceremony refused",
    ],
  ])("ends on %s", async (_name, trigger, message) => {
    vi.useFakeTimers();
    installBridge(async () => null);
    stubHandoff("https://service.example/passkey", 300_000);
    const result = signInWithPasskey("a@b.c");
    const outcome = result.catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(299_000);
    await trigger();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await outcome).toBe(message);
  });

  it.each([
    ["a refused opener", "https://service.example/p", () => Promise.reject("Not allowed to open url x")],
    ["a handoff URL that is not https", "http://service.example/p", () => Promise.resolve(null)],
    ["a handoff URL with another scheme", "file:///etc/passwd", () => Promise.resolve(null)],
  ])("fails with the opener sentence for %s", async (_name, url, opener) => {
    const invoke = vi.fn(opener);
    installBridge(invoke);
    stubHandoff(url, 60_000);
    await expect(signInWithPasskey("")).rejects.toThrow(sessionSentences.openerFailed);
    if (!url.startsWith("https:")) expect(invoke).not.toHaveBeenCalled();
  });
});

describe("against the fake service over HTTP", () => {
  const service = new FakeCommunityService();
  beforeAll(async () => setCommunityOriginForTests(await service.start()));
  afterAll(async () => {
    setCommunityOriginForTests(null);
    await service.stop();
  });
  beforeEach(() => service.log.splice(0));

  it("signs in with the normalised e-mail and stores only the session record", async () => {
    service.on("POST", "/auth/login", { body: authAnswer });
    localStorage.setItem(LOCAL_DEMO_KEY, "true");
    const session = await signIn("  Ash@Example.COM ", " pass word ");
    expect(session).toEqual({
      token: "tok-123",
      expiresAt: "2099-01-01T00:00:00Z",
      user: { id: "u1", email: "a@b.c", handle: "ash", displayName: "Ash Vale", accent: "#70e7b5" },
    });
    expect(JSON.parse(localStorage.getItem(SESSION_KEY)!)).toEqual(session);
    expect(localStorage.getItem(LOCAL_DEMO_KEY)).toBeNull();
    const [request] = service.requests("POST", "/auth/login");
    expect(request.body).toEqual({
      email: "ash@example.com",
      password: " pass word ",
      device_name: "Quillora on Linux",
    });
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.headers.authorization).toBeUndefined();
  });

  it("a sign-in that gets no answer names this build's system in its sentence", async () => {
    const closed = new FakeCommunityService();
    setCommunityOriginForTests(await closed.start());
    await closed.stop();
    await expect(signIn("a@b.c", "x")).rejects.toThrow(
      "This device could not reach Quillora. Check its internet connection and Linux date and time, then try again.",
    );
    setCommunityOriginForTests(service.origin);
  });

  it("a refused sign-in changes no stored key", async () => {
    service.on("POST", "/auth/login", { status: 401, body: { detail: "bad password" } });
    localStorage.setItem(LOCAL_DEMO_KEY, "true");
    await expect(signIn("a@b.c", "x")).rejects.toThrow(sessionSentences.loginMismatch);
    expect(localStorage.getItem(LOCAL_DEMO_KEY)).toBe("true");
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it("registers with an invitation, filling the left-out members, and clears the pending invitation", async () => {
    service.on("POST", "/auth/register", { status: 201, body: authAnswer });
    localStorage.setItem(PENDING_INVITE_KEY, "abc");
    await registerIdentity({
      email: " New@X.io ",
      password: "pw",
      displayName: "  New Person ",
      handle: " NewP ",
      betaCode: "",
      inviteToken: "quillora://invite/abc",
    });
    expect(service.requests("POST", "/auth/register")[0].body).toEqual({
      email: "new@x.io",
      password: "pw",
      display_name: "New Person",
      handle: "newp",
      beta_code: null,
      invite_token: "abc",
      turnstile_token: null,
      age_confirmed: false,
      consent_versions: {},
      device_name: "Quillora on Linux",
    });
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBeNull();
  });

  it("account requests: detail or fallback sentence; the reset token goes only on success", async () => {
    localStorage.setItem(PASSWORD_RESET_KEY, "reset-1");
    service.on("POST", "/auth/password/reset/confirm", { status: 400, body: { detail: "" } });
    await expect(confirmPasswordReset("reset-1", "pw")).rejects.toThrow(sessionSentences.accountGeneric);
    expect(localStorage.getItem(PASSWORD_RESET_KEY)).toBe("reset-1");
    service.on("POST", "/auth/password/reset/confirm", { status: 204 });
    await confirmPasswordReset("reset-1", "pw");
    expect(localStorage.getItem(PASSWORD_RESET_KEY)).toBeNull();
    expect(service.requests("POST", "/auth/password/reset/confirm")[1].body).toEqual({
      token: "reset-1",
      new_password: "pw",
    });

    localStorage.setItem(SESSION_KEY, JSON.stringify({ token: "tok-v", expiresAt: "2099-01-01T00:00:00Z" }));
    service.on("POST", "/auth/verification/request", { status: 409, body: { detail: "Already verified" } });
    await expect(requestEmailVerification()).rejects.toThrow("Already verified");
    const [verification] = service.requests("POST", "/auth/verification/request");
    expect(verification.headers.authorization).toBe("Bearer tok-v");
    expect(verification.headers["content-type"]).toBeUndefined();
    expect(verification.rawBody).toBe("");
  });

  it("signs out with the bearer token even when the service fails, keeping the other keys", async () => {
    service.on("POST", "/auth/logout", { status: 500, rawBody: "boom" });
    localStorage.setItem(SESSION_KEY, JSON.stringify({ token: "tok-out", expiresAt: "2099-01-01T00:00:00Z" }));
    localStorage.setItem(PENDING_INVITE_KEY, "keep");
    await signOut();
    expect(service.requests("POST", "/auth/logout")[0].headers.authorization).toBe("Bearer tok-out");
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBe("keep");
  });

  it("the probe reports online after a failed first attempt, and the capabilities load", async () => {
    let calls = 0;
    service.on("GET", "/health", () => (++calls === 1 ? { status: 503 } : { status: 200, body: { ok: true } }));
    service.on("GET", "/auth/capabilities", { body: { passkeys: true, minimum_age: 16 } });
    const reports: HostStatus[] = [];
    await new Promise<void>((resolve) => {
      startHostProbe((status) => {
        reports.push(status);
        if (status !== "checking") resolve();
      });
    });
    expect(reports).toEqual(["checking", "online"]);
    expect(calls).toBe(2);
    expect(await loadHostCapabilities()).toEqual({ passkeys: true, minimum_age: 16 });
    service.on("GET", "/auth/capabilities", { status: 500, body: {} });
    expect(await loadHostCapabilities()).toBeNull();
    expect(communitySession.communityApiBase).toBe(`${service.origin}/api/v1/community`);
  });
});

describe("host probe timing", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("makes three attempts 750 ms and 2,000 ms apart, each aborted after 7 s, then reports offline", async () => {
    vi.useFakeTimers();
    const starts: number[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => {
        starts.push(Date.now());
        return new Promise((_resolve, reject) =>
          init.signal!.addEventListener("abort", () => reject(new Error("aborted"))),
        );
      }),
    );
    const reports: HostStatus[] = [];
    const begin = Date.now();
    startHostProbe((status) => reports.push(status));
    await vi.advanceTimersByTimeAsync(23_749);
    expect(reports).toEqual(["checking"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(reports).toEqual(["checking", "offline"]);
    expect(starts.map((t) => t - begin)).toEqual([0, 7_750, 16_750]);
  });

  it("stops at once: the request in flight is aborted and nothing more is reported", async () => {
    vi.useFakeTimers();
    let aborted = false;
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => {
        init.signal!.addEventListener("abort", () => (aborted = true));
        return new Promise((_resolve, reject) => init.signal!.addEventListener("abort", () => reject(new Error("x"))));
      }),
    );
    const reports: HostStatus[] = [];
    const stop = startHostProbe((status) => reports.push(status));
    await vi.advanceTimersByTimeAsync(1_000);
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(aborted).toBe(true);
    expect(reports).toEqual(["checking"]);
  });
});
