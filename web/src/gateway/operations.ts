// The operations the app frame and the views call, on top of the core `Gateway`. Both gateways offer
// them; the connected-session operations exist only on the signed-in gateway, so they are optional and
// every caller tests for them.

import type {
  Gateway,
  SessionGame,
  SessionJoinAction,
  SessionJoinResult,
  SessionRally,
  SessionRecapDraft,
} from "./interface";

export interface ViewGateway extends Gateway {
  // connected sessions: the signed-in gateway only
  loadSessions?(): Promise<unknown>;
  createSessionRally?(rally: SessionRally): Promise<unknown>;
  prepareSessionJoin?(sessionId: string, action: SessionJoinAction): Promise<unknown>;
  commitSessionJoin?(sessionId: string, requestId: string, action: SessionJoinAction): Promise<SessionJoinResult>;
  launchSessionGame?(game: SessionGame): Promise<string>;
  extendSession?(sessionId: string): Promise<unknown>;
  readSessionRecap?(sessionId: string): Promise<SessionRecapDraft>;
  publishSessionRecap?(sessionId: string, body: string, revision: number): Promise<unknown>;
}

/** The text of a failure for the user, or `fallback` when it has none. */
export { failureText } from "../kit/failure";
