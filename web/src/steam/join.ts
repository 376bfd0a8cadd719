// Launching and joining Steam games from the page: the page's checks of a join target (the host checks
// again and decides), the server address form, and the two host commands behind them.

import {
  connectSteamGameOnHost,
  launchSteamApp,
  type SteamConnectRequest,
  type SteamLaunchResult,
  type SteamLocalGame,
  type SteamLocalInventory,
} from "../platform/commands";
import { isDesktopShell } from "../platform/host";
import { failureText as errorText } from "../kit/failure";

export { errorText };

export type { SteamLaunchResult };

export const sevenDaysAppId = 251570;

export const steamSentences = {
  appId: "Steam AppID must be a positive 32-bit number",
  port: "Server port must be between 1 and 65535",
  host: "Server host is invalid",
  hostKind: "Server host must be an IP address or DNS hostname",
  strategy: "Steam connection strategy is unsupported",
  sevenDays: "The 7DTD invite strategy requires AppID 251570 and an IPv4 address or DNS hostname",
  bracketAddress: "Steam server address must use [IPv6]:port format",
  hostAndPort: "Steam server address must include one host and port",
  launchPortal: "Launching games requires the installed Quillora portal",
  launchFailed: "Steam could not launch that game",
  joinPortal: "Joining Steam servers requires the installed Quillora portal",
  joinFailed: "Steam could not join that server",
} as const;

const CONNECT_STRATEGIES = new Set(["steam_connect", "source", "seven_days_invite"]);

/** A join target as the page passes it around. */
export interface SteamJoinTarget {
  appId: number;
  address: string;
  connectStrategy: string;
}

/** An error's message when not empty; a string that is not blank; an object's string `message`; else the fallback. */

export function checkSteamAppId(value: unknown): number {
  if (typeof value !== "number" || !Number.isSafeInteger(value) || value <= 0 || value > 4294967295) {
    throw new Error(steamSentences.appId);
  }
  return value;
}

const isIpv6Like = (host: string) => host.includes(":") && /^[0-9a-fA-F:.]+$/.test(host);
const isDnsLike = (host: string) =>
  host.split(".").every((label) => /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/.test(label));

/** The page's check of a connect request: the request with its host trimmed, or an error of one sentence. */
export function validateSteamTarget(request: SteamConnectRequest): SteamConnectRequest {
  checkSteamAppId(request.appId);
  if (!Number.isInteger(request.port) || request.port < 1 || request.port > 65535) throw new Error(steamSentences.port);
  const host = String(request.host ?? "").trim();
  if (!host || host.length > 253 || /[^\x21-\x7e]/.test(host) || /[/?#@\\]/.test(host)) {
    throw new Error(steamSentences.host);
  }
  if (!isIpv6Like(host) && !isDnsLike(host)) throw new Error(steamSentences.hostKind);
  if (!CONNECT_STRATEGIES.has(request.strategy)) throw new Error(steamSentences.strategy);
  if (request.strategy === "seven_days_invite" && (request.appId !== sevenDaysAppId || isIpv6Like(host))) {
    throw new Error(steamSentences.sevenDays);
  }
  return { appId: request.appId, host, port: request.port, strategy: request.strategy };
}

/** "host:port" or "[IPv6]:port" into its host and port. */
export function parseServerAddress(address: string): { host: string; port: number } {
  const text = String(address ?? "").trim();
  let host: string;
  let portText: string;
  if (text.startsWith("[")) {
    const match = /^\[([^\]]+)\]:(\d{1,5})$/.exec(text);
    if (!match) throw new Error(steamSentences.bracketAddress);
    [, host, portText] = match;
  } else {
    const colon = text.lastIndexOf(":");
    if (colon <= 0 || text.indexOf(":") !== colon) throw new Error(steamSentences.hostAndPort);
    host = text.slice(0, colon);
    portText = text.slice(colon + 1);
  }
  const port = Number(portText);
  if (!Number.isInteger(port) || port < 1 || port > 65535) throw new Error(steamSentences.port);
  return { host, port };
}

/** AppID 251570 is launched straight into the server; every other game goes through Steam's server browser. */
export function steamJoinRoute(target: SteamJoinTarget): "direct_launch" | "steam_server_browser" {
  const { host, port } = parseServerAddress(target.address);
  validateSteamTarget({ appId: target.appId, host, port, strategy: target.connectStrategy });
  return target.appId === sevenDaysAppId ? "direct_launch" : "steam_server_browser";
}

export async function launchSteamGame(appId: number): Promise<SteamLaunchResult> {
  checkSteamAppId(appId);
  if (!isDesktopShell()) throw new Error(steamSentences.launchPortal);
  try {
    return await launchSteamApp(appId);
  } catch (reason) {
    throw new Error(errorText(reason, steamSentences.launchFailed), { cause: reason });
  }
}

export async function connectSteamGame(request: SteamConnectRequest): Promise<SteamLaunchResult> {
  const validated = validateSteamTarget(request);
  if (!isDesktopShell()) throw new Error(steamSentences.joinPortal);
  try {
    return await connectSteamGameOnHost(validated);
  } catch (reason) {
    throw new Error(errorText(reason, steamSentences.joinFailed), { cause: reason });
  }
}

export async function joinSteamTarget(target: SteamJoinTarget): Promise<SteamLaunchResult> {
  const { host, port } = parseServerAddress(target.address);
  const route = steamJoinRoute(target);
  const strategy = route === "direct_launch" ? "seven_days_invite" : target.connectStrategy;
  return connectSteamGame({ appId: target.appId, host, port, strategy });
}

export type ServerJoinTarget =
  | { kind: "steam"; address: string; label: string; requiresTrustedTarget: true }
  | { kind: "minecraft"; address: string; launcherInstalled: boolean; guidance: string };

/** What to copy for a server without a Steam route. */
export function serverJoinTarget(gameKind: string, address: string, launcherInstalled = false): ServerJoinTarget {
  if (gameKind === "steam")
    return { kind: "steam", address, label: "Copy server address", requiresTrustedTarget: true };
  return {
    kind: "minecraft",
    address,
    launcherInstalled,
    guidance: launcherInstalled
      ? "Address copied. Open the configured Minecraft launcher and choose Multiplayer."
      : "Address copied. Add it in Minecraft Multiplayer, or configure a launcher in Town settings.",
  };
}

export type SteamReadinessKind =
  "invalid_target" | "portal_required" | "steam_missing" | "game_missing" | "update_required" | "ready";

export interface SteamTargetReadiness {
  kind: SteamReadinessKind;
  game: SteamLocalGame | null;
  message: string;
}

/** Whether this PC can join the Town's Steam target: the first check that fails, else "ready". */
export function steamTargetReadiness(target: SteamJoinTarget, inventory: SteamLocalInventory): SteamTargetReadiness {
  try {
    steamJoinRoute(target);
  } catch (error) {
    return { kind: "invalid_target", game: null, message: errorText(error, "Town server launch details are invalid") };
  }
  if (!inventory.supported) {
    return {
      kind: "portal_required",
      game: null,
      message: "The installed Linux portal is required to verify this PC.",
    };
  }
  if (!inventory.installationDetected) {
    return { kind: "steam_missing", game: null, message: "Install and sign in to Steam on this PC before joining." };
  }
  const game = inventory.games.find((entry) => entry.appId === target.appId) ?? null;
  if (!game) {
    return {
      kind: "game_missing",
      game: null,
      message: `Configured AppID ${target.appId} was not found in this PC's installed manifests.`,
    };
  }
  if (!game.fullyInstalled) {
    return { kind: "update_required", game, message: `${game.name} has a pending Steam install or update.` };
  }
  return {
    kind: "ready",
    game,
    message: `${game.name} matches the Town's configured AppID and local install requirements.`,
  };
}

/** The notice after the gateway's join hand-off. */
export function joinGuidance(outcome: string, gameKind: string, name: string, address: string): string {
  if (outcome === "opened_manual") {
    return `${name} opened and ${address} was copied. Choose Join A Game → Connect to IP in 7 Days to Die.`;
  }
  if (outcome === "opened_direct") {
    return `Opening ${name} and connecting to ${address}. Enter the Town server password if 7 Days to Die asks for it.`;
  }
  if (gameKind === "steam") {
    return outcome === "opened"
      ? `Steam opened for ${name}. Private Town servers may show Latency Failed — click Join Game in Steam.`
      : `Copied ${address}. Open Steam to join.`;
  }
  return outcome === "copied" ? `Copied ${address}. Open Minecraft Multiplayer to join.` : "Opening Minecraft…";
}
