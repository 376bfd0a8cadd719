// Settings fixed at build time. Requests go to `communityApiBase()` of "../config", which refuses an
// origin that would carry tokens in clear; the origin here only builds the page's plain links.
export const communityOrigin: string = __QUILLORA_COMMUNITY_ORIGIN__.replace(/\/$/, "");
export const challengeOrigin: string =
  (import.meta.env.VITE_QUILLORA_CHALLENGE_ORIGIN as string | undefined) ?? "https://challenges.cloudflare.com";
export const termsUrl = `${communityOrigin}/terms`;
export const privacyUrl = `${communityOrigin}/privacy`;
export const guidelinesUrl = `${communityOrigin}/community-guidelines`;

/** The page's version text; equal to the package version of the host's built-in configuration. */
export const appVersion: string = __QUILLORA_VERSION__;
