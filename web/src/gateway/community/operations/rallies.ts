// The signed-in gateway's rallies (a quick Town event that may start live) and connected sessions.

import { apiPath, formatHostPort } from "../../../community/api";
import { rallyStartTime, rallyTitle } from "../../../community/rally";
import { copyText } from "../../../platform/clipboard";
import { launchSteamGame } from "../../../steam/join";
import type {
  ConnectedSessionsGateway,
  RalliesGateway,
  SessionGame,
  SessionJoinAction,
  SessionJoinResult,
  SessionPage,
  SessionRally,
  SessionRecapDraft,
} from "../../interface";
import { currentTown, query, send, succeeded, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

export const SESSIONS_NEED_TOWN = "Open a Town first";

/** A rally starting now, in 30 minutes or tonight; answers the new event's id ("" without a Town). */
export async function createRally(gw: CommunityContext, when: string): Promise<string> {
  const town = gw.townId;
  if (town === null) return "";
  const answer = await send<{ id: string }>(gw, "POST", apiPath`/towns/${town}/events`, {
    title: rallyTitle(when),
    description: `${gw.session.user.displayName} is rallying the Town.`,
    starts_at: rallyStartTime(when, new Date(gw.now())).toISOString(),
    kind: "rally",
    start_live: when === "now",
  });
  await gw.refresh();
  return answer.id;
}

export async function endRally(gw: CommunityContext, eventId: string): Promise<boolean> {
  const town = gw.townId;
  if (town === null) return false;
  return succeeded(async () => {
    await send(gw, "POST", apiPath`/towns/${town}/events/${eventId}/end`);
    await gw.refresh();
  });
}

// ---- connected sessions (only this gateway has them) ---------------------------------------------------------------

const sessionsPath = (town: string) => apiPath`/towns/${town}/sessions`;
const sessionPath = (town: string, sessionId: string) => apiPath`/towns/${town}/sessions/${sessionId}`;

/**
 * Reads the Town's sessions and answers them. The page is stored only by the last load begun, and only while
 * its Town and context are still current and no sign-in is pending; a service without sessions gives the
 * fallback page, whose `connected_sessions` false hides the section.
 */
export async function loadSessions(gw: CommunityContext): Promise<SessionPage> {
  const town = currentTown(gw, SESSIONS_NEED_TOWN);
  const epoch = gw.contextEpoch;
  const sequence = ++gw.sessionLoadSequence;
  const answer = await gw.api.optionalRequest<SessionPage | null>(sessionsPath(town), null);
  const page: SessionPage = answer ?? {
    server_now: new Date(gw.now()).toISOString(),
    connected_sessions: false,
    presence_v2: false,
    items: [],
  };
  if (!gw.reauthRequired && gw.townId === town && gw.contextEpoch === epoch && gw.sessionLoadSequence === sequence) {
    gw.mutate((draft) => {
      draft.sessionPage = page as unknown as Record<string, unknown>;
    });
  }
  return page;
}

/** A session change, then the reload of the Town's sessions (whose failure fails the change). */
async function sessionChange<T>(gw: CommunityContext, change: (town: string) => Promise<T>): Promise<T> {
  const answer = await change(currentTown(gw, SESSIONS_NEED_TOWN));
  await loadSessions(gw);
  return answer;
}

export async function createSessionRally(gw: CommunityContext, rally: SessionRally): Promise<void> {
  await sessionChange(gw, (town) => send(gw, "POST", `${sessionsPath(town)}/rallies`, rally));
}

export async function prepareSessionJoin(
  gw: CommunityContext,
  sessionId: string,
  action: SessionJoinAction = "all",
): Promise<unknown> {
  const town = currentTown(gw, SESSIONS_NEED_TOWN);
  return send(gw, "GET", `${sessionPath(town, sessionId)}/join${query([["action", action]])}`);
}

export async function commitSessionJoin(
  gw: CommunityContext,
  sessionId: string,
  requestId: string,
  action: SessionJoinAction = "all",
) {
  return sessionChange(gw, (town) =>
    send<SessionJoinResult>(gw, "POST", `${sessionPath(town, sessionId)}/join`, { request_id: requestId, action }),
  );
}

/** Copies the session's server address and, for a Steam game, asks the host to launch it; answers the guidance. */
export async function launchSessionGame(_gw: CommunityContext, game: SessionGame): Promise<string> {
  const address = formatHostPort(game.host, game.port);
  const copied = await copyText(address);
  const launched = game.app_id !== undefined && game.app_id !== null;
  if (launched) await launchSteamGame(game.app_id as number);
  return (
    (launched ? "Game launch requested. " : "") +
    (copied ? "Server address copied" : "Copy this server address") +
    ": " +
    address +
    ". Join it from the game's server browser."
  );
}

export async function extendSession(gw: CommunityContext, sessionId: string): Promise<void> {
  await sessionChange(gw, (town) => send(gw, "POST", `${sessionPath(town, sessionId)}/extend`));
}

export async function readSessionRecap(gw: CommunityContext, sessionId: string): Promise<SessionRecapDraft> {
  const town = currentTown(gw, SESSIONS_NEED_TOWN);
  return send<SessionRecapDraft>(gw, "GET", `${sessionPath(town, sessionId)}/recap`);
}

export async function publishSessionRecap(
  gw: CommunityContext,
  sessionId: string,
  body: string,
  revision: number,
): Promise<void> {
  await sessionChange(gw, (town) =>
    send(gw, "POST", `${sessionPath(town, sessionId)}/recap/publish`, { body, revision }),
  );
}

/** The family as the gateway installs it. */
export const ralliesOperations = {
  createRally,
  endRally,
} satisfies OperationsOf<RalliesGateway>;

/** Only this gateway has connected sessions. */
export const connectedSessionOperations = {
  loadSessions,
  createSessionRally,
  prepareSessionJoin,
  commitSessionJoin,
  launchSessionGame,
  extendSession,
  readSessionRecap,
  publishSessionRecap,
} satisfies OperationsOf<ConnectedSessionsGateway>;
