// The page's one way to the desktop host, and every test of which shell the page runs in. The host
// injects `window.__QUILLORA__` into its own pages; in a plain browser it is absent and every call here
// is inert. Commands go through `commands.ts`, which names each of them once.

export type HostUnlisten = () => void;

export interface QuilloraHostBridge {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): HostUnlisten;
  /** Which host the page runs in; our desktop host stands in for the Windows shell. */
  readonly host?: string;
}

declare global {
  interface Window {
    __QUILLORA__?: QuilloraHostBridge;
  }
}

export function hostBridge(): QuilloraHostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QUILLORA__;
}

export function isDesktopShell(): boolean {
  return hostBridge() !== undefined;
}

/** True inside our desktop host whatever the user agent says: it stands in for the Windows shell. */
export function isWindowsShell(): boolean {
  return isDesktopShell();
}

/** Whether the user agent names Android, inside a shell or not. */
export function isAndroid(): boolean {
  return typeof navigator !== "undefined" && /android/i.test(navigator.userAgent);
}

/** The mobile shell: a host bridge on an Android user agent. */
export function isMobileShell(): boolean {
  return isDesktopShell() && isAndroid();
}

export type ClientPlatform = "android" | "windows" | "browser";

/** The platform the page reports to the service. */
export function detectPlatform(): ClientPlatform {
  if (isAndroid()) return "android";
  if (isDesktopShell()) return "windows";
  return "browser";
}

export async function invokeHost<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new Error("Quillora desktop host is not available");
  return bridge.invoke<T>(name, args ?? {});
}

export function listenHost<T = unknown>(event: string, handler: (payload: T) => void): HostUnlisten {
  const bridge = hostBridge();
  if (!bridge) return () => {};
  return bridge.listen<T>(event, handler);
}
