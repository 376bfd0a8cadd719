// Build-time settings of the page, in one place. The community origin is fixed when the page is built and
// checked before use; tests that run against the loopback fake service point the page at it with
// `setCommunityOriginForTests`, and an end-to-end test of a test-hook build through a local-storage key.

/** The page's version text; equal to the package version of the host's built-in configuration. */
export const appVersion: string = __QUILLORA_VERSION__;

/** Where the account safety check's script comes from. */
export const challengeOrigin: string =
  (import.meta.env.VITE_QUILLORA_CHALLENGE_ORIGIN as string | undefined) ?? "https://challenges.cloudflare.com";

let originOverride: string | null = null;

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * Bearer tokens travel to this origin: it must be https, except on the loopback interface (local tests).
 * An origin that is neither is refused rather than used.
 */
export function checkedOrigin(origin: string): string {
  const trimmed = origin.replace(/\/+$/, "");
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    throw new Error("This Quillora build has no valid Community address.");
  }
  const secure = url.protocol === "https:" || (url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname));
  if (!secure) throw new Error("This Quillora build has an insecure Community address; it must use https.");
  return trimmed;
}

/** Test-hook builds only: the origin an end-to-end test stored for the page (the same rules apply to it). */
export const TEST_COMMUNITY_ORIGIN_KEY = "quillora-test-community-origin";

function testHookOrigin(): string | null {
  if (!__QUILLORA_TEST_HOOKS__) return null;
  try {
    return localStorage.getItem(TEST_COMMUNITY_ORIGIN_KEY);
  } catch {
    return null;
  }
}

/** The community service's origin, without a trailing "/". */
export function communityOrigin(): string {
  return checkedOrigin(originOverride ?? testHookOrigin() ?? __QUILLORA_COMMUNITY_ORIGIN__);
}

/** Base of every request of the page: the origin followed by "/api/v1/community", no trailing "/". */
export function communityApiBase(): string {
  return `${communityOrigin()}/api/v1/community`;
}

/** Test seam: point the page at another origin (null restores the built-in one). */
export function setCommunityOriginForTests(origin: string | null): void {
  originOverride = origin;
}

/** A page of the community site at `path`; undefined when this build's origin is refused (no link then). */
export function communityPageUrl(path: string): string | undefined {
  try {
    return communityOrigin() + path;
  } catch {
    return undefined;
  }
}

export const termsUrl = () => communityPageUrl("/terms");
export const privacyUrl = () => communityPageUrl("/privacy");
export const guidelinesUrl = () => communityPageUrl("/community-guidelines");

/** Steam's public sites: its community pages, its store and the origin of its avatar images. */
export const steamCommunityHost = "steamcommunity.com";
export const steamStoreHost = "store.steampowered.com";
export const steamAvatarOrigin = "https://avatars.steamstatic.com";
