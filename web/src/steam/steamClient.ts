// The page's Steam client: the host's inventory and running-game commands, the service's Steam-account
// paths (called here with the stored token), and the allow-list every Steam link passes before it opens.
// Launching and joining live in join.ts; activity sharing in activity.ts.

import { communityApiBase, steamAvatarOrigin, steamCommunityHost, steamStoreHost } from "../config";
import { readSession } from "../community/session/store";
import { openWithoutReferrer } from "../kit/urls";
import {
  getRunningSteamGameOnHost,
  getSteamLocalInventory,
  openUrl,
  refreshSteamLocalInventory,
  type SteamLocalGame,
  type SteamLocalInventory,
  type SteamRunningGame,
} from "../platform/commands";
import { isDesktopShell } from "../platform/host";
import { errorText } from "./join";

export type { SteamLocalGame, SteamLocalInventory, SteamRunningGame };

export const steamLinkReturnUrl = "quillora://steam-linked";
export const steamStorePage = `https://${steamStoreHost}/about/`;

export function emptySteamInventory(): SteamLocalInventory {
  return { supported: false, installationDetected: false, games: [], warnings: [] };
}

export type SteamAvailability = "available" | "requires_account" | "unavailable" | "error";

export interface SteamIdentity {
  steamId: string;
  personaName: string;
  profileUrl: string;
  avatarUrl: string;
  visibilityState: number;
  linkedAt: string;
  profileRefreshedAt: string | null;
}

export interface SteamAccountStatus {
  availability: SteamAvailability;
  linked: boolean;
  profileRefreshAvailable: boolean;
  identity: SteamIdentity | null;
  message?: string;
}

export const steamClientSentences = {
  accountRequired: "A Quillora community account is required",
  statusSignIn: "Sign in to a community host to link a Steam profile.",
  statusUnavailable: "This community host has not enabled Steam account linking yet.",
  statusDown: "Steam account status is temporarily unavailable",
  linkUnavailable: "Steam linking is unavailable",
  invalidLink: "The community host returned an invalid Steam link",
  refreshUnavailable: "Steam profile refresh is unavailable",
  unlinkFailed: "Steam account could not be unlinked",
  badUrl: "Steam returned an invalid external link",
  blocked: "Quillora blocked an unexpected Steam link destination",
  https: "Steam links must use HTTPS",
  runningFailed: "Steam activity could not be checked",
} as const;

// ---- host ------------------------------------------------------------------------------------------------

export async function loadSteamInventory(refresh = false): Promise<SteamLocalInventory> {
  if (!isDesktopShell()) return emptySteamInventory();
  return refresh ? refreshSteamLocalInventory() : getSteamLocalInventory();
}

export async function getRunningSteamGame(): Promise<SteamRunningGame | null> {
  if (!isDesktopShell()) return null;
  try {
    return await getRunningSteamGameOnHost();
  } catch (reason) {
    throw new Error(errorText(reason, steamClientSentences.runningFailed), { cause: reason });
  }
}

// ---- service ---------------------------------------------------------------------------------------------

export async function steamAccountRequest(path = "", init: RequestInit = {}): Promise<Response> {
  const session = readSession();
  if (!session) throw new Error(steamClientSentences.accountRequired);
  const headers: Record<string, string> = { Authorization: `Bearer ${session.token}` };
  if (init.body !== undefined && init.body !== null) headers["Content-Type"] = "application/json";
  const own = new Headers(init.headers ?? {});
  own.forEach((value, key) => {
    headers[key] = value;
  });
  return fetch(`${communityApiBase()}/account/steam${path}`, { ...init, headers });
}

/** The JSON body's `detail` when present and not empty, else the fallback. */
export async function responseDetail(response: Response, fallback: string): Promise<string> {
  try {
    const body = (await response.json()) as { detail?: unknown };
    if (typeof body?.detail === "string" && body.detail.trim()) return body.detail;
  } catch {
    // an unreadable body counts as empty
  }
  return fallback;
}

type WireIdentity = Record<string, unknown> | null | undefined;

function mapIdentity(wire: WireIdentity): SteamIdentity | null {
  if (!wire || typeof wire !== "object") return null;
  return {
    steamId: String(wire.steam_id ?? ""),
    personaName: String(wire.persona_name ?? ""),
    profileUrl: String(wire.profile_url ?? ""),
    avatarUrl: String(wire.avatar_url ?? ""),
    visibilityState: Number(wire.visibility_state ?? 0),
    linkedAt: String(wire.linked_at ?? ""),
    profileRefreshedAt: typeof wire.profile_refreshed_at === "string" ? wire.profile_refreshed_at : null,
  };
}

function mapStatus(wire: Record<string, unknown>): SteamAccountStatus {
  return {
    availability: "available",
    linked: wire.linked === true,
    profileRefreshAvailable: wire.profile_refresh_available === true,
    identity: mapIdentity(wire.identity as WireIdentity),
  };
}

const notLinked = (availability: SteamAvailability, message: string): SteamAccountStatus => ({
  availability,
  linked: false,
  profileRefreshAvailable: false,
  identity: null,
  message,
});

/** Never throws: every failure becomes a status with its message. */
export async function loadSteamAccountStatus(): Promise<SteamAccountStatus> {
  if (!readSession()) return notLinked("requires_account", steamClientSentences.statusSignIn);
  try {
    const response = await steamAccountRequest();
    if ([404, 405, 501].includes(response.status)) {
      return notLinked("unavailable", steamClientSentences.statusUnavailable);
    }
    if (response.ok) return mapStatus((await response.json()) as Record<string, unknown>);
    return notLinked("error", await responseDetail(response, `Steam account status failed (${response.status})`));
  } catch (error) {
    return notLinked("error", errorText(error, steamClientSentences.statusDown));
  }
}

export async function beginSteamLink(): Promise<{ url: string; expiresAt: string }> {
  const response = await steamAccountRequest("/link", {
    method: "POST",
    body: JSON.stringify({ return_url: steamLinkReturnTarget() }),
  });
  if (!response.ok) throw new Error(await responseDetail(response, steamClientSentences.linkUnavailable));
  let body: { url?: unknown; expires_at?: unknown } = {};
  try {
    body = (await response.json()) as typeof body;
  } catch {
    body = {};
  }
  if (typeof body?.url !== "string" || !body.url || typeof body.expires_at !== "string" || !body.expires_at) {
    throw new Error(steamClientSentences.invalidLink);
  }
  checkSteamLink(body.url);
  return { url: body.url, expiresAt: body.expires_at };
}

export async function refreshSteamProfile(): Promise<SteamAccountStatus> {
  const response = await steamAccountRequest("/refresh", { method: "POST" });
  if (!response.ok) throw new Error(await responseDetail(response, steamClientSentences.refreshUnavailable));
  return mapStatus((await response.json()) as Record<string, unknown>);
}

export async function unlinkSteamAccount(): Promise<void> {
  const response = await steamAccountRequest("", { method: "DELETE" });
  if (!response.ok) throw new Error(await responseDetail(response, steamClientSentences.unlinkFailed));
}

// ---- links -----------------------------------------------------------------------------------------------

const LOOPBACK = new Set(["localhost", "127.0.0.1", "[::1]"]);

function serviceOrigin(): string | null {
  try {
    return new URL(communityApiBase()).origin;
  } catch {
    return null;
  }
}

/** The link allow-list: answers the parsed URL or throws its sentence. */
export function checkSteamLink(url: string): URL {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(steamClientSentences.badUrl);
  }
  const origin = serviceOrigin();
  const https = parsed.protocol === "https:";
  const host = parsed.hostname;
  const loopbackService = parsed.protocol === "http:" && LOOPBACK.has(host) && parsed.origin === origin;
  const allowed =
    parsed.origin === origin ||
    (https && (host === steamCommunityHost || host.endsWith(`.${steamCommunityHost}`))) ||
    (https && host === steamStoreHost) ||
    loopbackService;
  if (!allowed || parsed.username || parsed.password) throw new Error(steamClientSentences.blocked);
  if (!https && !loopbackService) throw new Error(steamClientSentences.https);
  return parsed;
}

export function steamProfileUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = checkSteamLink(url);
    const host = parsed.hostname;
    const community = host === steamCommunityHost || host.endsWith(`.${steamCommunityHost}`);
    return parsed.protocol === "https:" && community ? parsed.href : null;
  } catch {
    return null;
  }
}

export function steamAvatarUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    const ok =
      parsed.protocol === "https:" &&
      parsed.host === new URL(steamAvatarOrigin).host &&
      !parsed.username &&
      !parsed.password;
    return ok ? parsed.href : null;
  } catch {
    return null;
  }
}

export async function openSteamLink(url: string): Promise<void> {
  const checked = checkSteamLink(url).href;
  if (isDesktopShell()) {
    await openUrl(checked);
    return;
  }
  // "noopener" makes window.open answer null even when a tab opened: a refused pop-up is told apart from
  // an opened one by opening a blank window first.
  if (!openWithoutReferrer(checked)) window.location.assign(checked);
}

export function steamLinkReturnTarget(): string {
  if (isDesktopShell()) return steamLinkReturnUrl;
  const here = new URL(window.location.href);
  here.searchParams.set("steam_link", "success");
  here.hash = "";
  return here.href;
}
