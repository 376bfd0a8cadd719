// Companion of the session module for a mobile shell that is not part of this program. Outside that
// shell (Windows, Linux desktop, a browser) every function returns at once and does nothing.

import { isMobileShell } from "../platform/host";

export { isMobileShell };

export async function establishNativeDeviceSession(): Promise<boolean> {
  if (!isMobileShell()) return false;
  // The mobile shell's device sessions are not part of this program.
  return false;
}

export async function restoreNativeDeviceSession(): Promise<boolean> {
  if (!isMobileShell()) return false;
  return false;
}

export async function clearNativeDeviceSession(_token?: string): Promise<void> {
  if (!isMobileShell()) return;
}

export const mobileSession = {
  establishNativeDeviceSession,
  restoreNativeDeviceSession,
  clearNativeDeviceSession,
};
