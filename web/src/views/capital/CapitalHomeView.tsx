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
  const hub = useCapitalHome(state, gateway);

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
          <h2 className="view-title">{headline(hub.overview, state)}</h2>
          <p>
            A lively private crossroads for finding a table, catching a stream, meeting another Town, or turning “we
            should play” into tonight.
          </p>
          <div className="capital-actions">
            <button
              type="button"
              className="primary-button"
              disabled={!hub.canHost}
              onClick={() => hub.setDialog(true)}
            >
              Open a Table
            </button>
            <button type="button" className="secondary-button" onClick={() => hub.go("events")}>
              Convention schedule
            </button>
            <button type="button" className="secondary-button" onClick={() => hub.go("capital-directory")}>
              Open the Town gates
            </button>
            {hub.home ? (
              <button type="button" className="secondary-button" onClick={() => void gateway.switchTown(hub.home.id)}>
                Back to {hub.home.name}
              </button>
            ) : null}
          </div>
          {hub.overview && !hub.overview.capabilities.canHostOpenTable ? (
            <p className="capital-host-note">{hub.overview.capabilities.hostBlockReason}</p>
          ) : null}
        </div>
        <aside className="capital-pulse" aria-label="Capital pulse">
          <span className="eyebrow">CAPITAL PULSE</span>
          <strong>{hub.overview?.pulse.activeNow ?? hub.present.length}</strong>
          <small>neighbors around the hub right now</small>
          <div className="capital-pulse-people">
            {hub.present.slice(0, 6).map((profile) => (
              <Avatar key={profile.id} profile={profile} size="sm" />
            ))}
          </div>
          <dl>
            <div>
              <dt>tables</dt>
              <dd>{hub.overview?.pulse.openTablesNow ?? hub.playing.length}</dd>
            </div>
            <div>
              <dt>in voice</dt>
              <dd>{hub.overview?.pulse.voiceNow ?? hub.talking}</dd>
            </div>
            <div>
              <dt>live</dt>
              <dd>{hub.overview?.pulse.streamsNow ?? hub.streams.length}</dd>
            </div>
          </dl>
        </aside>
      </header>

      {hub.message ? (
        <div className="capital-inline-notice" role="status">
          <span>{hub.message}</span>
          <button type="button" aria-label="Dismiss" onClick={() => hub.setMessage("")}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      ) : null}

      <section className="capital-marquee" aria-label="Capital activity at a glance">
        <div>
          <strong>{hub.streams.length ? `${hub.streams.length} live now` : "Live arcade ready"}</strong>
          <small>Town streams stay permissioned</small>
        </div>
        <div>
          <strong>{hub.events.length ? `${countOf(hub.events.length, "plan")} ahead` : "Event hall open"}</strong>
          <small>{hub.events[0] ? relativeTime(hub.events[0].startsAt) : "Start the first gathering"}</small>
        </div>
        <div>
          <strong>{countOf(hub.activeRoads, "active road")}</strong>
          <small>Travel never moves your voice</small>
        </div>
        <div>
          <strong>Private by default</strong>
          <small>No public discovery or rankings</small>
        </div>
      </section>

      {hub.overview ? (
        <NowBoarding
          overview={hub.overview}
          gateway={gateway}
          joinTable={(table) => void hub.joinTable(table)}
          openTable={() => hub.setDialog(true)}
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
            onClick={() => hub.go("feed")}
          />
          <CapitalDistrictCard
            className="voice"
            icon={MicVocal}
            eyebrow="VOICE PLAZA"
            title={hub.talking ? `${hub.talking} talking now` : "Pull up a chair"}
            detail={
              hub.plaza
                ? `Join ${hub.plaza.name} with one deliberate click.`
                : "Capital voice rooms open when the host enables them."
            }
            art="gathering"
            disabled={!hub.plaza}
            onClick={() => hub.plaza && void gateway.joinVoice(hub.plaza.id)}
          />
          <CapitalDistrictCard
            className="live"
            icon={MonitorPlay}
            eyebrow="LIVE ARCADE"
            title={hub.streams.length ? countOf(hub.streams.length, "Town stream") : "The screens are waiting"}
            detail="Watch together without leaving your current voice room."
            art="live"
            onClick={() => hub.go("capital-live")}
          />
          <CapitalDistrictCard
            className="events"
            icon={CalendarDays}
            eyebrow="EVENT HALL"
            title={hub.events[0]?.title ?? "Put a night on the board"}
            detail={
              hub.events[0]
                ? `${formatCapitalTime(hub.events[0].startsAt)} · ${hub.events[0].going.length} going`
                : "Game nights, watch parties, tabletop, and tournaments."
            }
            art="gathering"
            onClick={() => hub.go("events")}
          />
          <CapitalDistrictCard
            className="towns"
            icon={Route}
            eyebrow="TOWN GATES"
            title={countOf(hub.towns.length, "connected Town")}
            detail="Visit the private communities you already have permission to enter."
            art="recap"
            onClick={() => hub.go("capital-directory")}
          />
        </div>
      </section>

      <CapitalFeatures streams={hub.streams} events={hub.events} gateway={gateway} go={hub.go} />

      <CapitalHomeShelves
        state={state}
        gateway={gateway}
        commons={hub.commons}
        present={hub.present}
        towns={hub.towns}
        go={hub.go}
      />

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

      {hub.dialog ? (
        <OpenTableDialog
          state={state}
          overview={hub.overview}
          gateway={gateway}
          close={() => hub.setDialog(false)}
          created={() => {
            hub.setDialog(false);
            hub.setMessage("Your Open Table is now boarding.");
            void hub.reload();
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
