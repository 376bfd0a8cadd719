// The inspector's forms: a scene's settings and a token's editor. Both start fresh for every scene or token.
import { useState } from "react";
import type { CampaignTable, TabletopScene, TabletopToken } from "../../../community/records";

export const GRID_SIZES = [25, 40, 50, 64, 80, 100, 128] as const;
export const TOKEN_SIZES = [24, 48, 96, 144, 192] as const;
export const SCENE_LIMITS = { width: [320, 4096], height: [240, 4096], name: 80 } as const;
export const TOKEN_LIMITS = { name: 60, status: 40 } as const;

const within = (value: number, [low, high]: readonly [number, number]) =>
  Number.isInteger(value) && value >= low && value <= high;

export function SceneSettingsForm({
  scene,
  disabled,
  onSave,
  onDelete,
}: {
  scene: TabletopScene;
  disabled: boolean;
  onSave: (fields: Partial<TabletopScene>) => void;
  onDelete: () => void;
}) {
  const [name, setName] = useState(scene.name);
  const [width, setWidth] = useState(String(scene.width));
  const [height, setHeight] = useState(String(scene.height));
  const [confirming, setConfirming] = useState(false);
  const [problem, setProblem] = useState("");

  const save = () => {
    const w = Number(width);
    const h = Number(height);
    if (!within(w, SCENE_LIMITS.width) || !within(h, SCENE_LIMITS.height)) {
      setProblem("Width must be 320–4096 and height 240–4096.");
      return;
    }
    setProblem("");
    onSave({ name: name.trim(), width: w, height: h });
  };

  return (
    <details className="tt-group">
      <summary>Scene settings</summary>
      <label className="tt-field">
        <span>Scene name</span>
        <input value={name} maxLength={SCENE_LIMITS.name} onChange={(event) => setName(event.target.value)} />
      </label>
      <div className="tt-pair">
        <label className="tt-field">
          <span>Width</span>
          <input type="number" min={320} max={4096} value={width} onChange={(event) => setWidth(event.target.value)} />
        </label>
        <label className="tt-field">
          <span>Height</span>
          <input
            type="number"
            min={240}
            max={4096}
            value={height}
            onChange={(event) => setHeight(event.target.value)}
          />
        </label>
      </div>
      {problem && (
        <p className="tt-hint" role="alert">
          {problem}
        </p>
      )}
      <button type="button" disabled={disabled || !name.trim()} onClick={save}>
        Save scene settings
      </button>
      {confirming ? (
        <div className="tt-confirm">
          <p>
            Delete this scene and its tokens? Export first to keep a copy. Uploaded images remain in Images &amp;
            storage. This cannot be undone.
          </p>
          <button type="button" className="is-danger" disabled={disabled} onClick={onDelete}>
            Confirm delete scene
          </button>
          <button type="button" onClick={() => setConfirming(false)}>
            Keep scene
          </button>
        </div>
      ) : (
        <button type="button" onClick={() => setConfirming(true)}>
          Delete scene…
        </button>
      )}
    </details>
  );
}

export function TokenEditor({
  token,
  table,
  gm,
  disabled,
  onSave,
  onDelete,
  onUpload,
}: {
  token: TabletopToken;
  table: Pick<CampaignTable, "members">;
  gm: boolean;
  disabled: boolean;
  onSave: (fields: Partial<TabletopToken>) => void;
  onDelete: () => void;
  onUpload: (file: File) => void;
}) {
  const [name, setName] = useState(token.name);
  const [ownerId, setOwnerId] = useState(token.ownerId ?? "");
  const [status, setStatus] = useState(token.status);
  const [size, setSize] = useState(token.size);
  const [color, setColor] = useState(token.color);
  const [hidden, setHidden] = useState(token.hidden);

  if (!gm) {
    return (
      <p className="tt-hint">
        {token.status || "No conditions"} · {token.ownerId ? "Player-controlled" : "GM-controlled"}. Select your token
        and use arrows or drag to move.
      </p>
    );
  }
  const players = table.members.filter((member) => member.role !== "spectator");
  return (
    <div className="tt-group">
      <label className="tt-field">
        <span>Name</span>
        <input value={name} maxLength={TOKEN_LIMITS.name} onChange={(event) => setName(event.target.value)} />
      </label>
      <label className="tt-field">
        <span>Controlled by</span>
        <select value={ownerId} onChange={(event) => setOwnerId(event.target.value)}>
          <option value="">GM only</option>
          {players.map((member) => (
            <option key={member.userId} value={member.userId}>
              {member.characterName || member.displayName}
            </option>
          ))}
        </select>
      </label>
      <label className="tt-field">
        <span>Condition / note</span>
        <input
          value={status}
          maxLength={TOKEN_LIMITS.status}
          placeholder="Poisoned, concentrating…"
          onChange={(event) => setStatus(event.target.value)}
        />
      </label>
      <div className="tt-pair">
        <label className="tt-field">
          <span>Size</span>
          <select value={size} onChange={(event) => setSize(Number(event.target.value))}>
            {TOKEN_SIZES.map((value) => (
              <option key={value} value={value}>
                {value} px
              </option>
            ))}
          </select>
        </label>
        <label className="tt-field">
          <span>Token color</span>
          <input type="color" value={color} onChange={(event) => setColor(event.target.value)} />
        </label>
      </div>
      <label className="tt-check">
        <input type="checkbox" checked={hidden} onChange={(event) => setHidden(event.target.checked)} />
        GM only (not sent to players)
      </label>
      <button
        type="button"
        className="tt-save"
        disabled={disabled || !name.trim()}
        onClick={() => onSave({ name: name.trim(), ownerId: ownerId || null, color, status, hidden, size })}
      >
        Save token
      </button>
      <label className="tt-field">
        <span>Token picture</span>
        <input
          type="file"
          accept="image/png,image/jpeg,image/webp"
          disabled={disabled}
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = "";
            if (file) onUpload(file);
          }}
        />
      </label>
      <button type="button" className="is-danger" disabled={disabled} onClick={onDelete}>
        Remove token (undo available)
      </button>
    </div>
  );
}
