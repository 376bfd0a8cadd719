// Failures of community service requests, each with a kind, the HTTP status and a sentence for the user.

export type CommunityRequestErrorKind =
  "authentication" | "permission" | "validation" | "server" | "timeout" | "connectivity" | "cancelled";

export class CommunityRequestError extends Error {
  readonly kind: CommunityRequestErrorKind;
  /** HTTP status of the answer; 0 when no answer was read. */
  readonly status: number;

  constructor(message: string, kind: CommunityRequestErrorKind, status: number) {
    super(message);
    this.name = "CommunityRequestError";
    this.kind = kind;
    this.status = status;
  }
}

export const REAUTH_EVENT = "quillora:reauth-required";

export const requestSentences = {
  sessionExpired: "Your session expired. Your drafts are preserved; sign in again.",
  downloadSignIn: "Sign in again to download this attachment.",
  cancelled: "Request cancelled.",
  timeout: "This request timed out. Its result is unknown; retry safely.",
  formInterrupted:
    "The upload connection was interrupted. Quillora could not confirm the result. Your file is still on this device; please try again.",
  noResponse: "Community host did not respond. Your last safe Town view is still available.",
  uploadCancelledBeforeStart: "Upload cancelled",
  uploadCancelled: "Upload cancelled. Its result may need checking.",
  uploadInterrupted: "The upload connection was interrupted. Retry to confirm its result.",
  uploadTimeout: "Upload timed out. Retry safely.",
  uploadUnreadable: "Upload response was unreadable. Retry safely.",
  validation422: "Check the highlighted fields and try again.",
  unreadable: "Quillora could not read the community service's answer.",
  tooLarge: "The community service sent an answer too large for Quillora to read.",
} as const;

/** A success whose body Quillora cannot read (not JSON, or not the record it should be). */
export function unreadableAnswer(status: number): CommunityRequestError {
  return new CommunityRequestError(requestSentences.unreadable, "server", status);
}

/** Whether a failure is an answer that arrived but could not be read. */
export function isUnreadableAnswer(error: unknown): boolean {
  return (
    error instanceof CommunityRequestError &&
    (error.message === requestSentences.unreadable || error.message === requestSentences.tooLarge)
  );
}

/**
 * The error a view may show for any failure: request errors and the gateway's own sentences as they are;
 * an exception of the script engine (a malformed answer met somewhere unforeseen) as the unreadable-answer
 * sentence, never its own text.
 */
export function shownFailure(error: unknown): unknown {
  if (
    error instanceof TypeError ||
    error instanceof SyntaxError ||
    error instanceof RangeError ||
    error instanceof ReferenceError
  ) {
    return unreadableAnswer(0);
  }
  return error;
}

export function genericFailure(status: number): string {
  return `Quillora request failed (${status}). Please try again.`;
}

export function kindForStatus(status: number): CommunityRequestErrorKind {
  if (status === 401) return "authentication";
  if (status === 403) return "permission";
  if (status < 500) return "validation";
  return "server";
}

/** The error of a refused request: the service's text `detail` (even empty) wins, then `detail.message`. */
export function toRequestError(status: number, detail: unknown): CommunityRequestError {
  let message: string;
  if (typeof detail === "string") {
    message = detail;
  } else if (detail !== null && typeof detail === "object" && !Array.isArray(detail) && "message" in detail) {
    message = String((detail as { message: unknown }).message);
  } else if (status === 422) {
    message = requestSentences.validation422;
  } else {
    message = genericFailure(status);
  }
  return new CommunityRequestError(message, kindForStatus(status), status);
}

export function raiseReauthRequired(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(REAUTH_EVENT));
}
