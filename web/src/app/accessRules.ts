// The sign-in screen's rules: which sentence stands between the form and sending it, and its words.
import type { SessionModule } from "./contracts";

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

export const ACCESS_TITLES: Record<AccessMode, string> = {
  signin: "Come back to Town.",
  create: "Claim your seat.",
  recover: "Find your way home.",
  reset: "Choose a new password.",
};

export const SUBMIT_LABELS: Record<AccessMode, string> = {
  signin: "Enter Quillora",
  create: "Create my identity",
  recover: "Send private reset link",
  reset: "Replace password",
};

/** The line under the heading. */
export function accessLead(mode: AccessMode, publicRegistration: boolean): string {
  if (mode === "signin") return "Your Town, friends, plans, and voice rooms are waiting.";
  if (mode === "create")
    return publicRegistration
      ? "Create an identity. Towns stay private and invitation-only even while registration is open."
      : "Create a private beta identity with an invite or Quillora access code.";
  if (mode === "recover") return "Enter your identity email. Quillora never reveals whether an address is registered.";
  return "This expiring link will replace your password and sign out every old device.";
}

/** The hint beside the access code: where it came from, what it is, or what may go there. */
export function accessCodeHint(
  session: Pick<SessionModule, "parseAccessCode">,
  accessCode: string,
  pendingInvite: string,
  publicRegistration: boolean,
): string {
  if (accessCode !== "" && accessCode === pendingInvite) return "loaded from your private invitation";
  if (accessCode !== "") return describeAccessCode(session, accessCode);
  return publicRegistration ? "leave blank to begin without Town membership" : "one field · any supported format";
}
