// The runtime policy: when the host may lower the web view's memory target, suspend it, and raise the
// process priority for streaming. Also the toast kind and the rule for unhandled rejections.
import type { StreamEntry, VoiceConnection } from "./contracts";
import { setLowMemoryMode, setStreamingRuntime, setWebviewSuspended } from "./nativeBridge";

export function isInCall(connection: VoiceConnection | string | undefined | null): boolean {
  return connection != null && connection !== "disconnected";
}

const LOCAL_STREAM_STATUSES = new Set(["starting", "live", "paused"]);

function isLocalStream(entry: StreamEntry | null | undefined): boolean {
  return !!entry && entry.local === true && LOCAL_STREAM_STATUSES.has(entry.status ?? "");
}

export function hasLocalStream(screenShare: StreamEntry | null | undefined, streams: StreamEntry[] = []): boolean {
  return isLocalStream(screenShare) || streams.some(isLocalStream);
}

export interface RuntimePolicy {
  lowMemory: boolean;
  suspended: boolean;
}

export function runtimePolicy(
  hidden: boolean,
  connection: VoiceConnection | string | undefined | null,
  steamSharing: boolean,
  busyWithStreams = false,
): RuntimePolicy {
  const busy = isInCall(connection) || busyWithStreams;
  return { lowMemory: !busy, suspended: hidden && !busy && !steamSharing };
}

export interface PolicyInputs {
  connection?: VoiceConnection | string | null;
  steamSharing: boolean;
  busyWithStreams: boolean;
  localStream: boolean;
}

export function pageHidden(): boolean {
  return document.hidden || !document.hasFocus();
}

const HIDDEN_CLASS = "quillora-background";

/**
 * The hidden page pauses every animation. An entrance (an animation that runs once) would stay frozen on a
 * middle frame, a half-drawn logo; it jumps to its end instead. Endless ones (spinners) just stay paused.
 */
function finishEntrances(animations: Animation[] | undefined): void {
  for (const animation of animations ?? []) {
    const end = animation.effect?.getComputedTiming().endTime;
    if (typeof end === "number" && Number.isFinite(end) && animation.playState !== "finished") animation.finish();
  }
}

function onAnimationStart(event: Event): void {
  if (!document.body.classList.contains(HIDDEN_CLASS)) return;
  const target = event.target as Element | null;
  finishEntrances(target?.getAnimations?.());
}

/** Applies the policy once: body class, then the three host requests, unawaited. */
export function applyRuntimePolicy(hidden: boolean, inputs: PolicyInputs): void {
  document.body.classList.toggle(HIDDEN_CLASS, hidden);
  if (hidden) finishEntrances(document.getAnimations?.());
  const policy = runtimePolicy(hidden, inputs.connection, inputs.steamSharing, inputs.busyWithStreams);
  setLowMemoryMode(policy.lowMemory).catch((error) =>
    console.warn("Quillora could not change the native memory target", error),
  );
  setWebviewSuspended(policy.suspended).catch((error) =>
    console.warn("Quillora could not suspend the hidden webview", error),
  );
  setStreamingRuntime(inputs.localStream).catch((error) =>
    console.warn("Quillora could not change the native streaming priority", error),
  );
}

/** Sets the policy up: applies it at once and on every visibility, focus and runtime event. Answers the teardown. */
export function installRuntimePolicy(inputs: PolicyInputs): () => void {
  const apply = () => applyRuntimePolicy(pageHidden(), inputs);
  const hiddenNow = () => applyRuntimePolicy(true, inputs);
  const shownNow = () => applyRuntimePolicy(false, inputs);
  apply();
  // An entrance that starts while the page counts as hidden ends at once too.
  document.addEventListener("animationstart", onAnimationStart, true);
  document.addEventListener("visibilitychange", apply);
  window.addEventListener("focus", apply);
  window.addEventListener("blur", apply);
  window.addEventListener("quillora:runtime-hidden", hiddenNow);
  window.addEventListener("quillora:runtime-shown", shownNow);
  return () => {
    document.removeEventListener("animationstart", onAnimationStart, true);
    document.removeEventListener("visibilitychange", apply);
    window.removeEventListener("focus", apply);
    window.removeEventListener("blur", apply);
    window.removeEventListener("quillora:runtime-hidden", hiddenNow);
    window.removeEventListener("quillora:runtime-shown", shownNow);
    document.body.classList.remove(HIDDEN_CLASS);
    setStreamingRuntime(false).catch(() => {});
  };
}

export type ToastKind = "error" | "success" | "info";

const ERROR_WORDS = [
  "could not",
  "cannot",
  "can't",
  "failed",
  "failure",
  "unable",
  "invalid",
  "expired",
  "no longer active",
  "unavailable",
  "denied",
  "error",
  "not found",
  "needs attention",
  "required",
];
const SUCCESS_WORDS = [
  "connected",
  "saved",
  "copied",
  "created",
  "enabled",
  "disabled",
  "sent",
  "linked",
  "unlinked",
  "refreshed",
  "restored",
  "ready",
  "accepted",
  "joined",
  "left",
  "started",
  "stopped",
  "published",
  "cleared",
  "verified",
];

export function toastKind(message: string): ToastKind {
  const text = message.toLocaleLowerCase();
  if (ERROR_WORDS.some((word) => text.includes(word))) return "error";
  if (SUCCESS_WORDS.some((word) => text.includes(word))) return "success";
  return "info";
}

/** The text of an unhandled rejection that becomes a toast, or null when it is left to the browser. */
export function rejectionNotice(reason: unknown): string | null {
  const text = reason instanceof Error ? reason.message : reason == null ? "" : String(reason);
  if (!text) return null;
  return /Quillora|Community|request failed/.test(text) ? text : null;
}
