// The Town's connected sessions as a list of cards, on the service's clock (also used by Events).
import { useEffect, useState } from "react";
import type { GatewayState, ViewGateway } from "../../gateway";
import { RallyDialog } from "./RallyDialog";
import { SessionCard } from "./SessionCard";
import { sessionPageOf, sessionPhase } from "./sessions";

const TICK_MS = 15_000;

/** "Now" on the service's clock: the service time of the last page plus the local time since it arrived. */
export function useServiceNow(serverNow: string | undefined): number {
  const [pair, setPair] = useState(() => ({ serverNow, local: Date.now(), server: Date.parse(serverNow ?? "") }));
  const [, setTick] = useState(0);
  useEffect(() => {
    // The pair made for this page stays: a mount draws once.
    setPair((current) =>
      current.serverNow === serverNow ? current : { serverNow, local: Date.now(), server: Date.parse(serverNow ?? "") },
    );
  }, [serverNow]);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), TICK_MS);
    return () => clearInterval(timer);
  }, []);
  const local = Date.now();
  return Number.isFinite(pair.server) ? pair.server + (local - pair.local) : local;
}

export interface ConnectedSessionsProps {
  state: GatewayState;
  gateway: ViewGateway;
  notice?: (message: string) => void;
  compact?: boolean;
}

export function ConnectedSessions({ state, gateway, notice = () => {}, compact = false }: ConnectedSessionsProps) {
  const page = sessionPageOf(state);
  const now = useServiceNow(page?.server_now);
  const [rallyOpen, setRallyOpen] = useState(false);
  if (page?.connected_sessions !== true) return null;
  const items = (page.items ?? [])
    .filter((item) => item.town_id === state.town.id)
    .map((item) => ({ ...item, phase: sessionPhase(item, now) }))
    .filter(
      (item) =>
        item.phase === "gathering" ||
        item.phase === "live" ||
        (!compact &&
          (item.phase === "scheduled" || (item.recap_available && item.can_manage && !item.recap_published))),
    )
    .sort(
      (a, b) =>
        (a.phase === "live" ? 0 : 1) - (b.phase === "live" ? 0 : 1) ||
        (a.starts_at < b.starts_at ? -1 : a.starts_at > b.starts_at ? 1 : 0),
    )
    .slice(0, compact ? 3 : 6);
  return (
    <section className={compact ? "connected-sessions compact" : "connected-sessions"} aria-label="Connected sessions">
      <header>
        <span className="eyebrow">READY WHEN YOU ARE</span>
        <h3>{compact ? "Playing together" : "Meet your people here"}</h3>
        {compact ? null : (
          <button type="button" className="secondary-button" onClick={() => setRallyOpen(true)}>
            Play now
          </button>
        )}
      </header>
      {items.map((item) => (
        <SessionCard key={item.id} card={item} state={state} gateway={gateway} notice={notice} />
      ))}
      {!compact && items.length === 0 ? (
        <p className="sw-muted">No active sessions. Start a rally when you're ready—no schedule required.</p>
      ) : null}
      {rallyOpen ? <RallyDialog state={state} gateway={gateway} onClose={() => setRallyOpen(false)} /> : null}
    </section>
  );
}
