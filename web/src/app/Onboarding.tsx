// First-run screens: the first Town in the community, the three-step introduction in the offline demo.
import { ArrowRight, Check, Gamepad2, KeyRound, ShieldCheck, UserPlus, Users } from "lucide-react";
import { useRef, useState, type FormEvent } from "react";
import { BrandLogo, ErrorLine } from "../kit";
import { OnboardingFrame } from "./OnboardingFrame";
import type { AppGateway, SessionModule } from "./contracts";

export interface OnboardingProps {
  gateway: AppGateway;
  community?: boolean;
  session: Pick<SessionModule, "parseInviteToken">;
}

export function Onboarding({ gateway, community = false, session }: OnboardingProps) {
  return community ? (
    <CommunityOnboarding gateway={gateway} session={session} />
  ) : (
    <DemoIntroduction gateway={gateway} />
  );
}

type FirstTownMode = "choose" | "create" | "join";

export function CommunityOnboarding({
  gateway,
  session,
}: {
  gateway: AppGateway;
  session: Pick<SessionModule, "parseInviteToken">;
}) {
  const [mode, setMode] = useState<FirstTownMode>("choose");
  const [townName, setTownName] = useState("");
  const [invitation, setInvitation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  // Set at once, before any request: a second click in the same turn finds it.
  const working = useRef(false);

  const changeMode = (next: FirstTownMode) => {
    if (working.current) return;
    setMode(next);
    setError("");
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (working.current || mode === "choose") return;
    const value = mode === "create" ? townName.trim() : session.parseInviteToken(invitation);
    if (!value || (mode === "create" && value.length < 2)) return;
    working.current = true;
    setBusy(true);
    setError("");
    try {
      if (mode === "create") {
        await gateway.completeOnboarding("", value);
      } else if (!(await gateway.acceptInvite(value))) {
        throw new Error("invitation refused");
      }
    } catch {
      setError(
        mode === "create"
          ? "We couldn't open your Town. Check your connection and try again."
          : "We couldn't join that Town. Check your connection and invitation, or ask your friend for a new one, then try again.",
      );
    } finally {
      working.current = false;
      setBusy(false);
    }
  };

  const titles: Record<FirstTownMode, string> = {
    choose: "Find your people",
    create: "Create your private Town",
    join: "Join your friends",
  };
  const disabled = busy || (mode === "create" ? townName.trim().length < 2 : invitation.trim() === "");

  return (
    <OnboardingFrame className="community-onboarding" badge="18+ · Private communities">
      <form className="setup-card" onSubmit={submit}>
        {mode !== "choose" ? (
          <button type="button" className="back-link" disabled={busy} onClick={() => changeMode("choose")}>
            ← Back
          </button>
        ) : null}
        <div className="setup-icon">
          <Users size={22} aria-hidden />
        </div>
        <p className="eyebrow">WELCOME TO QUILLORA</p>
        <h1>{titles[mode]}</h1>
        {mode === "choose" ? (
          <>
            <p>
              Your account is ready. Create a private space for your group, or use an invitation to join your friends.
            </p>
            <ul className="included-list">
              <li>
                <Users size={16} aria-hidden /> Conversations, voice and plans in one place
              </li>
              <li>
                <ShieldCheck size={16} aria-hidden /> Private membership and host controls
              </li>
            </ul>
            <button type="button" className="hero-button" onClick={() => changeMode("create")}>
              Create a Town <ArrowRight size={16} aria-hidden />
            </button>
            <button type="button" className="secondary-button large" onClick={() => changeMode("join")}>
              <UserPlus size={16} aria-hidden /> Join by invitation
            </button>
          </>
        ) : (
          <>
            {mode === "create" ? (
              <>
                <p>Choose a name your friends will recognize. Invite them once your Town is ready.</p>
                <label>
                  TOWN NAME
                  <input
                    autoFocus
                    minLength={2}
                    maxLength={80}
                    disabled={busy}
                    value={townName}
                    onChange={(e) => setTownName(e.target.value)}
                  />
                </label>
              </>
            ) : (
              <>
                <p>Paste the private invitation link or code your friend shared with you.</p>
                <label>
                  INVITATION LINK OR CODE
                  <input
                    autoFocus
                    autoCapitalize="off"
                    autoComplete="off"
                    spellCheck={false}
                    disabled={busy}
                    value={invitation}
                    onChange={(e) => setInvitation(e.target.value)}
                  />
                </label>
              </>
            )}
            <ErrorLine error={error} className="access-error" />
            <button type="submit" className="hero-button" disabled={disabled}>
              {mode === "create"
                ? busy
                  ? "Opening your Town…"
                  : "Create my Town"
                : busy
                  ? "Joining Town…"
                  : "Join Town"}
            </button>
          </>
        )}
      </form>
    </OnboardingFrame>
  );
}

type DemoStep = "welcome" | "identity" | "town";

const DEMO_PERSONA = "Corin Ashdown";
const DEMO_TOWN = "Sunday Survivors";

export function DemoIntroduction({ gateway }: { gateway: AppGateway }) {
  const [step, setStep] = useState<DemoStep>("welcome");
  const [displayName, setDisplayName] = useState(DEMO_PERSONA);
  const [townName, setTownName] = useState(DEMO_TOWN);
  const [passkeyMade, setPasskeyMade] = useState(false);

  return (
    <OnboardingFrame badge="18+ · Invite only">
      {step === "welcome" ? (
        <section className="setup-card welcome-panel">
          <div className="welcome-mark">
            <BrandLogo width={150} animated />
          </div>
          <div className="welcome-copy">
            <p className="eyebrow">YOUR SERVER COMES WITH A TOWN</p>
            <h1>
              Rent the server.
              <br />
              <em>Your people get the clubhouse.</em>
            </h1>
            <p>
              Private voice, one clean feed, events, and a protected 7 Days to Die world—without gambling everyone’s
              progress.
            </p>
            <ul className="welcome-benefits">
              <li>
                <Gamepad2 size={18} aria-hidden /> <strong>One place to play</strong>{" "}
                <span>Server, friends, voice, and plans.</span>
              </li>
              <li>
                <ShieldCheck size={18} aria-hidden /> <strong>Fearless changes</strong>{" "}
                <span>Snapshot, test, publish, or rollback.</span>
              </li>
              <li>
                <Users size={18} aria-hidden /> <strong>Friends join free</strong>{" "}
                <span>Up to your server’s player capacity.</span>
              </li>
            </ul>
            <button type="button" className="hero-button" onClick={() => setStep("identity")}>
              Create my Quillora identity
            </button>
            <button
              type="button"
              className="secondary-button large"
              onClick={() => void gateway.completeOnboarding(DEMO_PERSONA, DEMO_TOWN)}
            >
              Explore the interactive demo
            </button>
          </div>
        </section>
      ) : null}
      {step === "identity" ? (
        <form
          className="setup-card"
          onSubmit={(event) => {
            event.preventDefault();
            if (displayName.trim() !== "") setStep("town");
          }}
        >
          <button type="button" className="back-link" onClick={() => setStep("welcome")}>
            ← Back
          </button>
          <div className="setup-icon">
            <KeyRound size={22} aria-hidden />
          </div>
          <p className="eyebrow">STEP 1 OF 2</p>
          <h1>Your Quillora identity</h1>
          <p>
            No phone number, public profile, ads, or real-name requirement. Passkeys protect verified Quillora
            identities without sharing a private credential.
          </p>
          <label>
            DISPLAY NAME
            <input autoFocus value={displayName} onChange={(e) => setDisplayName(e.target.value)} />
          </label>
          <label>
            EMAIL
            <input type="email" readOnly value="corin@example.com" />
          </label>
          <button type="button" className="passkey-button" onClick={() => setPasskeyMade(true)}>
            <KeyRound size={16} aria-hidden /> {passkeyMade ? "Prototype passkey ready" : "Create a prototype passkey"}{" "}
            <small>{passkeyMade ? "Created" : "Simulated"}</small>
          </button>
          <p className="privacy-line">
            <ShieldCheck size={14} aria-hidden /> Quillora stores a public passkey credential—not your secret.
          </p>
          <button type="submit" className="hero-button" disabled={displayName.trim() === ""}>
            Continue
          </button>
        </form>
      ) : null}
      {step === "town" ? (
        <form
          className="setup-card"
          onSubmit={(event) => {
            event.preventDefault();
            if (townName.trim() !== "") void gateway.completeOnboarding(displayName, townName);
          }}
        >
          <button type="button" className="back-link" onClick={() => setStep("identity")}>
            ← Back
          </button>
          <div className="setup-icon">
            <UserPlus size={22} aria-hidden />
          </div>
          <p className="eyebrow">STEP 2 OF 2</p>
          <h1>Name your private Town</h1>
          <label>
            TOWN NAME
            <input autoFocus value={townName} onChange={(e) => setTownName(e.target.value)} />
          </label>
          <ul className="included-list">
            {[
              "Six-player 7DTD beta server",
              "Voice for up to six people",
              "One private feed and events",
              "Automatic Time Machine snapshots",
            ].map((point) => (
              <li key={point}>
                <Check size={16} aria-hidden /> {point}
              </li>
            ))}
          </ul>
          <button type="submit" className="hero-button" disabled={townName.trim() === ""}>
            Enter {townName || "my Town"}
          </button>
        </form>
      ) : null}
    </OnboardingFrame>
  );
}
