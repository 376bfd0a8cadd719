// The Town's front page: what is happening now, the session or plan to join, the latest posts.
import { CalendarDays, ChevronDown, Gamepad2, Plus, Route } from "lucide-react";
import { useEffect, useState, type CSSProperties } from "react";
import type { TownEvent } from "../../community/records";
import { failureText, openFeedDestination, type GatewayState, type ViewGateway } from "../../gateway";
import {
  Avatar,
  countOf,
  ErrorLine,
  formatDateTime,
  type KitSceneState,
  localDateText,
  relativeTime,
  Sheet,
  TownSceneArt,
} from "../../kit";
import { openExternalUrl } from "../../platform/desktop";
import type { ViewProps } from "../shared/types";
import { PlanDetails } from "./PlanDetails";
import { playtest as defaultPlaytest, type PlaytestSettings } from "./playtest";
import { RallyDialog } from "./RallyDialog";
import { SessionCard } from "./SessionCard";
import {
  hasSessionsFeature,
  isEventOpen,
  serverOffset,
  sessionPageOf,
  tonightSessions,
  tonightStreams,
} from "./sessions";
import { StreamPreview } from "./StreamPreview";
import "./tonight.css";

const ACTION_FALLBACK = "This action needs attention";
const TICK_MS = 15_000;

/** Local time plus the service's clock offset, refreshed every 15 s. */
function useTonightNow(serverNow: string | undefined, townId: string): number {
  const [offset, setOffset] = useState(() => serverOffset(serverNow, Date.now()));
  const [, setTick] = useState(0);
  useEffect(() => setOffset(serverOffset(serverNow, Date.now())), [serverNow, townId]);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return Date.now() + offset;
}

function offlineCommunity(state: GatewayState): boolean {
  return state.experienceMode === "community" && state.communityConnection !== "connected";
}

type Details = { kind: "session" | "plan"; id: string };

export interface TonightViewProps extends ViewProps {
  playtest?: PlaytestSettings;
}

export function TonightView({ state, gateway, notice = () => {}, playtest = defaultPlaytest }: TonightViewProps) {
  const town = state.town;
  const page = sessionPageOf(state);
  const now = useTonightNow(page?.server_now, town.id);
  const [pickedStream, setPickedStream] = useState<string | null>(null);
  const [rallyOpen, setRallyOpen] = useState(false);
  const [details, setDetails] = useState<Details | null>(null);

  const run = (action: () => unknown) =>
    void Promise.resolve()
      .then(action)
      .catch((error: unknown) => notice(failureText(error, ACTION_FALLBACK)));
  const go = (view: string) => run(() => gateway.navigate(view));

  const feature = hasSessionsFeature(state);
  const sessions = tonightSessions(state, now);
  const featured = sessions[0];
  const openPlans = town.events
    .filter((event) => isEventOpen(event, now))
    .sort((a, b) => (a.startsAt < b.startsAt ? -1 : a.startsAt > b.startsAt ? 1 : 0));
  const featuredPlan = feature ? undefined : openPlans[0];
  const nextSession = sessions[1];
  const nextPlan = feature ? undefined : openPlans[1];
  const streams = tonightStreams(state, now);
  const shown = streams.find((stream) => stream.id === pickedStream) ?? streams[0];
  const posts = town.feed.filter((post) => !post.deletedAt).slice(0, 3);
  const rallyDialog = feature && typeof gateway.createSessionRally === "function";
  const offline = offlineCommunity(state);
  const profileOf = (id: string) => town.profiles.find((profile) => profile.id === id);
  const othersAround = town.profiles.some(
    (profile) => profile.id !== state.currentProfileId && profile.status !== "offline",
  );
  const activeRoad = (state.highways ?? []).some((road) => road.state === "active");

  const planStatus = (plan: TownEvent) =>
    plan.status === "live" ? "Live session" : Date.parse(plan.startsAt) <= now ? "Gathering window" : "Next plan";

  const detailSession = details?.kind === "session" ? sessions.find((entry) => entry.id === details.id) : undefined;
  const detailPlan = details?.kind === "plan" ? town.events.find((entry) => entry.id === details.id) : undefined;

  const joinPlaytest = async () => {
    try {
      const opened = await openExternalUrl(playtest.launcherUrl);
      if (!opened) window.open(playtest.launcherUrl, "_blank", "noopener,noreferrer");
      notice(
        `Opening ${playtest.communityName}’s private ${playtest.shortTitle} launcher. Tester approval is required.`,
      );
    } catch {
      notice(`The ${playtest.shortTitle} launcher could not open. Try again.`);
    }
  };

  return (
    <div className="sw-tonight">
      <header className="sw-tonight-head">
        <h2>Tonight</h2>
        <span>{localDateText(new Date(now), { weekday: "short", month: "short", day: "numeric" })}</span>
      </header>

      <section
        className="sw-town-panorama"
        style={
          {
            "--panorama-x": `${town.appearance?.focalX ?? 50}%`,
            "--panorama-y": `${town.appearance?.focalY ?? 55}%`,
          } as CSSProperties
        }
      >
        <TownSceneArt state={state as KitSceneState} gateway={gateway} moment="gathering" eager />
        <div>
          <strong>{town.name}</strong>
          <span>Private Town · Your people, in one place</span>
        </div>
      </section>

      <section
        className={shown ? "sw-tonight-activity has-stream" : "sw-tonight-activity"}
        aria-label="Tonight's activity"
      >
        {shown ? (
          <div className="sw-stream-slot">
            <button
              type="button"
              className="sw-stream-preview"
              aria-label={`Watch ${shown.publisherName}'s stream`}
              onClick={() => run(() => gateway.openStreamViewer(shown.id))}
            >
              <StreamPreview stream={shown} gateway={gateway} enabled={!state.voice.streamViewerOpen} />
              <span>
                <strong>{shown.publisherName}</strong>
                <small>
                  {shown.roomName} · Preview muted{shown.microphoneIncluded ? " · Mic included" : ""}
                </small>
              </span>
            </button>
            {streams.length > 1 ? (
              <div className="sw-stream-picks" role="group" aria-label="Town streams">
                {streams.map((stream) => (
                  <button
                    key={stream.id}
                    type="button"
                    aria-pressed={stream.id === shown.id}
                    onClick={() => setPickedStream(stream.id)}
                  >
                    {stream.publisherName}
                  </button>
                ))}
              </div>
            ) : null}
          </div>
        ) : null}
        <div className="sw-featured">
          {featured ? (
            <SessionCard card={featured} state={state} gateway={gateway} notice={notice} spotlight />
          ) : featuredPlan ? (
            <div className="sw-featured-plan">
              <span className="sw-featured-status">{planStatus(featuredPlan)}</span>
              <h3>{featuredPlan.title}</h3>
              <p className="sw-muted">{formatDateTime(featuredPlan.startsAt)}</p>
              <p>
                {featuredPlan.going.length} Going · hosted by{" "}
                {profileOf(featuredPlan.hostId)?.displayName ?? "a Town member"}
              </p>
              <button
                type="button"
                className="primary-button"
                onClick={() => setDetails({ kind: "plan", id: featuredPlan.id })}
              >
                View this plan
              </button>
            </div>
          ) : (
            <div className="sw-featured-empty">
              <span className="sw-featured-status">No active sessions</span>
              <h3>Make room for a good night.</h3>
              <p className="sw-muted">
                {othersAround
                  ? "Your people are around. Start a rally when you're ready."
                  : "The Town is quiet. Leave a plan for when your people return."}
              </p>
              <button type="button" className="primary-button" disabled={offline} onClick={() => setRallyOpen(true)}>
                <Plus size={17} aria-hidden="true" />
                Play now
              </button>
            </div>
          )}
          {featured || featuredPlan ? (
            <div className="sw-featured-links">
              <button type="button" className="text-button" onClick={() => go("events")}>
                All plans
              </button>
              <button type="button" className="text-button" disabled={offline} onClick={() => setRallyOpen(true)}>
                Start a rally
              </button>
            </div>
          ) : null}
        </div>
      </section>

      {nextSession || nextPlan ? (
        <div className="sw-next-plan">
          <CalendarDays size={18} aria-hidden="true" />
          <span>
            <strong>{nextSession ? nextSession.title : nextPlan?.title}</strong>
            <small>{formatDateTime(nextSession ? nextSession.starts_at : (nextPlan as TownEvent).startsAt)}</small>
          </span>
          <button
            type="button"
            className="secondary-button"
            onClick={() =>
              setDetails(
                nextSession
                  ? { kind: "session", id: nextSession.id }
                  : { kind: "plan", id: (nextPlan as TownEvent).id },
              )
            }
          >
            View plan
          </button>
        </div>
      ) : null}

      <section className="sw-journal" aria-label="From your people">
        <header>
          <h3>From your people</h3>
          <button type="button" className="text-button" onClick={() => go("feed")}>
            Open Feed
          </button>
        </header>
        {posts.map((post) => {
          const author = profileOf(post.authorId);
          const replies = post.replyCount || post.replies.length;
          const attachments = post.attachments.length;
          return (
            <article key={post.id} className="sw-journal-post">
              {author ? <Avatar profile={author} size="sm" /> : null}
              <div>
                <p className="sw-journal-meta">
                  <strong>{author?.displayName ?? "Town member"}</strong>
                  <span>{relativeTime(post.createdAt, now)}</span>
                </p>
                <p className="sw-journal-body">{post.body}</p>
                <button
                  type="button"
                  className="text-button"
                  onClick={() => run(() => openFeedDestination(gateway, town.id, post.id))}
                >
                  {replies ? countOf(replies, "reply", "replies") : "Reply"}
                  {attachments ? ` · ${countOf(attachments, "attachment")}` : ""}
                </button>
              </div>
            </article>
          );
        })}
        {posts.length === 0 ? <p className="sw-muted">No posts yet. Leave a hello or a plan for your Town.</p> : null}
        <button type="button" className="sw-share-button" onClick={() => go("feed")}>
          Share something with the Town…
        </button>
      </section>

      {activeRoad ? (
        <button type="button" className="sw-roads-link" onClick={() => go("roads")}>
          <Route size={18} aria-hidden="true" />
          <span>
            <strong>Across the Roads</strong>
            <small>See what your connected Towns have shared</small>
          </span>
        </button>
      ) : null}

      {town.id === playtest.townId ? (
        <details className="sw-playtest-panel" aria-label={`${playtest.gameTitle} private playtest`}>
          <summary>
            <Gamepad2 size={18} aria-hidden="true" />
            <span>{playtest.gameTitle} playtest</span>
            <ChevronDown size={16} aria-hidden="true" />
          </summary>
          <h3>{playtest.gameTitle}</h3>
          <p>{playtest.communityName}’s private four-person playtest. Tester approval is required.</p>
          <button type="button" className="primary-button" onClick={() => void joinPlaytest()}>
            Join {playtest.gameTitle}
          </button>
        </details>
      ) : null}

      {rallyOpen ? (
        rallyDialog ? (
          <RallyDialog state={state} gateway={gateway} onClose={() => setRallyOpen(false)} />
        ) : (
          <RallySheet state={state} gateway={gateway} offline={offline} onClose={() => setRallyOpen(false)} />
        )
      ) : null}

      {details ? (
        <Sheet title={detailPlan?.title ?? detailSession?.title ?? "Session details"} onClose={() => setDetails(null)}>
          {detailSession ? (
            <SessionCard card={detailSession} state={state} gateway={gateway} notice={notice} />
          ) : detailPlan ? (
            <PlanDetails event={detailPlan} state={state} gateway={gateway} />
          ) : (
            <p className="sw-muted">This session is no longer available. Close this panel to see the current plans.</p>
          )}
        </Sheet>
      ) : null}
    </div>
  );
}

function RallySheet({
  state,
  gateway,
  offline,
  onClose,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  offline: boolean;
  onClose: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const start = async () => {
    if (busy) return;
    setBusy(true);
    setError("");
    try {
      await gateway.createRally("now");
      onClose();
    } catch (failure) {
      setError(failureText(failure, "The rally could not start"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Sheet title="Start a rally" onClose={onClose}>
      <p>Let {state.town.name} know you're up for playing. This does not start a game or connect your microphone.</p>
      <ErrorLine error={error} className="sw-error" />
      <button type="button" className="primary-button" disabled={busy || offline} onClick={() => void start()}>
        {busy ? "Starting…" : "Start now"}
      </button>
    </Sheet>
  );
}
