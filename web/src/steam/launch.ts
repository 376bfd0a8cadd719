// Handing a game over to Steam through the desktop host: launching an AppID, joining a server.

import { connectSteamServer, launchSteamApp, type SteamLaunchResult } from "../platform/commands";
import { isDesktopShell } from "../platform/host";
import {
  checkSteamAppId,
  parseServerAddress,
  sevenDaysAppId,
  steamJoinRoute,
  validateSteamTarget,
  type SteamConnectRequest,
  type SteamTarget,
} from "./validate";

export type { SteamLaunchResult };

export const steamLaunchSentences = {
  launchNeedsPortal: "Launching games requires the installed Quillora portal",
  joinNeedsPortal: "Joining Steam servers requires the installed Quillora portal",
  launchFailed: "Steam could not launch that game",
  joinFailed: "Steam could not join that server",
} as const;

/** A failure's sentence: an error's message, a non-blank string, an object's string `message`, else `fallback`. */
export function errorText(reason: unknown, fallback: string): string {
  if (reason instanceof Error) return reason.message !== "" ? reason.message : fallback;
  if (typeof reason === "string") return reason.trim() !== "" ? reason : fallback;
  if (reason !== null && typeof reason === "object") {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return fallback;
}

/** The hand-off through the host: only in the desktop shell; a refusal keeps the host's sentence. */
async function handOff(
  needsPortal: string,
  failed: string,
  command: () => Promise<SteamLaunchResult>,
): Promise<SteamLaunchResult> {
  if (!isDesktopShell()) throw new Error(needsPortal);
  try {
    return await command();
  } catch (reason) {
    throw new Error(errorText(reason, failed));
  }
}

/** Asks the host to start a game by its AppID. */
export async function launchSteamGame(appId: number): Promise<SteamLaunchResult> {
  const checked = checkSteamAppId(appId);
  return handOff(steamLaunchSentences.launchNeedsPortal, steamLaunchSentences.launchFailed, () => launchSteamApp(checked));
}

/** Asks the host to start a game connected to a server; the request is checked first, in a browser too. */
export async function connectSteamGame(request: SteamConnectRequest): Promise<SteamLaunchResult> {
  const validated = validateSteamTarget(request);
  return handOff(steamLaunchSentences.joinNeedsPortal, steamLaunchSentences.joinFailed, () => connectSteamServer(validated));
}

/** Joins a Town's Steam target: 7 Days to Die through its invite, every other game by its own strategy. */
export async function joinSteamTarget(target: SteamTarget): Promise<SteamLaunchResult> {
  const { host, port } = parseServerAddress(target.address);
  const route = steamJoinRoute(target);
  const strategy = route === "direct_launch" ? "seven_days_invite" : target.connectStrategy;
  return connectSteamGame({ appId: target.appId, host, port, strategy } as SteamConnectRequest);
}

export { sevenDaysAppId };
