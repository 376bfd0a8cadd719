// The Capital home: the concourse with its headline and pulse, the marquee, Now Boarding, the doors, the
// features and shelves, the road map and the roadmap; its state lives in `useCapitalHome`.
import { CalendarDays, Landmark, MessageSquareText, MicVocal, MonitorPlay, Route, X } from "lucide-react";
import { Avatar, countOf, relativeTime } from "../../kit";
import type { ViewProps } from "../shared/types";
import { CapitalFeatures, CapitalHomeShelves } from "./CapitalFeatures";
import { art, CapitalDistrictCard } from "./CapitalParts";
import { NowBoarding } from "./NowBoarding";
import { OpenTableDialog } from "./OpenTableDialog";
import { RoadNetworkMap } from "./RoadNetworkMap";
import { formatCapitalTime, headline } from "./rules";
import { useCapitalHome } from "./useCapitalHome";

export function CapitalHomeView({ state, gateway }: ViewProps) {
  const {
    message,
    setMessage,
    dialog,
    setDialog,
    overview,
    reload,
    home,
    streams,
    events,
    present,
    playing,
    talking,
    plaza,
    commons,
    towns,
    activeRoads,
    canHost,
    go,
    joinTable,
  } = useCapitalHome(state, gateway);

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
          <strong>{countOf(activeRoads, "active road")}</strong>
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
            title={streams.length ? countOf(streams.length, "Town stream") : "The screens are waiting"}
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
            title={countOf(towns.length, "connected Town")}
            detail="Visit the private communities you already have permission to enter."
            art="recap"
            onClick={() => go("capital-directory")}
          />
        </div>
      </section>

      <CapitalFeatures streams={streams} events={events} gateway={gateway} go={go} />

      <CapitalHomeShelves state={state} gateway={gateway} commons={commons} present={present} towns={towns} go={go} />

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
