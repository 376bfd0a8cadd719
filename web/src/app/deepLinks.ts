// Parsers for `quillora://` links. The URL forms use the standard URL parser, where `quillora` is a
// non-special scheme: its host keeps its case and is compared exactly. The reset, verify and invite
// forms are patterns on the raw text, compared without regard to case.

export interface PasskeyCompletion {
  handoff: string;
  flow: "authentication" | "registration";
}

export type SteamLinkResult = "success" | "cancelled" | "error";

export interface AccountToken {
  kind: "reset" | "verify";
  token: string;
}

export interface NavigationTarget {
  view: string;
  townId?: string;
  entityId?: string;
}

function parseUrl(link: string): URL | null {
  try {
    const url = new URL(link);
    return url.protocol === "quillora:" ? url : null;
  } catch {
    return null;
  }
}

function plainPath(url: URL): boolean {
  return url.pathname === "" || url.pathname === "/";
}

function noCredentials(url: URL): boolean {
  return url.username === "" && url.password === "";
}

const HANDOFF = /^[A-Za-z0-9_-]{32,128}$/;

export function parsePasskeyCompletion(link: string): PasskeyCompletion | null {
  const url = parseUrl(link);
  if (!url || url.host !== "passkey-complete" || !plainPath(url) || !noCredentials(url)) return null;
  if (url.search !== "" || link.split("#")[0].includes("?")) return null;
  const fragment = new URLSearchParams(url.hash.replace(/^#/, ""));
  for (const key of fragment.keys()) if (key !== "handoff" && key !== "flow") return null;
  const handoff = fragment.get("handoff") ?? "";
  if (!HANDOFF.test(handoff)) return null;
  const flow = fragment.get("flow") ?? "";
  if (flow === "" || flow === "authentication") return { handoff, flow: "authentication" };
  if (flow === "registration") return { handoff, flow: "registration" };
  return null;
}

export function parseSteamLinkResult(link: string): SteamLinkResult | null {
  const url = parseUrl(link);
  if (!url || url.host !== "steam-linked" || !plainPath(url) || !noCredentials(url)) return null;
  if (url.hash !== "" || link.includes("#")) return null;
  const query = new URLSearchParams(url.search);
  for (const key of query.keys()) if (key !== "steam_link") return null;
  const value = query.get("steam_link");
  return value === "success" || value === "cancelled" || value === "error" ? value : null;
}

const ACCOUNT_TOKEN = /^quillora:\/\/(reset|verify)\/([^/?#]+)/i;
const INVITE = /^quillora:\/\/invite\/([^/?#]+)/i;

/** Throws on a malformed percent-escape in the token. */
export function parseAccountToken(link: string): AccountToken | null {
  const match = ACCOUNT_TOKEN.exec(link);
  if (!match) return null;
  return { kind: match[1].toLowerCase() as AccountToken["kind"], token: decodeURIComponent(match[2]) };
}

/** Throws on a malformed percent-escape in the token. */
export function parseInviteLink(link: string): string | null {
  const match = INVITE.exec(link);
  return match ? decodeURIComponent(match[1]) : null;
}

export function parseNavigationTarget(link: string): NavigationTarget | null {
  const url = parseUrl(link);
  if (!url || !noCredentials(url) || url.search !== "" || url.hash !== "") return null;
  if (link.includes("?") || link.includes("#")) return null;
  let segments: string[];
  try {
    segments = url.pathname
      .split("/")
      .filter((segment) => segment !== "")
      .map((segment) => decodeURIComponent(segment));
  } catch {
    return null;
  }
  switch (url.host) {
    case "events":
    case "feed":
      return segments.length === 2 ? { view: url.host, townId: segments[0], entityId: segments[1] } : null;
    case "messages":
      return segments.length === 1 ? { view: "messages", entityId: segments[0] } : null;
    case "roads":
      return segments.length === 0 ? { view: "roads" } : null;
    case "voice":
      if (segments.length === 0) return { view: "voice" };
      return segments.length === 1 ? { view: "voice", entityId: segments[0] } : null;
    case "security":
      return segments.length === 0 ? { view: "settings" } : null;
    default:
      return null;
  }
}

/** A link by the first form it matches; the forms never overlap. */
export type DeepLink =
  | { passkey: PasskeyCompletion }
  | { steam: SteamLinkResult }
  | { account: AccountToken }
  | { target: NavigationTarget }
  | { invite: string };

/** The first form a link matches, tried in this order. Throws on a malformed percent-escape in a token. */
export function classifyDeepLink(link: string): DeepLink | null {
  const passkey = parsePasskeyCompletion(link);
  if (passkey) return { passkey };
  const steam = parseSteamLinkResult(link);
  if (steam) return { steam };
  const account = parseAccountToken(link);
  if (account) return { account };
  const target = parseNavigationTarget(link);
  if (target) return { target };
  const invite = parseInviteLink(link);
  if (invite !== null) return { invite };
  return null;
}
