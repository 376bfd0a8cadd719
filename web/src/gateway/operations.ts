// The operations the app frame and the views call, on top of the core `Gateway`. Both gateways offer
// them; the connected-session operations exist only on the signed-in gateway, so they are optional and
// every caller tests for them.

import type { Gateway } from "./interface";

/** One connected session as the community service sends it (wire names kept). */
export interface ConnectedSession {
  id: string;
  town_id: string;
  town_name: string;
  host_name: string;
  title: string;
  kind: string;
  phase: "scheduled" | "gathering" | "live" | "finished" | "expired" | "cancelled" | string;
  starts_at: string;
  ends_at: string;
  destination_kind: "hosted_game" | "campaign_table" | string | null;
  destination_label: string | null;
  voice_room_id: string | null;
  voice_room_name: string | null;
  going: number;
  checked_in: number;
  waitlisted: number;
  seats_available: number | null;
  my_response: string | null;
  feed_post_id: string | null;
  can_manage: boolean;
  recap_available: boolean;
  recap_published: boolean;
}

/** `GatewayState.sessionPage`: the Town's connected sessions and the service's clock. */
export interface SessionPage {
  server_now?: string;
  connected_sessions?: boolean;
  presence_v2?: boolean;
  items?: ConnectedSession[];
}

export type SessionJoinAction = "all" | "game" | "voice";

/** A connected session's game server, as the service sends it. */
export interface SessionGame {
  host: string;
  port: number;
  app_id?: number | null;
}

export interface SessionJoinResult {
  response: "going" | "waitlisted" | string;
  waitlist_position?: number | null;
  space_id?: string | null;
  voice?: { room_id: string } | null;
  game?: SessionGame | null;
}

export interface SessionRecapDraft {
  checked_in_count: number;
  save_verification: string;
  body: string;
  revision: number;
}

export interface SessionRally {
  title: string;
  duration_minutes: number;
  voice_room_id?: string;
  game_instance_id?: string;
}

export interface ProfileInput {
  displayName: string;
  bio: string;
  favoriteGames: string;
  accent: string;
}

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
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}
