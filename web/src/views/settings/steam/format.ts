// Texts of the Steam cards: inventory summary, profile visibility, game badges, sizes, dates and the
// countdown of a link in progress.
import type { SteamLocalGame, SteamLocalInventory } from "../../../steam/steamClient";
import { localDateText } from "../../../kit/time";
import { SYSTEM_NAME } from "../../../platform/system";

export function describeSteamInventory(inventory: SteamLocalInventory): string {
  if (!inventory.supported) return `Requires the installed ${SYSTEM_NAME} portal`;
  if (!inventory.installationDetected) return "Steam not detected";
  const n = inventory.games.length;
  return `${n} installed ${n === 1 ? "game" : "games"} found locally`;
}

export function steamVisibilityLabel(state: number): string {
  if (state === 3) return "Public profile";
  if (state === 2) return "Friends-only profile";
  if (state === 1) return "Private profile";
  return "Profile privacy unknown";
}

export function gameInitials(name: string | null | undefined): string {
  const initials = String(name ?? "")
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? "")
    .join("")
    .toUpperCase();
  return initials || "ST";
}

export function formatGameSize(bytes: number): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "size unavailable";
  const gib = bytes / 1024 ** 3;
  if (gib >= 1) return `${gib < 10 ? gib.toFixed(1) : Math.round(gib)} GB`;
  return `${Math.max(1, Math.round(bytes / 1024 ** 2))} MB`;
}

export function formatUpdatedDate(seconds: number): string {
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return "recently";
  return localDateText(date, { month: "short", day: "numeric" });
}

export function formatProfileRefreshed(time: string | null | undefined, now = Date.now()): string {
  const at = Date.parse(String(time ?? ""));
  if (Number.isNaN(at)) return "recently";
  const minutes = Math.round((at - now) / 60_000);
  const format = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
  if (Math.abs(minutes) < 60) return format.format(minutes, "minute");
  const hours = Math.round((at - now) / 3_600_000);
  if (Math.abs(hours) < 48) return format.format(hours, "hour");
  return localDateText(new Date(at), { month: "short", day: "numeric" });
}

export function formatLinkCountdown(expiry: string | null | undefined, now = Date.now()): string {
  const at = Date.parse(String(expiry ?? ""));
  if (!expiry || Number.isNaN(at)) return "A few minutes";
  const seconds = Math.max(0, Math.floor((at - now) / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The library in the order the cards show: the Town's game, the playing game, then by name. */
export function orderSteamGames(
  games: SteamLocalGame[],
  targetAppId: number | null,
  playingName: string | null,
): SteamLocalGame[] {
  const rank = (game: SteamLocalGame) => {
    if (targetAppId !== null && game.appId === targetAppId) return 0;
    if (playingName && game.name.localeCompare(playingName, undefined, { sensitivity: "accent" }) === 0) return 1;
    return 2;
  };
  return [...games].sort((a, b) => rank(a) - rank(b) || a.name.localeCompare(b.name));
}

/** Games whose locale-lower-cased name or decimal AppID contains the trimmed search. */
export function searchSteamGames(games: SteamLocalGame[], search: string): SteamLocalGame[] {
  const needle = search.trim().toLocaleLowerCase();
  if (!needle) return games;
  return games.filter((game) => game.name.toLocaleLowerCase().includes(needle) || String(game.appId).includes(needle));
}

/** The warning line at the end of the list; the inventory carries warning codes, not counts. */
export function inventoryWarningText(warnings: string[]): string {
  const parts: string[] = [];
  if (warnings.includes("library_index_malformed")) parts.push("The Steam library index could not be read completely.");
  if (warnings.includes("some_manifests_malformed")) parts.push("Some malformed game manifests were skipped.");
  if (!parts.length) parts.push("Some Steam files could not be read and were skipped.");
  return `${parts.join(" ")} No game files were opened.`;
}
