// Now Boarding: open tables, streams shared to the Capital, occupied Capital rooms and events starting
// soon, each one action away; else the next anchor night.
import type { CapitalOverview, OpenTable } from "../../community/records";
import type { ViewGateway } from "../../gateway";
import { formatCapitalTime, formatCountdown } from "./rules";

export function NowBoarding({
  overview,
  gateway,
  joinTable,
  openTable,
}: {
  overview: CapitalOverview;
  gateway: ViewGateway;
  joinTable: (table: OpenTable) => void;
  openTable: () => void;
}) {
  const rooms = overview.voiceRooms.filter((room) => room.memberIds.length > 0);
  const busy = overview.openTables.length + overview.streams.length + rooms.length + overview.startingSoon.length > 0;
  const anchor = overview.nextAnchor;
  return (
    <section className="now-boarding" aria-label="Now Boarding">
      <header>
        <div>
          <span className="eyebrow">LIVE CONCOURSE</span>
          <h2>Now Boarding</h2>
          <p>Everything here is authorized, ready, and one deliberate action away.</p>
        </div>
        <button type="button" className="secondary-button" onClick={openTable}>
          Open a Table
        </button>
      </header>
      {busy ? (
        <div className="now-boarding-track">
          {overview.openTables.map((table) => (
            <article key={table.event.id} className="boarding-card open-table">
              <span className="boarding-label">OPEN TABLE · {table.sourceTown.name}</span>
              <strong>{table.event.title}</strong>
              <p>{table.event.description || `${table.host.displayName} has a table open now.`}</p>
              <dl>
                <div>
                  <dt>seats left</dt>
                  <dd>{table.seatsRemaining}</dd>
                </div>
                <div>
                  <dt>waiting</dt>
                  <dd>{table.waitlistCount}</dd>
                </div>
                <div>
                  <dt>remaining</dt>
                  <dd>{formatCountdown(table.endsAt)}</dd>
                </div>
              </dl>
              <button
                type="button"
                className="primary-button"
                disabled={!table.destinationReady}
                onClick={() => joinTable(table)}
              >
                {table.event.currentUserResponse === "going"
                  ? "Rejoin table"
                  : table.seatsRemaining > 0
                    ? "Take a seat"
                    : "Join waitlist"}
              </button>
            </article>
          ))}
          {overview.streams.map((stream) => (
            <article key={stream.id} className="boarding-card stream">
              <span className="boarding-label">LIVE ARCADE · {stream.townName}</span>
              <strong>{stream.publisher.displayName} is live</strong>
              <p>{stream.roomName} · shared deliberately to Capital</p>
              <button
                type="button"
                className="secondary-button"
                onClick={() => void gateway.openStreamViewer(stream.id)}
              >
                Watch now
              </button>
            </article>
          ))}
          {rooms.map((room) => (
            <article key={room.id} className="boarding-card voice">
              <span className="boarding-label">VOICE PLAZA · {room.memberIds.length} inside</span>
              <strong>{room.name}</strong>
              <p>A live Capital room. Joining never happens silently.</p>
              <button type="button" className="secondary-button" onClick={() => void gateway.joinVoice(room.id)}>
                Join room
              </button>
            </article>
          ))}
          {overview.startingSoon.map((event) => (
            <article key={event.id} className="boarding-card soon">
              <span className="boarding-label">STARTING SOON · {formatCapitalTime(event.startsAt)}</span>
              <strong>{event.title}</strong>
              <p>{event.description}</p>
              <button type="button" className="secondary-button" onClick={() => void gateway.navigate("events")}>
                View event
              </button>
            </article>
          ))}
        </div>
      ) : (
        <div className="now-boarding-empty">
          <strong>{anchor?.title ?? "The next anchor night is being prepared"}</strong>
          <small>
            {anchor
              ? `${formatCapitalTime(anchor.startsAt)} · ${formatCountdown(anchor.startsAt)} away`
              : overview.emptyState}
          </small>
          <button type="button" className="primary-button" onClick={openTable}>
            Open the first Table
          </button>
        </div>
      )}
    </section>
  );
}
