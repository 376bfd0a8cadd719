// The panels of an open campaign table: sessions with dice and initiative, the log with its commands,
// the party and the handouts. Each reports through `notice` and asks the page to refresh the table.
import { ChevronRight, Dices, FileText, Loader2, Map as MapIcon, ScrollText, X } from "lucide-react";
import { useState } from "react";
import type { CampaignTable, TableLogEntry, TableResource } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { relativeTime, useAction } from "../../kit";
import { parseTableEntry, roleLabel, rollResultText, spaceSentences } from "./rules";

export interface TablePanelProps {
  table: CampaignTable;
  gateway: ViewGateway;
  notice: (message: string) => void;
  refresh: () => void;
}

const VISIBILITY_LABEL: Record<string, string> = { public: "Everyone at the Table", self: "Only me", gm: "GM notes" };

export function TableLogEntryView({ entry }: { entry: TableLogEntry }) {
  const dice = rollResultText(entry.payload);
  return (
    <article className={`table-log-entry${entry.kind === "roll" ? " is-roll" : ""}`}>
      <span className="table-initial" aria-hidden="true">
        {(entry.authorName[0] ?? "?").toUpperCase()}
      </span>
      <div>
        <p className="table-log-meta">
          <strong>{entry.authorName}</strong> · {relativeTime(entry.createdAt)} ·{" "}
          {VISIBILITY_LABEL[entry.visibility] ?? entry.visibility}
        </p>
        <p className="table-log-body">{entry.body}</p>
        {dice !== null && <p className="table-log-dice">{dice}</p>}
      </div>
    </article>
  );
}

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

const EXAMPLES = [
  "/roll 1d20",
  "/scene The hidden gate",
  "/choose north | south",
  "/coin",
  "/remind Check the sigil",
  "/recap The party found…",
];

export function TableCommandBar({
  table,
  gateway,
  canWrite,
  canGm,
  notice,
  refresh,
}: TablePanelProps & { canWrite: boolean; canGm: boolean }) {
  const [text, setText] = useState("");
  const [visibility, setVisibility] = useState("public");
  const saving = useAction(notice);
  const id = table.space.id;

  const save = () =>
    saving.run(
      async () => {
        if (!text.trim()) return;
        const parsed = parseTableEntry(text);
        if (parsed.kind === "unknown") throw new Error(spaceSentences.unknownCommand);
        if (parsed.kind === "roll") await gateway.rollGameSpaceDice(id, parsed.argument, visibility);
        else if (parsed.kind === "command")
          await gateway.runGameSpaceCommand(id, parsed.command, parsed.argument, visibility);
        else await gateway.postGameSpaceLog(id, { body: parsed.body, visibility });
        setText("");
        refresh();
      },
      { fallback: "The log entry could not be saved" },
    );

  return (
    <div className="table-log-layout">
      <div className="table-log">
        {table.log.items.length === 0 ? (
          <p className="muted">The first useful note starts the campaign memory.</p>
        ) : (
          table.log.items.map((entry) => <TableLogEntryView key={entry.id} entry={entry} />)
        )}
      </div>
      {canWrite && (
        <div className="table-card table-composer">
          <textarea
            aria-label="Table log entry"
            placeholder="Record a decision—or type / for Virorevadav…"
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
          <div className="table-examples">
            {EXAMPLES.map((example) => (
              <button key={example} type="button" onClick={() => setText(example)}>
                {example}
              </button>
            ))}
          </div>
          <select
            aria-label="Who can see this entry"
            value={visibility}
            onChange={(event) => setVisibility(event.target.value)}
          >
            <option value="public">Everyone at the Table</option>
            <option value="self">Only me</option>
            {canGm && <option value="gm">GM notes</option>}
          </select>
          <button
            type="button"
            className="primary-button"
            disabled={saving.busy || !text.trim()}
            onClick={() => void save()}
          >
            Save to log
          </button>
        </div>
      )}
    </div>
  );
}

export function TablePartyPanel({ table, state, gateway, notice, refresh }: TablePanelProps & { state: GatewayState }) {
  const me = table.members.find((member) => member.userId === state.currentProfileId);
  const [character, setCharacter] = useState(me?.characterName ?? "");
  const [summary, setSummary] = useState(me?.characterSummary ?? "");
  const saving = useAction(notice);
  const save = () =>
    saving.run(
      async () => {
        if (!me) return;
        await gateway.updateGameSpaceMember(table.space.id, me.userId, {
          role: me.role,
          characterName: character,
          characterSummary: summary,
        });
        refresh();
        notice("Table identity saved");
      },
      { fallback: "Identity could not be saved" },
    );
  return (
    <div className="table-cards-layout">
      <div className="table-cards">
        {table.members.map((member) => (
          <article
            key={member.id}
            className="table-card table-member"
            style={{ ["--member-accent" as string]: member.accent }}
          >
            <span className="table-initial is-outlined" aria-hidden="true">
              {((member.characterName || member.displayName)[0] ?? "?").toUpperCase()}
            </span>
            <div>
              <strong>{member.characterName || member.displayName}</strong>
              <p className="muted">
                {member.characterName ? `${member.displayName} · ${roleLabel(member.role)}` : roleLabel(member.role)}
              </p>
              <p>{member.characterSummary || "Character details can stay light until they matter."}</p>
            </div>
          </article>
        ))}
      </div>
      {me && (
        <div className="table-card table-editor">
          <p className="eyebrow">YOUR TABLE IDENTITY</p>
          <label>
            <span>Character name</span>
            <input value={character} onChange={(event) => setCharacter(event.target.value)} />
          </label>
          <label>
            <span>Class, role, pronouns, or one useful line</span>
            <input value={summary} onChange={(event) => setSummary(event.target.value)} />
          </label>
          <button type="button" className="primary-button" disabled={saving.busy} onClick={() => void save()}>
            Save identity
          </button>
        </div>
      )}
    </div>
  );
}

function ResourceIcon({ kind }: { kind: string }) {
  if (kind === "map") return <MapIcon size={18} aria-hidden="true" />;
  if (kind === "rules") return <FileText size={18} aria-hidden="true" />;
  return <ScrollText size={18} aria-hidden="true" />;
}

export function TableHandoutsPanel({
  table,
  gateway,
  canManage,
  notice,
  refresh,
  openLink,
}: TablePanelProps & { canManage: boolean; openLink: (url: string) => Promise<boolean> }) {
  const [label, setLabel] = useState("");
  const [url, setUrl] = useState("");
  const [body, setBody] = useState("");
  const saving = useAction(notice);
  const id = table.space.id;
  const ready = !!label.trim() && (!!url.trim() || !!body.trim());

  const add = () =>
    saving.run(
      async () => {
        if (!ready) return;
        await gateway.addGameSpaceResource(id, {
          kind: body.trim() ? "handout" : "link",
          label: label.trim(),
          url: url.trim(),
          body: body.trim(),
        });
        setLabel("");
        setUrl("");
        setBody("");
        refresh();
      },
      { fallback: "The handout could not be saved" },
    );

  const remove = async (resource: TableResource) => {
    try {
      await gateway.deleteGameSpaceResource(id, resource.id);
      refresh();
    } catch (error) {
      notice(failureText(error, "The handout could not be removed"));
    }
  };

  const open = async (link: string) => {
    try {
      await openLink(link);
    } catch (error) {
      notice(failureText(error, "The link could not open"));
    }
  };

  return (
    <div className="table-cards-layout">
      <div className="table-cards">
        {table.resources.length === 0 && <p className="muted">Handouts, rules, and maps will wait here.</p>}
        {table.resources.map((resource) => (
          <article key={resource.id} className="table-card table-resource">
            <ResourceIcon kind={resource.kind} />
            <div>
              <strong>{resource.label}</strong>
              {resource.body && <p>{resource.body}</p>}
              {resource.url && (
                <button type="button" className="link-button" onClick={() => void open(resource.url)}>
                  Open resource
                </button>
              )}
            </div>
            {canManage && (
              <button
                type="button"
                className="icon-button"
                aria-label={`Remove ${resource.label}`}
                onClick={() => void remove(resource)}
              >
                <X size={15} aria-hidden="true" />
              </button>
            )}
          </article>
        ))}
      </div>
      {canManage && (
        <div className="table-card table-editor">
          <p className="eyebrow">ADD A SAFE RESOURCE</p>
          <label>
            <span>Label</span>
            <input value={label} onChange={(event) => setLabel(event.target.value)} />
          </label>
          <label>
            <span>HTTPS link (optional)</span>
            <input value={url} inputMode="url" onChange={(event) => setUrl(event.target.value)} />
          </label>
          <label>
            <span>Handout text (optional)</span>
            <textarea value={body} onChange={(event) => setBody(event.target.value)} />
          </label>
          <button type="button" className="primary-button" disabled={saving.busy || !ready} onClick={() => void add()}>
            Add resource
          </button>
        </div>
      )}
    </div>
  );
}
