// The campaign log of an open table: its entries, and the composer that saves a note or runs a command.
import { useState } from "react";
import type { TableLogEntry } from "../../community/records";
import { relativeTime, useAction } from "../../kit";
import { parseTableEntry, rollResultText, spaceSentences } from "./rules";
import type { TablePanelProps } from "./tablePanel";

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
