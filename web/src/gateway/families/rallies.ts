// The rallies family's contract: rallies, and the connected sessions only the signed-in gateway has. Both
// gateways implement it.

export interface RalliesGateway {
  /** The rally's event id ("" when no rally was made). */
  createRally(when: "now" | "30m" | "tonight" | string): Promise<string>;
  endRally(eventId: string): Promise<boolean>;
}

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

/** Connected sessions: only the signed-in gateway has them; screens test for each before calling it. */
export interface ConnectedSessionsGateway {
  loadSessions(): Promise<SessionPage>;
  createSessionRally(rally: SessionRally): Promise<void>;
  prepareSessionJoin(sessionId: string, action?: SessionJoinAction): Promise<unknown>;
  commitSessionJoin(sessionId: string, requestId: string, action?: SessionJoinAction): Promise<SessionJoinResult>;
  launchSessionGame(game: SessionGame): Promise<string>;
  extendSession(sessionId: string): Promise<void>;
  readSessionRecap(sessionId: string): Promise<SessionRecapDraft>;
  publishSessionRecap(sessionId: string, body: string, revision: number): Promise<void>;
}
