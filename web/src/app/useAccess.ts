// The sign-in screen's state: the mode and the fields, the service's status and what it offers (read on
// show, when the page comes back into view or online, and on "Try again"), an invitation handed in while
// the screen shows, and the sign-in, registration and password-reset requests.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { accessRequirement, type AccessMode } from "./accessRules";
import type { HostCapabilities, HostStatus, SessionModule } from "./contracts";
import { useTurnstile } from "./useTurnstile";

export function useAccess(session: SessionModule, reload: () => void) {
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

  useTurnstile(slotRef, mode === "create" && publicRegistration, siteKey, setTurnstileToken);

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

  const codeBlank = accessCode.trim() === "";

  return {
    mode,
    switchMode,
    pendingInvite,
    fields: {
      email,
      setEmail,
      password,
      setPassword,
      confirmPassword,
      setConfirmPassword,
      displayName,
      setDisplayName,
      handle,
      setHandle,
      accessCode,
      setAccessCode,
      ageConfirmed,
      setAgeConfirmed,
      termsAccepted,
      setTermsAccepted,
    },
    codeBlank,
    busy,
    error,
    setError,
    success,
    hostStatus,
    checkAgain: () => setRecheck((n) => n + 1),
    emailRecovery,
    passkeysOffered,
    publicRegistration,
    minimumAge,
    siteKey,
    slotRef,
    requirement,
    submit,
    passkeySignIn,
  };
}

export type AccessState = ReturnType<typeof useAccess>;
