// The mobile shell's device-session restore, run by the boot before the app module loads. Outside the
// mobile shell (the desktop and a browser) there is nothing to restore and it answers false at once.
import { isDesktopShell } from "../platform/host";

export async function restoreNativeDeviceSession(): Promise<boolean> {
  if (!isDesktopShell() || !/android/i.test(navigator.userAgent)) return false;
  // The mobile shell's device sessions are not part of this program.
  return false;
}
