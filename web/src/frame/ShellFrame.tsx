// The frame of a loaded Town: the layout plus what belongs to the session as a whole (sign-in-again,
// offline banner, connected-session reloads, the voice-switch question, invites, the demo controls).
import { WifiOff } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { failureText, type GatewayState, type ViewGateway } from "../gateway";
import { Modal } from "../kit";
import { InvitePanel } from "./InvitePanel";
import { PrototypeControls } from "./PrototypeControls";
import { SwitchboardShell } from "./SwitchboardShell";

export const SESSIONS_DELAY_MS = 180;
export const SESSIONS_INTERVAL_MS = 60_000;

/** What the frame needs of the session; the app binds the stored sign-in. */
export interface ShellServices {
  signOut(): Promise<void>;
  readSession(): unknown;
  reload(): void;
  /** The mobile shell's push registration; answers false elsewhere. */
  registerPushDevice(): Promise<boolean>;
}

const defaultServices: Pick<ShellServices, "reload" | "registerPushDevice"> = {
  reload: () => window.location.reload(),
  registerPushDevice: () => Promise.resolve(false),
};

export interface ShellFrameProps {
  state: GatewayState;
  gateway: ViewGateway;
  notice: (message: string) => void;
  children?: ReactNode;
  services: Pick<ShellServices, "signOut" | "readSession"> & Partial<ShellServices>;
}

interface VoiceSwitch {
  roomName: string;
  stopsBroadcast: boolean;
  resolve: (answer: boolean) => void;
}

/** A confirmation whose `resolve` runs at most once. */
function answerOnce(detail: VoiceSwitch): VoiceSwitch {
  let answered = false;
  return {
    roomName: String(detail.roomName ?? ""),
    stopsBroadcast: detail.stopsBroadcast === true,
    resolve: (answer) => {
      if (answered) return;
      answered = true;
      try {
        detail.resolve(answer);
      } catch {
        // The asker went away; nothing waits for the answer.
      }
    },
  };
}

/** Loads the connected sessions 180 ms after each request; requests come with the Town, events and every 60 s. */
function useSessionReloads(gateway: ViewGateway, townId: string) {
  useEffect(() => {
    if (typeof gateway.loadSessions !== "function") return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const request = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        Promise.resolve()
          .then(() => gateway.loadSessions?.())
          .catch(() => {
            // Tonight keeps the last page.
          });
      }, SESSIONS_DELAY_MS);
    };
    request();
    const interval = setInterval(request, SESSIONS_INTERVAL_MS);
    window.addEventListener("quillora:sessions-changed", request);
    return () => {
      clearTimeout(timer);
      clearInterval(interval);
      window.removeEventListener("quillora:sessions-changed", request);
    };
  }, [gateway, townId]);
}

/** Answers every "quillora:confirm-voice-switch"; an older question still open is answered no. */
function useVoiceSwitchQuestion() {
  const [pending, setPending] = useState<VoiceSwitch | null>(null);
  const pendingRef = useRef<VoiceSwitch | null>(null);
  useEffect(() => {
    const onConfirm = (event: Event) => {
      const detail = (event as CustomEvent<VoiceSwitch>).detail;
      if (!detail || typeof detail.resolve !== "function") return;
      event.preventDefault();
      pendingRef.current?.resolve(false);
      const next = answerOnce(detail);
      pendingRef.current = next;
      setPending(next);
    };
    window.addEventListener("quillora:confirm-voice-switch", onConfirm);
    return () => {
      window.removeEventListener("quillora:confirm-voice-switch", onConfirm);
      pendingRef.current?.resolve(false);
      pendingRef.current = null;
    };
  }, []);
  const answer = useCallback((value: boolean) => {
    const current = pendingRef.current;
    if (!current) return;
    pendingRef.current = null;
    setPending(null);
    current.resolve(value);
  }, []);
  return { pending, answer };
}

export function ShellFrame({ state, gateway, notice, children, services }: ShellFrameProps) {
  const {
    signOut: leave,
    readSession: storedSession,
    reload,
    registerPushDevice,
  } = { ...defaultServices, ...services };
  const [sessionExpired, setSessionExpired] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [controlsOpen, setControlsOpen] = useState(false);
  const { pending, answer } = useVoiceSwitchQuestion();

  useEffect(() => {
    const onReauth = () => setSessionExpired(true);
    const onKeyDown = (event: KeyboardEvent) => {
      if (!event.ctrlKey || !event.shiftKey || event.key.toLowerCase() !== "d") return;
      event.preventDefault();
      setControlsOpen((open) => !open);
    };
    window.addEventListener("quillora:reauth-required", onReauth);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("quillora:reauth-required", onReauth);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, []);

  useSessionReloads(gateway, state.town.id);

  const push = state.clientCapabilities?.pushNotifications === true;
  useEffect(() => {
    if (!push) return;
    registerPushDevice().catch(() => notice("Android notifications need attention in Settings"));
    // Once per profile while the capability holds.
  }, [push, state.currentProfileId]);

  const signInAgain = async () => {
    try {
      await leave();
    } finally {
      reload();
    }
  };

  const retry = async () => {
    setRetrying(true);
    try {
      notice(
        (await gateway.retryCommunityConnection()) ? "Community connection restored" : "Community is still unreachable",
      );
    } catch (error) {
      notice(failureText(error, "Community is still unreachable"));
    } finally {
      setRetrying(false);
    }
  };

  const signedIn = state.experienceMode === "community" || storedSession() !== null;
  const reconnecting = state.communityConnection === "reconnecting";
  const alerts = (
    <>
      {sessionExpired ? (
        <div className="sw-error sw-reauth" role="alert">
          <span>Your session expired. Drafts are preserved on this PC.</span>
          <button type="button" onClick={() => void signInAgain()}>
            Sign in again
          </button>
        </div>
      ) : null}
      {signedIn && state.communityConnection !== "connected" ? (
        <div className="sw-offline" role="status">
          <WifiOff size={18} aria-hidden="true" />
          <span>
            <strong>{reconnecting ? "Reconnecting…" : "Community offline"}</strong>
            <small>Showing your last synchronized Town. Changes are paused.</small>
          </span>
          <button type="button" disabled={reconnecting || retrying} onClick={() => void retry()}>
            Retry
          </button>
        </div>
      ) : null}
    </>
  );

  const overlays = (
    <>
      {pending ? (
        <Modal title="Switch voice rooms?" eyebrow="YOUR MICROPHONE · YOUR CHOICE" onClose={() => answer(false)}>
          <p>Leave your current room and join {pending.roomName}?</p>
          {pending.stopsBroadcast ? (
            <p className="sw-error" role="alert">
              This will stop your current broadcast. Your viewers will be disconnected from it.
            </p>
          ) : null}
          <div className="modal-actions">
            <button type="button" className="primary-button" onClick={() => answer(true)}>
              Switch room{pending.stopsBroadcast ? " and stop broadcast" : ""}
            </button>
            <button type="button" className="secondary-button" onClick={() => answer(false)}>
              Stay here
            </button>
          </div>
        </Modal>
      ) : null}
      {state.inviteModalOpen ? <InvitePanel state={state} gateway={gateway} /> : null}
      {controlsOpen ? (
        <PrototypeControls state={state} gateway={gateway} notice={notice} onClose={() => setControlsOpen(false)} />
      ) : null}
    </>
  );

  return (
    <SwitchboardShell
      state={state}
      gateway={gateway}
      notice={notice}
      alerts={alerts}
      overlays={overlays}
      onDemo={() => setControlsOpen(true)}
      signOut={leave}
      reload={reload}
    >
      {children}
    </SwitchboardShell>
  );
}
