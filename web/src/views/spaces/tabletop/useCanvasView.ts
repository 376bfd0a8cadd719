// The canvas's view and gestures: the fitted box, zoom and pan, and the pointer and keyboard gestures
// (token drag, pan, measure, covering and drawing). Pointer moves change only local state; a change goes to
// the board once, on release.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type RefObject,
} from "react";
import { snapToGrid, type TabletopToken } from "../../../community/records";
import type { TabletopCanvasProps } from "./TabletopCanvas";
import {
  clampedRect,
  LABEL_MIN_PX,
  MOVE_THRESHOLD,
  TOKEN_MIN_PX,
  type Point,
  type TabletopTool,
} from "./canvasGeometry";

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

export interface Gesture {
  tool: TabletopTool | "drag";
  start: Point;
  current: Point;
  pan: Point;
  tokenId: string | null;
  screen: Point;
  moved: boolean;
  pointerId: number;
}

type ViewInput = Pick<
  TabletopCanvasProps,
  "scene" | "userId" | "gm" | "editable" | "tool" | "onSelect" | "apply" | "onView"
> & { uuid: () => string };

export function useCanvasView({ scene, userId, gm, editable, tool, onSelect, apply, onView, uuid }: ViewInput) {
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

  const running =
    gesture && gesture.moved && gesture.tool === "measure"
      ? `${(Math.hypot(gesture.current.x - gesture.start.x, gesture.current.y - gesture.start.y) / scene.grid).toFixed(1)} squares`
      : "";

  return {
    svgRef,
    areaRef,
    fitRef,
    footRef,
    box,
    zoom,
    setZoom,
    pan,
    setPan,
    measure: running || measure,
    gesture,
    viewWidth,
    viewHeight,
    labelSize,
    minSize,
    dragTarget,
    onTokenKey,
    handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel },
  };
}
