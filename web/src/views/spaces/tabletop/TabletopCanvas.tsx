// The SVG canvas of one scene: background, map, grid, drawings, tokens and fog, in that order, with the
// zoom row under it. Its view and gestures live in `useCanvasView`.
import { useMemo, type ReactNode } from "react";
import { isUnderFog, type TabletopChange, type TabletopScene } from "../../../community/records";
import type { ViewGateway } from "../../../gateway";
import { CanvasToken } from "./CanvasToken";
import { clampedRect, zoomIn, zoomOut, type CanvasView, type TabletopTool } from "./canvasGeometry";
import { useCanvasView } from "./useCanvasView";
import { useTabletopImages } from "./useTabletopImages";

export type { CanvasView, TabletopTool } from "./canvasGeometry";

export const canvasSentences = {
  imageFailed: "An image could not load. Reopen the scene to retry; your board is intact.",
} as const;

export interface TabletopCanvasProps {
  scene: TabletopScene;
  gateway: Pick<ViewGateway, "loadTabletopImage">;
  townId: string;
  spaceId: string;
  userId: string;
  gm: boolean;
  editable: boolean;
  tool: TabletopTool;
  selected: string | null;
  onSelect: (tokenId: string | null) => void;
  apply: (change: TabletopChange) => Promise<boolean>;
  initiativeNames: string[];
  /** Told what the canvas shows whenever zoom, pan or its size change it. */
  onView?: (view: CanvasView) => void;
  /** Shown at the start of the row under the canvas, beside the zoom controls. */
  footer?: ReactNode;
  uuid?: () => string;
}

export function TabletopCanvas({
  scene,
  gateway,
  townId,
  spaceId,
  userId,
  gm,
  editable,
  tool,
  selected,
  onSelect,
  apply,
  initiativeNames,
  onView,
  footer,
  uuid = () => crypto.randomUUID(),
}: TabletopCanvasProps) {
  const view = useCanvasView({ scene, userId, gm, editable, tool, onSelect, apply, onView, uuid });
  const { gesture, box, pan, zoom, viewWidth, viewHeight, minSize, labelSize } = view;
  const { images, failed } = useTabletopImages(gateway, townId, spaceId, scene);
  const patternId = `tt-grid-${scene.id}`;
  const clipId = `tt-clip-${scene.id}`;
  const fogs = useMemo(() => scene.marks.filter((mark) => mark.kind === "fog"), [scene.marks]);
  const drawings = useMemo(() => scene.marks.filter((mark) => mark.kind !== "fog"), [scene.marks]);
  const map = scene.mapAssetId ? images[scene.mapAssetId] : undefined;
  const cursor = tool === "pan" ? "is-pan" : tool === "select" ? "is-select" : "is-aim";

  return (
    <div className="tt-canvas-area" ref={view.areaRef}>
      <div className="tt-fit" ref={view.fitRef}>
        <div className="tt-canvas-wrap" style={box ? { width: box.width, height: box.height } : undefined}>
          <svg
            ref={view.svgRef}
            className={`tt-canvas ${cursor}`}
            role="group"
            aria-label={`Tabletop map: ${scene.name}`}
            viewBox={`${pan.x} ${pan.y} ${viewWidth} ${viewHeight}`}
            {...view.handlers}
          >
            <defs>
              <clipPath id={clipId}>
                <rect x={0} y={0} width={scene.width} height={scene.height} />
              </clipPath>
              <pattern id={patternId} width={scene.grid} height={scene.grid} patternUnits="userSpaceOnUse">
                <path
                  d={`M ${scene.grid} 0 H 0 V ${scene.grid}`}
                  fill="none"
                  stroke="#e2d7bb"
                  strokeOpacity={0.19}
                  strokeWidth={1}
                />
              </pattern>
            </defs>
            <g clipPath={`url(#${clipId})`}>
              <rect className="tt-ground" x={0} y={0} width={scene.width} height={scene.height} fill="#242b2b" />
              {map && (
                <image
                  href={map}
                  x={0}
                  y={0}
                  width={scene.width}
                  height={scene.height}
                  preserveAspectRatio="xMidYMid meet"
                />
              )}
              {scene.showGrid && (
                <rect
                  className="tt-overlay"
                  x={0}
                  y={0}
                  width={scene.width}
                  height={scene.height}
                  fill={`url(#${patternId})`}
                />
              )}
              {drawings.map((mark) => (
                <rect
                  key={mark.id}
                  className="tt-overlay"
                  x={mark.x}
                  y={mark.y}
                  width={mark.width}
                  height={mark.height}
                  fill="#e5c993"
                  fillOpacity={0.07}
                  stroke="#e5c993"
                  strokeWidth={3}
                />
              ))}
              {scene.tokens.map((token) => {
                const dragged = gesture?.tool === "drag" && gesture.tokenId === token.id && gesture.moved;
                return (
                  <CanvasToken
                    key={token.id}
                    token={token}
                    at={dragged ? view.dragTarget(gesture, token) : token}
                    picture={token.assetId ? images[token.assetId] : undefined}
                    // A player must not find a covered token by Tab or a screen reader.
                    inert={!gm && isUnderFog(token, scene)}
                    isSelected={token.id === selected}
                    current={initiativeNames.includes(token.name)}
                    minSize={minSize}
                    labelSize={labelSize}
                    onTokenKey={view.onTokenKey}
                  />
                );
              })}
              {fogs.map((mark) => (
                <rect
                  key={mark.id}
                  className="tt-overlay tt-fog"
                  x={mark.x}
                  y={mark.y}
                  width={mark.width}
                  height={mark.height}
                  fill="#121719"
                  fillOpacity={gm ? 0.6 : 1}
                  {...(gm ? { stroke: "#8d96a1", strokeDasharray: "8 5", strokeWidth: 2 } : {})}
                />
              ))}
              {gesture?.moved && (gesture.tool === "fog" || gesture.tool === "drawing") && (
                <rect
                  className="tt-overlay"
                  {...clampedRect(scene, gesture.start, gesture.current)}
                  fill="#c2c9d0"
                  fillOpacity={0.18}
                  stroke="#d3dce4"
                  strokeDasharray="6 4"
                  strokeWidth={2}
                />
              )}
              {gesture?.moved && gesture.tool === "measure" && (
                <line
                  className="tt-overlay"
                  x1={gesture.start.x}
                  y1={gesture.start.y}
                  x2={gesture.current.x}
                  y2={gesture.current.y}
                  stroke="#f5d494"
                  strokeWidth={3}
                />
              )}
            </g>
          </svg>
          {failed && (
            <p className="tt-image-error" role="alert">
              {canvasSentences.imageFailed}
            </p>
          )}
        </div>
      </div>
      <div className="tt-stage-foot" ref={view.footRef}>
        {footer}
        <div className="tt-zoom">
          <span className="tt-measure" aria-live="polite">
            {view.measure}
          </span>
          <button type="button" aria-label="Zoom out" onClick={() => view.setZoom(zoomOut)}>
            −
          </button>
          <button
            type="button"
            onClick={() => {
              view.setZoom(1);
              view.setPan({ x: 0, y: 0 });
            }}
          >
            Fit
          </button>
          <button type="button" aria-label="Zoom in" onClick={() => view.setZoom(zoomIn)}>
            +
          </button>
          <span className="tt-zoom-value">{Math.round(zoom * 100)} %</span>
        </div>
      </div>
    </div>
  );
}
