// The server view's pure helpers: console commands, server addresses, the Steam target form and uptime.
import { parseServerAddress, validateSteamTarget } from "../../steam/join";
import type { GameServer } from "../../community/records";

const DISRUPTIVE = /^(?:ban|kick|kickall|shutdown|saveworld|admin|whitelist)\b/i;

/**
 * Whether a console command can disturb players. The console shows a "/" before the input, so one typed
 * leading "/" is dropped before the test: "/kick x" is the same command as "kick x".
 */
export function isDisruptiveCommand(command: string): boolean {
  return DISRUPTIVE.test(command.trim().replace(/^\//, ""));
}

/** "[host]:port", or host and port split at the last ":"; without one the whole text is the host. */
export function splitServerAddress(address: string): { host: string; port: string } {
  const bracket = /^\[([^\]]+)\]:(\d+)$/.exec(address);
  if (bracket) return { host: bracket[1], port: bracket[2] };
  const colon = address.lastIndexOf(":");
  if (colon > 0) return { host: address.slice(0, colon), port: address.slice(colon + 1) };
  return { host: address, port: "" };
}

export interface SteamTargetInitial {
  gameName: string;
  appId: number;
  host: string;
  port: number;
}

export interface SteamTargetForm {
  gameName: string;
  appId: string;
  host: string;
  port: string;
}

export function steamTargetDraft(initial: SteamTargetInitial | null | undefined): SteamTargetForm {
  if (!initial) return { gameName: "", appId: "", host: "", port: "27015" };
  return { gameName: initial.gameName, appId: String(initial.appId), host: initial.host, port: String(initial.port) };
}

/** The owner's current target from the server: a Steam game with a parsable address, else nothing. */
export function currentSteamTarget(server: GameServer): SteamTargetInitial | null {
  if (server.game !== "steam" || !server.steamTarget) return null;
  try {
    const { host, port } = parseServerAddress(server.address);
    return { gameName: server.name, appId: server.steamTarget.appId, host, port };
  } catch {
    return null;
  }
}

export function validateSteamTargetDraft(form: SteamTargetForm) {
  const gameName = form.gameName.trim();
  if (!gameName) throw new Error("Enter the game name members will recognize");
  // eslint-disable-next-line no-control-regex
  if (gameName.length > 160 || /[\u0000-\u001f\u007f]/.test(gameName)) {
    throw new Error("Game name must be 160 characters or fewer and cannot contain control characters");
  }
  const request = validateSteamTarget({
    appId: Number(form.appId),
    host: form.host,
    port: Number(form.port),
    strategy: "steam_connect",
  });
  return { gameName, appId: request.appId, host: request.host, port: request.port, adapter: "steam_connect" as const };
}

export function formatUptime(seconds: number | null | undefined): string {
  if (!seconds) return "Stopped";
  const days = Math.floor(seconds / 86_400);
  const hours = Math.floor((seconds % 86_400) / 3_600);
  return days ? `${days}d ${hours}h uptime` : `${hours}h uptime`;
}

export const SEVEN_DAYS = "7-days-to-die";

export const SERVER_TAB_LABELS = {
  overview: "Overview",
  settings: "Settings",
  players: "Players",
  console: "Console",
  updates: "Updates",
} as const;
export type ServerTab = keyof typeof SERVER_TAB_LABELS;

export function catalogEntryOf(server: GameServer) {
  return server.catalog?.find((entry) => entry.slug === server.templateSlug) ?? null;
}

/** The owner's tabs: players and console only where the game's catalog entry does not turn them off. */
export function serverTabs(server: GameServer): ServerTab[] {
  const capabilities = catalogEntryOf(server)?.capabilities;
  return (Object.keys(SERVER_TAB_LABELS) as ServerTab[]).filter(
    (id) =>
      !(id === "players" && capabilities?.players === false) && !(id === "console" && capabilities?.console === false),
  );
}

/** Changes whenever the server's stored settings do: the settings form starts again from them. */
export function settingsKey(server: GameServer): string {
  return `${server.id}|${server.settingsRevision ?? ""}|${JSON.stringify(server.settings ?? {})}`;
}

export function gameDisplayName(server: GameServer): string {
  return catalogEntryOf(server)?.displayName ?? (server.templateSlug === SEVEN_DAYS ? "7 Days to Die" : server.name);
}

/** The two letters of the game's mark in the server hero. */
export function gameMark(server: GameServer): string {
  if (server.templateSlug === "beammp") return "BM";
  if (server.templateSlug === SEVEN_DAYS) return "7D";
  return gameDisplayName(server).slice(0, 2).toUpperCase();
}
