// The page's checks of a Steam connect request. The host checks every request again and decides; these
// only spare the user a request the host would refuse, and report it in the host's words where they agree.

export const sevenDaysAppId = 251570;

export type SteamConnectStrategy = "steam_connect" | "source" | "seven_days_invite";

export interface SteamConnectRequest {
  appId: number;
  host: string;
  port: number;
  strategy: SteamConnectStrategy;
}

export const steamSentences = {
  appId: "Steam AppID must be a positive 32-bit number",
  port: "Server port must be between 1 and 65535",
  hostInvalid: "Server host is invalid",
  hostKind: "Server host must be an IP address or DNS hostname",
  strategy: "Steam connection strategy is unsupported",
  sevenDays: "The 7DTD invite strategy requires AppID 251570 and an IPv4 address or DNS hostname",
  bracketForm: "Steam server address must use [IPv6]:port format",
  hostAndPort: "Steam server address must include one host and port",
} as const;

const CONNECT_STRATEGIES: readonly string[] = ["steam_connect", "source", "seven_days_invite"];
const DNS_LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;

/** The AppID when it is a whole number in 1..4294967295; throws the AppID sentence otherwise. */
export function checkSteamAppId(value: unknown): number {
  if (typeof value !== "number" || !Number.isSafeInteger(value) || value <= 0 || value > 0xffffffff) {
    throw new Error(steamSentences.appId);
  }
  return value;
}

/** Lexical test only: a ":" and nothing but hexadecimal digits, ":" and ".". */
export function isIpv6Like(host: string): boolean {
  return host.includes(":") && /^[0-9A-Fa-f:.]+$/.test(host);
}

/** Labels of 1..63 letters, digits and "-", split at ".", none beginning or ending with "-". */
export function isDnsLike(host: string): boolean {
  return host.split(".").every((label) => DNS_LABEL.test(label));
}

/** Checks a connect request in the host's order (AppID, port, host, strategy); answers it with the host trimmed. */
export function validateSteamTarget(request: {
  appId: unknown;
  host: unknown;
  port: unknown;
  strategy: unknown;
}): SteamConnectRequest {
  const appId = checkSteamAppId(request.appId);
  const port = request.port;
  if (typeof port !== "number" || !Number.isInteger(port) || port < 1 || port > 65535) {
    throw new Error(steamSentences.port);
  }
  const host = typeof request.host === "string" ? request.host.trim() : "";
  if (host === "" || host.length > 253 || !/^[\x21-\x7e]+$/.test(host) || /[\s/?#@\\]/.test(host)) {
    throw new Error(steamSentences.hostInvalid);
  }
  const ipv6Like = isIpv6Like(host);
  if (!ipv6Like && !isDnsLike(host)) throw new Error(steamSentences.hostKind);
  const strategy = request.strategy;
  if (typeof strategy !== "string" || !CONNECT_STRATEGIES.includes(strategy)) throw new Error(steamSentences.strategy);
  if (strategy === "seven_days_invite" && (appId !== sevenDaysAppId || ipv6Like)) {
    throw new Error(steamSentences.sevenDays);
  }
  return { appId, host, port, strategy: strategy as SteamConnectStrategy };
}

/** Splits "host:port" or "[IPv6]:port"; the host is checked later by `validateSteamTarget`. */
export function parseServerAddress(address: string): { host: string; port: number } {
  const text = address.trim();
  let host: string;
  let portText: string;
  if (text.startsWith("[")) {
    const match = /^\[([^\]]+)\]:(\d{1,5})$/.exec(text);
    if (!match) throw new Error(steamSentences.bracketForm);
    [, host, portText] = match;
  } else {
    const colon = text.lastIndexOf(":");
    if (colon <= 0 || text.lastIndexOf(":", colon - 1) !== -1) throw new Error(steamSentences.hostAndPort);
    host = text.slice(0, colon);
    portText = text.slice(colon + 1);
  }
  const port = Number(portText);
  if (!Number.isInteger(port) || port < 1 || port > 65535) throw new Error(steamSentences.port);
  return { host, port };
}

/** A Town's Steam target as the page passes it around. */
export interface SteamTarget {
  appId: number;
  address: string;
  connectStrategy: string;
}

/** "direct_launch" for 7 Days to Die, "steam_server_browser" for every other game; validates the target first. */
export function steamJoinRoute(target: SteamTarget): "direct_launch" | "steam_server_browser" {
  const { host, port } = parseServerAddress(target.address);
  validateSteamTarget({ appId: target.appId, host, port, strategy: target.connectStrategy });
  return target.appId === sevenDaysAppId ? "direct_launch" : "steam_server_browser";
}
