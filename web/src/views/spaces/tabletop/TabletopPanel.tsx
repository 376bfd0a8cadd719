// The shared tabletop of a campaign table: status header, alert bar, tools, the canvas of the current
// scene and the inspector. State and actions live in `useTabletopPanel`.
import {
  Brush,
  CloudFog,
  Eye,
  Hand,
  Maximize2,
  Minimize2,
  MousePointer2,
  PanelRight,
  PanelsTopLeft,
  Plus,
  Ruler,
  Undo2,
} from "lucide-react";
import type { CampaignTable } from "../../../community/records";
import type { ViewGateway } from "../../../gateway";
import { TabletopCanvas, type TabletopTool } from "./TabletopCanvas";
import { TabletopInspector } from "./TabletopInspector";
import { useTabletopPanel, type TabletopPanelState } from "./useTabletopPanel";
import "./tabletop.css";

export const TOKEN_LIMIT = 80;

export interface TabletopPanelProps {
  gateway: ViewGateway;
  townId: string;
  table: CampaignTable;
  userId: string;
  demo: boolean;
  /** Told when focus mode turns on or off, so the page can hide what focus mode hides. */
  onFocusChange?: (focused: boolean) => void;
  /** Told when the inspector opens or closes: on a narrow window it goes under the board, which then no
   *  longer fills the page's height. */
  onInspectorChange?: (open: boolean) => void;
  uuid?: () => string;
}

function TabletopToolbar({ panel }: { panel: TabletopPanelState }) {
  const { manager, editable, scene, hook, retry, tool } = panel;
  const toolButton = (id: TabletopTool, label: string, Icon: typeof Hand, disabled = false) => (
    <button
      type="button"
      aria-pressed={tool === id}
      disabled={disabled}
      title={label}
      onClick={() => panel.setTool(id)}
    >
      <Icon size={15} aria-hidden="true" />
      <span className="tt-label">{label}</span>
    </button>
  );
  return (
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
          onClick={() => void panel.addToken()}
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
        <button type="button" aria-pressed={panel.playerView} title="Player view" onClick={panel.togglePlayerView}>
          <Eye size={15} aria-hidden="true" />
          <span className="tt-label">Player view</span>
        </button>
      )}
    </div>
  );
}

function ShareLine({ panel }: { panel: TabletopPanelState }) {
  const { scene, editable } = panel;
  if (!panel.manager || !scene) return null;
  return (
    <p className="tt-share">
      {panel.playerView ? (
        "Preview only · you are still the GM"
      ) : panel.shared ? (
        "Shared with seated players"
      ) : (
        <>
          GM preparation · not shared
          <button
            type="button"
            disabled={!editable}
            onClick={() => void panel.change({ kind: "activate", sceneId: scene.id })}
          >
            Share this scene
          </button>
        </>
      )}
    </p>
  );
}

export function TabletopPanel({ uuid = () => crypto.randomUUID(), ...props }: TabletopPanelProps) {
  const { gateway, townId, table, userId } = props;
  const panel = useTabletopPanel({ ...props, uuid });
  const { board, scene, shown, manager, editable, focused, wholeWindow, inspector, hook, retry, busy } = panel;

  return (
    <section
      className={`qv-tabletop${focused ? " is-focused" : ""}${wholeWindow ? " is-whole-window" : ""}${board && inspector ? " is-inspecting" : ""}`}
      aria-label="Shared tabletop"
    >
      <header className="tt-head">
        <div>
          <p className="tt-eyebrow">{table.space.name} · TABLETOP</p>
          <h3>{scene?.name ?? "Set the scene"}</h3>
          <p className="tt-status">{panel.status}</p>
        </div>
        <div className="tt-head-actions">
          <button
            type="button"
            aria-pressed={wholeWindow}
            title={wholeWindow ? "Whole window (Escape returns)" : "Whole window"}
            onClick={() => panel.setWholeWindow((value) => !value)}
          >
            {wholeWindow ? <Minimize2 size={15} aria-hidden="true" /> : <Maximize2 size={15} aria-hidden="true" />}
            <span className="tt-label">Whole window</span>
          </button>
          <button
            type="button"
            title={focused ? "Campaign details" : "Focus board"}
            onClick={() => panel.setFocused((value) => !value)}
          >
            <PanelsTopLeft size={15} aria-hidden="true" />
            <span className="tt-label">{focused ? "Campaign details" : "Focus board"}</span>
          </button>
          <button
            type="button"
            aria-pressed={inspector}
            title="Scenes & tools"
            onClick={() => panel.setInspector((value) => !value)}
          >
            <PanelRight size={15} aria-hidden="true" />
            <span className="tt-label">Scenes &amp; tools</span>
          </button>
        </div>
      </header>

      {panel.alert && (
        <div className="tt-alert" role="alert">
          <span>{panel.alert}</span>
          {retry ? (
            <button type="button" disabled={busy} onClick={() => void hook.apply(retry, retry)}>
              Retry this change
            </button>
          ) : (
            <button type="button" onClick={panel.reconnect}>
              Reconnect
            </button>
          )}
        </div>
      )}

      {!board ? (
        panel.error && !panel.seated ? (
          <div className="tt-empty">
            <p>Take a seat to open the shared board. This does not move your voice connection.</p>
            <button type="button" onClick={() => void panel.takeSeat()}>
              Take a seat
            </button>
          </div>
        ) : !panel.error ? (
          <p className="tt-empty">Opening your saved board…</p>
        ) : null
      ) : (
        <>
          <TabletopToolbar panel={panel} />
          <div className={`tt-workspace${inspector ? " has-inspector" : ""}`}>
            <div className="tt-stage">
              {shown ? (
                <TabletopCanvas
                  key={shown.id}
                  scene={shown}
                  gateway={gateway}
                  townId={townId}
                  spaceId={table.space.id}
                  userId={userId}
                  gm={manager && !panel.playerView}
                  editable={editable}
                  tool={panel.tool}
                  selected={panel.selected}
                  onSelect={panel.setSelected}
                  apply={panel.change}
                  initiativeNames={panel.initiativeNames}
                  onView={panel.onView}
                  footer={<ShareLine panel={panel} />}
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
                      panel.setInspector(true);
                      void panel.createScene("Scene 1");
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
            {inspector && <TabletopInspector panel={panel} table={table} />}
          </div>
        </>
      )}
    </section>
  );
}
