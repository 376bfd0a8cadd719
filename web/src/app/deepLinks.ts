// Parsers for `quillora://` links. The URL forms are split as the standard URL parser splits a
// non-special URL: the scheme is compared without regard to case, the host keeps its case and is compared exactly. The reset, verify and invite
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

/** A `quillora:` link split the way the standard URL parser splits a non-special URL. */
export interface QuilloraUrl {
  /** The host after "//", case kept (with ":" and the port when a port is given). */
  host: string;
  credentials: boolean;
  /** The path after dot segments are resolved: "" or "/"-led, still percent-encoded. */
  pathname: string;
  /** Null when the link has no "?", else the text after it (may be empty). */
  query: string | null;
  fragment: string | null;
}

// Code points that end the parse when they appear in a non-special URL's host.
// eslint-disable-next-line no-control-regex
const FORBIDDEN_HOST = /[\u0000\t\n\r #/:<>?@[\\\]^|]/;
const SINGLE_DOT = /^(?:\.|%2e)$/i;
const DOUBLE_DOT = /^(?:\.|%2e){2}$/i;

/**
 * Splits a `quillora:` link as the standard URL parser does. The page's engine (Chromium 102) does not:
 * it gives non-special URLs no host and puts "//host/..." in the path, so its `URL` cannot be used here.
 */
function parseUrl(link: string): QuilloraUrl | null {
  // eslint-disable-next-line no-control-regex
  const input = link.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, "").replace(/[\t\n\r]/g, "");
  const scheme = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//.exec(input);
  if (!scheme || scheme[1].toLowerCase() !== "quillora") return null;
  const rest = input.slice(scheme[0].length);
  const authorityEnd = rest.search(/[/?#]/);
  const authority = authorityEnd < 0 ? rest : rest.slice(0, authorityEnd);
  let tail = authorityEnd < 0 ? "" : rest.slice(authorityEnd);

  const at = authority.lastIndexOf("@");
  const userinfo = at < 0 ? "" : authority.slice(0, at);
  let host = at < 0 ? authority : authority.slice(at + 1);
  if (at >= 0 && host === "") return null;
  const colon = host.indexOf(":");
  if (colon >= 0 && !host.startsWith("[")) {
    const port = host.slice(colon + 1);
    host = host.slice(0, colon);
    if (!/^\d*$/.test(port) || (port !== "" && Number(port) > 65535)) return null;
    if (port !== "") host = `${host}:${Number(port)}`;
  }
  const bareHost = host.replace(/:\d+$/, "");
  if (FORBIDDEN_HOST.test(bareHost)) return null;

  let fragment: string | null = null;
  const hash = tail.indexOf("#");
  if (hash >= 0) {
    fragment = tail.slice(hash + 1);
    tail = tail.slice(0, hash);
  }
  let query: string | null = null;
  const question = tail.indexOf("?");
  if (question >= 0) {
    query = tail.slice(question + 1);
    tail = tail.slice(0, question);
  }

  let pathname = "";
  if (tail !== "") {
    const segments: string[] = [];
    const raw = tail.slice(1).split("/");
    raw.forEach((segment, index) => {
      const last = index === raw.length - 1;
      if (DOUBLE_DOT.test(segment)) {
        segments.pop();
        if (last) segments.push("");
      } else if (SINGLE_DOT.test(segment)) {
        if (last) segments.push("");
      } else {
        segments.push(segment);
      }
    });
    pathname = "/" + segments.join("/");
  }
  return { host, credentials: userinfo !== "" && userinfo !== ":", pathname, query, fragment };
}

function plainPath(url: QuilloraUrl): boolean {
  return url.pathname === "" || url.pathname === "/";
}

function noCredentials(url: QuilloraUrl): boolean {
  return !url.credentials;
}

const HANDOFF = /^[A-Za-z0-9_-]{32,128}$/;

/** The parts of a `quillora:` link as the standard URL parser gives them, or null when it refuses the link. */
export function splitQuilloraUrl(link: string): QuilloraUrl | null {
  return parseUrl(link);
}

export function parsePasskeyCompletion(link: string): PasskeyCompletion | null {
  const url = parseUrl(link);
  if (!url || url.host !== "passkey-complete" || !plainPath(url) || !noCredentials(url)) return null;
  if (url.query !== null) return null;
  const fragment = new URLSearchParams(url.fragment ?? "");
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
  if (url.fragment !== null) return null;
  const query = new URLSearchParams(url.query ?? "");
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
  if (!url || !noCredentials(url) || url.query !== null || url.fragment !== null) return null;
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
