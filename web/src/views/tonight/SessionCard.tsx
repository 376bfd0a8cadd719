// One connected session: join voice, the game and the table in one action, plus the session's tools.
import { useRef, useState } from "react";
import {
  failureText,
  openFeedDestination,
  openSpaceDestination,
  type ConnectedSession,
  type GatewayState,
  type SessionJoinAction,
  type SessionRecapDraft,
  type ViewGateway,
} from "../../gateway";
import { countOf, localDateText, Modal, randomUuid, useMounted } from "../../kit";

const NEEDS_ATTENTION = "This session needs attention";
const JOIN_FALLBACK = "Joining needs attention";
const RECAP_LIMIT = 4000;

function formatWindow(startsAt: string, endsAt: string): string {
  const start = new Date(startsAt);
  const end = new Date(endsAt);
  if (!Number.isFinite(start.getTime()) || !Number.isFinite(end.getTime())) return "";
  return `${localDateText(start, { weekday: "short", hour: "numeric", minute: "2-digit" })} – ${localDateText(end, { hour: "numeric", minute: "2-digit" })}`;
}

export function sessionCountsLine(
  card: Pick<ConnectedSession, "going" | "checked_in" | "waitlisted" | "seats_available">,
): string {
  let line = `${countOf(card.going, "Going", "Going")} · ${countOf(card.checked_in, "checked in", "checked in")}`;
  if (card.waitlisted > 0) line += ` · ${countOf(card.waitlisted, "waitlisted", "waitlisted")}`;
  if (card.seats_available !== null && card.seats_available !== undefined)
    line += ` · ${countOf(card.seats_available, "seat")} available`;
  return line;
}

export interface SessionCardProps {
  card: ConnectedSession;
  state: GatewayState;
  gateway: ViewGateway;
  notice?: (message: string) => void;
  spotlight?: boolean;
}

export function SessionCard({ card, state, gateway, notice = () => {}, spotlight = false }: SessionCardProps) {
  const hostedGame = card.destination_kind === "hosted_game";
  const voice = Boolean(card.voice_room_id) || card.destination_kind === "campaign_table";
  const joinable = card.phase === "live" || card.phase === "gathering";
  const manageableRally = joinable && card.kind === "rally" && card.can_manage;

  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const [status, setStatus] = useState("");
  const [problem, setProblem] = useState("");
  const [actionBusy, setActionBusy] = useState(false);
  const [recap, setRecap] = useState<SessionRecapDraft | null>(null);
  const [recapBody, setRecapBody] = useState("");

  // One request id per action for the card's life: a retried join is the same request for the service.
  const requestIds = useRef(new Map<SessionJoinAction, string>());
  const voiceJoined = useRef(false);
  const gameLaunched = useRef(false);
  const joining = useRef(false);
  const acting = useRef(false);
  const mounted = useMounted();
  const townId = useRef(state.town.id);
  townId.current = state.town.id;

  const requestId = (action: SessionJoinAction) => {
    let id = requestIds.current.get(action);
    if (!id) {
      id = randomUuid();
      requestIds.current.set(action, id);
    }
    return id;
  };

  const join = async (action: SessionJoinAction) => {
    if (joining.current || !gateway.prepareSessionJoin || !gateway.commitSessionJoin) return;
    const town = townId.current;
    const same = () => mounted.current && townId.current === town;
    joining.current = true;
    setBusy(true);
    setStatus("");
    setProblem("");
    try {
      await gateway.prepareSessionJoin(card.id, action);
      if (!same()) return;
      const result = await gateway.commitSessionJoin(card.id, requestId(action), action);
      if (!same()) return;
      if (result.response === "waitlisted") {
        const position = result.waitlist_position;
        setStatus(
          `You're on the waitlist${position != null ? ` · position ${position}` : ""}. No game or voice connection was opened.`,
        );
        setFailed(false);
        return;
      }
      const successes: string[] = [];
      const problems: string[] = [];
      if (result.space_id) {
        await gateway.joinGameSpace(result.space_id);
        if (!same()) return;
      }
      if (result.voice && !voiceJoined.current) {
        try {
          await gateway.joinVoice(result.voice.room_id);
          voiceJoined.current = true;
          successes.push("Voice connected.");
        } catch (error) {
          const text = failureText(error, "");
          // The user chose another room or refused the switch: the whole join stops, before any launch.
          if (/cancelled|superseded/i.test(text)) throw error;
          problems.push(`Voice: ${text || "Connection failed"}`);
        }
        if (!same()) return;
      }
      if (result.game && !gameLaunched.current && gateway.launchSessionGame) {
        try {
          successes.push(await gateway.launchSessionGame(result.game));
          gameLaunched.current = true;
        } catch (error) {
          problems.push(`Game: ${failureText(error, "Launch failed")}`);
        }
        if (!same()) return;
      }
      if (result.space_id) {
        await openSpaceDestination(gateway, town, result.space_id);
        if (!same()) return;
      }
      const nothing = !result.game && !result.voice && !result.space_id;
      setStatus(nothing ? "You're Going. Check the session conversation for the plan." : successes.join(" "));
      setProblem(problems.join(" "));
      setFailed(problems.length > 0);
    } catch (error) {
      if (!same()) return;
      setProblem(failureText(error, JOIN_FALLBACK));
      setFailed(true);
    } finally {
      joining.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  /** Check in, +30 minutes, Wrap up, Review memory and Publish: one at a time, then the sessions reload. */
  const act = async (action: () => Promise<unknown>) => {
    if (acting.current) return;
    acting.current = true;
    setActionBusy(true);
    setProblem("");
    try {
      await action();
      await gateway.loadSessions?.();
    } catch (error) {
      if (mounted.current) setProblem(failureText(error, NEEDS_ATTENTION));
    } finally {
      acting.current = false;
      if (mounted.current) setActionBusy(false);
    }
  };

  const openRecap = async () => {
    if (!gateway.readSessionRecap) throw new Error(NEEDS_ATTENTION);
    const draft = await gateway.readSessionRecap(card.id);
    if (!mounted.current) return;
    setRecap(draft);
    setRecapBody(draft.body ?? "");
  };

  const wrapUp = () =>
    act(async () => {
      // A failed end keeps the session as it is: no memory editor for a session that is still running.
      if (!(await gateway.endRally(card.id))) throw new Error(NEEDS_ATTENTION);
      await openRecap();
    });

  const publish = () =>
    act(async () => {
      if (!recap || !gateway.publishSessionRecap) throw new Error(NEEDS_ATTENTION);
      await gateway.publishSessionRecap(card.id, recapBody, recap.revision);
      if (mounted.current) setRecap(null);
    });

  const primaryLabel = busy
    ? "Working…"
    : failed
      ? "Retry join"
      : hostedGame && voice
        ? "Join game + voice"
        : voice
          ? "Join voice"
          : hostedGame
            ? "Join game"
            : "I'm Going";

  const secondary = (
    <div className="session-actions">
      {joinable && hostedGame && voice ? (
        <>
          <button type="button" className="secondary-button" disabled={busy} onClick={() => void join("game")}>
            Game only
          </button>
          <button type="button" className="secondary-button" disabled={busy} onClick={() => void join("voice")}>
            Voice only
          </button>
        </>
      ) : null}
      {joinable && card.my_response === "going" ? (
        <button
          type="button"
          className="secondary-button"
          disabled={actionBusy}
          onClick={() => void act(() => gateway.checkInCrossroadsEvent(card.id))}
        >
          Check in
        </button>
      ) : null}
      {card.feed_post_id ? (
        <button
          type="button"
          className="secondary-button"
          onClick={() =>
            void openFeedDestination(gateway, card.town_id, card.feed_post_id as string).catch((error: unknown) =>
              notice(failureText(error, "This action needs attention")),
            )
          }
        >
          Conversation
        </button>
      ) : null}
      {manageableRally ? (
        <>
          <button
            type="button"
            className="secondary-button"
            disabled={actionBusy}
            onClick={() =>
              void act(async () => {
                if (!gateway.extendSession) throw new Error(NEEDS_ATTENTION);
                await gateway.extendSession(card.id);
              })
            }
          >
            +30 minutes
          </button>
          <button type="button" className="secondary-button" disabled={actionBusy} onClick={() => void wrapUp()}>
            Wrap up
          </button>
        </>
      ) : null}
      {card.recap_available && !card.recap_published && card.can_manage ? (
        <button type="button" className="secondary-button" disabled={actionBusy} onClick={() => void act(openRecap)}>
          Review memory
        </button>
      ) : null}
    </div>
  );

  const destination = card.destination_label ?? "";
  const voiceName = voice ? `${destination ? " · " : ""}${card.voice_room_name || "Table voice"}` : "";

  return (
    <article
      className={spotlight ? "connected-session-card sw-session-card" : "connected-session-card"}
      data-session-id={card.id}
    >
      <header>
        <span className={`session-phase phase-${card.phase}`}>{card.phase}</span>
        <small>
          {card.town_name} · {card.host_name}
        </small>
      </header>
      <h3>{card.title}</h3>
      {destination || voiceName ? (
        <p className="session-destination">
          {destination}
          {voiceName}
        </p>
      ) : null}
      <p className="session-time">{formatWindow(card.starts_at, card.ends_at)}</p>
      <p className="session-counts">{sessionCountsLine(card)}</p>
      {joinable ? (
        <button type="button" className="primary-button" disabled={busy} onClick={() => void join("all")}>
          {primaryLabel}
        </button>
      ) : null}
      {spotlight ? (
        <details className="session-more">
          <summary>Session details & other actions</summary>
          {secondary}
        </details>
      ) : (
        secondary
      )}
      {status ? (
        <p className="session-status" role="status">
          {status}
        </p>
      ) : null}
      {problem ? (
        <p className="sw-error" role="alert">
          {problem}
        </p>
      ) : null}
      {recap ? (
        <Modal title="What should we remember?" eyebrow="PRIVATE DRAFT · NOT YET SHARED" onClose={() => setRecap(null)}>
          <p>
            {recap.checked_in_count} checked in. World save: {recap.save_verification}. No voice or private chat was
            recorded.
          </p>
          <textarea
            aria-label="Session memory"
            rows={6}
            maxLength={RECAP_LIMIT}
            value={recapBody}
            onChange={(event) => setRecapBody(event.target.value)}
          />
          {problem ? (
            <p className="sw-error" role="alert">
              {problem}
            </p>
          ) : null}
          <div className="modal-actions">
            <button
              type="button"
              className="primary-button"
              disabled={actionBusy || !recapBody.trim()}
              onClick={() => void publish()}
            >
              Publish to {card.town_name}
            </button>
          </div>
        </Modal>
      ) : null}
    </article>
  );
}
