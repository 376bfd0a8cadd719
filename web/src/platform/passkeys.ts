// Whether this device can make a passkey: the desktop host hands the ceremony to the system browser, and a
// browser needs WebAuthn in a secure context.
import { isDesktopShell } from "./host";

export function browserPasskeysAvailable(): boolean {
  return (
    typeof window !== "undefined" &&
    window.isSecureContext === true &&
    typeof (window as { PublicKeyCredential?: unknown }).PublicKeyCredential !== "undefined" &&
    typeof navigator !== "undefined" &&
    !!navigator.credentials
  );
}

export function passkeysSupported(): boolean {
  return isDesktopShell() || browserPasskeysAvailable();
}
