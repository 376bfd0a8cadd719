// The canvas's geometry without React: tools, zoom steps, the size floors, a token's name for assistive
// technology and the clamped rectangle of a covering or drawing gesture.
import type { TabletopMark, TabletopScene, TabletopToken } from "../../../community/records";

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

export interface Point {
  x: number;
  y: number;
}

/** What the canvas shows: the board point in its middle, and the smallest size a token is drawn at (board units). */
export interface CanvasView {
  centre: Point;
  minSize: number;
}
