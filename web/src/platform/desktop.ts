// The desktop host's features the page uses directly: native notifications, launch at login and the
// system's opener. Each does nothing (and says so where it answers) outside the desktop host.
import * as host from "./commands";
import { isAndroid, isDesktopShell } from "./host";

export const NOT_A_WEB_LINK = "This link is not a web address (http or https), so Quillora did not open it";

/** Shows a native notification; answers whether it was shown. */
export async function sendNativeNotification(title: string, body: string): Promise<boolean> {
  if (!isDesktopShell()) return false;
  let granted = await host.isNotificationPermissionGranted();
  if (!granted) {
    granted = (await host.requestNotificationPermission()) === "granted";
  }
  if (granted) await host.notify(title, body);
  return granted;
}

export async function setLaunchAtLogin(enabled: boolean): Promise<void> {
  if (!isDesktopShell() || isAndroid()) return;
  await host.setAutostart(enabled);
}

/**
 * Opens a web address (http or https) in the system browser; answers false outside the desktop host.
 * Any other scheme (a member's link may hold mailto:, file: or a handler's own) is refused.
 */
export async function openExternalUrl(url: string): Promise<boolean> {
  if (!isDesktopShell()) return false;
  let web: URL;
  try {
    web = new URL(url);
  } catch {
    throw new Error(NOT_A_WEB_LINK);
  }
  if (web.protocol !== "https:" && web.protocol !== "http:") throw new Error(NOT_A_WEB_LINK);
  await host.openUrl(web.href);
  return true;
}
