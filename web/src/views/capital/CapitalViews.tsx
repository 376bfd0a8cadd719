// The Capital: the home concourse (pulse, Now Boarding, doors, features, shelves, the road map and the
// roadmap) kept fresh from the service's overview, the live gallery and the Town gates.
import {
  CalendarDays,
  Landmark,
  MessageSquareText,
  MicVocal,
  MonitorPlay,
  Radio,
  Route,
  Sparkles,
  Users,
  X,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { CapitalOverview, OpenTable } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { Avatar, countOf, localDateText, relativeTime, sceneArtwork } from "../../kit";
import { Options } from "../shared/options";
import type { ViewProps } from "../shared/types";
import {
  capitalStreams,
  clampSeats,
  formatCapitalTime,
  formatCountdown,
  headline,
  homeTown,
  joinStep,
  mapPoint,
  overviewKey,
  plazaRoom,
  townInitials,
  upcomingEvents,
} from "./rules";
import "./capital.css";

export const OVERVIEW_REFRESH_MS = 15_000;

const art = (name: string, moment: keyof typeof sceneArtwork): CSSProperties =>
  ({ [name]: `url("${sceneArtwork[moment]}")` }) as CSSProperties;

/**
 * The Capital overview, loaded now and every 15 s, and again whenever the change key, the gateway or the
 * Town changes. An answer for another Town, an older load or after the view closed is dropped; an empty
 * answer keeps the last overview.
 */
export function useCapitalOverview(state: GatewayState, gateway: ViewGateway, report: (message: string) => void) {
  const [overview, setOverview] = useState<CapitalOverview | null>(null);
  const townId = state.town.id;
  const key = overviewKey(state);
  const currentTown = useRef(townId);
  currentTown.current = townId;
  const loads = useRef(0);
  const reportRef = useRef(report);
  reportRef.current = report;

  const load = useCallback(async () => {
    const ticket = ++loads.current;
    const town = townId;
    const fresh = () => ticket === loads.current && currentTown.current === town;
    try {
      const answer = await gateway.loadCapitalOverview();
      if (fresh() && answer) setOverview(answer);
    } catch (failure) {
      if (fresh()) reportRef.current(failureText(failure, "Capital activity could not be refreshed"));
    }
  }, [gateway, townId]);

  useEffect(() => {
    void load();
    const timer = setInterval(() => void load(), OVERVIEW_REFRESH_MS);
    return () => {
      clearInterval(timer);
      loads.current += 1;
    };
  }, [load, key]);

  return { overview, reload: load };
}

export function CapitalHomeView({ state, gateway }: ViewProps) {
  const [message, setMessage] = useState("");
  const [dialog, setDialog] = useState(false);
  const { overview, reload } = useCapitalOverview(state, gateway, setMessage);
  const home = homeTown(state);
  const streams = capitalStreams(state);
  const events = upcomingEvents(state);
  const present = state.town.profiles.filter((profile) => profile.status !== "offline");
  const playing = present.filter((profile) => profile.status === "playing");
  const talking = state.town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
  const plaza = plazaRoom(state);
  const commons = state.town.feed
    .filter((post) => post.audiences?.some((audience) => audience.kind === "capital" && !audience.revoked))
    .slice(0, 3);
  const towns = state.townDirectory.filter((town) => !town.isCapital);
  const activeRoads = state.highways.filter((road) => road.state === "active").length;
  const canHost = overview ? overview.capabilities.canHostOpenTable : true;
  const go = (view: string) => void gateway.navigate(view);

  const joinTable = async (table: OpenTable) => {
    try {
      const step = joinStep(await gateway.joinCapitalOpenTable(table.event.id));
      setMessage(step.notice);
      if (step.action === "voice") {
        if (!step.confirm || window.confirm(`Leave your current voice room and join ${step.label}?`))
          await gateway.joinVoice(step.id);
      } else if (step.action === "stream") await gateway.openStreamViewer(step.id);
      else if (step.action === "navigate") await gateway.navigate(step.view);
      await reload();
    } catch (failure) {
      setMessage(failureText(failure, "That table is no longer available"));
    }
  };

  return (
    <div className="capital-view capital-home">
      <header className="capital-hero capital-concourse" style={art("--capital-hero-art", "gathering")}>
        <div className="capital-skyline" aria-hidden="true">
          <i />
          <i />
          <i />
          <i />
        </div>
        <div className="capital-crest" aria-hidden="true">
          <Landmark size={26} />
          <b>QC</b>
        </div>
        <div className="capital-hero-copy">
          <span className="eyebrow">TONIGHT IN QUILLORA CAPITAL</span>
          <h1>{headline(overview, state)}</h1>
          <p>
            A lively private crossroads for finding a table, catching a stream, meeting another Town, or turning “we
            should play” into tonight.
          </p>
          <div className="capital-actions">
            <button type="button" className="primary-button" disabled={!canHost} onClick={() => setDialog(true)}>
              Open a Table
            </button>
            <button type="button" className="secondary-button" onClick={() => go("events")}>
              Convention schedule
            </button>
            <button type="button" className="secondary-button" onClick={() => go("capital-directory")}>
              Open the Town gates
            </button>
            {home ? (
              <button type="button" className="secondary-button" onClick={() => void gateway.switchTown(home.id)}>
                Back to {home.name}
              </button>
            ) : null}
          </div>
          {overview && !overview.capabilities.canHostOpenTable ? (
            <p className="capital-host-note">{overview.capabilities.hostBlockReason}</p>
          ) : null}
        </div>
        <aside className="capital-pulse" aria-label="Capital pulse">
          <span className="eyebrow">CAPITAL PULSE</span>
          <strong>{overview?.pulse.activeNow ?? present.length}</strong>
          <small>neighbors around the hub right now</small>
          <div className="capital-pulse-people">
            {present.slice(0, 6).map((profile) => (
              <Avatar key={profile.id} profile={profile} size="sm" />
            ))}
          </div>
          <dl>
            <div>
              <dt>tables</dt>
              <dd>{overview?.pulse.openTablesNow ?? playing.length}</dd>
            </div>
            <div>
              <dt>in voice</dt>
              <dd>{overview?.pulse.voiceNow ?? talking}</dd>
            </div>
            <div>
              <dt>live</dt>
              <dd>{overview?.pulse.streamsNow ?? streams.length}</dd>
            </div>
          </dl>
        </aside>
      </header>

      {message ? (
        <div className="capital-inline-notice" role="status">
          <span>{message}</span>
          <button type="button" aria-label="Dismiss" onClick={() => setMessage("")}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      ) : null}

      <section className="capital-marquee" aria-label="Capital activity at a glance">
        <div>
          <strong>{streams.length ? `${streams.length} live now` : "Live arcade ready"}</strong>
          <small>Town streams stay permissioned</small>
        </div>
        <div>
          <strong>{events.length ? `${countOf(events.length, "plan")} ahead` : "Event hall open"}</strong>
          <small>{events[0] ? relativeTime(events[0].startsAt) : "Start the first gathering"}</small>
        </div>
        <div>
          <strong>{activeRoads} active roads</strong>
          <small>Travel never moves your voice</small>
        </div>
        <div>
          <strong>Private by default</strong>
          <small>No public discovery or rankings</small>
        </div>
      </section>

      {overview ? (
        <NowBoarding
          overview={overview}
          gateway={gateway}
          joinTable={(table) => void joinTable(table)}
          openTable={() => setDialog(true)}
        />
      ) : null}

      <section className="capital-districts-section">
        <header>
          <span className="eyebrow">CHOOSE YOUR DOOR</span>
          <h2>Where do you want to go?</h2>
          <p>Every part of Capital has a job. No channel maze, no wandering through settings.</p>
        </header>
        <div className="capital-districts">
          <CapitalDistrictCard
            className="commons"
            icon={MessageSquareText}
            eyebrow="THE COMMONS"
            title="See what crossed the roads"
            detail="Shared questions, moments, and useful finds from connected Towns."
            art="recap"
            onClick={() => go("feed")}
          />
          <CapitalDistrictCard
            className="voice"
            icon={MicVocal}
            eyebrow="VOICE PLAZA"
            title={talking ? `${talking} talking now` : "Pull up a chair"}
            detail={
              plaza
                ? `Join ${plaza.name} with one deliberate click.`
                : "Capital voice rooms open when the host enables them."
            }
            art="gathering"
            disabled={!plaza}
            onClick={() => plaza && void gateway.joinVoice(plaza.id)}
          />
          <CapitalDistrictCard
            className="live"
            icon={MonitorPlay}
            eyebrow="LIVE ARCADE"
            title={
              streams.length
                ? `${streams.length} Town stream${streams.length === 1 ? "" : "s"}`
                : "The screens are waiting"
            }
            detail="Watch together without leaving your current voice room."
            art="live"
            onClick={() => go("capital-live")}
          />
          <CapitalDistrictCard
            className="events"
            icon={CalendarDays}
            eyebrow="EVENT HALL"
            title={events[0]?.title ?? "Put a night on the board"}
            detail={
              events[0]
                ? `${formatCapitalTime(events[0].startsAt)} · ${events[0].going.length} going`
                : "Game nights, watch parties, tabletop, and tournaments."
            }
            art="gathering"
            onClick={() => go("events")}
          />
          <CapitalDistrictCard
            className="towns"
            icon={Route}
            eyebrow="TOWN GATES"
            title={`${towns.length} connected Town${towns.length === 1 ? "" : "s"}`}
            detail="Visit the private communities you already have permission to enter."
            art="recap"
            onClick={() => go("capital-directory")}
          />
        </div>
      </section>

      <section className="capital-features">
        <article className="capital-feature live" style={art("--capital-feature-art", "live")}>
          <header>
            <span className="eyebrow">LIVE FROM THE NETWORK</span>
            <button type="button" className="secondary-button" onClick={() => go("capital-live")}>
              See every screen
            </button>
          </header>
          {streams[0] ? (
            <button
              type="button"
              className="capital-feature-stream"
              onClick={() => void gateway.openStreamViewer(streams[0].id)}
            >
              <strong>
                {streams[0].townName} · {streams[0].roomName}
              </strong>
              <span>{streams[0].publisherName} is live</span>
              <small>{streamQuality(streams[0].diagnostics)} · opens in Watch</small>
            </button>
          ) : (
            <CapitalEmptyState
              icon={MonitorPlay}
              title="The arcade is between rounds."
              detail="When a Town deliberately shares a stream, it lights up here. Private streams never leak into Capital."
              action={
                <button type="button" className="secondary-button" onClick={() => go("capital-live")}>
                  Open Live
                </button>
              }
            />
          )}
        </article>
        <article className="capital-feature events">
          <header>
            <span className="eyebrow">EVENT HALL</span>
            <h3>The next reasons to meet</h3>
            <button type="button" className="secondary-button" onClick={() => go("events")}>
              Full calendar
            </button>
          </header>
          {events.length ? (
            events.map((event) => {
              const at = new Date(event.startsAt);
              return (
                <button key={event.id} type="button" className="capital-event-row" onClick={() => go("events")}>
                  <span className="capital-date-tile">
                    <b>{at.getDate()}</b>
                    {localDateText(at, { month: "short" })}
                  </span>
                  <span>
                    <strong>{event.title}</strong>
                    <small>
                      {formatCapitalTime(event.startsAt)} · {event.going.length} going
                    </small>
                  </span>
                </button>
              );
            })
          ) : (
            <CapitalEmptyState
              icon={CalendarDays}
              title="The board is clear"
              detail="Start a game night, watch party, tabletop session, or tournament."
            />
          )}
        </article>
      </section>

      <div className="capital-shelves">
        <CapitalShelf
          title="Fresh from the Commons"
          detail="Every post keeps its source Town and original conversation"
          action="Open Commons"
          onAction={() => go("feed")}
        >
          {commons.length ? (
            commons.map((post) => (
              <article key={post.id} className="capital-post">
                <small>{post.template?.name ?? post.kind}</small>
                <p>{post.body}</p>
                <small>
                  SOURCE TOWN · {state.town.name.toUpperCase()} · {relativeTime(post.createdAt)}
                </small>
              </article>
            ))
          ) : (
            <CapitalEmptyState
              icon={MessageSquareText}
              title="Nothing crossed the bridge yet"
              detail="Sharing outward is always deliberate."
            />
          )}
        </CapitalShelf>
        <CapitalShelf
          title="People around Capital"
          detail="Presence is useful context—not a popularity score"
          action="Open private chats"
          onAction={() => go("messages")}
        >
          {present.length ? (
            present.slice(0, 8).map((profile) => (
              <article key={profile.id} className="capital-person">
                <Avatar profile={profile} size="sm" />
                <span>
                  <strong>{profile.displayName}</strong>
                  <small>
                    {profile.status === "online"
                      ? "Around Capital"
                      : profile.status === "playing"
                        ? profile.game || "Playing"
                        : "Away"}
                  </small>
                </span>
              </article>
            ))
          ) : (
            <CapitalEmptyState
              icon={Users}
              title="The plaza is quiet"
              detail="People appear here only when they are present in your authorized network."
            />
          )}
        </CapitalShelf>
      </div>

      <CapitalShelf
        title="Town arrivals"
        detail="Your private network, arranged like destinations instead of a server list"
        action="Full Directory"
        onAction={() => go("capital-directory")}
      >
        <div className="capital-town-rows">
          {towns.map((town) => (
            <button
              key={town.id}
              type="button"
              className="capital-town-row"
              style={{ "--node-accent": town.accent } as CSSProperties}
              onClick={() => void gateway.switchTown(town.id)}
            >
              <b>{townInitials(town.name)}</b>
              <span>
                <strong>{town.name}</strong>
                <small>{town.tagline}</small>
              </span>
              <em>{town.role === "owner" ? "HOME TOWN" : "MEMBER"}</em>
            </button>
          ))}
        </div>
      </CapitalShelf>

      <RoadNetworkMap state={state} gateway={gateway} />

      <section className="capital-roadmap">
        <header>
          <span className="eyebrow">ON THE HORIZON</span>
          <h2>More reasons to meet at the crossroads.</h2>
        </header>
        <ol>
          {ROADMAP.map(([number, title, detail, stage]) => (
            <li key={number}>
              <b>{number}</b>
              <strong>{title}</strong>
              <p>{detail}</p>
              <small>{stage}</small>
            </li>
          ))}
        </ol>
      </section>

      {dialog ? (
        <OpenTableDialog
          state={state}
          overview={overview}
          gateway={gateway}
          close={() => setDialog(false)}
          created={() => {
            setDialog(false);
            setMessage("Your Open Table is now boarding.");
            void reload();
          }}
        />
      ) : null}
    </div>
  );
}

const ROADMAP: Array<[string, string, string, string]> = [
  ["01", "Capital Festivals", "Network-wide weekends of hosted games, streams, and community tables.", "COMING UP"],
  ["02", "Play Finder", "A calm way to match plans, time, and games across permitted roads.", "IN DESIGN"],
  ["03", "City Seasons", "Player-governed events and shared history without engagement rankings.", "OVER THE HORIZON"],
];

function streamQuality(diagnostics: unknown): string {
  const height =
    (diagnostics as { height?: unknown; frameHeight?: unknown } | undefined)?.height ??
    (diagnostics as { frameHeight?: unknown } | undefined)?.frameHeight;
  return typeof height === "number" && height > 0 ? `${height}p adaptive stream` : "Adaptive quality";
}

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

const LENGTHS: Array<[number, string]> = [
  [30, "30 minutes"],
  [60, "1 hour"],
  [120, "2 hours"],
  [180, "3 hours"],
  [240, "4 hours"],
];

export function OpenTableDialog({
  state,
  overview,
  gateway,
  close,
  created,
}: {
  state: GatewayState;
  overview: CapitalOverview | null;
  gateway: ViewGateway;
  close: () => void;
  created: () => void;
}) {
  const rooms = overview?.voiceRooms.length ? overview.voiceRooms : state.town.voiceRooms;
  const towns = state.townDirectory.filter((town) => !town.isCapital);
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [roomId, setRoomId] = useState(rooms[0]?.id ?? "");
  const [sourceTownId, setSourceTownId] = useState(towns[0]?.id ?? "");
  const [duration, setDuration] = useState(120);
  const [seats, setSeats] = useState(8);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const room = rooms.find((entry) => entry.id === roomId);
  const ready = !saving && title.trim().length >= 2 && Boolean(room);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close]);

  const submit = async () => {
    if (!ready || !room) return;
    setSaving(true);
    setError("");
    try {
      await gateway.createCapitalOpenTable({
        title: title.trim(),
        description: description.trim(),
        durationMinutes: duration,
        capacity: seats,
        sourceTownId,
        destination: { kind: "voice_room", destinationId: room.id, label: room.name },
      });
      created();
    } catch (failure) {
      setError(failureText(failure, "The table could not be opened"));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="open-table-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <section className="open-table-dialog" role="dialog" aria-modal="true" aria-label="What are we playing?">
        <header>
          <div>
            <span className="eyebrow">CAPITAL OPEN TABLE</span>
            <h2>What are we playing?</h2>
            <p>A temporary, joinable rally—not another permanent channel.</p>
          </div>
          <button type="button" className="icon-button" aria-label="Close" onClick={close}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <label className="span-2">
            Table name
            <input
              autoFocus
              maxLength={100}
              placeholder="Quick co-op run"
              value={title}
              onChange={(e) => setTitle(e.target.value)}
            />
          </label>
          <label className="span-2">
            What should people know?
            <textarea
              maxLength={1200}
              placeholder="New players welcome. We’ll meet in Capital voice first."
              value={description}
              onChange={(e) => setDescription(e.target.value)}
            />
          </label>
          <label>
            Capital room
            <select value={roomId} onChange={(e) => setRoomId(e.target.value)}>
              {rooms.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Source Town
            <select value={sourceTownId} onChange={(e) => setSourceTownId(e.target.value)}>
              {towns.map((town) => (
                <option key={town.id} value={town.id}>
                  {town.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Length
            <select value={duration} onChange={(e) => setDuration(Number(e.target.value))}>
              <Options list={LENGTHS} />
            </select>
          </label>
          <label>
            Seats
            <input
              type="number"
              min={2}
              max={32}
              value={seats}
              onChange={(e) => setSeats(clampSeats(e.target.value))}
            />
          </label>
          {error ? (
            <p className="open-table-error span-2" role="alert">
              {error}
            </p>
          ) : null}
          <div className="open-table-actions span-2">
            <button type="button" className="secondary-button" onClick={close}>
              Cancel
            </button>
            <button type="submit" className="primary-button" disabled={!ready}>
              {saving ? "Opening…" : "Open Table"}
            </button>
          </div>
        </form>
      </section>
    </div>
  );
}

export function CapitalDistrictCard({
  className,
  icon: Icon,
  eyebrow,
  title,
  detail,
  art: moment,
  onClick,
  disabled = false,
}: {
  className: string;
  icon: LucideIcon;
  eyebrow: string;
  title: string;
  detail: string;
  art: keyof typeof sceneArtwork;
  onClick: () => void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      className={`capital-district ${className}`}
      style={art("--district-art", moment)}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={20} aria-hidden="true" />
      <span className="eyebrow">{eyebrow}</span>
      <strong>{title}</strong>
      <small>{detail}</small>
    </button>
  );
}

export function CapitalShelf({
  title,
  detail,
  action,
  onAction,
  children,
}: {
  title: string;
  detail: string;
  action: string;
  onAction: () => void;
  children: ReactNode;
}) {
  return (
    <section className="capital-shelf" aria-label={title}>
      <header>
        <div>
          <span className="eyebrow">CAPITAL</span>
          <h3>{title}</h3>
          <p>{detail}</p>
        </div>
        <button type="button" className="secondary-button" onClick={onAction}>
          {action}
        </button>
      </header>
      <div className="capital-shelf-body">{children}</div>
    </section>
  );
}

export function CapitalEmptyState({
  icon: Icon,
  title,
  detail,
  action,
}: {
  icon: LucideIcon;
  title: string;
  detail: string;
  action?: ReactNode;
}) {
  return (
    <div className="capital-empty">
      <Icon size={20} aria-hidden="true" />
      <strong>{title}</strong>
      <p>{detail}</p>
      {action}
    </div>
  );
}

export function RoadNetworkMap({ state, gateway }: { state: GatewayState; gateway: ViewGateway }) {
  const towns = state.townDirectory.filter((town) => !town.isCapital);
  const places = new Map(towns.map((town, a) => [town.id, mapPoint(a, towns.length)]));
  const active = state.highways.filter(
    (road) => road.state === "active" && places.has(road.townA.id) && places.has(road.townB.id),
  );
  const anyActive = state.highways.some((road) => road.state === "active");
  const activeCount = state.highways.filter((road) => road.state === "active").length;
  const cities = state.cities.filter((city) => city.state !== "archived").slice(0, 2);
  return (
    <section className="road-network card" aria-label="Your Quillora road network">
      <header>
        <div>
          <span className="eyebrow">YOUR ROAD NETWORK</span>
          <h3>
            {activeCount
              ? `${activeCount} trusted ${activeCount === 1 ? "Highway" : "Highways"}`
              : "Your first Town cluster"}
          </h3>
          <p>Solid roads are active. Dashed roads are honest previews of what your network can become.</p>
        </div>
        <button type="button" className="secondary-button" onClick={() => void gateway.navigate("roads")}>
          Across the Roads
        </button>
      </header>
      <div className="road-network-canvas">
        <svg viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden="true">
          {anyActive
            ? active.map((road) => {
                const a = places.get(road.townA.id)!;
                const b = places.get(road.townB.id)!;
                return <line key={road.id} className="road-active" x1={a.x} y1={a.y} x2={b.x} y2={b.y} />;
              })
            : towns.map((town) => {
                const p = places.get(town.id)!;
                return <line key={town.id} className="road-preview" x1={50} y1={50} x2={p.x} y2={p.y} />;
              })}
        </svg>
        <div className="road-node capital-node" style={{ left: "50%", top: "50%" }} aria-label="Quillora Capital">
          <Landmark size={18} aria-hidden="true" />
          <strong>Capital</strong>
          <small>Network hub</small>
        </div>
        {towns.map((town) => {
          const p = places.get(town.id)!;
          return (
            <button
              key={town.id}
              type="button"
              className="road-node"
              style={{ left: `${p.x}%`, top: `${p.y}%`, "--node-accent": town.accent } as CSSProperties}
              onClick={() => void gateway.switchTown(town.id)}
            >
              <b>{townInitials(town.name)}</b>
              <strong>{town.name}</strong>
              <small>{town.role === "owner" ? "Home Town" : "Member Town"}</small>
            </button>
          );
        })}
        {cities.map((city, i) => (
          <span key={city.id} className="city-badge" style={{ right: "8%", top: `${i === 0 ? 8 : 28}%` }}>
            {city.name} · {city.tier}
          </span>
        ))}
      </div>
    </section>
  );
}

export function CapitalLiveView({ state, gateway }: ViewProps) {
  const streams = state.voice.streams.filter((stream) => stream.audience === "capital");
  return (
    <div className="capital-view capital-live">
      <header className="capital-hero compact">
        <div className="capital-hero-copy">
          <span className="eyebrow">SHARED TO CAPITAL · NEVER PUBLIC</span>
          <h1>The network’s live room.</h1>
          <p>Choose a stream and Quillora opens the edge-to-edge Watch space without moving your voice session.</p>
        </div>
      </header>
      {streams.length ? (
        <div className="capital-live-gallery">
          {streams.map((stream) => (
            <button
              key={stream.id}
              type="button"
              className="capital-live-tile"
              onClick={() => void gateway.openStreamViewer(stream.id)}
            >
              <span className="capital-live-art" style={art("--district-art", "live")}>
                <Radio size={14} aria-hidden="true" /> LIVE
              </span>
              <strong>{stream.publisherName}</strong>
              <span>{stream.roomName}</span>
              <small>SOURCE TOWN · {stream.townName.toUpperCase()}</small>
            </button>
          ))}
        </div>
      ) : (
        <CapitalEmptyState
          icon={MonitorPlay}
          title="No Capital streams right now"
          detail="Town-private streams do not appear here unless someone with permission shares them."
        />
      )}
    </div>
  );
}

export function CapitalDirectoryView({ state, gateway }: ViewProps) {
  return (
    <div className="capital-view capital-directory">
      <header className="capital-hero compact">
        <div className="capital-hero-copy">
          <span className="eyebrow">CONNECTED, NOT DISCOVERABLE</span>
          <h1>Your private network.</h1>
          <p>These are communities you already belong to. Capital never turns Quillora into a public server list.</p>
        </div>
      </header>
      <div className="capital-directory-grid">
        {state.townDirectory.map((town) => {
          const here = town.id === state.town.id;
          return (
            <article
              key={town.id}
              className="capital-town-card"
              style={{ "--node-accent": town.accent } as CSSProperties}
            >
              <span className="capital-town-crest">
                {town.isCapital ? <Landmark size={20} aria-label="Capital" /> : townInitials(town.name)}
              </span>
              <small>{town.isCapital ? "NETWORK HUB" : town.role === "owner" ? "HOME TOWN" : "MEMBER TOWN"}</small>
              <h3>{town.name}</h3>
              <p>{town.tagline}</p>
              <small>
                {town.memberLimit.toLocaleString("en-US")} member capacity · {countOf(town.voiceLimit, "voice seat")}
              </small>
              <button
                type="button"
                className={here ? "secondary-button" : "primary-button"}
                disabled={here}
                onClick={() => void gateway.switchTown(town.id)}
              >
                {here ? "You are here" : town.isCapital ? "Enter Capital" : "Visit Town"}
              </button>
            </article>
          );
        })}
      </div>
      <section className="capital-privacy card">
        <Sparkles size={18} aria-hidden="true" />
        <div>
          <strong>No public discovery.</strong>
          <p>Directory access comes from membership and explicit bridges—not rankings, followers, or ads.</p>
        </div>
      </section>
    </div>
  );
}
