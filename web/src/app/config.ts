// Settings fixed at build time.
export const communityOrigin: string = __QUILLORA_COMMUNITY_ORIGIN__.replace(/\/$/, "");
export const communityApiBase = `${communityOrigin}/api/v1/community`;
export const challengeOrigin: string =
  (import.meta.env.VITE_QUILLORA_CHALLENGE_ORIGIN as string | undefined) ?? "https://challenges.cloudflare.com";
export const termsUrl = `${communityOrigin}/terms`;
export const privacyUrl = `${communityOrigin}/privacy`;
export const guidelinesUrl = `${communityOrigin}/community-guidelines`;

/** The page's version text; equal to the package version of the host's built-in configuration. */
export const appVersion: string = __QUILLORA_VERSION__;
