// Roads: where friends across the Roads gather, the shared calendar and visitor lobbies, with governance
// (invitations, Highways and their visitor policies, Cities and council votes) in a drawer; and the
// plain page of Highways for a service without the overview.
import { AlertTriangle, CalendarDays, MapPinned, Radio, Route, ShieldCheck } from "lucide-react";
import type { VisitorPlace } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { localDateText, PageHero } from "../../kit";
import type { ViewProps } from "../shared/types";
import { LoadFailure, LoadingBlocks } from "../shared/crossroads";
import { GovernanceDrawer } from "./GovernanceDrawer";
import { LegacyRoads } from "./LegacyRoads";
import { RoadShelf } from "./RoadShelf";
import { accentStyle, type Notice } from "./roadAction";
import { calendarOrder, homeTownName, initials, placeLine, voiceLine } from "./rules";
import { useRoadsOverview } from "./useRoadsOverview";

export default function RoadsView({ state, gateway, notice = () => {} }: ViewProps) {
  return state.clientCapabilities?.roadsV2 ? (
    <RoadsOverviewPage state={state} gateway={gateway} notice={notice} />
  ) : (
    <LegacyRoads state={state} gateway={gateway} notice={notice} />
  );
}

export function RoadsOverviewPage({
  state,
  gateway,
  notice,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
}) {
  const roads = useRoadsOverview(state, gateway, notice);

  return (
    <div className="roads-v2 view-stack">
      <PageHero
        eyebrow="MEET AT THE CROSSROADS"
        title="Your people can travel without becoming public."
        copy="See where friends are gathering, visit trusted Towns, and keep governance out of the way until it is needed."
        icon={Route}
        action={
          <>
            {roads.canInvite ? (
              <button type="button" className="primary-button" onClick={() => void roads.inviteTown()}>
                Invite a Town
              </button>
            ) : null}
            <button type="button" className="secondary-button" onClick={() => roads.setDrawer(true)}>
              <ShieldCheck size={16} aria-hidden="true" />
              Governance
            </button>
          </>
        }
      >
        <div className="roads-context">
          <div>
            <span>BROWSING</span>
            <strong>{roads.browsedName ?? state.town.name}</strong>
          </div>
          <div>
            <span>HOME TOWN</span>
            <strong>{homeTownName(state)}</strong>
          </div>
          <div>
            <span>VOICE</span>
            <strong>{voiceLine(state)}</strong>
          </div>
        </div>
      </PageHero>
      {roads.error ? <LoadFailure error={roads.error} retry={() => void roads.load()} /> : null}
      {roads.loading ? (
        <RoadsLoading />
      ) : roads.overview ? (
        <>
          {roads.pending ? (
            <section className="road-pending">
              <AlertTriangle size={18} aria-hidden="true" />
              <strong>{roads.pending.count}</strong>
              <p>{roads.pending.titles}</p>
              <button type="button" onClick={() => roads.setDrawer(true)}>
                Review
              </button>
            </section>
          ) : null}
          <RoadShelf
            title="Nearby now"
            eyebrow="PEOPLE, VOICE, AND LIVE GAMES"
            icon={<Radio size={16} aria-hidden="true" />}
            empty="Your connected Roads are quiet right now."
          >
            {roads.overview.nearbyNow.map((spot) => (
              <article key={`${spot.townId}-${spot.roomId}`} className="road-card">
                <span className="road-mark">{initials(spot.townName)}</span>
                <div>
                  <strong>{spot.townName}</strong>
                  <span>{spot.roomName}</span>
                  <small>
                    {spot.memberIds.length} here ·{" "}
                    {spot.streamIds.length ? `${spot.streamIds.length} live` : "no stream"}
                  </small>
                </div>
                <button type="button" onClick={() => void roads.join(spot)}>
                  Join
                </button>
              </article>
            ))}
          </RoadShelf>
          <RoadShelf
            title="Shared calendar"
            eyebrow="PLANS ACROSS TRUSTED TOWNS"
            icon={<CalendarDays size={16} aria-hidden="true" />}
            empty="No shared events are on the calendar yet."
          >
            {calendarOrder(roads.overview.sharedEvents).map((event) => {
              const at = new Date(event.startsAt);
              return (
                <article key={event.id} className="road-card">
                  <span className="road-mark">{localDateText(at, { month: "short", day: "numeric" })}</span>
                  <div>
                    <small>{event.audiences.find((audience) => audience.kind !== "town")?.kind ?? "Town"}</small>
                    <strong>{event.title}</strong>
                    <small>
                      {localDateText(at, { weekday: "long" })}{" "}
                      {localDateText(at, { hour: "numeric", minute: "2-digit" })}
                    </small>
                  </div>
                  <button
                    type="button"
                    className={event.currentUserResponse === "going" ? "active" : ""}
                    onClick={() => void roads.going(event)}
                  >
                    Going
                  </button>
                </article>
              );
            })}
          </RoadShelf>
          <RoadShelf
            title="Places"
            eyebrow="VISITOR-ENABLED TOWN LOBBIES"
            icon={<MapPinned size={16} aria-hidden="true" />}
            empty="No visitor lobbies are open across your Roads."
          >
            {roads.overview.places.map((place: VisitorPlace) => (
              <article
                key={place.townId}
                className={`road-card${roads.browsing === place.townId ? " selected" : ""}`}
                style={accentStyle(place.accent)}
              >
                <span className="road-mark">{initials(place.townName)}</span>
                <div>
                  <strong>{place.townName}</strong>
                  <small>{placeLine(place)}</small>
                </div>
                <button type="button" onClick={() => void roads.visit(place)}>
                  Visit
                </button>
              </article>
            ))}
          </RoadShelf>
        </>
      ) : null}
      {roads.drawer ? (
        <GovernanceDrawer
          state={state}
          gateway={gateway}
          invites={roads.invites}
          close={() => roads.setDrawer(false)}
          notice={notice}
          refresh={roads.load}
        />
      ) : null}
    </div>
  );
}

export function RoadsLoading() {
  return <LoadingBlocks className="roads-loading" label="Checking the Roads…" />;
}
