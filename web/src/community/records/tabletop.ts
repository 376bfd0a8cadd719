// The shared tabletop of a campaign table: a board of scenes with a grid, a map image, tokens and marks.
// These records travel as plain camelCase JSON in both directions, with no mapping.

export interface TabletopToken {
  id: string;
  name: string;
  x: number;
  y: number;
  size: number;
  color: string;
  ownerId: string | null;
  assetId: string | null;
  hidden: boolean;
  status: string;
}

export interface TabletopMark {
  id: string;
  kind: "fog" | "drawing" | string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface TabletopScene {
  id: string;
  name: string;
  width: number;
  height: number;
  grid: number;
  showGrid: boolean;
  snap: boolean;
  mapAssetId: string | null;
  tokens: TabletopToken[];
  marks: TabletopMark[];
}

export interface TabletopBoard {
  revision: number;
  activeSceneId: string | null;
  scenes: TabletopScene[];
  canManage: boolean;
  readOnly: boolean;
}

export type TabletopOperationKind =
  "create_scene" | "scene" | "activate" | "delete_scene" | "token" | "remove_token" | "mark" | "remove_mark";

export interface TabletopOperation {
  kind: TabletopOperationKind | string;
  sceneId: string;
  /** The token or mark, for those kinds. */
  id?: string;
  value?: Record<string, unknown>;
  nonce: string;
  expectedRevision: number;
}

export interface TabletopAsset {
  id: string;
  width: number;
  height: number;
  sizeBytes: number;
  inUse?: boolean;
}

/** The most scenes a board holds. */
export const TABLETOP_SCENE_LIMIT = 12;

export function emptyBoard(): TabletopBoard {
  return { revision: 0, activeSceneId: null, scenes: [], canManage: true, readOnly: false };
}

export function newScene(id: string, name: string): TabletopScene {
  return {
    id,
    name,
    width: 1600,
    height: 1000,
    grid: 50,
    showGrid: true,
    snap: true,
    mapAssetId: null,
    tokens: [],
    marks: [],
  };
}

export function newToken(id: string, name: string): TabletopToken {
  return {
    id,
    name,
    x: 100,
    y: 100,
    size: 48,
    color: "#86b9ce",
    ownerId: null,
    assetId: null,
    hidden: false,
    status: "",
  };
}

/** A change as the user makes it; the board hook stamps the nonce and the expected revision. */
export type TabletopChange = Omit<TabletopOperation, "nonce" | "expectedRevision">;

/** True when the token's point lies inside a covered area of the scene, edges included. */
export function isUnderFog(token: Pick<TabletopToken, "x" | "y">, scene: Pick<TabletopScene, "marks">): boolean {
  return scene.marks.some(
    (mark) =>
      mark.kind === "fog" &&
      token.x >= mark.x &&
      token.x <= mark.x + mark.width &&
      token.y >= mark.y &&
      token.y <= mark.y + mark.height,
  );
}

/** What a seated player sees of a scene: no hidden tokens and none under fog. */
export function playerSceneView(scene: TabletopScene): TabletopScene {
  return { ...scene, tokens: scene.tokens.filter((token) => !token.hidden && !isUnderFog(token, scene)) };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The point placed on the scene: on the grid when snapping (halves round up), then inside the scene. */
export function snapToGrid(
  scene: Pick<TabletopScene, "grid" | "snap" | "width" | "height">,
  x: number,
  y: number,
  snap: boolean = scene.snap,
): { x: number; y: number } {
  const grid = scene.grid > 0 ? scene.grid : 1;
  const place = (value: number) => (snap ? Math.floor(value / grid + 0.5) * grid : value);
  return { x: clamp(place(x), 0, scene.width), y: clamp(place(y), 0, scene.height) };
}

function pick(source: object, keys: string[]): Record<string, unknown> {
  const record = source as Record<string, unknown>;
  return Object.fromEntries(keys.map((key) => [key, record[key] === undefined ? null : record[key]]));
}

/** The change that undoes `change` once applied, computed against the board before it; null when none. */
export function inverseOperation(board: TabletopBoard, change: TabletopChange): TabletopChange | null {
  const { kind, sceneId } = change;
  if (kind === "create_scene") return { kind: "delete_scene", sceneId };
  const scene = board.scenes.find((entry) => entry.id === sceneId);
  if (!scene) return null;
  const id = change.id ?? "";
  const named = Object.keys(change.value ?? {});
  switch (kind) {
    case "scene":
      return { kind: "scene", sceneId, value: pick(scene, named) };
    case "token":
    case "remove_token": {
      const token = scene.tokens.find((entry) => entry.id === id);
      if (!token) return { kind: "remove_token", sceneId, id };
      return { kind: "token", sceneId, id, value: kind === "remove_token" ? { ...token } : pick(token, named) };
    }
    case "mark":
    case "remove_mark": {
      const mark = scene.marks.find((entry) => entry.id === id);
      return mark ? { kind: "mark", sceneId, id, value: { ...mark } } : { kind: "remove_mark", sceneId, id };
    }
    default:
      return null;
  }
}
