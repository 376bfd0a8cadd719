// Build-time settings of the page. The community origin is fixed when the page is built; tests that run
// against the loopback fake service point the page at it with `setCommunityOriginForTests`.

let originOverride: string | null = null;

/** The community service's origin, without a trailing "/". */
export function communityOrigin(): string {
  const origin = originOverride ?? __QUILLORA_COMMUNITY_ORIGIN__;
  return origin.replace(/\/+$/, "");
}

/** Base of every request of the page: the origin followed by "/api/v1/community", no trailing "/". */
export function communityApiBase(): string {
  return `${communityOrigin()}/api/v1/community`.replace(/\/$/, "");
}

/** Test seam: point the page at another origin (null restores the built-in one). */
export function setCommunityOriginForTests(origin: string | null): void {
  originOverride = origin;
}
