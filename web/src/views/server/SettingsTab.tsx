// The owner's curated game settings, saved behind the world-safety lock and a typed confirmation.
import { useState } from "react";
import { disruptiveLockReason } from "./gameSafety";
import { catalogEntryOf, type TabProps } from "./tabs";

interface SchemaField {
  label?: string;
  kind?: string;
  choices?: unknown[];
  minimum?: number;
  maximum?: number;
  default?: unknown;
  impact?: string;
}

export function GameSettingField({
  name,
  field,
  value,
  onChange,
}: {
  name: string;
  field: SchemaField;
  value: unknown;
  onChange: (value: unknown) => void;
}) {
  const shown = value === undefined ? field.default : value;
  const text = shown === undefined || shown === null ? "" : String(shown);
  let control;
  if (field.kind === "choice") {
    const choices = Array.isArray(field.choices) ? field.choices : [];
    control = (
      <select
        value={text}
        onChange={(event) => {
          const chosen = choices.find((choice) => String(choice) === event.target.value);
          onChange(chosen === undefined ? event.target.value : chosen);
        }}
      >
        {choices.map((choice) => (
          <option key={String(choice)} value={String(choice)}>
            {String(choice)}
          </option>
        ))}
      </select>
    );
  } else if (field.kind === "integer") {
    control = (
      <input
        type="number"
        value={text}
        min={field.minimum}
        max={field.maximum}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    );
  } else {
    control = <input value={text} onChange={(event) => onChange(event.target.value)} />;
  }
  return (
    <label className="game-setting-field">
      <span>
        {field.label ?? name}
        {field.impact === "reset" ? <em>WORLD RESET</em> : null}
      </span>
      {control}
      <small>{name}</small>
    </label>
  );
}

export function GameSettingsTab({
  server,
  gateway,
  notice,
  busy,
  act,
  townName,
  edited,
  setEdited,
}: TabProps & {
  townName: string;
  edited: Record<string, unknown>;
  setEdited: (values: Record<string, unknown>) => void;
}) {
  const schema = (
    server.settingsSchema && typeof server.settingsSchema === "object" ? server.settingsSchema : {}
  ) as Record<string, SchemaField>;
  const entries = Object.entries(schema);
  const entry = catalogEntryOf(server);
  const lock = disruptiveLockReason(server);
  const [confirmation, setConfirmation] = useState("");
  const resetOffered = entry?.capabilities?.world_reset === true || server.templateSlug === "7-days-to-die";

  async function publish() {
    await act(async () => {
      const plan = await gateway.planGameSettings(edited);
      if (plan.impact === "reset") throw new Error("World fields changed. Use the protected Reset world action below.");
      if (
        !window.confirm(`Create a snapshot and restart? Estimated downtime ${plan.estimatedDowntimeSeconds} seconds.`)
      )
        return null;
      await gateway.applyGameSettings(plan.values as Record<string, unknown>);
      notice("Settings revision queued");
      return null;
    }, "");
  }

  if (!entries.length && !resetOffered) {
    return (
      <div className="server-empty-tab">
        <strong>Settings schema is awaiting the node catalog.</strong>
        <p>Quillora will not expose raw XML or guessed controls.</p>
      </div>
    );
  }
  return (
    <div className="game-settings">
      {entries.length ? (
        <>
          <header>
            <span className="eyebrow">CURATED {(entry?.displayName ?? "GAME").toUpperCase()} SETTINGS</span>
            <strong>Safe choices, validated before the server is touched.</strong>
            <span>Revision {server.settingsRevision ?? "—"}</span>
          </header>
          <div className="game-settings-grid">
            {entries.map(([name, field]) => (
              <GameSettingField
                key={name}
                name={name}
                field={field}
                value={edited[name]}
                onChange={(value) => setEdited({ ...edited, [name]: value })}
              />
            ))}
          </div>
          <footer>
            <p>Publishing creates a verified snapshot and rolls back failed health checks.{lock ? ` ${lock}` : ""}</p>
            <button
              type="button"
              className="primary-button"
              title={lock}
              disabled={busy || !!lock}
              onClick={() => void publish()}
            >
              Review and publish
            </button>
          </footer>
        </>
      ) : (
        <div className="server-empty-tab">
          <strong>Settings schema is awaiting the node catalog.</strong>
          <p>Quillora will not expose raw XML or guessed controls.</p>
        </div>
      )}
      {resetOffered ? (
        <div className="world-reset">
          <label>
            Type {townName} to reset this world. A protected snapshot is created first.
            <input value={confirmation} onChange={(event) => setConfirmation(event.target.value)} />
          </label>
          <button
            type="button"
            className="danger-button"
            title={lock}
            disabled={busy || !!lock || confirmation !== townName}
            onClick={() => {
              if (confirmation !== townName) return;
              void act(() => gateway.resetGameWorld(confirmation, edited), "Protected world reset queued");
            }}
          >
            Reset world…
          </button>
        </div>
      ) : null}
    </div>
  );
}
