// Which passkey hand-offs this page is waiting for. A `passkey-complete` link is acted on only while
// this page started a hand-off of the same flow and still waits for it; any other such link is ignored,
// so a link from elsewhere cannot sign the app into someone else's account.

export type PasskeyFlow = "authentication" | "registration";

const waiting: Record<PasskeyFlow, number> = { authentication: 0, registration: 0 };

/** Marks a hand-off of `flow` as waiting; the answer ends the mark (calling it again does nothing). */
export function beginPasskeyHandoffWait(flow: PasskeyFlow): () => void {
  waiting[flow] += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    waiting[flow] -= 1;
  };
}

export function isPasskeyHandoffWaiting(flow: PasskeyFlow): boolean {
  return waiting[flow] > 0;
}
