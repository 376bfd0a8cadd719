// The signed-in gateway's game server: the owner's actions on the hosted server, the join password, the
// catalogue, handing a member over to the game, and the owner-approved Steam play route.

import { apiPath, formatHostPort, idempotencyKey } from "../../../community/api";
import {
  mapGameCatalogEntry,
  mapGameConsoleLine,
  mapGameOperation,
  mapGameSettingsPlan,
  type GameOperation,
  type Wire,
} from "../../../community/records";
import { copyText } from "../../../platform/clipboard";
import { joinSteamTarget, launchSteamGame, sevenDaysAppId } from "../../../steam/join";
import type { GameJoinOutcome, ServerActionGateway, ServerGateway, SteamGameTargetInput } from "../../interface";
import { currentTown, isOwner, refuse, send, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

export const serverSentences = {
  ownerOnly: "Owner permission required",
  townGone: "This Town is no longer available",
  routeClosed: "The Town host closed this Steam play route",
  nodeOwnsEndpoint: "The node owns this Town's verified game endpoint",
  modsDisabled: "Mods are not enabled for the 7DTD closed beta",
} as const;

export const SNAPSHOT_REASON_LIMIT = 160;
export const DEFAULT_SNAPSHOT_REASON = "Manual recovery point";

/** The current Town when the user owns it; else the owner refusal. */
function ownedTown(gw: CommunityContext): string {
  const town = gw.townId;
  if (town === null || !isOwner(gw)) refuse(serverSentences.ownerOnly);
  return town;
}

const operationsPath = (town: string) => apiPath`/towns/${town}/game/operations`;

/** An owner action: the request, then the snapshot refresh that shows it under way. */
async function ownerAction(gw: CommunityContext, request: (town: string) => Promise<Wire>): Promise<GameOperation> {
  const answer = await request(ownedTown(gw));
  await gw.refresh();
  return mapGameOperation(answer);
}

/** The generic server action; its key names the action and is new on every call. */
export async function gameOperation(gw: CommunityContext, action: string, payload: unknown = {}, confirmed = false) {
  return ownerAction(gw, (town) =>
    send<Wire>(gw, "POST", operationsPath(town), {
      action,
      payload,
      confirmed,
      idempotency_key: idempotencyKey(action),
    }),
  );
}

export async function powerServer(gw: CommunityContext, action: string): Promise<void> {
  await ownerAction(gw, (town) =>
    send<Wire>(gw, "POST", operationsPath(town), {
      action,
      idempotency_key: idempotencyKey(action),
      confirmed: action !== "start",
    }),
  );
}

export const checkGameUpdate = (gw: CommunityContext) => gameOperation(gw, "check_update");

export const applyGameUpdate = (gw: CommunityContext) => gameOperation(gw, "apply_update", {}, true);

export const resetGameWorld = (gw: CommunityContext, townConfirmation: string, settings: unknown) =>
  gameOperation(gw, "reset_world", { town_confirmation: townConfirmation, settings }, true);

/** A recovery point; the reason is trimmed and cut to 160 characters. */
export async function createGameSnapshot(gw: CommunityContext, reason: string) {
  const cut = Array.from(reason.trim()).slice(0, SNAPSHOT_REASON_LIMIT).join("");
  return ownerAction(gw, (town) =>
    send<Wire>(gw, "POST", operationsPath(town), {
      action: "create_snapshot",
      payload: { reason: cut === "" ? DEFAULT_SNAPSHOT_REASON : cut, offsite: true },
      idempotency_key: idempotencyKey("snapshot"),
    }),
  );
}

export async function restoreSnapshot(gw: CommunityContext, snapshotId: string): Promise<void> {
  await ownerAction(gw, (town) =>
    send<Wire>(gw, "POST", operationsPath(town), {
      action: "restore_snapshot",
      payload: { snapshot_id: snapshotId },
      idempotency_key: idempotencyKey("restore"),
      confirmed: true,
    }),
  );
}

export async function planGameSettings(gw: CommunityContext, values: unknown) {
  const town = ownedTown(gw);
  return mapGameSettingsPlan(await send<Wire>(gw, "POST", apiPath`/towns/${town}/game/settings/plan`, { values }));
}

/** Applies settings with their key in the "Idempotency-Key" header. */
export async function applyGameSettings(gw: CommunityContext, values: unknown) {
  return ownerAction(gw, (town) =>
    send<Wire>(
      gw,
      "PUT",
      apiPath`/towns/${town}/game/settings`,
      { values },
      { "Idempotency-Key": idempotencyKey("settings") },
    ),
  );
}

/** A new join password; none (or an empty one) lets the service choose. */
export async function rotateGamePassword(gw: CommunityContext, password?: string | null) {
  return ownerAction(gw, (town) =>
    send<Wire>(gw, "POST", apiPath`/towns/${town}/game/access/rotate`, {
      password: password ? password : null,
      idempotency_key: idempotencyKey("password"),
    }),
  );
}

export async function loadGameConsole(gw: CommunityContext) {
  const town = ownedTown(gw);
  return (await send<Wire[]>(gw, "GET", apiPath`/towns/${town}/game/console`)).map(mapGameConsoleLine);
}

export async function sendGameConsole(gw: CommunityContext, command: string, confirmed = false) {
  const town = ownedTown(gw);
  const answer = await send<Wire>(gw, "POST", apiPath`/towns/${town}/game/console`, {
    command,
    confirmed,
    idempotency_key: idempotencyKey("console"),
  });
  return mapGameOperation(answer);
}

export async function gamePlayerAction(gw: CommunityContext, action: string, externalId: string, reason: string) {
  return ownerAction(gw, (town) =>
    send<Wire>(gw, "POST", apiPath`/towns/${town}/game/players/action`, {
      action,
      external_id: externalId,
      reason,
      idempotency_key: idempotencyKey(`player-${action}`),
    }),
  );
}

export async function requestAdditionalGame(
  gw: CommunityContext,
  slotNumber: number,
  templateSlug: string,
  displayName: string,
) {
  const town = ownedTown(gw);
  await send(gw, "POST", apiPath`/towns/${town}/game-requests`, {
    slot_number: slotNumber,
    template_slug: templateSlug,
    display_name: displayName,
  });
  await gw.refresh();
}

export async function revealGamePassword(gw: CommunityContext): Promise<string> {
  const town = currentTown(gw, serverSentences.townGone);
  return (await send<{ password: string }>(gw, "GET", apiPath`/towns/${town}/game/access`)).password;
}

export async function loadGameCatalog(gw: CommunityContext) {
  return (await send<Wire[]>(gw, "GET", "/games/catalog")).map(mapGameCatalogEntry);
}

export async function refreshGameServer(gw: CommunityContext): Promise<void> {
  await gw.refresh();
}

// ---- joining the game ---------------------------------------------------------------------------------------------

interface SteamRoute {
  app_id: number;
  game_name?: string;
  host: string;
  port: number;
  adapter: string;
}

/** Copies the address when there is one; an unavailable or refusing clipboard is ignored. */
async function copyAddress(address: string | undefined): Promise<void> {
  if (address) await copyText(address);
}

/**
 * Hands the member over to the Town's game: 7 Days to Die is launched with its address copied, BeamMP and
 * games without a Steam route get the address copied, and a Steam route is read afresh and joined.
 */
export async function joinGame(gw: CommunityContext): Promise<GameJoinOutcome> {
  const server = gw.state?.town.server ?? refuse(serverSentences.townGone);
  if (server.templateSlug === "7-days-to-die") {
    await copyAddress(server.address);
    await launchSteamGame(server.steamTarget?.appId ?? sevenDaysAppId);
    return "opened_manual";
  }
  if (server.templateSlug === "beammp") {
    await copyAddress(server.address);
    return "copied";
  }
  if (server.game === "steam" && server.steamTarget) {
    const town = currentTown(gw, serverSentences.townGone);
    const route = await send<SteamRoute | null>(gw, "GET", apiPath`/account/steam/towns/${town}/game-target`);
    if (!route || typeof route !== "object") refuse(serverSentences.routeClosed);
    const address = formatHostPort(route.host, route.port);
    if (route.app_id === sevenDaysAppId) {
      await copyAddress(address);
      await launchSteamGame(route.app_id);
      return "opened_manual";
    }
    const result = await joinSteamTarget({ appId: route.app_id, address, connectStrategy: route.adapter });
    if (result.strategy === "launch") return "opened_manual";
    if (result.strategy === "source" || result.strategy === "seven_days_invite") return "opened_direct";
    return "opened";
  }
  await copyAddress(server.address);
  return "copied";
}

// ---- the Steam play route ---------------------------------------------------------------------------------------------

/** The owner's Town without a node-run server; a member who is not the owner is skipped silently (null). */
function routeTown(gw: CommunityContext): string | null {
  const town = gw.townId;
  if (town === null || !isOwner(gw)) return null;
  if (gw.state?.town.server.integration === "connected") refuse(serverSentences.nodeOwnsEndpoint);
  return town;
}

export async function setSteamGameTarget(gw: CommunityContext, target: SteamGameTargetInput): Promise<void> {
  const town = routeTown(gw);
  if (town === null) return;
  await send(gw, "PUT", apiPath`/account/steam/towns/${town}/game-target`, {
    app_id: target.appId,
    game_name: target.gameName,
    host: target.host,
    port: target.port,
    adapter: "steam_connect",
  });
  await gw.refresh();
}

export async function clearSteamGameTarget(gw: CommunityContext): Promise<void> {
  const town = routeTown(gw);
  if (town === null) return;
  await send(gw, "DELETE", apiPath`/account/steam/towns/${town}/game-target`);
  await gw.refresh();
}

// ---- the staged mod change (not offered on the service yet) ------------------------------------------------------------

export async function beginModChange(_gw: CommunityContext, _change: unknown): Promise<void> {
  refuse(serverSentences.modsDisabled);
}

export async function runModChange(_gw: CommunityContext): Promise<void> {
  refuse(serverSentences.modsDisabled);
}

export async function dismissModChange(gw: CommunityContext): Promise<void> {
  gw.mutate((draft) => {
    draft.activeChange = null;
  });
}

/** The family as the gateway installs it. */
export const serverOperations = {
  powerServer,
  checkGameUpdate,
  applyGameUpdate,
  resetGameWorld,
  createGameSnapshot,
  restoreSnapshot,
  planGameSettings,
  applyGameSettings,
  rotateGamePassword,
  loadGameConsole,
  sendGameConsole,
  gamePlayerAction,
  requestAdditionalGame,
  revealGamePassword,
  loadGameCatalog,
  refreshGameServer,
  joinGame,
  setSteamGameTarget,
  clearSteamGameTarget,
  beginModChange,
  runModChange,
  dismissModChange,
} satisfies OperationsOf<ServerGateway>;

/** The generic server action only this gateway offers. */
export const serverActionOperations = { gameOperation } satisfies OperationsOf<ServerActionGateway>;
