// The party of an open table: every member's table identity, and the form for one's own.
import { useState } from "react";
import type { GatewayState } from "../../gateway";
import { useAction } from "../../kit";
import { roleLabel } from "./rules";
import type { TablePanelProps } from "./tablePanel";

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
