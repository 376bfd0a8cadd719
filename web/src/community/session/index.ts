// The session module: the page's memory of who is signed in, and its account requests before a signed-in
// gateway exists. One file per concern:
//
//   store.ts        the stored session, the local demo switch, pending invitation, reset token
//   accessCodes.ts  access codes and invitation links
//   account.ts      sign-in, registration, password reset, email verification, sign-out
//   passkeys.ts     passkeys in a browser and through the desktop hand-off
//   hostStatus.ts   the host status probe and the service's capabilities
//   sentences.ts    the sentences and device names

import { communityApiBase } from "../../config";
import { normalizeAccessCode, parseAccessCode, parseInviteToken } from "./accessCodes";
import {
  authErrorMessage,
  confirmEmailVerification,
  confirmPasswordReset,
  registerIdentity,
  requestEmailVerification,
  requestPasswordReset,
  signIn,
  signOut,
} from "./account";
import { emailDeliveryReady, loadHostCapabilities, startHostProbe } from "./hostStatus";
import {
  exchangePasskeyRegistration,
  exchangePasskeySignIn,
  passkeysSupported,
  registerPasskey,
  signInWithPasskey,
} from "./passkeys";
import {
  clearPendingInvite,
  clearSession,
  enableLocalDemo,
  getPasswordResetToken,
  getPendingInviteToken,
  isLocalDemo,
  needsSignIn,
  readSession,
  rememberPendingInvite,
  storePasswordResetToken,
  storeSession,
} from "./store";

export type { CommunitySession } from "../api";
export * from "./sentences";
export * from "./store";
export * from "./accessCodes";
export * from "./account";
export * from "./passkeys";
export * from "./hostStatus";

/** The session module as one object, for callers that prefer `communitySession.readSession()`. */
export const communitySession = {
  get communityApiBase(): string {
    return communityApiBase();
  },
  readSession,
  storeSession,
  clearSession,
  signOut,
  isLocalDemo,
  enableLocalDemo,
  needsSignIn,
  rememberPendingInvite,
  getPendingInviteToken,
  clearPendingInvite,
  storePasswordResetToken,
  getPasswordResetToken,
  signIn,
  registerIdentity,
  requestPasswordReset,
  confirmPasswordReset,
  requestEmailVerification,
  confirmEmailVerification,
  passkeysSupported,
  signInWithPasskey,
  registerPasskey,
  exchangePasskeySignIn,
  exchangePasskeyRegistration,
  parseAccessCode,
  parseInviteToken,
  normalizeAccessCode,
  emailDeliveryReady,
  authErrorMessage,
  startHostProbe,
  loadHostCapabilities,
};
