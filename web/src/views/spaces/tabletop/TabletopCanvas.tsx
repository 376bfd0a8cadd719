// The SVG canvas of one scene: background, map, grid, drawings, tokens and fog, in that order, with
// pointer gestures (token drag, pan, measure, covering and drawing), keyboard moves, zoom and pan.
// Pointer moves change only local state; a change goes to the board once, on release.
import {
  Fragment,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
  type RefObject,
} from "react";
import {
  isUnderFog,
  snapToGrid,
  type TabletopChange,
  type TabletopMark,
  type TabletopScene,
  type TabletopToken,
} from "../../../community/records";
import type { ViewGateway } from "../../../gateway";
import { useTabletopImages } from "./useTabletopImages";

export type TabletopTool = "select" | "pan" | "measure" | "fog" | "drawing";

export const ZOOM_STEP = 1.25;
export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 4;
/** Screen pixels a pointer must travel before a press becomes a drag. */
export const MOVE_THRESHOLD = 3;
/** However far the scene is zoomed out, a token is drawn at least this wide and its label this tall (screen pixels). */
export const TOKEN_MIN_PX = 28;
export const LABEL_MIN_PX = 12;

export const canvasSentences = {
  imageFailed: "An image could not load. Reopen the scene to retry; your board is intact.",
} as const;

export function zoomIn(zoom: number): number {
  return Math.min(ZOOM_MAX, zoom * ZOOM_STEP);
}

export function zoomOut(zoom: number): number {
  return Math.max(ZOOM_MIN, zoom / ZOOM_STEP);
}

export function tokenLabel(token: TabletopToken, current: boolean): string {
  return `${token.name}${token.status ? `, ${token.status}` : ""}${token.hidden ? ", GM only" : ""}${current ? ", current turn" : ""}`;
}

/** The rectangle between two points, clamped to the scene, at least 1 by 1. */
export function clampedRect(
  scene: Pick<TabletopScene, "width" | "height">,
  a: { x: number; y: number },
  b: { x: number; y: number },
): Pick<TabletopMark, "x" | "y" | "width" | "height"> {
  const cx = (value: number) => Math.min(scene.width, Math.max(0, value));
  const cy = (value: number) => Math.min(scene.height, Math.max(0, value));
  const x1 = cx(a.x);
  const x2 = cx(b.x);
  const y1 = cy(a.y);
  const y2 = cy(b.y);
  const x = Math.min(Math.min(x1, x2), scene.width - 1);
  const y = Math.min(Math.min(y1, y2), scene.height - 1);
  return {
    x: Math.max(0, x),
    y: Math.max(0, y),
    width: Math.max(1, Math.abs(x2 - x1)),
    height: Math.max(1, Math.abs(y2 - y1)),
  };
}

interface Point {
  x: number;
  y: number;
}

/** What the canvas shows: the board point in its middle, and the smallest size a token is drawn at (board units). */
export interface CanvasView {
  centre: Point;
  minSize: number;
}

/**
 * The largest box of the scene's proportions that fits: the fit element's width, and its max-height or,
 * where it has none, the height of the area less the row under the canvas.
 */
function useFittedBox(
  area: RefObject<HTMLDivElement>,
  fit: RefObject<HTMLDivElement>,
  foot: RefObject<HTMLDivElement>,
  ratio: number,
): { width: number; height: number } | null {
  const [box, setBox] = useState<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    const element = fit.current;
    if (!element || !area.current || !foot.current) return;
    const measure = () => {
      if (!area.current || !foot.current) return;
      const budget = parseFloat(getComputedStyle(element).maxHeight);
      const width = element.clientWidth;
      const gap = parseFloat(getComputedStyle(area.current).rowGap) || 0;
      const height = Number.isFinite(budget) ? budget : area.current.clientHeight - foot.current.offsetHeight - gap;
      if (width <= 0 || height <= 0) return;
      const fitted =
        width / height > ratio
          ? { width: Math.floor(height * ratio), height: Math.floor(height) }
          : { width: Math.floor(width), height: Math.floor(width / ratio) };
      setBox((old) => (old && old.width === fitted.width && old.height === fitted.height ? old : fitted));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    for (const observed of [area.current, element, foot.current]) observer.observe(observed);
    return () => observer.disconnect();
  }, [area, fit, foot, ratio]);
  return box;
}

interface Gesture {
  tool: TabletopTool | "drag";
  start: Point;
  current: Point;
  pan: Point;
  tokenId: string | null;
  screen: Point;
  moved: boolean;
  pointerId: number;
}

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
  const svgRef = useRef<SVGSVGElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const fitRef = useRef<HTMLDivElement>(null);
  const footRef = useRef<HTMLDivElement>(null);
  const box = useFittedBox(areaRef, fitRef, footRef, scene.width / scene.height);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Point>({ x: 0, y: 0 });
  const [measure, setMeasure] = useState("");
  const [gesture, setGesture] = useState<Gesture | null>(null);
  const gestureRef = useRef<Gesture | null>(null);
  const { images, failed } = useTabletopImages(gateway, townId, spaceId, scene);
  const patternId = `tt-grid-${scene.id}`;
  const clipId = `tt-clip-${scene.id}`;
  const viewWidth = scene.width / zoom;
  const viewHeight = scene.height / zoom;
  // Screen pixels per board unit as drawn now; a floor keeps tokens and labels readable when it is small.
  const pixels = box ? box.width / viewWidth : 1;
  const labelSize = Math.max(18, LABEL_MIN_PX / pixels);

  const minSize = TOKEN_MIN_PX / pixels;
  useEffect(
    () => onView?.({ centre: { x: pan.x + viewWidth / 2, y: pan.y + viewHeight / 2 }, minSize }),
    [onView, pan.x, pan.y, viewWidth, viewHeight, minSize],
  );

  const mayMove = (token: TabletopToken) => editable && (gm || (token.ownerId !== null && token.ownerId === userId));

  /** The screen size of one board unit, as the view box is fitted into the element. */
  const screenScale = (): number => {
    const rect = svgRef.current?.getBoundingClientRect();
    if (!rect || rect.width === 0 || rect.height === 0) return 1;
    return Math.min(rect.width / viewWidth, rect.height / viewHeight);
  };

  const toBoard = (clientX: number, clientY: number, offset: Point = pan): Point => {
    const rect = svgRef.current?.getBoundingClientRect();
    if (!rect) return { x: 0, y: 0 };
    const scale = screenScale();
    const left = rect.left + (rect.width - viewWidth * scale) / 2;
    const top = rect.top + (rect.height - viewHeight * scale) / 2;
    return { x: offset.x + (clientX - left) / scale, y: offset.y + (clientY - top) / scale };
  };

  const update = (next: Gesture | null) => {
    gestureRef.current = next;
    setGesture(next);
  };

  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    if (event.button !== 0 || !event.isPrimary) return;
    const tokenNode = (event.target as Element).closest?.("[data-token-id]");
    const tokenId = tokenNode?.getAttribute("data-token-id") ?? null;
    const token = tokenId ? (scene.tokens.find((entry) => entry.id === tokenId) ?? null) : null;
    if (tool === "select") {
      if (token) {
        onSelect(token.id);
        (tokenNode as SVGGElement | null)?.focus?.();
      } else onSelect(null);
    }
    const kind: Gesture["tool"] = tool === "select" ? (token ? "drag" : "pan") : tool;
    if (kind === "drag" && (!token || !mayMove(token))) return;
    if ((kind === "fog" || kind === "drawing") && (!gm || !editable)) return;
    const point = toBoard(event.clientX, event.clientY);
    const start = kind === "measure" && token ? { x: token.x, y: token.y } : point;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured.
    }
    update({
      tool: kind,
      start,
      current: point,
      pan,
      tokenId: kind === "drag" ? token!.id : null,
      screen: { x: event.clientX, y: event.clientY },
      moved: false,
      pointerId: event.pointerId,
    });
  };

  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    const active = gestureRef.current;
    if (!active || event.pointerId !== active.pointerId) return;
    const dx = event.clientX - active.screen.x;
    const dy = event.clientY - active.screen.y;
    const moved = active.moved || Math.hypot(dx, dy) > MOVE_THRESHOLD;
    if (active.tool === "pan") {
      if (moved) {
        const scale = screenScale();
        setPan({ x: active.pan.x - dx / scale, y: active.pan.y - dy / scale });
      }
      update({ ...active, moved });
      return;
    }
    update({ ...active, moved, current: toBoard(event.clientX, event.clientY, active.pan) });
  };

  const dragTarget = (active: Gesture, token: TabletopToken): Point =>
    snapToGrid(scene, token.x + active.current.x - active.start.x, token.y + active.current.y - active.start.y);

  const onPointerUp = (event: PointerEvent<SVGSVGElement>) => {
    const active = gestureRef.current;
    if (!active || event.pointerId !== active.pointerId) return;
    update(null);
    if (!active.moved) return;
    if (active.tool === "drag") {
      const token = scene.tokens.find((entry) => entry.id === active.tokenId);
      if (token)
        void apply({ kind: "token", sceneId: scene.id, id: token.id, value: { ...dragTarget(active, token) } });
    } else if (active.tool === "fog" || active.tool === "drawing") {
      const id = uuid();
      void apply({
        kind: "mark",
        sceneId: scene.id,
        id,
        value: { id, kind: active.tool, ...clampedRect(scene, active.start, active.current) },
      });
    } else if (active.tool === "measure") {
      const squares = Math.hypot(active.current.x - active.start.x, active.current.y - active.start.y) / scene.grid;
      setMeasure(`${squares.toFixed(1)} squares`);
    }
  };

  const onPointerCancel = () => update(null);

  const onTokenKey = (event: KeyboardEvent<SVGGElement>, token: TabletopToken) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(token.id);
      return;
    }
    const step: Record<string, Point> = {
      ArrowUp: { x: 0, y: -1 },
      ArrowDown: { x: 0, y: 1 },
      ArrowLeft: { x: -1, y: 0 },
      ArrowRight: { x: 1, y: 0 },
    };
    const direction = step[event.key];
    if (!direction || !mayMove(token)) return;
    event.preventDefault();
    void apply({
      kind: "token",
      sceneId: scene.id,
      id: token.id,
      value: { ...snapToGrid(scene, token.x + direction.x * scene.grid, token.y + direction.y * scene.grid) },
    });
  };

  const fogs = useMemo(() => scene.marks.filter((mark) => mark.kind === "fog"), [scene.marks]);
  const drawings = useMemo(() => scene.marks.filter((mark) => mark.kind !== "fog"), [scene.marks]);
  const running =
    gesture && gesture.moved && gesture.tool === "measure"
      ? `${(Math.hypot(gesture.current.x - gesture.start.x, gesture.current.y - gesture.start.y) / scene.grid).toFixed(1)} squares`
      : "";
  const map = scene.mapAssetId ? images[scene.mapAssetId] : undefined;
  const cursor = tool === "pan" ? "is-pan" : tool === "select" ? "is-select" : "is-aim";

  return (
    <div className="tt-canvas-area" ref={areaRef}>
      <div className="tt-fit" ref={fitRef}>
        <div className="tt-canvas-wrap" style={box ? { width: box.width, height: box.height } : undefined}>
          <svg
            ref={svgRef}
            className={`tt-canvas ${cursor}`}
            role="group"
            aria-label={`Tabletop map: ${scene.name}`}
            viewBox={`${pan.x} ${pan.y} ${viewWidth} ${viewHeight}`}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerCancel}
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
                const isSelected = token.id === selected;
                const current = initiativeNames.includes(token.name);
                const dragged = gesture?.tool === "drag" && gesture.tokenId === token.id && gesture.moved;
                const at = dragged ? dragTarget(gesture!, token) : token;
                const picture = token.assetId ? images[token.assetId] : undefined;
                // A player must not find a covered token by Tab or a screen reader.
                const inert = !gm && isUnderFog(token, scene);
                const size = Math.max(token.size, minSize);
                const radius = size / 2 + (isSelected ? 5 : 2);
                const stroke = current ? "#edc67d" : isSelected ? "#d7efff" : token.color;
                const place = `translate(${at.x} ${at.y})`;
                const opacity = token.hidden ? 0.55 : 1;
                return (
                  <Fragment key={token.id}>
                    <g
                      className={`tt-token${inert ? " is-inert" : ""}`}
                      data-token-id={inert ? undefined : token.id}
                      transform={place}
                      opacity={opacity}
                      {...(inert
                        ? { "aria-hidden": true }
                        : {
                            role: "button",
                            tabIndex: 0,
                            "aria-pressed": isSelected,
                            "aria-label": tokenLabel(token, current),
                            onKeyDown: (event: KeyboardEvent<SVGGElement>) => onTokenKey(event, token),
                          })}
                    >
                      <circle r={radius} fill="#141b20" stroke={stroke} strokeWidth={isSelected || current ? 4 : 2} />
                      {picture && (
                        <>
                          <clipPath id={`tt-face-${token.id}`}>
                            <circle r={size / 2} />
                          </clipPath>
                          <image
                            href={picture}
                            x={-size / 2}
                            y={-size / 2}
                            width={size}
                            height={size}
                            clipPath={`url(#tt-face-${token.id})`}
                            preserveAspectRatio="xMidYMid slice"
                          />
                        </>
                      )}
                    </g>
                    {/* Initials and label beside the button, not in it: its name already says what they show. */}
                    <g className="tt-overlay tt-token-text" aria-hidden="true" transform={place} opacity={opacity}>
                      {!picture && (
                        <text
                          textAnchor="middle"
                          y={size * 0.13}
                          fill={token.color}
                          fontWeight={600}
                          fontSize={Math.max(14, size * 0.36)}
                        >
                          {token.name.slice(0, 2).toUpperCase()}
                        </text>
                      )}
                      <text
                        className="tt-token-label"
                        textAnchor="middle"
                        y={size / 2 + labelSize * 1.22}
                        fontSize={labelSize}
                        fill="#f1efe8"
                        stroke="#111a20"
                        strokeWidth={labelSize * 0.22}
                        paintOrder="stroke"
                      >
                        {token.status ? `${token.name} · ${token.status}` : token.name}
                      </text>
                    </g>
                  </Fragment>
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
      <div className="tt-stage-foot" ref={footRef}>
        {footer}
        <div className="tt-zoom">
          <span className="tt-measure" aria-live="polite">
            {running || measure}
          </span>
          <button type="button" aria-label="Zoom out" onClick={() => setZoom(zoomOut)}>
            −
          </button>
          <button
            type="button"
            onClick={() => {
              setZoom(1);
              setPan({ x: 0, y: 0 });
            }}
          >
            Fit
          </button>
          <button type="button" aria-label="Zoom in" onClick={() => setZoom(zoomIn)}>
            +
          </button>
          <span className="tt-zoom-value">{Math.round(zoom * 100)} %</span>
        </div>
      </div>
    </div>
  );
}
