// The sign-in card's fields for each mode, the consent and safety check of open registration, the one
// sentence that stands in the way, and the submit, passkey and recovery buttons.
import { ArrowRight, KeyRound } from "lucide-react";
import { guidelinesUrl, privacyUrl, termsUrl } from "../config";
import { platformWords } from "../platform/words";
import { accessCodeHint, SUBMIT_LABELS } from "./accessRules";
import type { SessionModule } from "./contracts";
import type { AccessState } from "./useAccess";

export function AccessFields({ access, session }: { access: AccessState; session: SessionModule }) {
  const { mode, switchMode, busy, error, setError, success, requirement, passkeySignIn, codeBlank } = access;
  const { publicRegistration, minimumAge, siteKey, slotRef, passkeysOffered } = access;
  const f = access.fields;
  const codeHint = accessCodeHint(session, f.accessCode, access.pendingInvite, publicRegistration);
  return (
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
              value={f.displayName}
              onChange={(e) => f.setDisplayName(e.target.value)}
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
              value={f.handle}
              onChange={(e) => f.setHandle(e.target.value.replace(/[^A-Za-z0-9_]/g, ""))}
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
            value={f.email}
            onChange={(e) => f.setEmail(e.target.value)}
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
            value={f.password}
            onChange={(e) => f.setPassword(e.target.value)}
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
            value={f.confirmPassword}
            onChange={(e) => f.setConfirmPassword(e.target.value)}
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
            value={f.accessCode}
            onChange={(e) => {
              f.setAccessCode(e.target.value);
              setError(null);
            }}
          />
        </label>
      ) : null}
      {mode === "create" && publicRegistration && codeBlank ? (
        <div className="public-registration-gate">
          <label className="access-consent">
            <input type="checkbox" checked={f.ageConfirmed} onChange={(e) => f.setAgeConfirmed(e.target.checked)} />
            <span>I confirm that I am {minimumAge} or older.</span>
          </label>
          <label className="access-consent">
            <input type="checkbox" checked={f.termsAccepted} onChange={(e) => f.setTermsAccepted(e.target.checked)} />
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
          <KeyRound size={16} aria-hidden /> Sign in with a passkey <small>{platformWords.passkeyNote}</small>
        </button>
      ) : null}
      {mode === "signin" ? (
        <button type="button" className="text-button" onClick={() => switchMode("recover", true)}>
          Forgot your password?
        </button>
      ) : null}
    </div>
  );
}
