// The desktop host's features the page uses directly: native notifications, launch at login and the
// system's opener. Each does nothing (and says so where it answers) outside the desktop host.
import * as host from "./commands";
import { isAndroid, isDesktopShell } from "./host";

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

/** Opens an address in the system browser; answers false outside the desktop host. */
export async function openExternalUrl(url: string): Promise<boolean> {
  if (!isDesktopShell()) return false;
  await host.openUrl(url);
  return true;
}
