// The sign-in screen: sign in, create an identity, ask for a reset link, set a new password.
import { ArrowRight, Gamepad2, KeyRound, ShieldCheck, Users } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { BrandLogo } from "../kit";
import { OnboardingFrame } from "./OnboardingFrame";
import { challengeOrigin, guidelinesUrl, privacyUrl, termsUrl } from "../config";
import type { HostCapabilities, HostStatus, SessionModule } from "./contracts";

export type AccessMode = "signin" | "create" | "recover" | "reset";

export interface RequirementInput {
  mode: AccessMode;
  email: string;
  password: string;
  confirmPassword: string;
  displayName: string;
  handle: string;
  accessCode: string;
  emailRecovery: boolean;
  registrationOpen: boolean;
  minimumAge: number;
  ageConfirmed: boolean;
  termsAccepted: boolean;
  turnstileToken: string;
}

function passwordShortfall(password: string): string | null {
  const missing = 12 - password.length;
  return missing > 0 ? `Password needs ${missing} more character${missing === 1 ? "" : "s"}.` : null;
}

/** The one sentence that stands between the form and sending it, or null. */
export function accessRequirement(input: RequirementInput): string | null {
  const { mode } = input;
  if (mode === "recover" && !input.emailRecovery)
    return "Email recovery is not configured on this closed-test host yet.";
  if (mode === "reset") {
    const short = passwordShortfall(input.password);
    if (short) return short;
    if (input.password !== input.confirmPassword) return "The new passwords do not match.";
  }
  if (mode !== "reset" && input.email.trim() === "") return "Enter your email address.";
  if ((mode === "signin" || mode === "create") && input.password === "") return "Enter your password.";
  if (mode === "create") {
    if (input.displayName.trim().length < 2) return "Display name needs at least 2 characters.";
    if (input.handle.trim().length < 3) return "Handle needs at least 3 characters.";
    const short = passwordShortfall(input.password);
    if (short) return short;
    const codeBlank = input.accessCode.trim() === "";
    if (!input.registrationOpen && codeBlank) return "Paste your invitation or Quillora access code.";
    if (input.registrationOpen && codeBlank) {
      if (!input.ageConfirmed) return `Confirm that you are ${input.minimumAge} or older.`;
      if (!input.termsAccepted) return "Accept the Terms, Privacy Policy, and Community Guidelines.";
      if (!input.turnstileToken) return "Complete the account safety check.";
    }
  }
  return null;
}

export function describeAccessCode(session: Pick<SessionModule, "parseAccessCode">, text: string): string {
  const parts = session.parseAccessCode(text);
  if (parts.betaCode) return "Quillora beta access code recognized";
  if (parts.inviteToken) return "Private invitation recognized";
  return "paste the full invitation";
}

const TITLES: Record<AccessMode, string> = {
  signin: "Come back to Town.",
  create: "Claim your seat.",
  recover: "Find your way home.",
  reset: "Choose a new password.",
};

const SUBMIT_LABELS: Record<AccessMode, string> = {
  signin: "Enter Quillora",
  create: "Create my identity",
  recover: "Send private reset link",
  reset: "Replace password",
};

interface TurnstileApi {
  render(element: HTMLElement): unknown;
}

type TurnstileWindow = Window & Record<string, unknown> & { turnstile?: TurnstileApi };

export interface AccessScreenProps {
  session: SessionModule;
  reload: () => void;
}

export function AccessScreen({ session, reload }: AccessScreenProps) {
  const [mode, setMode] = useState<AccessMode>(() =>
    session.getPasswordResetToken() ? "reset" : session.getPendingInviteToken() ? "create" : "signin",
  );
  // Read on every drawing: the link handler may store an invitation while this screen shows.
  const pendingInvite = session.getPendingInviteToken();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmPassword, setConfirmPassword] = useState("");
  const [displayName, setDisplayName] = useState("");
  const [handle, setHandle] = useState("");
  const [accessCode, setAccessCode] = useState(pendingInvite);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [hostStatus, setHostStatus] = useState<HostStatus>("checking");
  const [recheck, setRecheck] = useState(0);
  const [emailRecovery, setEmailRecovery] = useState(false);
  const [passkeysOffered, setPasskeysOffered] = useState(false);
  const [publicRegistration, setPublicRegistration] = useState(false);
  const [minimumAge, setMinimumAge] = useState(18);
  const [siteKey, setSiteKey] = useState("");
  const [turnstileToken, setTurnstileToken] = useState("");
  const [ageConfirmed, setAgeConfirmed] = useState(false);
  const [termsAccepted, setTermsAccepted] = useState(false);
  const [consentVersions, setConsentVersions] = useState<Record<string, unknown>>({});
  const slotRef = useRef<HTMLDivElement>(null);

  // Host status and capabilities, on show and on each re-check.
  useEffect(() => {
    const controller = new AbortController();
    const { signal } = controller;
    setHostStatus("checking");
    session
      .probeHostStatus((status) => {
        if (!signal.aborted) setHostStatus(status);
      }, signal)
      .catch(() => {});
    session.loadHostCapabilities(signal).then(
      (capabilities: HostCapabilities | null) => {
        if (signal.aborted) return;
        setEmailRecovery(session.emailDeliveryReady(capabilities));
        setPasskeysOffered(!!capabilities?.passkeys);
        setPublicRegistration(!!capabilities?.public_registration);
        setMinimumAge(capabilities?.minimum_age ?? 18);
        setSiteKey(capabilities?.turnstile_site_key ?? "");
        setConsentVersions(capabilities?.consent_versions ?? {});
      },
      () => {
        if (signal.aborted) return;
        setEmailRecovery(false);
        setPasskeysOffered(false);
      },
    );
    return () => controller.abort();
  }, [session, recheck]);

  useEffect(() => {
    const again = () => setRecheck((n) => n + 1);
    const onVisibility = () => {
      if (!document.hidden) again();
    };
    const onPendingInvite = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (typeof detail !== "string" || !detail) return;
      setAccessCode(detail);
      setMode("create");
      setError(null);
    };
    window.addEventListener("online", again);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("quillora:pending-invite", onPendingInvite);
    return () => {
      window.removeEventListener("online", again);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("quillora:pending-invite", onPendingInvite);
    };
  }, []);

  // The bot check, when registration is open and the slot shows.
  useEffect(() => {
    const slot = slotRef.current;
    if (mode !== "create" || !publicRegistration || !siteKey || !slot) return;
    const page = window as unknown as TurnstileWindow;
    const name = `quilloraTurnstile${Date.now()}`;
    page[name] = (token: unknown) => setTurnstileToken(typeof token === "string" ? token : "");
    page[`${name}Expired`] = () => setTurnstileToken("");
    slot.setAttribute("data-sitekey", siteKey);
    slot.setAttribute("data-callback", name);
    slot.setAttribute("data-expired-callback", `${name}Expired`);
    slot.setAttribute("data-theme", "dark");
    const render = () => {
      if (!slot.isConnected || slot.querySelector("iframe")) return;
      page.turnstile?.render(slot);
    };
    if (document.querySelector('script[data-quillora-turnstile="true"]')) {
      render();
    } else {
      const script = document.createElement("script");
      script.src = `${challengeOrigin}/turnstile/v0/api.js`;
      script.async = true;
      script.defer = true;
      script.setAttribute("data-quillora-turnstile", "true");
      script.addEventListener("load", render);
      document.head.appendChild(script);
    }
    return () => {
      delete page[name];
      delete page[`${name}Expired`];
    };
  }, [mode, publicRegistration, siteKey]);

  const requirement = accessRequirement({
    mode,
    email,
    password,
    confirmPassword,
    displayName,
    handle,
    accessCode,
    emailRecovery,
    registrationOpen: publicRegistration,
    minimumAge,
    ageConfirmed,
    termsAccepted,
    turnstileToken,
  });

  const switchMode = useCallback((next: AccessMode, clearSuccess = false) => {
    setMode(next);
    setError(null);
    if (clearSuccess) setSuccess(null);
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (requirement) {
      setError(requirement);
      return;
    }
    setBusy(true);
    setError(null);
    setSuccess(null);
    try {
      if (mode === "signin") {
        await session.signIn(email, password);
        reload();
      } else if (mode === "create") {
        const { betaCode, inviteToken } = session.parseAccessCode(accessCode);
        await session.registerIdentity(
          inviteToken
            ? { email, password, displayName, handle, betaCode, inviteToken }
            : {
                email,
                password,
                displayName,
                handle,
                betaCode,
                inviteToken,
                turnstileToken,
                ageConfirmed,
                consentVersions,
              },
        );
        reload();
      } else if (mode === "recover") {
        await session.requestPasswordReset(email);
        setSuccess("If that address belongs to a Quillora identity, a private reset link is on its way.");
      } else {
        const token = session.getPasswordResetToken();
        if (token) {
          await session.confirmPasswordReset(token, password);
          setMode("signin");
          setPassword("");
          setConfirmPassword("");
          setSuccess("Password changed. Every old device session was signed out.");
        }
      }
    } catch (failure) {
      setError(
        failure instanceof Error && failure.message ? failure.message : "Quillora could not reach the clubhouse.",
      );
    } finally {
      setBusy(false);
    }
  };

  const passkeySignIn = async () => {
    setBusy(true);
    setError(null);
    setSuccess(null);
    try {
      await session.signInWithPasskey(email);
      reload();
    } catch (failure) {
      setError(
        failure instanceof Error && failure.message ? failure.message : "Quillora could not verify that passkey.",
      );
    } finally {
      setBusy(false);
    }
  };

  const codeHint =
    accessCode !== "" && accessCode === pendingInvite
      ? "loaded from your private invitation"
      : accessCode !== ""
        ? describeAccessCode(session, accessCode)
        : publicRegistration
          ? "leave blank to begin without Town membership"
          : "one field · any supported format";

  const leads: Record<AccessMode, string> = {
    signin: "Your Town, friends, plans, and voice rooms are waiting.",
    create: publicRegistration
      ? "Create an identity. Towns stay private and invitation-only even while registration is open."
      : "Create a private beta identity with an invite or Quillora access code.",
    recover: "Enter your identity email. Quillora never reveals whether an address is registered.",
    reset: "This expiring link will replace your password and sign out every old device.",
  };

  const codeBlank = accessCode.trim() === "";

  return (
    <OnboardingFrame
      className="community-access"
      badge={publicRegistration ? `${minimumAge}+ · Public beta` : "Closed beta"}
    >
      <form className="setup-card access-card" onSubmit={submit}>
        <div className="access-intro">
          <div className="access-heading">
            <BrandLogo width={112} animated />
            <div className="access-heading-copy">
              <p className="eyebrow">PRIVATE GAMING CLUBHOUSE</p>
              <h1>{TITLES[mode]}</h1>
            </div>
          </div>
          <p>{leads[mode]}</p>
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
              <button type="button" className="access-health-retry" onClick={() => setRecheck((n) => n + 1)}>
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
        <div className="access-fields">
          {mode === "create" ? (
            <div className="access-two-column">
              <label>
                DISPLAY NAME
                <input
                  name="displayName"
                  autoComplete="name"
                  required
                  minLength={2}
                  value={displayName}
                  onChange={(e) => setDisplayName(e.target.value)}
                />
              </label>
              <label>
                HANDLE
                <input
                  name="handle"
                  autoComplete="username"
                  required
                  minLength={3}
                  placeholder="night_owl"
                  value={handle}
                  onChange={(e) => setHandle(e.target.value.replace(/[^A-Za-z0-9_]/g, ""))}
                />
              </label>
            </div>
          ) : null}
          {mode !== "reset" ? (
            <label>
              EMAIL
              <input
                name="email"
                type="email"
                autoComplete="email"
                required
                autoFocus
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
          ) : null}
          {mode !== "recover" ? (
            <label>
              PASSWORD {mode !== "signin" ? <small>12 characters minimum</small> : null}
              <input
                name="password"
                type="password"
                autoComplete={mode === "signin" ? "current-password" : "new-password"}
                required
                minLength={mode === "signin" ? undefined : 12}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
          ) : null}
          {mode === "reset" ? (
            <label>
              CONFIRM NEW PASSWORD
              <input
                name="confirmPassword"
                type="password"
                autoComplete="new-password"
                required
                minLength={12}
                value={confirmPassword}
                onChange={(e) => setConfirmPassword(e.target.value)}
              />
            </label>
          ) : null}
          {mode === "create" ? (
            <label>
              {publicRegistration ? "PRIVATE TOWN INVITATION (OPTIONAL)" : "INVITATION OR ACCESS CODE"}
              <small>{codeHint}</small>
              <input
                name="accessCode"
                autoComplete="off"
                autoCapitalize="off"
                spellCheck={false}
                placeholder="quillora://invite/… or QVBETA-…"
                value={accessCode}
                onChange={(e) => {
                  setAccessCode(e.target.value);
                  setError(null);
                }}
              />
            </label>
          ) : null}
          {mode === "create" && publicRegistration && codeBlank ? (
            <div className="public-registration-gate">
              <label className="access-consent">
                <input type="checkbox" checked={ageConfirmed} onChange={(e) => setAgeConfirmed(e.target.checked)} />
                <span>I confirm that I am {minimumAge} or older.</span>
              </label>
              <label className="access-consent">
                <input type="checkbox" checked={termsAccepted} onChange={(e) => setTermsAccepted(e.target.checked)} />
                <span>
                  I accept Quillora’s{" "}
                  <a href={termsUrl()} target="_blank" rel="noreferrer">
                    Terms
                  </a>
                  ,{" "}
                  <a href={privacyUrl()} target="_blank" rel="noreferrer">
                    Privacy Policy
                  </a>
                  , and{" "}
                  <a href={guidelinesUrl()} target="_blank" rel="noreferrer">
                    Community Guidelines
                  </a>
                  .
                </span>
              </label>
              {siteKey ? (
                <div>
                  <span>Account safety check</span>
                  <div ref={slotRef} className="cf-turnstile turnstile-slot" />
                </div>
              ) : (
                <p className="access-error">Public registration is not configured on this host yet.</p>
              )}
            </div>
          ) : null}
          {error ? (
            <p className="access-error" role="alert">
              {error}
            </p>
          ) : success ? (
            <p className="access-success" role="status">
              {success}
            </p>
          ) : requirement ? (
            <p className="access-requirement" aria-live="polite">
              {requirement}
            </p>
          ) : null}
          <button type="submit" className="hero-button" disabled={busy || requirement !== null}>
            {busy ? "Working securely…" : SUBMIT_LABELS[mode]} <ArrowRight size={16} aria-hidden />
          </button>
          {mode === "signin" && passkeysOffered ? (
            <button type="button" className="passkey-button" disabled={busy} onClick={() => void passkeySignIn()}>
              <KeyRound size={16} aria-hidden /> Sign in with a passkey <small>Windows Hello</small>
            </button>
          ) : null}
          {mode === "signin" ? (
            <button type="button" className="text-button" onClick={() => switchMode("recover", true)}>
              Forgot your password?
            </button>
          ) : null}
        </div>
      </form>
    </OnboardingFrame>
  );
}
