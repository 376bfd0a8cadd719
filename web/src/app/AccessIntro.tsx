// The sign-in card's left half: the heading, the mode switch, the community host's status and the demo.
import { Gamepad2, KeyRound, ShieldCheck, Users } from "lucide-react";
import { BrandLogo } from "../kit";
import { ACCESS_TITLES, accessLead } from "./accessRules";
import type { SessionModule } from "./contracts";
import type { AccessState } from "./useAccess";

export function AccessIntro({
  access,
  session,
  reload,
}: {
  access: AccessState;
  session: SessionModule;
  reload: () => void;
}) {
  const { mode, switchMode, hostStatus, checkAgain, busy, publicRegistration } = access;
  return (
    <div className="access-intro">
      <div className="access-heading">
        <BrandLogo width={112} animated />
        <div className="access-heading-copy">
          <p className="eyebrow">PRIVATE GAMING CLUBHOUSE</p>
          <h1>{ACCESS_TITLES[mode]}</h1>
        </div>
      </div>
      <p>{accessLead(mode, publicRegistration)}</p>
      {mode === "signin" || mode === "create" ? (
        <div className="segmented access-modes" role="group">
          <button type="button" className={mode === "signin" ? "active" : ""} onClick={() => switchMode("signin")}>
            <KeyRound size={16} aria-hidden /> Sign in
          </button>
          <button type="button" className={mode === "create" ? "active" : ""} onClick={() => switchMode("create")}>
            <Users size={16} aria-hidden /> Create account
          </button>
        </div>
      ) : (
        <button type="button" className="back-link access-back" onClick={() => switchMode("signin", true)}>
          ← Back to sign in
        </button>
      )}
      <div className="access-security">
        <ShieldCheck size={16} aria-hidden />
        <div>
          <strong>
            {hostStatus === "online"
              ? "Community host online"
              : hostStatus === "offline"
                ? "Connection check needs attention"
                : "Checking the community host…"}
          </strong>
          <span>
            {hostStatus === "offline"
              ? "Sign-in will still try the secure community connection"
              : "Encrypted private network · no public discovery"}
          </span>
        </div>
        {hostStatus === "offline" ? (
          <button type="button" className="access-health-retry" onClick={checkAgain}>
            Try again
          </button>
        ) : null}
      </div>
      <button
        type="button"
        className="secondary-button large access-demo"
        disabled={busy}
        onClick={() => {
          session.enableLocalDemo();
          reload();
        }}
      >
        <Gamepad2 size={16} aria-hidden /> Explore the offline interactive demo
      </button>
    </div>
  );
}
