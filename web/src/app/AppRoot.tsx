// The app root: chooses the screen, draws the title bar and toasts, announces new notifications,
// installs the native listeners and runs the runtime policy.
import { AlertTriangle, CheckCircle2, Info, WifiOff, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { isUnreadableAnswer } from "../community/errors";
import { shareUnchanged } from "../gateway/state";
import { isDesktopShell } from "../platform/host";
import { AccessScreen } from "./AccessScreen";
import { BrandSymbol } from "../kit";
import type { AppDependencies, AppGateway, AppState } from "./contracts";
import { installNativeListeners, linkContext, sendNativeNotification, type LinkContext } from "./nativeBridge";
import { Onboarding } from "./Onboarding";
import {
  hasLocalStream,
  installRuntimePolicy,
  isInCall,
  rejectionNotice,
  runtimePolicy,
  toastKind,
  type ToastKind,
} from "./runtimePolicy";
import { TitleBar } from "./TitleBar";

export const UPDATE_BLOCKED_REASON = "Leave your call and stop or close your stream before restarting Quillora.";
export const TOAST_MS = 3200;

/** What the load-error screen says happened: the host was not reached, or its answer could not be read. */
export function loadFailureHeading(unreadable: boolean): { eyebrow: string; title: string } {
  return unreadable
    ? {
        eyebrow: "COMMUNITY ANSWER UNREADABLE",
        title: "Your Town is safe. The community host answered, but this portal could not read it.",
      }
    : { eyebrow: "COMMUNITY HOST UNREACHABLE", title: "Your Town is safe. This portal could not reconnect." };
}

export function useGateway<S extends AppState, G extends AppGateway<S>>(gateway: G) {
  const [state, setState] = useState<S | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [unreadable, setUnreadable] = useState(false);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let active = true;
    setError(null);
    gateway.load().then(
      (loaded) => {
        if (active) setState(loaded);
      },
      (failure: unknown) => {
        if (!active) return;
        setUnreadable(isUnreadableAnswer(failure));
        setError(failure instanceof Error ? failure.message : "Quillora could not load this Town");
      },
    );
    // What did not change keeps its identity, so the parts of the shell that do not show it are skipped.
    const unsubscribe = gateway.subscribe((next) =>
      setState((previous) => (previous ? shareUnchanged(previous, next) : next)),
    );
    return () => {
      active = false;
      unsubscribe();
    };
  }, [gateway, attempt]);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { state, error, unreadable, retry, gateway };
}

interface Toast {
  message: string;
  kind: ToastKind;
}

const TOAST_ICONS = { error: AlertTriangle, success: CheckCircle2, info: Info } as const;

export interface AppRootProps<S extends AppState, G extends AppGateway<S>> {
  gateway: G;
  deps: AppDependencies<S, G>;
  reload?: () => void;
  links?: LinkContext;
}

export function AppRoot<S extends AppState, G extends AppGateway<S>>({
  gateway,
  deps,
  reload = () => window.location.reload(),
  links,
}: AppRootProps<S, G>) {
  const { state, error, unreadable, retry } = useGateway<S, G>(gateway);
  const { session, ShellFrame, ViewRouter, WatchOverlay } = deps;

  const [toast, setToast] = useState<Toast | null>(null);
  const notice = useCallback((message: string) => setToast({ message, kind: toastKind(message) }), []);
  const toastMessage = toast?.message;
  useEffect(() => {
    if (toastMessage === undefined) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toastMessage]);

  // Unhandled rejections that name Quillora, Community or a failed request become toasts.
  useEffect(() => {
    const onRejection = (event: PromiseRejectionEvent) => {
      const text = rejectionNotice(event.reason);
      if (text === null) return;
      event.preventDefault();
      notice(text);
    };
    const onAccountNotice = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (typeof detail === "string" && detail) notice(detail);
    };
    window.addEventListener("unhandledrejection", onRejection);
    window.addEventListener("quillora:account-notice", onAccountNotice);
    return () => {
      window.removeEventListener("unhandledrejection", onRejection);
      window.removeEventListener("quillora:account-notice", onAccountNotice);
    };
  }, [notice]);

  // New notifications become native notifications; the first state only seeds what was seen.
  const seen = useRef<Set<string> | null>(null);
  useEffect(() => {
    if (!state) return;
    const entries = state.notifications ?? [];
    if (!seen.current) {
      seen.current = new Set(entries.map((entry) => entry.id));
      return;
    }
    for (const entry of entries) {
      if (seen.current.has(entry.id)) continue;
      seen.current.add(entry.id);
      if (state.notificationsEnabled === true && (!entry.hostOnly || state.role === "host")) {
        void sendNativeNotification(entry.title, entry.body);
      }
    }
  }, [state]);

  // Native listeners, once for the root's life.
  const linksRef = useRef(links ?? linkContext(session));
  useEffect(() => {
    let ended = false;
    let remove: (() => void) | null = null;
    void installNativeListeners(gateway, linksRef.current).then((removeListeners) => {
      if (ended) removeListeners();
      else remove = removeListeners;
    });
    return () => {
      ended = true;
      remove?.();
    };
  }, [gateway]);

  // Runtime policy.
  const publisher = deps.useSteamActivityPublisher(state, gateway);
  const voice = state?.voice;
  const connection = voice?.connection;
  const localStream = state ? hasLocalStream(voice?.screenShare, voice?.streams ?? []) : false;
  const busyWithStreams = localStream || voice?.streamViewerOpen === true;
  const experienceMode = state?.experienceMode;
  const publisherEnabled = publisher.enabled === true;
  const steamSharing = publisherEnabled && experienceMode === "community";
  useEffect(
    () => installRuntimePolicy({ connection, steamSharing, busyWithStreams, localStream }),
    // Re-set up on each input change; the teardown turns streaming priority off first.
    [connection, localStream, busyWithStreams, experienceMode, publisherEnabled],
  );

  const signIn = session.needsSignIn();
  let screen: "signin" | "error" | "loading" | "onboarding" | "main";
  if (signIn) screen = "signin";
  else if (error && !state) screen = "error";
  else if (!state) screen = "loading";
  else if (!state.onboardingComplete) screen = "onboarding";
  else screen = "main";

  const main = screen === "main" && state;
  const frameStyle = main ? ({ "--town-accent": state.town?.accent } as CSSProperties) : undefined;
  const titleProps = main
    ? {
        // The Capital is named after the product: the title bar names it as the hub.
        townName: state.town?.isCapital ? "Quillora Capital" : state.town?.name,
        ready: state.town?.server?.state === "running",
        suspendOnClose: runtimePolicy(true, connection, steamSharing, busyWithStreams).suspended,
        updateBlockedReason: isInCall(connection) || busyWithStreams ? UPDATE_BLOCKED_REASON : undefined,
      }
    : {};

  return (
    <div className="desktop-frame" data-native={isDesktopShell() ? "true" : "false"} style={frameStyle}>
      <TitleBar {...titleProps} />
      {screen === "signin" ? <AccessScreen session={session} reload={reload} /> : null}
      {screen === "error" ? (
        <main className="app-load-error">
          <WifiOff size={30} aria-hidden />
          <p className="eyebrow">{loadFailureHeading(unreadable).eyebrow}</p>
          <h1>{loadFailureHeading(unreadable).title}</h1>
          <p>{error}</p>
          <div className="app-load-error-actions">
            <button type="button" className="hero-button" onClick={retry}>
              Try again
            </button>
            <button
              type="button"
              className="secondary-button large"
              onClick={() => {
                session.clearSession();
                reload();
              }}
            >
              Return to sign in
            </button>
          </div>
        </main>
      ) : null}
      {screen === "loading" ? (
        <main className="app-loading">
          <BrandSymbol />
          <p>Opening your Town…</p>
        </main>
      ) : null}
      {screen === "onboarding" && state ? (
        <Onboarding gateway={gateway} community={state.experienceMode === "community"} session={session} />
      ) : null}
      {main ? (
        <>
          <ShellFrame state={state} gateway={gateway} notice={notice}>
            <ViewRouter state={state} gateway={gateway} notice={notice} />
          </ShellFrame>
          <WatchOverlay state={state} gateway={gateway} />
          {toast ? <ToastBox toast={toast} onDismiss={() => setToast(null)} /> : null}
        </>
      ) : null}
    </div>
  );
}

function ToastBox({ toast, onDismiss }: { toast: Toast; onDismiss: () => void }) {
  const Icon = TOAST_ICONS[toast.kind];
  return (
    <div className={`toast toast-${toast.kind}`} role={toast.kind === "error" ? "alert" : "status"}>
      <Icon size={18} aria-hidden />
      <span>{toast.message}</span>
      <button type="button" aria-label="Dismiss" onClick={onDismiss}>
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
