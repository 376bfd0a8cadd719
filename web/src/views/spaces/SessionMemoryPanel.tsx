// The History tab: the table's sessions, the private memory of a wrapped session (text, chosen moments
// and handouts, a vote on the date to return, publishing to the Town Journal) and the private canary with
// its per-session field report.
import { Loader2, ScrollText } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { CampaignTable, CanaryEvidence, SessionMemory, TableSession } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { ErrorLine, Modal, relativeTime } from "../../kit";
import { useFormSubmit } from "./actions";
import { canaryPercent, monthShort, sessionsLatestFirst } from "./rules";

export const MEMORY_LIMIT = 8000;
export const NOTES_LIMIT = 2000;
export const PUBLISH_QUESTION =
  "Publish this approved memory to the Town Journal? The private draft will remain editable in History.";

export interface EvidenceForm {
  joinLatency: string;
  crashes: number;
  roomSwitchFailures: number;
  reconnectFailures: number;
  externalChatNeeded: boolean;
  externalDiceBotNeeded: boolean;
  externalInitiativeNeeded: boolean;
  contextUnderMinute: boolean;
  notes: string;
}

export function evidenceForm(existing?: CanaryEvidence): EvidenceForm {
  return {
    joinLatency: existing?.joinLatencyMs === undefined ? "" : String(existing.joinLatencyMs),
    crashes: existing?.crashes ?? 0,
    roomSwitchFailures: existing?.roomSwitchFailures ?? 0,
    reconnectFailures: existing?.reconnectFailures ?? 0,
    externalChatNeeded: existing?.externalChatNeeded ?? false,
    externalDiceBotNeeded: existing?.externalDiceBotNeeded ?? false,
    externalInitiativeNeeded: existing?.externalInitiativeNeeded ?? false,
    contextUnderMinute: existing?.contextUnderMinute ?? false,
    notes: existing?.notes ?? "",
  };
}

/** What the field report sends: an empty join time is left out; the counters the form lacks are kept. */
export function evidencePayload(
  sessionId: string,
  form: EvidenceForm,
  existing?: CanaryEvidence,
): Partial<CanaryEvidence> & { sessionId: string } {
  const payload: Partial<CanaryEvidence> & { sessionId: string } = {
    sessionId,
    crashes: form.crashes,
    roomSwitchFailures: form.roomSwitchFailures,
    reconnectFailures: form.reconnectFailures,
    externalChatNeeded: form.externalChatNeeded,
    externalDiceBotNeeded: form.externalDiceBotNeeded,
    externalInitiativeNeeded: form.externalInitiativeNeeded,
    contextUnderMinute: form.contextUnderMinute,
    permissionDenials: existing?.permissionDenials ?? 0,
    unsafeLinkRejections: existing?.unsafeLinkRejections ?? 0,
    abandonedCreations: existing?.abandonedCreations ?? 0,
    notes: form.notes,
  };
  if (form.joinLatency.trim() !== "") payload.joinLatencyMs = Number(form.joinLatency);
  return payload;
}

const toggle = (ids: string[], id: string) => (ids.includes(id) ? ids.filter((entry) => entry !== id) : [...ids, id]);

export function CanaryReportDialog({
  table,
  session,
  existing,
  gateway,
  onClose,
  onSaved,
}: {
  table: CampaignTable;
  session: TableSession;
  existing?: CanaryEvidence;
  gateway: ViewGateway;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [form, setForm] = useState(() => evidenceForm(existing));
  const { saving, error, submit } = useFormSubmit("Evidence could not be saved");
  const set = <K extends keyof EvidenceForm>(key: K, value: EvidenceForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const count = (key: "crashes" | "roomSwitchFailures" | "reconnectFailures", label: string) => (
    <label>
      <span>{label}</span>
      <input
        type="number"
        min={0}
        value={form[key]}
        onChange={(event) => set(key, Math.max(0, Number(event.target.value) || 0))}
      />
    </label>
  );
  const flag = (
    key: "externalChatNeeded" | "externalDiceBotNeeded" | "externalInitiativeNeeded" | "contextUnderMinute",
    label: string,
  ) => (
    <label className="table-check">
      <input type="checkbox" checked={form[key]} onChange={(event) => set(key, event.target.checked)} />
      {label}
    </label>
  );

  const save = () =>
    submit(async () => {
      await gateway.recordGameSpaceCanarySession(table.space.id, evidencePayload(session.id, form, existing));
      onSaved();
    });

  return (
    <Modal title="Record real-session evidence" eyebrow={`${session.title.toUpperCase()} · PRIVATE`} onClose={onClose}>
      <div className="table-dialog">
        <p className="muted">Record what happened—not a player score.</p>
        <label>
          <span>Join-to-voice time (ms)</span>
          <input
            type="number"
            min={0}
            value={form.joinLatency}
            onChange={(event) => set("joinLatency", event.target.value)}
          />
        </label>
        <div className="table-dialog-pair">
          {count("crashes", "Crashes")}
          {count("roomSwitchFailures", "Room-switch failures")}
          {count("reconnectFailures", "Reconnect failures")}
        </div>
        <fieldset>
          <legend>Outside fallback needed?</legend>
          {flag("externalChatNeeded", "External text chat")}
          {flag("externalDiceBotNeeded", "External dice bot")}
          {flag("externalInitiativeNeeded", "External initiative tool")}
        </fieldset>
        {flag("contextUnderMinute", "A returning player had context in under one minute")}
        <label>
          <span>What helped or got in the way?</span>
          <textarea maxLength={NOTES_LIMIT} value={form.notes} onChange={(event) => set("notes", event.target.value)} />
        </label>
        <ErrorLine error={error} />
        <div className="modal-actions">
          <button type="button" className="primary-button" disabled={saving} onClick={() => void save()}>
            {saving && <Loader2 className="spin" size={15} aria-hidden="true" />}
            Save private evidence
          </button>
        </div>
      </div>
    </Modal>
  );
}

export function SessionMemoryPanel({
  table,
  state,
  gateway,
  canManage,
  canPublish,
  notice,
  refresh,
  confirm = (question) => window.confirm(question),
}: {
  table: CampaignTable;
  state: GatewayState;
  gateway: ViewGateway;
  canManage: boolean;
  canPublish: boolean;
  notice: (message: string) => void;
  refresh: () => void;
  confirm?: (question: string) => boolean;
}) {
  const spaceId = table.space.id;
  const [selected, setSelected] = useState<string | null>(null);
  const [memory, setMemory] = useState<SessionMemory | null>(null);
  const [text, setText] = useState("");
  const [moments, setMoments] = useState<string[]>([]);
  const [handouts, setHandouts] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const [evidenceFor, setEvidenceFor] = useState<TableSession | null>(null);
  const selection = useRef<string | null>(null);

  useEffect(() => {
    selection.current = selected;
    setMemory(null);
    if (!selected) return;
    setLoading(true);
    setError("");
    gateway.loadGameSpaceSessionMemory(spaceId, selected).then(
      (loaded) => {
        if (selection.current !== selected) return;
        setMemory(loaded);
        setText(loaded.body);
        setMoments(loaded.selectedLogEntries.map((entry) => entry.id));
        setHandouts(loaded.selectedResources.map((entry) => entry.id));
        setLoading(false);
      },
      (failure: unknown) => {
        if (selection.current !== selected) return;
        setError(failureText(failure, "Session memory is unavailable"));
        setLoading(false);
      },
    );
  }, [gateway, spaceId, selected]);

  const sessions = sessionsLatestFirst(table.sessions);
  const wrapped = sessions.filter((session) => session.state === "wrapped").length;
  const canary = table.canary;
  const recorded = canary?.sessions.length ?? 0;
  const target = canary?.targetSessions ?? 0;
  const percent = canaryPercent(recorded, target);
  const offeredMoments = (memory?.candidateLogEntries ?? []).filter(
    (entry) => entry.visibility === "public" && !entry.deletedAt,
  );
  const offeredHandouts = table.resources.filter((resource) => resource.visibility === "public");
  const current = sessions.find((session) => session.id === selected);

  const save = async () => {
    if (!memory || saving || !text.trim()) return;
    setSaving(true);
    try {
      const saved = await gateway.updateGameSpaceSessionMemory(spaceId, memory.sessionId, {
        body: text,
        selectedLogEntryIds: moments,
        selectedResourceIds: handouts,
        selectedAttachmentIds: memory.selectedAttachments.map((entry) => entry.id),
        selectedMediaAssetIds: memory.selectedMedia.map((entry) => entry.id),
        expectedRevision: memory.revision,
      });
      setMemory(saved);
      setError("");
      notice("Private session memory saved");
    } catch (failure) {
      setError(failureText(failure, "Session memory could not be saved"));
    } finally {
      setSaving(false);
    }
  };

  const publish = async () => {
    if (!memory || saving || !text.trim() || !confirm(PUBLISH_QUESTION)) return;
    setSaving(true);
    try {
      setMemory(await gateway.publishGameSpaceSessionMemory(spaceId, memory.sessionId));
      setError("");
      notice("Session memory published to the Town Journal");
    } catch (failure) {
      setError(failureText(failure, "Session memory could not be published"));
    } finally {
      setSaving(false);
    }
  };

  const vote = async (optionId: string) => {
    if (!memory) return;
    try {
      setMemory(await gateway.voteGameSpaceSessionDate(spaceId, memory.sessionId, optionId));
    } catch (failure) {
      setError(failureText(failure, "That vote could not be saved"));
    }
  };

  const startCanary = async () => {
    try {
      await gateway.startGameSpaceCanary(spaceId);
      refresh();
      notice("Canary started. Only real wrapped sessions count.");
    } catch (failure) {
      notice(failureText(failure, "The canary could not start"));
    }
  };

  return (
    <div className="table-memory">
      <header className="table-memory-head">
        <div>
          <p className="eyebrow">CAMPAIGN MEMORY</p>
          <h3>Enough context to return without homework</h3>
        </div>
        <span className="table-pill">{wrapped} wrapped</span>
      </header>

      <section className="table-card table-canary">
        <p className="eyebrow">PRIVATE CANARY</p>
        {canary ? (
          <>
            <strong>
              {recorded} / {target} real sessions
            </strong>
            <div
              className="table-canary-bar"
              role="progressbar"
              aria-label={`${recorded} of ${target} sessions`}
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(percent)}
            >
              <i style={{ width: `${percent}%` }} />
            </div>
          </>
        ) : (
          <>
            <strong>Four real sessions</strong>
            {canManage && (
              <button type="button" className="secondary-button" onClick={() => void startCanary()}>
                Start canary
              </button>
            )}
          </>
        )}
      </section>

      <div className="table-memory-grid">
        <div className="table-sessions">
          {sessions.length === 0 && <p className="muted">Completed sessions and recaps will collect here.</p>}
          {sessions.map((session) => {
            const isWrapped = session.state === "wrapped";
            const start = new Date(session.startsAt);
            const recap = session.recapId ? state.town.recaps.find((entry) => entry.id === session.recapId) : undefined;
            const line =
              recap?.highlight ||
              session.description ||
              (isWrapped
                ? "Build the shared memory before publishing anything outward."
                : "The party has this night on the calendar.");
            const evidence = canary?.sessions.find((entry) => entry.sessionId === session.id);
            return (
              <div
                key={session.id}
                className={`table-session-row${isWrapped ? " is-wrapped" : ""}${selected === session.id ? " is-selected" : ""}`}
              >
                <button
                  type="button"
                  className="table-session-open"
                  disabled={!isWrapped}
                  aria-pressed={selected === session.id}
                  onClick={() => setSelected(session.id)}
                >
                  <span className="table-date">
                    <strong>{start.getDate()}</strong>
                    <small>{monthShort(start)}</small>
                  </span>
                  <span className="table-session-copy">
                    <small>{session.state.toUpperCase()}</small>
                    <strong>{session.title}</strong>
                    <span>{line}</span>
                    <small>
                      {session.going.length} at the Table
                      {isWrapped && session.wrappedAt
                        ? ` · wrapped ${relativeTime(session.wrappedAt)}`
                        : ` · ${relativeTime(session.startsAt)}`}
                    </small>
                  </span>
                  {recap && <ScrollText size={16} aria-label="Recap" />}
                </button>
                {canary && canManage && isWrapped && (
                  <button type="button" className="secondary-button" onClick={() => setEvidenceFor(session)}>
                    {evidence ? "Evidence saved" : "Record evidence"}
                  </button>
                )}
              </div>
            );
          })}
        </div>

        <section className="table-card table-memory-editor">
          {!selected ? (
            <>
              <p>Select a wrapped session to build its memory.</p>
              <p className="muted">Publishing to the Town is always deliberate.</p>
            </>
          ) : loading ? (
            <p className="muted">Opening private memory…</p>
          ) : !memory ? (
            <p className="form-error" role="alert">
              {error}
            </p>
          ) : (
            <>
              <p className="eyebrow">PRIVATE DRAFT · REVISION {memory.revision}</p>
              <h3>{current?.title}</h3>
              {memory.publishedAt && <p className="muted">Published {relativeTime(memory.publishedAt)}</p>}
              <label>
                <span>What should the party remember?</span>
                <textarea maxLength={MEMORY_LIMIT} value={text} onChange={(event) => setText(event.target.value)} />
              </label>
              <p className="eyebrow">INCLUDE USEFUL TABLE MOMENTS</p>
              <div className="table-picks">
                {offeredMoments.length === 0 && (
                  <p className="muted">No public Table moments are available in this page of the log.</p>
                )}
                {offeredMoments.map((entry) => (
                  <button
                    key={entry.id}
                    type="button"
                    aria-pressed={moments.includes(entry.id)}
                    onClick={() => setMoments((ids) => toggle(ids, entry.id))}
                  >
                    <strong>{entry.authorName}</strong> {entry.body}
                  </button>
                ))}
              </div>
              <p className="eyebrow">INCLUDE HANDOUTS</p>
              <div className="table-picks is-single">
                {offeredHandouts.length === 0 && <p className="muted">No public handouts yet.</p>}
                {offeredHandouts.map((resource) => (
                  <button
                    key={resource.id}
                    type="button"
                    aria-pressed={handouts.includes(resource.id)}
                    onClick={() => setHandouts((ids) => toggle(ids, resource.id))}
                  >
                    <strong>{resource.label}</strong> {resource.body || resource.url}
                  </button>
                ))}
              </div>
              <p className="eyebrow">WHEN SHOULD WE RETURN?</p>
              <div className="table-dates">
                {memory.dateOptions.map((option) => {
                  const at = new Date(option.startsAt);
                  const time = `${at.getHours()}:${String(at.getMinutes()).padStart(2, "0")}`;
                  return (
                    <button
                      key={option.id}
                      type="button"
                      aria-pressed={option.myVote}
                      onClick={() => void vote(option.id)}
                    >
                      <strong>{option.label}</strong>
                      <span>
                        {time} · {option.votes} {option.votes === 1 ? "vote" : "votes"}
                      </span>
                    </button>
                  );
                })}
              </div>
              <ErrorLine error={error} />
              <div className="table-actions">
                <button
                  type="button"
                  className="secondary-button"
                  disabled={saving || !text.trim()}
                  onClick={() => void save()}
                >
                  Save private draft
                </button>
                {canPublish && (
                  <button
                    type="button"
                    className="primary-button"
                    disabled={saving || !text.trim()}
                    onClick={() => void publish()}
                  >
                    {memory.publishedAt ? "Publish updated memory" : "Publish to Town Journal"}
                  </button>
                )}
              </div>
            </>
          )}
        </section>
      </div>

      {evidenceFor && (
        <CanaryReportDialog
          table={table}
          session={evidenceFor}
          existing={canary?.sessions.find((entry) => entry.sessionId === evidenceFor.id)}
          gateway={gateway}
          onClose={() => setEvidenceFor(null)}
          onSaved={() => {
            setEvidenceFor(null);
            refresh();
            notice("Real-session evidence saved privately");
          }}
        />
      )}
    </div>
  );
}
