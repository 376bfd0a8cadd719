// The "At the table" panel of an open campaign table: the dice roller, the next or live session with its
// answers, and the initiative tracker.
import { ChevronRight, Dices, Loader2 } from "lucide-react";
import { useState } from "react";
import type { GatewayState } from "../../gateway";
import { useAction } from "../../kit";
import type { TablePanelProps } from "./tablePanel";

export function TableSessionPanel({
  table,
  state,
  gateway,
  can,
  notice,
  refresh,
  onSchedule,
}: TablePanelProps & { state: GatewayState; can: (permission: string) => boolean; onSchedule: () => void }) {
  const id = table.space.id;
  const [dice, setDice] = useState("1d20");
  const [name, setName] = useState("");
  const [score, setScore] = useState("10");
  const rolling = useAction(notice);
  const acting = useAction(notice);
  const session = table.space.nextSession;
  const live = session?.state === "live";
  const me = state.currentProfileId;
  const rolls = table.log.items.filter((entry) => entry.kind === "roll").slice(0, 3);
  const tracker = table.initiative;

  const act = (work: () => Promise<unknown>, fallback: string, done?: string) =>
    acting.run(
      async () => {
        await work();
        refresh();
      },
      { success: done, fallback },
    );

  const roll = () =>
    rolling.run(
      async () => {
        await gateway.rollGameSpaceDice(id, dice, "public");
        notice(`${dice} rolled at the Table`);
        refresh();
      },
      { fallback: "Virorevadav could not roll" },
    );

  return (
    <div className="table-session-panel">
      <section className="table-card table-at">
        <p className="eyebrow">AT THE TABLE</p>
        <h3>{table.space.currentScene || "Ready for the next scene"}</h3>
        <div className="table-dice-row">
          <Dices size={22} aria-hidden="true" />
          <div>
            <strong>Virorevadav</strong>
            <small>The Table’s dice roller: everyone at the Table sees each roll.</small>
            <small>Bounded server roll · no eval or arbitrary bot access</small>
          </div>
          <input aria-label="Dice expression" value={dice} onChange={(event) => setDice(event.target.value)} />
          <button type="button" disabled={rolling.busy || !can("manage_rolls")} onClick={() => void roll()}>
            {rolling.busy ? <Loader2 className="spin" size={16} aria-label="Rolling" /> : "Roll"}
          </button>
        </div>
        {rolls.map((entry) => (
          <p key={entry.id} className="table-roll-line">
            <strong>{entry.authorName}</strong> {entry.body}
          </p>
        ))}
      </section>

      <section className="table-card">
        <div className="table-card-head">
          <p className="eyebrow">{live ? "LIVE SESSION" : "NEXT SESSION"}</p>
          {can("manage_sessions") && !live && (
            <button type="button" className="secondary-button" onClick={onSchedule}>
              Plan
            </button>
          )}
        </div>
        {session ? (
          <>
            <h3>{session.title}</h3>
            <p className="muted">{new Date(session.startsAt).toLocaleString()}</p>
            <p className="muted">{session.description || `${session.going.length} already in.`}</p>
            <div className="table-going">
              {session.going.slice(0, 6).map((member) => (
                <span key={member} className="table-initial">
                  {(member[0] ?? "?").toUpperCase()}
                </span>
              ))}
              <span>{session.going.length} going</span>
            </div>
            <div className="table-actions">
              <button
                type="button"
                aria-pressed={session.going.includes(me)}
                disabled={acting.busy}
                onClick={() =>
                  void act(
                    () => gateway.rsvpGameSpaceSession(id, session.id, "going"),
                    "Your response could not be saved",
                  )
                }
              >
                I’m in
              </button>
              <button
                type="button"
                aria-pressed={session.maybe.includes(me)}
                disabled={acting.busy}
                onClick={() =>
                  void act(
                    () => gateway.rsvpGameSpaceSession(id, session.id, "maybe"),
                    "Your response could not be saved",
                  )
                }
              >
                Maybe
              </button>
              {can("manage_sessions") && !live && (
                <button
                  type="button"
                  disabled={acting.busy}
                  onClick={() =>
                    void act(
                      () => gateway.startGameSpaceSession(id, session.id),
                      "The session could not start",
                      `${session.title} is live`,
                    )
                  }
                >
                  Start session
                </button>
              )}
              {can("manage_sessions") && live && (
                <button
                  type="button"
                  disabled={acting.busy}
                  onClick={() =>
                    void act(
                      () => gateway.wrapGameSpaceSession(id, session.id),
                      "The session could not wrap",
                      "Session wrapped. Its private memory draft is ready in History.",
                    )
                  }
                >
                  Wrap &amp; recap
                </button>
              )}
            </div>
          </>
        ) : (
          <>
            <p className="muted">No date is holding the group together yet.</p>
            <button type="button" className="secondary-button" onClick={onSchedule}>
              Plan the next session
            </button>
          </>
        )}
      </section>

      <section className="table-card">
        <div className="table-card-head">
          <p className="eyebrow">INITIATIVE</p>
          {tracker && <span className="eyebrow">ROUND {tracker.roundNumber}</span>}
        </div>
        {tracker ? (
          <>
            <ol className="table-initiative">
              {tracker.entries.map((entry) => (
                <li key={entry.id} className={entry.current ? "is-current" : ""}>
                  <strong>{entry.score}</strong>
                  <span>{entry.name}</span>
                  <small>
                    {entry.current ? (
                      <>
                        Taking a turn <ChevronRight size={14} aria-hidden="true" />
                      </>
                    ) : (
                      `Position ${entry.position + 1}`
                    )}
                  </small>
                </li>
              ))}
            </ol>
            {can("manage_initiative") && (
              <div className="table-initiative-form">
                <input
                  aria-label="Character or creature"
                  placeholder="Character or creature"
                  value={name}
                  onChange={(event) => setName(event.target.value)}
                />
                <input
                  aria-label="Initiative score"
                  type="number"
                  value={score}
                  onChange={(event) => setScore(event.target.value)}
                />
                <button
                  type="button"
                  disabled={acting.busy}
                  onClick={() => {
                    const trimmed = name.trim();
                    if (!trimmed) return;
                    void act(async () => {
                      await gateway.addGameSpaceInitiativeEntry(id, {
                        ownerUserId: state.currentProfileId,
                        name: trimmed,
                        score: Number(score) || 0,
                      });
                      setName("");
                    }, "That turn could not be added");
                  }}
                >
                  Add turn
                </button>
                <button
                  type="button"
                  disabled={acting.busy || tracker.entries.length === 0}
                  onClick={() => void act(() => gateway.advanceGameSpaceInitiative(id), "Next turn failed")}
                >
                  Next turn
                </button>
              </div>
            )}
          </>
        ) : (
          <>
            <p className="muted">Start only when the scene needs turns.</p>
            {can("manage_initiative") && (
              <button
                type="button"
                className="secondary-button"
                disabled={acting.busy}
                onClick={() =>
                  void act(() => gateway.startGameSpaceInitiative(id, "Initiative"), "Initiative could not start")
                }
              >
                Start initiative
              </button>
            )}
          </>
        )}
      </section>
    </div>
  );
}
