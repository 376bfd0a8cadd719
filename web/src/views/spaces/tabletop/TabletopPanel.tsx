// The shared tabletop of a campaign table: status header, alert bar, tools, the canvas of the current
// scene and the inspector (scenes, scene settings, map upload, marks, token editor, images, export).
// Every board change goes through one wrapper that sends nothing while a retry is pending.
import {
  Brush,
  CloudFog,
  Download,
  Eye,
  Hand,
  Image as ImageIcon,
  Maximize2,
  Minimize2,
  MousePointer2,
  PanelRight,
  PanelsTopLeft,
  Plus,
  Ruler,
  Undo2,
  X,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import {
  TABLETOP_SCENE_LIMIT,
  newToken,
  playerSceneView,
  type CampaignTable,
  type TabletopAsset,
  type TabletopChange,
  type TabletopScene,
} from "../../../community/records";
import { failureText, type ViewGateway } from "../../../gateway";
import { useFocusLayout } from "../../../kit/focusLayout";
import { TabletopCanvas, type CanvasView, type TabletopTool } from "./TabletopCanvas";
import { GRID_SIZES, SceneSettingsForm, TokenEditor } from "./TabletopForms";
import { freeSpot } from "./placement";
import { useTabletopBoard } from "./useTabletopBoard";
import "./tabletop.css";

export const TOKEN_LIMIT = 80;
export const IMAGE_LIMIT = 64;
const REVOKE_DELAY_MS = 1_000;

export const panelSentences = {
  seatFailed: "The Table could not seat you.",
  uploadFailed: "Image upload failed. Select the file to retry.",
  placeFailed: "Image uploaded, but the board changed. Select it from Images to finish placing it.",
  exportFailed: "Export failed",
} as const;

export interface TabletopPanelProps {
  gateway: ViewGateway;
  townId: string;
  table: CampaignTable;
  userId: string;
  demo: boolean;
  /** Told when focus mode turns on or off, so the page can hide what focus mode hides. */
  onFocusChange?: (focused: boolean) => void;
  uuid?: () => string;
}

function pickScene(
  scenes: TabletopScene[],
  manager: boolean,
  chosen: string | null,
  active: string | null,
): TabletopScene | null {
  const byId = (id: string | null) => (id ? (scenes.find((scene) => scene.id === id) ?? null) : null);
  return (manager ? byId(chosen) : null) ?? byId(active) ?? scenes[0] ?? null;
}

export function TabletopPanel({
  gateway,
  townId,
  table,
  userId,
  demo,
  onFocusChange,
  uuid = () => crypto.randomUUID(),
}: TabletopPanelProps) {
  const spaceId = table.space.id;
  const hook = useTabletopBoard(gateway, townId, spaceId, uuid);
  const { board, busy, error, retry } = hook;
  const [chosen, setChosen] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [sceneName, setSceneName] = useState("");
  const [tool, setTool] = useState<TabletopTool>("select");
  const [playerView, setPlayerView] = useState(false);
  const [inspector, setInspector] = useState(false);
  const [focused, setFocused] = useState(true);
  const [wholeWindow, setWholeWindow] = useState(false);
  const [assets, setAssets] = useState<TabletopAsset[] | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [localError, setLocalError] = useState("");
  const upload = useRef<AbortController | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      upload.current?.abort();
    };
  }, []);
  useEffect(() => onFocusChange?.(focused), [focused, onFocusChange]);
  useEffect(() => () => onFocusChange?.(false), [onFocusChange]);
  useFocusLayout(wholeWindow);
  // Escape gives the window back, unless a dialog or a field's own use of the key comes first.
  useEffect(() => {
    if (!wholeWindow) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || document.querySelector("dialog[open], [role=dialog]"))
        return;
      setWholeWindow(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [wholeWindow]);
  // The middle of what the canvas shows, where new tokens go.
  const view = useRef<CanvasView | null>(null);
  const onView = useCallback((shownNow: CanvasView) => {
    view.current = shownNow;
  }, []);

  const manager = board?.canManage ?? false;
  const scene = board ? pickScene(board.scenes, manager, chosen, board.activeSceneId) : null;
  const editable = !!board && !playerView && !board.readOnly && !busy && !retry;
  const shown = scene && playerView ? playerSceneView(scene) : scene;
  const shared = !!scene && board?.activeSceneId === scene.id;
  const token = scene && selected && !playerView ? (scene.tokens.find((entry) => entry.id === selected) ?? null) : null;
  const seated = table.members.some((member) => member.userId === userId);
  const initiativeNames = (table.initiative?.entries ?? []).filter((entry) => entry.current).map((entry) => entry.name);

  const change = (next: TabletopChange): Promise<boolean> => (retry ? Promise.resolve(false) : hook.apply(next));

  const status = demo
    ? "Offline demo · not persisted"
    : busy
      ? "Saving…"
      : error
        ? "Connection needs attention"
        : board
          ? `Saved · revision ${board.revision}`
          : "Opening board…";

  const addToken = async () => {
    if (!scene) return;
    const made = newToken(uuid(), `Token ${scene.tokens.length + 1}`);
    const { centre, minSize } = view.current ?? { centre: { x: scene.width / 2, y: scene.height / 2 }, minSize: 0 };
    const created = { ...made, ...freeSpot(scene, centre, made.size, minSize) };
    if (await change({ kind: "token", sceneId: scene.id, id: created.id, value: { ...created } })) {
      setSelected(created.id);
      setInspector(true);
    }
  };

  const createScene = async (name = sceneName.trim()) => {
    if (!name) return;
    const sceneId = uuid();
    if (await change({ kind: "create_scene", sceneId, value: { name } })) {
      setSceneName("");
      setChosen(sceneId);
      setSelected(null);
    }
  };

  const uploadImage = async (file: File, target: "map" | "token") => {
    if (!scene) return;
    setLocalError("");
    setProgress(0);
    upload.current?.abort();
    const controller = new AbortController();
    upload.current = controller;
    const sceneId = scene.id;
    const tokenId = selected;
    try {
      const asset = await gateway.uploadTabletopImage(townId, spaceId, file, {
        signal: controller.signal,
        onProgress: (percent) => {
          if (mounted.current && upload.current === controller) setProgress(percent);
        },
      });
      if (!mounted.current || controller.signal.aborted) return;
      const placed =
        target === "map"
          ? await change({ kind: "scene", sceneId, value: { mapAssetId: asset.id } })
          : tokenId
            ? await change({ kind: "token", sceneId, id: tokenId, value: { assetId: asset.id } })
            : false;
      if (!placed && mounted.current) setLocalError(panelSentences.placeFailed);
    } catch (failure) {
      if (mounted.current && !controller.signal.aborted)
        setLocalError(failureText(failure, panelSentences.uploadFailed));
    } finally {
      if (mounted.current && upload.current === controller) {
        setProgress(null);
        upload.current = null;
      }
    }
  };

  const cancelUpload = () => {
    upload.current?.abort();
    upload.current = null;
    setProgress(null);
  };

  const loadImages = async () => {
    try {
      const list = await gateway.listTabletopImages(townId, spaceId);
      if (!mounted.current) return;
      setAssets(list);
      setInspector(true);
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, ""));
    }
  };

  const removeImage = async (assetId: string) => {
    try {
      await gateway.removeTabletopImage(townId, spaceId, assetId);
      await loadImages();
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, ""));
    }
  };

  const exportBoard = async () => {
    try {
      const blob = await gateway.exportTabletop(townId, spaceId);
      const url = URL.createObjectURL(blob);
      const link = document.createElement("a");
      link.href = url;
      link.download = "quillora-tabletop.json";
      link.rel = "noopener";
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS);
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, panelSentences.exportFailed));
    }
  };

  const takeSeat = async () => {
    try {
      await gateway.joinGameSpace(spaceId);
      setLocalError("");
      await hook.load();
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, panelSentences.seatFailed));
    }
  };

  const shareLine = manager && scene && (
    <p className="tt-share">
      {playerView ? (
        "Preview only · you are still the GM"
      ) : shared ? (
        "Shared with seated players"
      ) : (
        <>
          GM preparation · not shared
          <button
            type="button"
            disabled={!editable}
            onClick={() => void change({ kind: "activate", sceneId: scene.id })}
          >
            Share this scene
          </button>
        </>
      )}
    </p>
  );
  const alert = [error, localError].filter(Boolean).join(" ");
  const toolButton = (id: TabletopTool, label: string, Icon: typeof Hand, disabled = false) => (
    <button type="button" aria-pressed={tool === id} disabled={disabled} title={label} onClick={() => setTool(id)}>
      <Icon size={15} aria-hidden="true" />
      <span className="tt-label">{label}</span>
    </button>
  );
  const totalKb = assets ? Math.ceil(assets.reduce((sum, asset) => sum + asset.sizeBytes, 0) / 1024) : 0;

  return (
    <section
      className={`qv-tabletop${focused ? " is-focused" : ""}${wholeWindow ? " is-whole-window" : ""}`}
      aria-label="Shared tabletop"
    >
      <header className="tt-head">
        <div>
          <p className="tt-eyebrow">{table.space.name} · TABLETOP</p>
          <h3>{scene?.name ?? "Set the scene"}</h3>
          <p className="tt-status">{status}</p>
        </div>
        <div className="tt-head-actions">
          <button
            type="button"
            aria-pressed={wholeWindow}
            title={wholeWindow ? "Whole window (Escape returns)" : "Whole window"}
            onClick={() => setWholeWindow((value) => !value)}
          >
            {wholeWindow ? <Minimize2 size={15} aria-hidden="true" /> : <Maximize2 size={15} aria-hidden="true" />}
            <span className="tt-label">Whole window</span>
          </button>
          <button
            type="button"
            title={focused ? "Campaign details" : "Focus board"}
            onClick={() => setFocused((value) => !value)}
          >
            <PanelsTopLeft size={15} aria-hidden="true" />
            <span className="tt-label">{focused ? "Campaign details" : "Focus board"}</span>
          </button>
          <button
            type="button"
            aria-pressed={inspector}
            title="Scenes & tools"
            onClick={() => setInspector((value) => !value)}
          >
            <PanelRight size={15} aria-hidden="true" />
            <span className="tt-label">Scenes &amp; tools</span>
          </button>
        </div>
      </header>

      {alert && (
        <div className="tt-alert" role="alert">
          <span>{alert}</span>
          {retry ? (
            <button type="button" disabled={busy} onClick={() => void hook.apply(retry, retry)}>
              Retry this change
            </button>
          ) : (
            <button
              type="button"
              onClick={() => {
                setLocalError("");
                void hook.load();
              }}
            >
              Reconnect
            </button>
          )}
        </div>
      )}

      {!board ? (
        error && !seated ? (
          <div className="tt-empty">
            <p>Take a seat to open the shared board. This does not move your voice connection.</p>
            <button type="button" onClick={() => void takeSeat()}>
              Take a seat
            </button>
          </div>
        ) : !error ? (
          <p className="tt-empty">Opening your saved board…</p>
        ) : null
      ) : (
        <>
          <div className="tt-toolbar" role="toolbar" aria-label="Board tools">
            {toolButton("select", "Select", MousePointer2)}
            {toolButton("pan", "Pan", Hand)}
            {toolButton("measure", "Measure", Ruler)}
            {manager && toolButton("fog", "Cover area", CloudFog, !editable)}
            {manager && toolButton("drawing", "Draw", Brush, !editable)}
            {manager && (
              <button
                type="button"
                title="Token"
                disabled={!scene || !editable || scene.tokens.length >= TOKEN_LIMIT}
                onClick={() => void addToken()}
              >
                <Plus size={15} aria-hidden="true" />
                <span className="tt-label">Token</span>
              </button>
            )}
            <button type="button" title="Undo" disabled={!hook.canUndo || !!retry} onClick={() => void hook.undo()}>
              <Undo2 size={15} aria-hidden="true" />
              <span className="tt-label">Undo</span>
            </button>
            {manager && (
              <button
                type="button"
                aria-pressed={playerView}
                title="Player view"
                onClick={() => {
                  setPlayerView((value) => !value);
                  setSelected(null);
                  setTool("select");
                }}
              >
                <Eye size={15} aria-hidden="true" />
                <span className="tt-label">Player view</span>
              </button>
            )}
          </div>

          <div className={`tt-workspace${inspector ? " has-inspector" : ""}`}>
            <div className="tt-stage">
              {shown ? (
                <TabletopCanvas
                  key={shown.id}
                  scene={shown}
                  gateway={gateway}
                  townId={townId}
                  spaceId={spaceId}
                  userId={userId}
                  gm={manager && !playerView}
                  editable={editable}
                  tool={tool}
                  selected={selected}
                  onSelect={setSelected}
                  apply={change}
                  initiativeNames={initiativeNames}
                  onView={onView}
                  footer={shareLine}
                  uuid={uuid}
                />
              ) : manager ? (
                <div className="tt-empty">
                  <h4>A place for your next adventure.</h4>
                  <p>Create a scene, add a map or use the grid, then share it with the party.</p>
                  <button
                    type="button"
                    disabled={!editable}
                    onClick={() => {
                      setInspector(true);
                      void createScene("Scene 1");
                    }}
                  >
                    Create your first scene
                  </button>
                </div>
              ) : (
                <div className="tt-empty">
                  <h4>The GM is preparing the board.</h4>
                  <p>Your board will appear here when a scene is shared.</p>
                </div>
              )}
            </div>

            {inspector && (
              <aside className="tt-inspector" aria-label="Tabletop inspector">
                <div className="tt-inspector-head">
                  <h4>{token ? token.name : "Scenes & tools"}</h4>
                  <button type="button" aria-label="Close tabletop inspector" onClick={() => setInspector(false)}>
                    <X size={15} aria-hidden="true" />
                  </button>
                </div>

                {manager && (
                  <div className="tt-group">
                    <label className="tt-field">
                      <span>Scene</span>
                      <select
                        value={scene?.id ?? ""}
                        onChange={(event) => {
                          setChosen(event.target.value);
                          setSelected(null);
                          setAssets(null);
                        }}
                      >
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
                        value={sceneName}
                        onChange={(event) => setSceneName(event.target.value)}
                      />
                      <button
                        type="button"
                        aria-label="Create scene"
                        disabled={!sceneName.trim() || !editable || board.scenes.length >= TABLETOP_SCENE_LIMIT}
                        onClick={() => void createScene()}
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
                      if (await change({ kind: "remove_token", sceneId: scene.id, id: token.id })) setSelected(null);
                    }}
                    onUpload={(file) => void uploadImage(file, "token")}
                  />
                ) : (
                  manager &&
                  scene && (
                    <>
                      <SceneSettingsForm
                        key={scene.id}
                        scene={scene}
                        disabled={!editable}
                        onSave={(fields) => void change({ kind: "scene", sceneId: scene.id, value: fields })}
                        onDelete={async () => {
                          if (await change({ kind: "delete_scene", sceneId: scene.id })) setChosen(null);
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
                            if (file) void uploadImage(file, "map");
                          }}
                        />
                      </label>
                      <p className="tt-hint">
                        PNG, JPEG or WebP · 8 MB input. Maps fit this scene; grid units stay consistent.
                      </p>
                      <label className="tt-field">
                        <span>Grid size</span>
                        <select
                          value={scene.grid}
                          disabled={!editable}
                          onChange={(event) =>
                            void change({
                              kind: "scene",
                              sceneId: scene.id,
                              value: { grid: Number(event.target.value) },
                            })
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
                              void change({
                                kind: "scene",
                                sceneId: scene.id,
                                value: { [field]: event.target.checked },
                              })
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
                          Drag to add a rectangle. Covering is visual only: players receive the shared map image. Keep
                          secrets in unshared scenes.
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
                  )
                )}

                {progress !== null && (
                  <div className="tt-progress">
                    <progress max={100} value={progress} aria-label="Image upload" />
                    <span>Uploading · {progress}%</span>
                    <button type="button" onClick={cancelUpload}>
                      Cancel upload
                    </button>
                  </div>
                )}

                {manager && (
                  <div className="tt-group">
                    <button type="button" onClick={() => void loadImages()}>
                      <ImageIcon size={15} aria-hidden="true" />
                      Images &amp; storage
                    </button>
                    <button type="button" onClick={() => void exportBoard()}>
                      <Download size={15} aria-hidden="true" />
                      Export private campaign board
                    </button>
                  </div>
                )}

                {assets && (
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
                          onClick={() =>
                            scene && void change({ kind: "scene", sceneId: scene.id, value: { mapAssetId: asset.id } })
                          }
                        >
                          Use as map
                        </button>
                        <button
                          type="button"
                          disabled={!token || !editable}
                          onClick={() =>
                            scene &&
                            token &&
                            void change({
                              kind: "token",
                              sceneId: scene.id,
                              id: token.id,
                              value: { assetId: asset.id },
                            })
                          }
                        >
                          Use for token
                        </button>
                        <button
                          type="button"
                          disabled={!!asset.inUse || !editable}
                          onClick={() => void removeImage(asset.id)}
                        >
                          Remove unused image
                        </button>
                      </div>
                    ))}
                  </div>
                )}

                <p className="tt-hint tt-foot">
                  Drag tokens to move. Arrow keys move the focused token one grid step. Pan by dragging empty space.
                  Measure reports squares, not rules-specific distances.
                </p>
              </aside>
            )}
          </div>
        </>
      )}
    </section>
  );
}
