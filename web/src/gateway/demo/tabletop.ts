// The demo's tabletop boards and their images, in memory for the page's lifetime. One board per scope
// ("<profile id>:<Town id>:<table id>"); every applied change raises the board's revision by one, and a
// change retried with the same nonce is answered without being applied twice.

import {
  TABLETOP_SCENE_LIMIT,
  emptyBoard,
  newScene,
  newToken,
  type TabletopAsset,
  type TabletopBoard,
  type TabletopMark,
  type TabletopOperation,
  type TabletopScene,
} from "../../community/records";
import { CommunityRequestError } from "../../community/errors";
import { cloneState } from "../state";

export const tabletopSentences = {
  retryKeyUsed: "Retry key already used",
  boardChanged: "Board changed. Review and retry.",
  sceneLimit: "A Table supports 12 scenes",
  sceneNotFound: "Scene not found",
  unsupportedChange: "This tabletop change is not supported",
  imageType: "Use a PNG, JPEG or WebP under 8 MB",
  imageUnavailable: "Image unavailable",
  imageInUse: "Image is in use",
} as const;

// Refusals carry the status the service answers with, so the board hook never keeps one for a retry:
// a stale revision or a reused nonce is a conflict (409), the rest a plain validation failure.
function conflict(message: string): CommunityRequestError {
  return new CommunityRequestError(message, "validation", 409);
}

function invalid(message: string): CommunityRequestError {
  return new CommunityRequestError(message, "validation", 422);
}

export const TABLETOP_IMAGE_LIMIT = 8 * 1024 * 1024;
const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/webp"]);

export type ImageSizeReader = (file: Blob) => Promise<{ width: number; height: number }>;

/** The decoded size of an image; a file that does not decode fails with the decoder's error. */
export const readImageSize: ImageSizeReader = async (file) => {
  const bitmap = await createImageBitmap(file);
  const size = { width: bitmap.width, height: bitmap.height };
  bitmap.close();
  return size;
};

interface StoredImage {
  asset: TabletopAsset;
  blob: Blob;
  scope: string;
  createdAt: string;
}

export interface LocalTabletopStoreOptions {
  uuid?: () => string;
  readImageSize?: ImageSizeReader;
}

function isInUse(board: TabletopBoard, assetId: string): boolean {
  return board.scenes.some(
    (scene) => scene.mapAssetId === assetId || scene.tokens.some((token) => token.assetId === assetId),
  );
}

async function dataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:${blob.type || "application/octet-stream"};base64,${btoa(binary)}`;
}

/** Applies one change to a board (a copy the caller owns); throws the change's refusal. */
function applyChange(board: TabletopBoard, operation: TabletopOperation): void {
  const value = (operation.value ?? {}) as Record<string, unknown>;
  if (operation.kind === "create_scene") {
    if (board.scenes.length >= TABLETOP_SCENE_LIMIT) throw invalid(tabletopSentences.sceneLimit);
    board.scenes.push({
      ...newScene(operation.sceneId, "New scene"),
      ...value,
      id: operation.sceneId,
    } as TabletopScene);
    return;
  }
  const scene = board.scenes.find((entry) => entry.id === operation.sceneId);
  if (!scene) throw invalid(tabletopSentences.sceneNotFound);
  const id = operation.id ?? "";
  switch (operation.kind) {
    case "scene":
      Object.assign(scene, value, { id: scene.id });
      return;
    case "activate":
      board.activeSceneId = scene.id;
      return;
    case "delete_scene":
      board.scenes = board.scenes.filter((entry) => entry !== scene);
      if (board.activeSceneId === scene.id) board.activeSceneId = null;
      return;
    case "token": {
      const existing = scene.tokens.find((token) => token.id === id) ?? newToken(id, "Token");
      scene.tokens = [...scene.tokens.filter((token) => token.id !== id), { ...existing, ...value, id }];
      return;
    }
    case "remove_token":
      scene.tokens = scene.tokens.filter((token) => token.id !== id);
      return;
    case "mark":
      scene.marks = [...scene.marks.filter((mark) => mark.id !== id), { ...value, id } as TabletopMark];
      return;
    case "remove_mark":
      scene.marks = scene.marks.filter((mark) => mark.id !== id);
      return;
    default:
      // An unknown kind would otherwise raise the revision for a change that did nothing.
      throw invalid(tabletopSentences.unsupportedChange);
  }
}

export class LocalTabletopStore {
  private readonly boards = new Map<string, TabletopBoard>();
  private readonly images = new Map<string, StoredImage>();
  private readonly receipts = new Map<string, string>();
  private readonly uuid: () => string;
  private readonly readImageSize: ImageSizeReader;

  constructor(options: LocalTabletopStoreOptions = {}) {
    this.uuid = options.uuid ?? (() => crypto.randomUUID());
    this.readImageSize = options.readImageSize ?? readImageSize;
  }

  private board(scope: string): TabletopBoard {
    return cloneState(this.boards.get(scope) ?? emptyBoard());
  }

  async get(scope: string): Promise<TabletopBoard> {
    return this.board(scope);
  }

  async change(scope: string, operation: TabletopOperation): Promise<TabletopBoard> {
    const receiptKey = `${scope}:${operation.nonce}`;
    const text = JSON.stringify(operation);
    const receipt = this.receipts.get(receiptKey);
    if (receipt !== undefined) {
      if (receipt !== text) throw conflict(tabletopSentences.retryKeyUsed);
      return this.board(scope);
    }
    const board = this.board(scope);
    if (board.revision !== operation.expectedRevision) throw conflict(tabletopSentences.boardChanged);
    applyChange(board, operation);
    board.revision += 1;
    this.boards.set(scope, board);
    this.receipts.set(receiptKey, text);
    return cloneState(board);
  }

  async upload(scope: string, file: File): Promise<TabletopAsset> {
    if (file.size > TABLETOP_IMAGE_LIMIT || !IMAGE_TYPES.has(file.type)) throw invalid(tabletopSentences.imageType);
    const { width, height } = await this.readImageSize(file);
    const asset: TabletopAsset = { id: this.uuid(), width, height, sizeBytes: file.size };
    this.images.set(asset.id, { asset, blob: file, scope, createdAt: new Date().toISOString() });
    return { ...asset };
  }

  async image(scope: string, assetId: string): Promise<Blob> {
    const stored = this.images.get(assetId);
    if (!stored || stored.scope !== scope) throw invalid(tabletopSentences.imageUnavailable);
    return stored.blob;
  }

  /** Boards and pictures for keeping across a restart (`keep.ts`). */
  snapshotBoards(): Array<[string, TabletopBoard]> {
    return [...this.boards];
  }

  snapshotImages(): StoredImage[] {
    return [...this.images.values()];
  }

  restore(boards: Array<[string, TabletopBoard]>, images: StoredImage[]): void {
    this.boards.clear();
    for (const [scope, board] of boards) this.boards.set(scope, board);
    this.images.clear();
    for (const image of images) this.images.set(image.asset.id, image);
  }

  private scopeImages(scope: string): StoredImage[] {
    return [...this.images.values()].filter((image) => image.scope === scope);
  }

  async assets(scope: string): Promise<TabletopAsset[]> {
    const board = this.board(scope);
    return this.scopeImages(scope).map((image) => ({ ...image.asset, inUse: isInUse(board, image.asset.id) }));
  }

  async remove(scope: string, assetId: string): Promise<void> {
    if (isInUse(this.board(scope), assetId)) throw conflict(tabletopSentences.imageInUse);
    if (this.images.get(assetId)?.scope === scope) this.images.delete(assetId);
  }

  async export(scope: string): Promise<Blob> {
    const assets = await Promise.all(
      this.scopeImages(scope).map(async (image) => ({ id: image.asset.id, dataUrl: await dataUrl(image.blob) })),
    );
    const document = { format: "quillora-tabletop-demo", version: 1, board: this.board(scope), assets };
    return new Blob([JSON.stringify(document)], { type: "application/json" });
  }
}
