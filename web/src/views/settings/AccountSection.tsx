// Where the member is signed in, with e-mail verification and passkeys.
import { MonitorSmartphone } from "lucide-react";
import { passkeysSupported } from "../../platform/passkeys";
import { StatusChip } from "../../kit";
import { platformWords } from "../../platform/words";
import { SectionHead, useNoticeRunner, type SectionProps } from "./parts";
import { expiryText, lastActiveText, NO_DEMO_ACCOUNT } from "./rules";
import { SYSTEM_NAME } from "../../platform/system";

/** An account security step: refused in the offline demo, which has no account to change. */
function accountStep(demo: boolean, step: () => Promise<void>, done: string) {
  return async () => {
    if (demo) throw new Error(NO_DEMO_ACCOUNT);
    await step();
    return done;
  };
}

function AccountAction(props: {
  title: string;
  copy: string;
  label: string;
  tip: string;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <div className="settings-device">
      <span>
        <strong>{props.title}</strong>
        <small>{props.copy}</small>
      </span>
      <button
        type="button"
        className="secondary-button"
        title={props.tip}
        disabled={props.disabled}
        onClick={props.onClick}
      >
        {props.label}
      </button>
    </div>
  );
}

export function AccountSection({ state, gateway, notice }: SectionProps) {
  const run = useNoticeRunner(notice);
  const demo = state.experienceMode !== "community";
  const delivery = state.emailDeliveryAvailable;
  const passkeys = passkeysSupported();
  const now = Date.now();
  return (
    <section id="account-devices" className="settings-section card">
      <SectionHead
        eyebrow="ACCOUNT & DEVICES"
        title="Know where your Quillora identity is signed in"
        icon={MonitorSmartphone}
      />
      <p className="settings-note">
        Each {SYSTEM_NAME} sign-in has its own revocable session. Signing out a lost or shared device does not interrupt
        your other devices.
      </p>
      {state.accountSessions.map((session) => (
        <div key={session.id} className="settings-device">
          <span>
            <strong>{session.deviceName}</strong>
            <small>
              {session.current ? "This device · " : ""}Last active {lastActiveText(session.lastSeenAt, now)} · expires{" "}
              {expiryText(session.expiresAt)}
            </small>
          </span>
          <StatusChip tone={session.current ? "safe" : "neutral"}>
            {session.current ? "Current" : "Signed in"}
          </StatusChip>
          <button
            type="button"
            className="secondary-button"
            onClick={() =>
              void run(async () => {
                if (!(await gateway.revokeAccountSession(session.id))) return "Could not sign out that device";
                return session.current ? "Signed out of Quillora" : `${session.deviceName} signed out`;
              }, "Could not sign out that device")
            }
          >
            Sign out
          </button>
        </div>
      ))}
      {state.accountSessions.length === 0 ? (
        <div className="settings-device">
          <span>
            <strong>This legacy sign-in is not yet listed</strong>
            <small>
              Sign out and back in once to add this {SYSTEM_NAME} device if automatic migration was already used
              elsewhere.
            </small>
          </span>
        </div>
      ) : null}
      <AccountAction
        title="Email verification and recovery"
        copy={
          delivery
            ? "The community host queues expiring verification and password-reset links."
            : "Email recovery is not configured on this host yet. Verification and password recovery will be available when secure delivery is enabled."
        }
        label="Send verification"
        tip={delivery ? "Send a verification email" : "Secure email delivery setup required"}
        disabled={!delivery}
        onClick={() =>
          void run(
            accountStep(demo, () => gateway.requestEmailVerification(), "Verification email queued"),
            "Verification email is unavailable",
          )
        }
      />
      <AccountAction
        title="Passkeys"
        copy={platformWords.passkeyCopy}
        label="Add passkey"
        tip={passkeys ? "Add a passkey to this identity" : "A secure WebAuthn-capable browser is required"}
        disabled={!passkeys}
        onClick={() =>
          void run(
            accountStep(demo, () => gateway.registerPasskey(), "Passkey added to your Quillora identity"),
            "Passkey setup was not completed",
          )
        }
      />
    </section>
  );
}
