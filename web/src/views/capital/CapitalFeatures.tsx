// The Capital home's live and event features, and its shelves of shared posts, present people and Towns.
import { CalendarDays, MessageSquareText, MonitorPlay, Users } from "lucide-react";
import type { CSSProperties } from "react";
import type { FeedPost, GameStream, Profile, TownEvent, TownSummary } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Avatar, localDateText, relativeTime } from "../../kit";
import { art, CapitalEmptyState, CapitalShelf } from "./CapitalParts";
import { formatCapitalTime, townInitials } from "./rules";

function streamQuality(diagnostics: unknown): string {
  const height =
    (diagnostics as { height?: unknown; frameHeight?: unknown } | undefined)?.height ??
    (diagnostics as { frameHeight?: unknown } | undefined)?.frameHeight;
  return typeof height === "number" && height > 0 ? `${height}p adaptive stream` : "Adaptive quality";
}

export function CapitalFeatures({
  streams,
  events,
  gateway,
  go,
}: {
  streams: GameStream[];
  events: TownEvent[];
  gateway: ViewGateway;
  go: (view: string) => void;
}) {
  return (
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
  );
}

export function CapitalHomeShelves({
  state,
  gateway,
  commons,
  present,
  towns,
  go,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  commons: FeedPost[];
  present: Profile[];
  towns: TownSummary[];
  go: (view: string) => void;
}) {
  return (
    <>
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
    </>
  );
}
