// What the demo keeps beside its state record: campaign tables and boards, direct messages, Road
// invitations, event details and the bytes of pictures, so a restart shows what was there before.
// Pictures travel as data URLs, newest first, within a budget that keeps the record under the store's
// value limit; a picture past the budget is not kept and shows as unavailable after a restart.

export const KEPT_STATE_KEY = "quillora.prototype.kept.v1";
export const KEPT_FILES_BUDGET = 3 * 1024 * 1024;

export interface KeptFile {
  id: string;
  name: string;
  type: string;
  dataUrl: string;
}

type Entries<T> = Array<[string, T]>;

export interface KeptRecord {
  version: 1;
  maps: Record<string, Entries<unknown>>;
  lists: Record<string, unknown[]>;
  files: KeptFile[];
}

const dataUrls = new WeakMap<Blob, string>();

export async function blobToDataUrl(blob: Blob): Promise<string> {
  const known = dataUrls.get(blob);
  if (known !== undefined) return known;
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  const url = `data:${blob.type || "application/octet-stream"};base64,${btoa(binary)}`;
  dataUrls.set(blob, url);
  return url;
}

export function dataUrlToFile(kept: KeptFile): File | null {
  const match = /^data:([^;,]*);base64,(.*)$/.exec(kept.dataUrl);
  if (!match) return null;
  try {
    const binary = atob(match[2]);
    const bytes = new Uint8Array(binary.length);
    for (let at = 0; at < binary.length; at += 1) bytes[at] = binary.charCodeAt(at);
    const file = new File([bytes], kept.name, { type: kept.type || match[1] });
    dataUrls.set(file, kept.dataUrl);
    return file;
  } catch {
    return null;
  }
}

/** The pictures to keep: newest first, each whole, until the budget is spent. */
export async function keepFiles(
  files: Array<{ id: string; file: Blob; name: string; createdAt: string }>,
  budget = KEPT_FILES_BUDGET,
) {
  const kept: KeptFile[] = [];
  let spent = 0;
  const newest = [...files].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  for (const entry of newest) {
    const encoded = Math.ceil(entry.file.size / 3) * 4;
    if (spent + encoded > budget) continue;
    spent += encoded;
    kept.push({ id: entry.id, name: entry.name, type: entry.file.type, dataUrl: await blobToDataUrl(entry.file) });
  }
  return kept;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** A stored record, or null when it is not one this version wrote. */
export function readKeptRecord(value: unknown): KeptRecord | null {
  if (!isObject(value) || value.version !== 1) return null;
  const maps = isObject(value.maps) ? value.maps : {};
  const lists = isObject(value.lists) ? value.lists : {};
  const files = Array.isArray(value.files) ? value.files : [];
  const entries = (list: unknown): Entries<unknown> =>
    Array.isArray(list)
      ? list.filter((entry): entry is [string, unknown] => Array.isArray(entry) && typeof entry[0] === "string")
      : [];
  return {
    version: 1,
    maps: Object.fromEntries(Object.entries(maps).map(([key, list]) => [key, entries(list)])),
    lists: Object.fromEntries(Object.entries(lists).map(([key, list]) => [key, Array.isArray(list) ? list : []])),
    files: files.filter(
      (file): file is KeptFile =>
        isObject(file) &&
        typeof file.id === "string" &&
        typeof file.name === "string" &&
        typeof file.dataUrl === "string",
    ),
  };
}
