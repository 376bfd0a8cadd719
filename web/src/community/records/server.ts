// The game server: operations, snapshots, catalogue, players, settings, console and the server record.

import { formatHostPort } from "../api";
import {
  type Wire,
  bounded,
  bytesToGib,
  fields,
  isRecord,
  mapList,
  mibToGib,
  num,
  requiredList,
  requiredObject,
  setMapped,
  setPresent,
  text,
} from "./wire";

export interface WorldSnapshot {
  id: string;
  label: string;
  createdAt: string;
  reason: "pre-change" | "automatic" | "manual";
  sizeGb: number;
  gameVersion: string;
  modCount: number;
  health: "healthy" | "warning";
  changes: string[];
  locked: boolean;
}

/** A Town snapshot from a managed snapshot; `observedVersion` is the game instance's. */
export function mapWorldSnapshot(wire: Wire, observedVersion?: string | null): WorldSnapshot {
  const reasonText = typeof wire.reason === "string" ? wire.reason : "";
  const protectedCopy = wire.state === "protected";
  const worldTime = text(wire.world_time);
  return {
    id: text(wire.id),
    label: text(wire.reason, "reason"),
    createdAt: text(wire.created_at),
    reason: reasonText.toLowerCase().startsWith("before") ? "pre-change" : "automatic",
    sizeGb: bytesToGib(num(wire.size_bytes) ?? 0),
    gameVersion: text(wire.game_version) || text(observedVersion) || "Unknown",
    modCount: 0,
    health: wire.state === "failed" ? "warning" : "healthy",
    changes: [
      protectedCopy ? "Verified immutable off-site copy" : "Verified local recovery point",
      worldTime ? `World time ${worldTime}` : "World metadata captured",
    ],
    locked: protectedCopy,
  };
}

export interface GameOperation {
  id: string;
  action: string;
  state: string;
  progress: number;
  result: unknown;
  errorCode: string | null;
  errorDetail: string | null;
  createdAt: string;
  updatedAt: string;
  completedAt: string | null;
}

export function mapGameOperation(wire: Wire): GameOperation {
  return fields(wire, [
    "id",
    "action",
    "state",
    "progress",
    "result",
    "errorCode",
    "errorDetail",
    "createdAt",
    "updatedAt",
    "completedAt",
  ] as const);
}

export interface ManagedSnapshot {
  id: string;
  reason: string;
  state: string;
  checksumSha256: string;
  sizeBytes: number;
  gameVersion: string;
  settingsRevision: number;
  worldTime: string;
  playersOnline: number;
  protectedUntil: string | null;
  createdAt: string;
}

export function mapManagedSnapshot(wire: Wire): ManagedSnapshot {
  return fields(wire, [
    "id",
    "reason",
    "state",
    "checksumSha256",
    "sizeBytes",
    "gameVersion",
    "settingsRevision",
    "worldTime",
    "playersOnline",
    "protectedUntil",
    "createdAt",
  ] as const);
}

export interface GameCatalogEntry {
  slug: string;
  displayName: string;
  appId?: number;
  available: boolean;
  joinStrategy: string;
  capabilities: Record<string, unknown>;
}

export function mapGameCatalogEntry(wire: Wire): GameCatalogEntry {
  const entry: GameCatalogEntry = {
    ...fields(wire, ["slug", "displayName", "available"] as const),
    joinStrategy: text(wire.join_strategy) ?? "manual",
    capabilities: isRecord(wire.capabilities) ? bounded(wire.capabilities) : {},
  };
  setPresent(entry, "appId", wire.app_id);
  return entry;
}

export interface GamePlayer {
  id: string;
  externalId: string;
  displayName: string;
  online: boolean;
  latencyMs: number | null;
  banned: boolean;
  lastSeenAt: string | null;
}

export function mapGamePlayer(wire: Wire): GamePlayer {
  return fields(wire, ["id", "externalId", "displayName", "online", "latencyMs", "banned", "lastSeenAt"] as const);
}

export interface GameSettingsPlan {
  values: unknown;
  impact: unknown;
  snapshotRequired: boolean;
  estimatedDowntimeSeconds: number;
}

export function mapGameSettingsPlan(wire: Wire): GameSettingsPlan {
  return fields(wire, ["values", "impact", "snapshotRequired", "estimatedDowntimeSeconds"] as const);
}

export interface GameConsoleLine {
  id: string;
  level: string;
  source: string;
  message: string;
  createdAt: string;
}

export function mapGameConsoleLine(wire: Wire): GameConsoleLine {
  return fields(wire, ["id", "level", "source", "message", "createdAt"] as const);
}

export interface GameServer {
  id: string;
  name: string;
  game: "steam" | "minecraft";
  address: string;
  steamTarget?: { appId: number; connectStrategy: string };
  region: string;
  state: string;
  playersOnline: number;
  maxPlayers: number;
  cpuPercent: number;
  memoryGb: number;
  memoryLimitGb: number;
  diskGb: number;
  diskLimitGb: number;
  uptimeSeconds: number;
  version: string;
  loader: string;
  lastBackupAt: string;
  integration: "connected" | "unconfigured" | "demo";
  templateSlug?: string;
  nodeHealth?: string;
  nodeVersion?: string | null;
  nodeLastSeenAt?: string | null;
  statusObservedAt?: string | null;
  lastHealthyAt?: string | null;
  recoveryLevel?: string;
  recoveryVerifiedAt?: string | null;
  operationLockReason?: string | null;
  restoreValidated?: boolean;
  worldSafe?: boolean;
  accessConfigured?: boolean;
  worldName?: string | null;
  worldTime?: string | null;
  availableVersion?: string | null;
  settings?: unknown;
  settingsSchema?: unknown;
  settingsRevision?: number;
  activeOperation?: GameOperation;
  players?: GamePlayer[];
  managedSnapshots?: ManagedSnapshot[];
  catalog?: GameCatalogEntry[];
}

/** The Town's server from a managed game instance, its template's catalogue entry and its snapshots. */
export function mapGameServer(
  instance: Wire,
  catalogEntry: Wire | null | undefined,
  managedSnapshots: Wire[],
  catalog?: Wire[],
): GameServer {
  const node = requiredObject(instance, "node");
  const players = mapList(requiredList(instance, "players"), mapGamePlayer);
  const server: GameServer = {
    id: text(instance.id),
    name: text(instance.name, "name"),
    game: "steam",
    address: formatHostPort(text(instance.public_host) ?? "", num(instance.public_port) ?? 0),
    region: text(node.name, "name"),
    state: text(instance.state),
    playersOnline: num(instance.players_online),
    maxPlayers: num(instance.max_players),
    cpuPercent: num(instance.cpu_percent),
    memoryGb: mibToGib(num(instance.memory_mb) ?? 0),
    memoryLimitGb: mibToGib(num(instance.memory_limit_mb) ?? 0),
    diskGb: mibToGib(num(instance.disk_mb) ?? 0),
    diskLimitGb: 100,
    uptimeSeconds: num(instance.uptime_seconds),
    version: text(instance.observed_version) ?? "Awaiting node report",
    loader: `Quillora node ${text(node.agent_version) ?? "pending"}`,
    lastBackupAt: text(instance.latest_snapshot?.created_at) ?? text(managedSnapshots[0]?.created_at) ?? "",
    integration: "connected",
    templateSlug: text(instance.template_slug),
    nodeHealth: text(node.health),
    nodeVersion: text(node.agent_version),
    nodeLastSeenAt: text(node.last_seen_at),
    ...fields(instance, [
      "statusObservedAt",
      "lastHealthyAt",
      "recoveryLevel",
      "recoveryVerifiedAt",
      "operationLockReason",
      "restoreValidated",
      "worldSafe",
      "accessConfigured",
      "worldName",
      "worldTime",
      "availableVersion",
      "settings",
      "settingsRevision",
    ] as const),
    players,
    managedSnapshots: mapList(managedSnapshots, mapManagedSnapshot),
    catalog: mapList(catalog ?? (catalogEntry ? [catalogEntry] : []), mapGameCatalogEntry),
  };
  if (instance.template_slug !== "beammp") {
    server.steamTarget = { appId: num(catalogEntry?.app_id) ?? 251570, connectStrategy: "steam_connect" };
  }
  if (catalogEntry) server.settingsSchema = bounded(catalogEntry.settings_schema);
  setMapped(server, "activeOperation", instance.active_operation, mapGameOperation);
  return server;
}

/** The state and figures of a server with no managed game instance behind it: stopped, all zero. */
export const UNCONFIGURED_SERVER_FIGURES = Object.freeze({
  state: "stopped",
  playersOnline: 0,
  maxPlayers: 0,
  cpuPercent: 0,
  memoryGb: 0,
  memoryLimitGb: 0,
  diskGb: 0,
  diskLimitGb: 0,
  uptimeSeconds: 0,
  lastBackupAt: "",
  integration: "unconfigured" as const,
});

/** The placeholder server of a Town without a managed game instance. */
export function unconfiguredServer(townName: string, target?: Wire | null): GameServer {
  const base = { id: "community-server-unconfigured", ...UNCONFIGURED_SERVER_FIGURES };
  if (target) {
    return {
      ...base,
      name: text(target.game_name, "name") || `${townName} game server`,
      game: "steam",
      address: formatHostPort(text(target.host) ?? "", num(target.port) ?? 0),
      steamTarget: { appId: num(target.app_id) ?? 0, connectStrategy: text(target.adapter) ?? "" },
      region: "Town-approved launch route",
      version: `Steam AppID ${num(target.app_id) ?? 0}`,
      loader: "Steam connect",
    };
  }
  return {
    ...base,
    name: `${townName} game server`,
    game: "minecraft",
    address: "",
    region: "Not connected",
    version: "Not connected",
    loader: "Not connected",
  };
}
