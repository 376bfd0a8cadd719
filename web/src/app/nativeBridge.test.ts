import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import { NOT_A_WEB_LINK } from "../platform/desktop";
import { fakeGateway, fakeSession, storedSession } from "./fakeSession";
import {
  handleDeepLink,
  installNativeListeners,
  openExternalUrl,
  sendNativeNotification,
  setLaunchAtLogin,
  setLowMemoryMode,
  steamLinkPendingInSessionStorage,
  trayActionView,
  type LinkContext,
} from "./nativeBridge";
import type { SessionModule } from "./contracts";

const HANDOFF = "h".repeat(40);

function context(
  session: SessionModule,
  extra: Partial<LinkContext> = {},
): LinkContext & { reload: ReturnType<typeof vi.fn> } {
  return {
    session,
    reload: vi.fn(),
    steamLinkPending: () => false,
    passkeyHandoffWaiting: () => false,
    ...extra,
  } as LinkContext & { reload: ReturnType<typeof vi.fn> };
}

function recordEvents(...names: string[]) {
  const seen: Array<[string, unknown]> = [];
  const handlers = names.map((name) => {
    const handler = (event: Event) => seen.push([name, (event as CustomEvent).detail]);
    window.addEventListener(name, handler);
    return () => window.removeEventListener(name, handler);
  });
  return { seen, stop: () => handlers.forEach((remove) => remove()) };
}

const EVENTS = [
  "quillora:passkey-complete",
  "quillora:passkey-registered",
  "quillora:passkey-failed",
  "quillora:steam-linked",
  "quillora:account-notice",
  "quillora:notification-target",
  "quillora:pending-invite",
];

describe("handleDeepLink", () => {
  let events: ReturnType<typeof recordEvents>;
  beforeEach(() => {
    events = recordEvents(...EVENTS);
  });
  afterEach(() => events.stop());

  it("completes a passkey sign-in only while this page's hand-off waits", async () => {
    const session = fakeSession();
    const gateway = fakeGateway();
    const link = `quillora://passkey-complete#handoff=${HANDOFF}`;

    await handleDeepLink(link, gateway, context(session));
    expect(session.exchangePasskeySignIn).not.toHaveBeenCalled();
    expect(events.seen).toEqual([]);

    // A registration wait does not admit a sign-in link.
    await handleDeepLink(link, gateway, context(session, { passkeyHandoffWaiting: (flow) => flow === "registration" }));
    expect(session.exchangePasskeySignIn).not.toHaveBeenCalled();

    await handleDeepLink(
      link,
      gateway,
      context(session, { passkeyHandoffWaiting: (flow) => flow === "authentication" }),
    );
    expect(session.exchangePasskeySignIn).toHaveBeenCalledWith(HANDOFF);
    expect(events.seen).toEqual([["quillora:passkey-complete", storedSession]]);
  });

  it("turns a failed passkey exchange into the two events and swallows it", async () => {
    const session = fakeSession({ exchangePasskeyRegistration: vi.fn(async () => Promise.reject(new Error("boom"))) });
    const text = "Quillora could not add the passkey. Start it again when you’re ready.";
    await handleDeepLink(
      `quillora://passkey-complete#handoff=${HANDOFF}&flow=registration`,
      fakeGateway(),
      context(session, { passkeyHandoffWaiting: () => true }),
    );
    expect(events.seen).toEqual([
      ["quillora:passkey-failed", text],
      ["quillora:account-notice", text],
    ]);
  });

  it("reports a Steam link result only while a Steam link is pending", async () => {
    const link = "quillora://steam-linked?steam_link=success";
    await handleDeepLink(link, fakeGateway(), context(fakeSession()));
    expect(events.seen).toEqual([]);
    await handleDeepLink(link, fakeGateway(), context(fakeSession(), { steamLinkPending: () => true }));
    expect(events.seen).toEqual([
      ["quillora:steam-linked", "success"],
      ["quillora:account-notice", "Steam account linked"],
    ]);
  });

  it("stores a reset token, signs out and reloads, signed in or not", async () => {
    for (const signedIn of [false, true]) {
      const session = fakeSession({ readSession: vi.fn(() => (signedIn ? storedSession : null)) });
      const ctx = context(session);
      await handleDeepLink("quillora://reset/r%2B1", fakeGateway(), ctx);
      expect(session.storePasswordResetToken).toHaveBeenCalledWith("r+1");
      expect(session.clearSession).toHaveBeenCalled();
      expect(ctx.reload).toHaveBeenCalledTimes(1);
    }
  });

  it("verifies an e-mail address and passes a failure on", async () => {
    const session = fakeSession();
    await handleDeepLink("quillora://verify/v1", fakeGateway(), context(session));
    expect(session.confirmEmailVerification).toHaveBeenCalledWith("v1");
    expect(events.seen).toEqual([["quillora:account-notice", "Email address verified"]]);

    const failing = fakeSession({
      confirmEmailVerification: vi.fn(async () => Promise.reject(new Error("Quillora said no"))),
    });
    await expect(handleDeepLink("quillora://verify/v1", fakeGateway(), context(failing))).rejects.toThrow(
      "Quillora said no",
    );
  });

  it("navigates only with a stored session", async () => {
    const gateway = fakeGateway();
    await handleDeepLink("quillora://events/t1/e1", gateway, context(fakeSession()));
    expect(gateway.switchTown).not.toHaveBeenCalled();
    expect(gateway.navigate).not.toHaveBeenCalled();

    const signedIn = fakeSession({ readSession: vi.fn(() => storedSession) });
    await handleDeepLink("quillora://events/t1/e1", gateway, context(signedIn));
    expect(gateway.switchTown).toHaveBeenCalledWith("t1");
    expect(gateway.navigate).toHaveBeenCalledWith("events");
    expect(events.seen).toEqual([["quillora:notification-target", { view: "events", townId: "t1", entityId: "e1" }]]);

    const refused = fakeGateway();
    refused.switchTown = vi.fn(async () => false);
    await handleDeepLink("quillora://feed/gone/p", refused, context(signedIn));
    expect(refused.navigate).not.toHaveBeenCalled();
    expect(events.seen.at(-1)).toEqual([
      "quillora:account-notice",
      "That notification is no longer available to this account.",
    ]);
  });

  it("accepts an invitation signed in and remembers it signed out", async () => {
    const signedIn = fakeSession({ readSession: vi.fn(() => storedSession) });
    const gateway = fakeGateway();
    await handleDeepLink("quillora://invite/code1", gateway, context(signedIn));
    expect(gateway.acceptInvite).toHaveBeenCalledWith("code1");
    expect(gateway.navigate).toHaveBeenCalledWith("tonight");

    const rejected = fakeGateway();
    rejected.acceptInvite = vi.fn(async () => false);
    await handleDeepLink("quillora://invite/code1", rejected, context(signedIn));
    expect(rejected.navigate).not.toHaveBeenCalled();

    for (const demo of [false, true]) {
      const signedOut = fakeSession({ isLocalDemo: vi.fn(() => demo) });
      const ctx = context(signedOut);
      events.seen.length = 0;
      await handleDeepLink("quillora://invite/code2", gateway, ctx);
      expect(signedOut.rememberPendingInvite).toHaveBeenCalledWith("code2");
      expect(events.seen).toEqual([["quillora:pending-invite", "code2"]]);
      expect(ctx.reload).toHaveBeenCalledTimes(demo ? 1 : 0);
    }
  });
});

describe("installNativeListeners", () => {
  let host: FakeHost;
  beforeEach(() => {
    window.sessionStorage.clear();
    host = installFakeHost();
  });
  afterEach(() => host.remove());

  it("handles a current reset link once, even across a reload of the page", async () => {
    host.answers.set("plugin:deep-link|get_current", () => ["quillora://reset/abc"]);
    const session = fakeSession();
    const ctx = context(session);
    const first = await installNativeListeners(fakeGateway(), ctx);
    expect(ctx.reload).toHaveBeenCalledTimes(1);
    first();

    // The reloaded page reads the same current links and must not act again.
    const second = await installNativeListeners(fakeGateway(), ctx);
    expect(ctx.reload).toHaveBeenCalledTimes(1);
    expect(session.storePasswordResetToken).toHaveBeenCalledTimes(1);
    second();
  });

  it("handles links handed over later, tray actions and the shown event; the remover stops them", async () => {
    host.answers.set("plugin:deep-link|get_current", () => null);
    const session = fakeSession({ readSession: vi.fn(() => storedSession) });
    const gateway = fakeGateway();
    const shown = vi.fn();
    window.addEventListener("quillora:runtime-shown", shown);
    const remove = await installNativeListeners(gateway, context(session));

    host.emit("deep-link://new-url", ["quillora://invite/x1"]);
    await vi.waitFor(() => expect(gateway.acceptInvite).toHaveBeenCalledWith("x1"));
    // The same link handed over again is a new request.
    host.emit("deep-link://new-url", ["quillora://invite/x1"]);
    await vi.waitFor(() => expect(gateway.acceptInvite).toHaveBeenCalledTimes(2));

    host.emit("tray-action", "open-voice");
    host.emit("tray-action", "leave-voice");
    host.emit("runtime-shown", null);
    expect(gateway.navigate).toHaveBeenCalledWith("voice");
    expect(gateway.leaveVoice).toHaveBeenCalledTimes(1);
    expect(shown).toHaveBeenCalledTimes(1);

    remove();
    expect(
      host.listenerCount("tray-action") +
        host.listenerCount("deep-link://new-url") +
        host.listenerCount("runtime-shown"),
    ).toBe(0);
    window.removeEventListener("quillora:runtime-shown", shown);
  });

  it("stops at a failing current link with the warning and installs no listener", async () => {
    host.answers.set("plugin:deep-link|get_current", () => ["quillora://invite/%zz"]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await installNativeListeners(fakeGateway(), context(fakeSession()));
    expect(warn).toHaveBeenCalledWith("Quillora native integrations are unavailable", expect.any(URIError));
    expect(host.listenerCount("tray-action")).toBe(0);
    warn.mockRestore();
  });
});

describe("bridge functions", () => {
  it("are inert outside the desktop shell", async () => {
    expect(window.__QUILLORA__).toBeUndefined();
    expect(await sendNativeNotification("t", "b")).toBe(false);
    expect(await openExternalUrl("https://example.com")).toBe(false);
    await expect(setLaunchAtLogin(true)).resolves.toBeUndefined();
    await expect(setLowMemoryMode(true)).resolves.toBeUndefined();
    const remove = await installNativeListeners(fakeGateway(), context(fakeSession()));
    expect(typeof remove).toBe("function");
  });

  it("asks for notification permission before showing one", async () => {
    const host = installFakeHost();
    host.answers.set("plugin:notification|is_permission_granted", () => false);
    host.answers.set("plugin:notification|request_permission", () => "denied");
    expect(await sendNativeNotification("T", "B")).toBe(false);
    expect(host.calls.map((c) => c.name)).not.toContain("plugin:notification|notify");

    host.answers.set("plugin:notification|request_permission", () => "granted");
    expect(await sendNativeNotification("T", "B")).toBe(true);
    expect(host.calls.at(-1)).toEqual({
      name: "plugin:notification|notify",
      args: { options: { title: "T", body: "B" } },
    });

    expect(await openExternalUrl("https://vtt.example/table?x=1")).toBe(true);
    expect(host.calls.at(-1)).toEqual({
      name: "plugin:opener|open_url",
      args: { url: "https://vtt.example/table?x=1" },
    });
    await setLaunchAtLogin(false);
    expect(host.calls.at(-1)?.name).toBe("plugin:autostart|disable");
    host.remove();
  });

  it.each([
    "mailto:a@b.c?attach=/etc/passwd",
    "javascript:alert(1)",
    "file:///etc/passwd",
    "tel:123",
    "steam://run/440",
    "not a link",
  ])("hands the host's opener only web addresses, not %s", async (url) => {
    const host = installFakeHost();
    await expect(openExternalUrl(url)).rejects.toThrow(NOT_A_WEB_LINK);
    expect(host.calls).toEqual([]);
    host.remove();
  });

  it("maps tray items to views", () => {
    expect([trayActionView("open-tonight"), trayActionView("open-voice"), trayActionView("leave-voice")]).toEqual([
      "tonight",
      "voice",
      undefined,
    ]);
  });
});

describe("steamLinkPendingInSessionStorage", () => {
  it.each<[string | null, boolean]>([
    [null, false],
    ["2026-12-17T04:00:00Z", true],
    ["2026-12-17T02:00:00Z", false],
    ["not a time", true],
  ])("%s → %s", (value, pending) => {
    window.sessionStorage.clear();
    if (value !== null) window.sessionStorage.setItem("quillora-pending-steam-link-v1", value);
    expect(steamLinkPendingInSessionStorage(Date.parse("2026-12-17T03:00:00Z"))).toBe(pending);
  });
});
