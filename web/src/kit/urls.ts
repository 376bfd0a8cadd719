// Record URLs from the service or a peer are only ever rendered when they are http(s), or an image the
// page made itself (a path or blob: of this origin, data:image/ of a raster type). Anything else renders nothing.

const RASTER_DATA = /^data:image\/(png|jpeg|webp|gif|avif);/i;

/** `url` when it may be rendered as a link, else null. */
export function safeLinkUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "https:" || parsed.protocol === "http:" ? parsed.href : null;
  } catch {
    return null;
  }
}

/** `url` when it may be rendered as an image, else null. */
export function safeImageUrl(
  url: string | null | undefined,
  pageOrigin: string = globalThis.location?.origin ?? "",
): string | null {
  if (!url) return null;
  if (RASTER_DATA.test(url)) return url;
  // A path on the page's own origin (bundled pictures); "//host" would leave it.
  if (url.startsWith("/") && !url.startsWith("//") && !url.startsWith("/\\")) return url;
  if (url.startsWith("blob:")) {
    return pageOrigin && pageOrigin !== "null" && url.startsWith(`blob:${pageOrigin}/`) ? url : null;
  }
  return safeLinkUrl(url);
}

/**
 * Opens `url` in a new window that can neither reach this page nor learn its address: the blank window is
 * cut from its opener and follows a `noreferrer` link of its own. Null when the window was refused.
 */
export function openWithoutReferrer(url: string): Window | null {
  const opened = window.open("about:blank", "_blank");
  if (!opened) return null;
  opened.opener = null;
  const link = opened.document.createElement("a");
  link.href = url;
  link.rel = "noreferrer noopener";
  opened.document.body.append(link);
  link.click();
  return opened;
}
