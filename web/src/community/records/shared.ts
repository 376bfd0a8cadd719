// Small records several families carry: a Town reference, a file attachment and a media asset.

import { type Wire, filledFields } from "./wire";

export interface TownRef {
  id: string;
  name: string;
  accent: string;
}

export interface FileAttachment {
  id: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  createdAt: string;
}

const FILE_ATTACHMENT_FIELDS = ["id", "fileName", "contentType", "sizeBytes", "createdAt"] as const;

export function mapFileAttachment(wire: Wire): FileAttachment {
  return filledFields(wire, FILE_ATTACHMENT_FIELDS);
}

export interface MediaAsset {
  id: string;
  state: string;
  source: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  durationSeconds: number;
  keepOriginal: boolean;
  altText: string;
  caption: string;
  errorMessage: string | null;
  createdAt: string;
}

export function mapMediaAsset(wire: Wire): MediaAsset {
  return filledFields(wire, [
    "id",
    "state",
    "source",
    "fileName",
    "contentType",
    "sizeBytes",
    "durationSeconds",
    "keepOriginal",
    "altText",
    "caption",
    "errorMessage",
    "createdAt",
  ] as const);
}
