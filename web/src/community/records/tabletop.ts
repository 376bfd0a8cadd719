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
  | "create_scene"
  | "scene"
  | "activate"
  | "delete_scene"
  | "token"
  | "remove_token"
  | "mark"
  | "remove_mark";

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
  return { id, name, width: 1600, height: 1000, grid: 50, showGrid: true, snap: true, mapAssetId: null, tokens: [], marks: [] };
}

export function newToken(id: string, name: string): TabletopToken {
  return { id, name, x: 100, y: 100, size: 48, color: "#86b9ce", ownerId: null, assetId: null, hidden: false, status: "" };
}
