// The session module as the app root, the access screens and the link handler call it: the community
// session functions themselves, with the host probe and the capabilities request shaped for a signal.
import { communitySession, type HostStatus } from "../community/session";
import type { SessionModule } from "./contracts";

/** Runs the host probe until it reports "online" or "offline", or until `signal` aborts (then quietly). */
export function probeHostStatus(report: (status: HostStatus) => void, signal: AbortSignal): Promise<void> {
  return new Promise<void>((resolve) => {
    if (signal.aborted) {
      resolve();
      return;
    }
    const onAbort = () => {
      stop();
      resolve();
    };
    const stop = communitySession.startHostProbe((status) => {
      if (signal.aborted) return;
      report(status);
      if (status !== "checking") {
        signal.removeEventListener("abort", onAbort);
        resolve();
      }
    });
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

export const sessionModule: SessionModule = {
  readSession: communitySession.readSession,
  clearSession: communitySession.clearSession,
  needsSignIn: communitySession.needsSignIn,
  isLocalDemo: communitySession.isLocalDemo,
  enableLocalDemo: communitySession.enableLocalDemo,
  rememberPendingInvite: communitySession.rememberPendingInvite,
  getPendingInviteToken: communitySession.getPendingInviteToken,
  storePasswordResetToken: communitySession.storePasswordResetToken,
  getPasswordResetToken: communitySession.getPasswordResetToken,
  signIn: communitySession.signIn,
  registerIdentity: communitySession.registerIdentity,
  requestPasswordReset: communitySession.requestPasswordReset,
  confirmPasswordReset: communitySession.confirmPasswordReset,
  confirmEmailVerification: communitySession.confirmEmailVerification,
  signInWithPasskey: communitySession.signInWithPasskey,
  exchangePasskeySignIn: communitySession.exchangePasskeySignIn,
  exchangePasskeyRegistration: communitySession.exchangePasskeyRegistration,
  emailDeliveryReady: communitySession.emailDeliveryReady,
  parseAccessCode: communitySession.parseAccessCode,
  parseInviteToken: communitySession.parseInviteToken,
  probeHostStatus,
  loadHostCapabilities: (signal) => communitySession.loadHostCapabilities(signal),
};
