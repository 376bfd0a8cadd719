// The Chats view's rules that do not need React.

import { localDateText } from "../../kit/time";

export const DIRECT_IMAGE_TYPES = ["image/png", "image/jpeg", "image/webp", "image/gif"] as const;
export const DIRECT_IMAGE_LIMIT = 8_388_608;
export const DIRECT_TEXT_LIMIT = 4000;
export const NO_IMAGE = "Choose a PNG, JPEG, WebP, or GIF image";
export const IMAGE_UNAVAILABLE = "Image unavailable";

export function directDraftScope(profileId: string, conversationId: string | null): string {
  return `${profileId}:direct:${conversationId ?? "none"}`;
}

export function isNarrow(innerWidth: number, uiScale: number | undefined): boolean {
  return innerWidth / (uiScale || 1) < 760;
}

/** The images of a pick that may be uploaded, or the one error that stops the whole pick. */
export function pickImages(files: File[], attached: number): { files: File[] } | { error: string } {
  const images = files
    .filter((file) => (DIRECT_IMAGE_TYPES as readonly string[]).includes(file.type))
    .slice(0, Math.max(0, 4 - attached));
  if (images.length === 0) return { error: NO_IMAGE };
  const tooBig = images.find((file) => file.size > DIRECT_IMAGE_LIMIT);
  if (tooBig) return { error: `${tooBig.name} is larger than the 8 MB private-chat limit` };
  return { files: images };
}

/** Whether Enter sends (instead of adding a line). */
export function enterSends(event: { key: string; shiftKey: boolean; isComposing: boolean }, narrow: boolean): boolean {
  return event.key === "Enter" && !event.shiftKey && !event.isComposing && !narrow;
}

export function chatCount(n: number): string {
  return `${n === 0 ? "No" : n} ${n === 1 ? "chat" : "chats"}`;
}

/**
 * A peer's attachment as something safe to show in this page: only the four image types, re-wrapped so
 * the blob carries that type whatever the service said. Anything else (HTML, SVG, unknown) is refused,
 * so it can never open as a document of the page's origin.
 */
export function safeDirectImage(blob: Blob, declaredType: string): Blob | null {
  const type = declaredType.toLowerCase();
  if (!(DIRECT_IMAGE_TYPES as readonly string[]).includes(type)) return null;
  const actual = blob.type.toLowerCase();
  if (actual && actual !== type && !(DIRECT_IMAGE_TYPES as readonly string[]).includes(actual)) return null;
  return new Blob([blob], { type });
}

export function messageTime(iso: string): string {
  return localDateText(new Date(iso), {
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}
