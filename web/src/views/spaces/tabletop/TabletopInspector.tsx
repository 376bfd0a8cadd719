// The tabletop's inspector: the scene chooser and new scene, then the selected token's editor or the
// scene's settings (map upload, grid, covered areas and drawings), upload progress, images and export.
import { Download, Image as ImageIcon, Plus, X } from "lucide-react";
import { TABLETOP_SCENE_LIMIT, type CampaignTable, type TabletopScene } from "../../../community/records";
import { GRID_SIZES, SceneSettingsForm, TokenEditor } from "./TabletopForms";
import type { TabletopPanelState } from "./useTabletopPanel";

export const IMAGE_LIMIT = 64;

function SceneTools({ panel, scene }: { panel: TabletopPanelState; scene: TabletopScene }) {
  const { editable, change, progress } = panel;
  return (
    <>
      <SceneSettingsForm
        key={scene.id}
        scene={scene}
        disabled={!editable}
        onSave={(fields) => void change({ kind: "scene", sceneId: scene.id, value: fields })}
        onDelete={async () => {
          if (await change({ kind: "delete_scene", sceneId: scene.id })) panel.resetChosen();
        }}
      />
      <label className="tt-field">
        <span>Upload map</span>
        <input
          type="file"
          accept="image/png,image/jpeg,image/webp"
          disabled={!editable || progress !== null}
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = "";
            if (file) void panel.uploadImage(file, "map");
          }}
        />
      </label>
      <p className="tt-hint">PNG, JPEG or WebP · 8 MB input. Maps fit this scene; grid units stay consistent.</p>
      <label className="tt-field">
        <span>Grid size</span>
        <select
          value={scene.grid}
          disabled={!editable}
          onChange={(event) =>
            void change({ kind: "scene", sceneId: scene.id, value: { grid: Number(event.target.value) } })
          }
        >
          {GRID_SIZES.map((size) => (
            <option key={size} value={size}>
              {size} px / square
            </option>
          ))}
        </select>
      </label>
      {(
        [
          ["showGrid", "Show grid"],
          ["snap", "Snap to grid"],
        ] as const
      ).map(([field, label]) => (
        <label key={field} className="tt-check">
          <input
            type="checkbox"
            checked={scene[field]}
            disabled={!editable}
            onChange={(event) =>
              void change({ kind: "scene", sceneId: scene.id, value: { [field]: event.target.checked } })
            }
          />
          {label}
        </label>
      ))}
      {scene.mapAssetId && (
        <button
          type="button"
          disabled={!editable}
          onClick={() => void change({ kind: "scene", sceneId: scene.id, value: { mapAssetId: null } })}
        >
          Remove map from scene
        </button>
      )}
      <details className="tt-group">
        <summary>Covered areas &amp; drawings ({scene.marks.length})</summary>
        <p className="tt-hint">
          Drag to add a rectangle. Covering is visual only: players receive the shared map image. Keep secrets in
          unshared scenes.
        </p>
        {scene.marks.map((mark, index) => (
          <button
            key={mark.id}
            type="button"
            disabled={!editable}
            onClick={() => void change({ kind: "remove_mark", sceneId: scene.id, id: mark.id })}
          >
            {mark.kind === "fog" ? "Reveal area" : "Remove drawing"} {index + 1}
          </button>
        ))}
      </details>
    </>
  );
}

function ImageList({ panel }: { panel: TabletopPanelState }) {
  const { assets, scene, token, editable, change } = panel;
  if (!assets) return null;
  const totalKb = Math.ceil(assets.reduce((sum, asset) => sum + asset.sizeBytes, 0) / 1024);
  return (
    <div className="tt-group tt-images">
      <p className="tt-hint">
        {assets.length} / {IMAGE_LIMIT} images · {totalKb} KB. Included in Town storage.
      </p>
      {assets.map((asset, index) => (
        <div key={asset.id} className="tt-image-row">
          <span>
            Image {index + 1} · {asset.width}×{asset.height}
          </span>
          <button
            type="button"
            disabled={!scene || !editable}
            onClick={() => scene && void change({ kind: "scene", sceneId: scene.id, value: { mapAssetId: asset.id } })}
          >
            Use as map
          </button>
          <button
            type="button"
            disabled={!token || !editable}
            onClick={() =>
              scene &&
              token &&
              void change({ kind: "token", sceneId: scene.id, id: token.id, value: { assetId: asset.id } })
            }
          >
            Use for token
          </button>
          <button type="button" disabled={!!asset.inUse || !editable} onClick={() => void panel.removeImage(asset.id)}>
            Remove unused image
          </button>
        </div>
      ))}
    </div>
  );
}

export function TabletopInspector({ panel, table }: { panel: TabletopPanelState; table: CampaignTable }) {
  const { board, scene, token, manager, editable, change, playerView, progress } = panel;
  if (!board) return null;
  return (
    <aside className="tt-inspector" aria-label="Tabletop inspector">
      <div className="tt-inspector-head">
        <h4>{token ? token.name : "Scenes & tools"}</h4>
        <button type="button" aria-label="Close tabletop inspector" onClick={() => panel.setInspector(false)}>
          <X size={15} aria-hidden="true" />
        </button>
      </div>

      {manager && (
        <div className="tt-group">
          <label className="tt-field">
            <span>Scene</span>
            <select value={scene?.id ?? ""} onChange={(event) => panel.chooseScene(event.target.value)}>
              {board.scenes.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.name} · {entry.id === board.activeSceneId ? "shared" : "GM only"}
                </option>
              ))}
            </select>
          </label>
          <div className="tt-row">
            <input
              aria-label="New scene name"
              placeholder="New scene name"
              maxLength={80}
              value={panel.sceneName}
              onChange={(event) => panel.setSceneName(event.target.value)}
            />
            <button
              type="button"
              aria-label="Create scene"
              disabled={!panel.sceneName.trim() || !editable || board.scenes.length >= TABLETOP_SCENE_LIMIT}
              onClick={() => void panel.createScene()}
            >
              <Plus size={15} aria-hidden="true" />
            </button>
          </div>
        </div>
      )}

      {token && scene ? (
        <TokenEditor
          key={token.id}
          token={token}
          table={table}
          gm={manager && !playerView}
          disabled={!editable}
          onSave={(fields) => void change({ kind: "token", sceneId: scene.id, id: token.id, value: fields })}
          onDelete={async () => {
            if (await change({ kind: "remove_token", sceneId: scene.id, id: token.id })) panel.setSelected(null);
          }}
          onUpload={(file) => void panel.uploadImage(file, "token")}
        />
      ) : (
        manager && scene && <SceneTools panel={panel} scene={scene} />
      )}

      {progress !== null && (
        <div className="tt-progress">
          <progress max={100} value={progress} aria-label="Image upload" />
          <span>Uploading · {progress}%</span>
          <button type="button" onClick={panel.cancelUpload}>
            Cancel upload
          </button>
        </div>
      )}

      {manager && (
        <div className="tt-group">
          <button type="button" onClick={() => void panel.loadImages()}>
            <ImageIcon size={15} aria-hidden="true" />
            Images &amp; storage
          </button>
          <button type="button" onClick={() => void panel.exportBoard()}>
            <Download size={15} aria-hidden="true" />
            Export private campaign board
          </button>
        </div>
      )}

      <ImageList panel={panel} />

      <p className="tt-hint tt-foot">
        Drag tokens to move. Arrow keys move the focused token one grid step. Pan by dragging empty space. Measure
        reports squares, not rules-specific distances.
      </p>
    </aside>
  );
}
