// The shared tabletop's records. They travel to and from the service in exactly these camelCase names,
// as plain JSON with no mapping in either direction.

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
  kind: "fog" | "drawing";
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
  kind: TabletopOperationKind;
  sceneId: string;
  id?: string;
  value?: Record<string, unknown>;
  nonce: string;
  expectedRevision: number;
}

/** An image of a table's library; `inUse` only in a list. */
export interface TabletopAsset {
  id: string;
  width: number;
  height: number;
  sizeBytes: number;
  inUse?: boolean;
}

/** What the gateway answers for an image of the library. */
export type TabletopImage = TabletopAsset;
