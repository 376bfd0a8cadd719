// The session module's sentences for the user and the device names it registers with.
import { SYSTEM_NAME } from "../../platform/system";
import { platformWords } from "../../platform/words";

export const DESKTOP_DEVICE_NAME = platformWords.desktopApp;
export const ANDROID_DEVICE_NAME = "Quillora on Android";

export const sessionSentences = {
  unreachable: `This device could not reach Quillora. Check its internet connection and ${SYSTEM_NAME} date and time, then try again.`,
  tooMany: "Too many attempts. Wait a moment, then try once more.",
  inviteInvalid: "That invitation or access code is invalid, expired, or already used.",
  identityTaken: "That email or handle is already in use. Try signing in or choose another handle.",
  identityInvalid: "Check the highlighted identity details and try again.",
  loginMismatch: "That email and password do not match a Quillora identity.",
  authGeneric: "Quillora could not authenticate this account. Try again in a moment.",
  accountGeneric: "Quillora could not complete that account request.",
  passkeyUnreachable: "This device could not reach Quillora for passkey verification.",
  passkeyGeneric: "Quillora could not verify that passkey.",
  passkeyUnsupported: platformWords.passkeyUnsupported,
  passkeyCancelled: "The passkey request was cancelled.",
  handoffExpired: "The passkey handoff expired. Start it again when you’re ready.",
  handoffSignInFailed: "Quillora could not complete the passkey sign-in.",
  handoffRegisterFailed: "Quillora could not add the passkey.",
  openerFailed: "Quillora could not open the secure passkey browser.",
} as const;
