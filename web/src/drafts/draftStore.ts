// Keeps unfinished composer messages across view changes and restarts, with a request id that stays the
// same while the same message is retried. Storage failures are swallowed; nothing here ever throws.

import { randomUuid } from "../kit/uuid";
import type { FileAttachment } from "../community/records";

export interface DraftRecord {
  text: string;
  /** Uploaded attachments (`FileAttachment`, or `MediaAsset` for the Feed's ":media" scope). */
  attachments: unknown[];
  requestId: string;
  [extra: string]: unknown;
}

export type { FileAttachment };

const draftKey = (scope: string) => `quillora.draft.v2:${scope}`;
const payloadKey = (scope: string) => `quillora.draft-payload:${scope}`;
const pendingKey = (scope: string) => `quillora.pending-files:${scope}`;

const pendingInMemory = new Map<string, File[]>();

function getItem(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function setItem(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage disabled or full: the draft lives on in the composer only
  }
}

function removeItem(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // storage unavailable
  }
}

function isDraftRecord(value: unknown): value is DraftRecord {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return typeof record.text === "string" && Array.isArray(record.attachments) && typeof record.requestId === "string";
}

export function readDraft(scope: string): DraftRecord {
  const text = getItem(draftKey(scope));
  if (text !== null) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (isDraftRecord(parsed)) return parsed;
    } catch {
      // unreadable: treated as absent
    }
  }
  return { text: "", attachments: [], requestId: randomUuid() };
}

export function saveDraft(scope: string, record: DraftRecord): void {
  let text: string;
  try {
    text = JSON.stringify(record);
  } catch {
    return;
  }
  setItem(draftKey(scope), text);
}

export function clearDraft(scope: string): void {
  removeItem(draftKey(scope));
}

/** The request id for this submission: kept while the payload repeats, renewed when it changed. */
export function draftRequestId(scope: string, payload: unknown): string {
  const record = readDraft(scope);
  const next = JSON.stringify(payload) ?? "";
  const stored = getItem(payloadKey(scope)) ?? "";
  if (stored !== "" && stored !== next) record.requestId = randomUuid();
  setItem(payloadKey(scope), next);
  saveDraft(scope, record);
  return record.requestId;
}

export function setPendingFiles(scope: string, files: File[]): void {
  pendingInMemory.set(scope, [...files]);
  setItem(pendingKey(scope), JSON.stringify(files.map((file) => file.name)));
}

export function pendingFiles(scope: string): File[] {
  return [...(pendingInMemory.get(scope) ?? [])];
}

export function needsFileReselect(scope: string): boolean {
  if ((pendingInMemory.get(scope) ?? []).length > 0) return false;
  const text = getItem(pendingKey(scope));
  if (text === null) return false;
  try {
    const names: unknown = JSON.parse(text);
    return Array.isArray(names) && names.length > 0;
  } catch {
    return false;
  }
}

/** Test seam: forget the in-memory pending lists, as a page reload does. */
export function forgetPendingFilesForTests(): void {
  pendingInMemory.clear();
}

export const draftStore = {
  readDraft,
  saveDraft,
  clearDraft,
  draftRequestId,
  setPendingFiles,
  pendingFiles,
  needsFileReselect,
};
