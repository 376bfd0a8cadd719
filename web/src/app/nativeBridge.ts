// The page's calls into the desktop shell's features, the host's events, and the `quillora://` link handler.
import { appVersion, communityApiBase } from "../config";
import * as host from "../platform/commands";
import { isAndroid, isDesktopShell, isMobileShell } from "../platform/host";
import { isPasskeyHandoffWaiting } from "../platform/passkeyHandoff";
import type { AppGateway, SessionModule } from "./contracts";
import { classifyDeepLink } from "./deepLinks";

export { isAndroid };
export { openExternalUrl, sendNativeNotification, setLaunchAtLogin } from "../platform/desktop";

/** The mobile shell. */
export const isAndroidShell = isMobileShell;

/** What the link handler needs besides the gateway. */
export interface LinkContext {
  session: SessionModule;
  reload(): void;
  /** Whether a Steam account link started by this browsing session is still waiting. */
  steamLinkPending(): boolean;
  passkeyHandoffWaiting(flow: "authentication" | "registration"): boolean;
}

const PENDING_STEAM_LINK_KEY = "quillora-pending-steam-link-v1";

export function steamLinkPendingInSessionStorage(now = Date.now()): boolean {
  let value: string | null;
  try {
    value = window.sessionStorage.getItem(PENDING_STEAM_LINK_KEY);
  } catch {
    return false;
  }
  if (!value) return false;
  const expiry = Date.parse(value);
  return Number.isNaN(expiry) || expiry > now;
}

export function linkContext(session: SessionModule): LinkContext {
  return {
    session,
    reload: () => window.location.reload(),
    steamLinkPending: () => steamLinkPendingInSessionStorage(),
    passkeyHandoffWaiting: isPasskeyHandoffWaiting,
  };
}

function raise(name: string, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}

function accountNotice(text: string): void {
  raise("quillora:account-notice", text);
}

const STEAM_NOTICES = {
  success: "Steam account linked",
  cancelled: "Steam linking was cancelled",
  error: "Steam could not verify that account. Start the link again when you’re ready.",
} as const;

export async function handleDeepLink(link: string, gateway: AppGateway, context: LinkContext): Promise<void> {
  const { session } = context;
  const parsed = classifyDeepLink(link);
  if (!parsed) return;

  if ("passkey" in parsed) {
    const { passkey } = parsed;
    // Only this page's own waiting hand-off may complete; any other link is dropped.
    if (!context.passkeyHandoffWaiting(passkey.flow)) return;
    if (passkey.flow === "registration") {
      try {
        await session.exchangePasskeyRegistration(passkey.handoff);
      } catch {
        const text = "Quillora could not add the passkey. Start it again when you’re ready.";
        raise("quillora:passkey-failed", text);
        accountNotice(text);
        return;
      }
      raise("quillora:passkey-registered");
      return;
    }
    let stored;
    try {
      stored = await session.exchangePasskeySignIn(passkey.handoff);
    } catch {
      const text = "Quillora could not complete the passkey sign-in. Start it again when you’re ready.";
      raise("quillora:passkey-failed", text);
      accountNotice(text);
      return;
    }
    raise("quillora:passkey-complete", stored);
    return;
  }

  if ("steam" in parsed) {
    const { steam } = parsed;
    // A result counts only while this session started a Steam link.
    if (!context.steamLinkPending()) return;
    raise("quillora:steam-linked", steam);
    accountNotice(STEAM_NOTICES[steam]);
    return;
  }

  if ("account" in parsed) {
    const { account } = parsed;
    if (account.kind === "reset") {
      session.storePasswordResetToken(account.token);
      session.clearSession();
      context.reload();
      return;
    }
    await session.confirmEmailVerification(account.token);
    accountNotice("Email address verified");
    return;
  }

  if ("target" in parsed) {
    const { target } = parsed;
    if (!session.readSession()) return;
    if (target.townId !== undefined) {
      const switched = await gateway.switchTown(target.townId);
      if (!switched) {
        accountNotice("That notification is no longer available to this account.");
        return;
      }
    }
    await gateway.navigate(target.view);
    raise("quillora:notification-target", {
      view: target.view,
      townId: target.townId,
      entityId: target.entityId,
    });
    return;
  }

  const { invite } = parsed;
  if (!session.readSession()) {
    const wasDemo = session.isLocalDemo();
    const token = session.rememberPendingInvite(invite);
    raise("quillora:pending-invite", token);
    if (wasDemo) context.reload();
    return;
  }
  if (await gateway.acceptInvite(invite)) await gateway.navigate("tonight");
}

// Links handled in this browsing session. The deep-link plug-in answers the same current links after
// every reload, and a handled link must not act twice (a reset link would reload without end).
const HANDLED_LINKS_KEY = "quillora.handled-deep-links";
const HANDLED_LINKS_LIMIT = 64;

function handledLinks(): string[] {
  try {
    const parsed: unknown = JSON.parse(window.sessionStorage.getItem(HANDLED_LINKS_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((entry): entry is string => typeof entry === "string") : [];
  } catch {
    return [];
  }
}

function markHandled(link: string): void {
  const links = handledLinks().filter((entry) => entry !== link);
  links.push(link);
  try {
    window.sessionStorage.setItem(HANDLED_LINKS_KEY, JSON.stringify(links.slice(-HANDLED_LINKS_LIMIT)));
  } catch {
    // Storage full or unavailable: the link is still handled once in this page.
  }
}

export function trayActionView(id: unknown): string | undefined {
  if (id === "open-tonight") return "tonight";
  if (id === "open-voice") return "voice";
  return undefined;
}

export async function installNativeListeners(gateway: AppGateway, context: LinkContext): Promise<() => void> {
  if (!isDesktopShell()) return () => {};
  const removers: Array<() => void> = [];
  try {
    const current = await host.currentDeepLinks();
    const links = Array.isArray(current) ? current.filter((link): link is string => typeof link === "string") : [];
    for (const link of links) {
      if (handledLinks().includes(link)) continue;
      markHandled(link);
      await handleDeepLink(link, gateway, context);
    }
    removers.push(
      host.onDeepLinks((payload) => {
        const handed = Array.isArray(payload) ? payload : [];
        for (const link of handed) {
          if (typeof link !== "string") continue;
          // A handed-over link becomes the plug-in's current link: remember it for the next reload.
          markHandled(link);
          void handleDeepLink(link, gateway, context);
        }
      }),
    );
    removers.push(
      host.onTrayAction((id) => {
        const view = trayActionView(id);
        if (view) void gateway.navigate(view);
        if (id === "leave-voice") void gateway.leaveVoice();
      }),
    );
    removers.push(host.onRuntimeShown(() => raise("quillora:runtime-shown")));
  } catch (error) {
    console.warn("Quillora native integrations are unavailable", error);
  }
  return () => {
    for (const remove of removers.splice(0)) remove();
  };
}

export async function setLowMemoryMode(low: boolean): Promise<void> {
  if (!isDesktopShell() || isAndroid()) return;
  await host.setMemoryUsageMode(low);
}

export async function setWebviewSuspended(suspended: boolean): Promise<void> {
  if (!isDesktopShell() || isAndroid()) return;
  await host.setWebviewSuspended(suspended);
}

export async function setStreamingRuntime(active: boolean): Promise<void> {
  if (!isDesktopShell() || isAndroid()) return;
  await host.setStreamingRuntime(active);
}

const PUSH_HASH_KEY = "quillora-mobile-push-hash-v1";

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** The mobile shell's push registration; answers false on the desktop and in a browser. */
export async function registerPushDevice(session: SessionModule): Promise<boolean> {
  if (!isAndroidShell()) return false;
  const stored = session.readSession();
  if (!stored) return false;
  const [push, binding] = await Promise.all([host.mobilePushToken(), host.mobileDeviceBinding()]);
  const hash = await sha256Hex(`${appVersion}:${binding.deviceId}:${push.token}`);
  if (window.localStorage.getItem(PUSH_HASH_KEY) === hash) return true;
  const response = await fetch(`${communityApiBase()}/mobile/push-devices`, {
    method: "POST",
    headers: { Authorization: `Bearer ${stored.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({
      device_id: binding.deviceId,
      token: push.token,
      platform: "android",
      app_version: appVersion,
      locale: navigator.language,
    }),
  });
  if (!response.ok) throw new Error("Push notifications could not be registered on this device.");
  window.localStorage.setItem(PUSH_HASH_KEY, hash);
  return true;
}
