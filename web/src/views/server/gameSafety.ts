// World-safety rules of the Town's game server: status freshness, the verdict on recovery, and the two
// lock reasons that keep controls disabled while an operation runs, the status is stale or players are on.
import type { GameServer } from "../../community/records";

export const STATUS_FRESH_MS = 90_000;

export type SafetyTone = "healthy" | "caution" | "warning";

export interface WorldSafetyVerdict {
  level: string;
  worldSafe: boolean;
  tone: SafetyTone;
  title: string;
  detail: string;
}

type SafetyServer = Pick<
  GameServer,
  | "statusObservedAt"
  | "worldSafe"
  | "recoveryLevel"
  | "recoveryVerifiedAt"
  | "nodeHealth"
  | "state"
  | "activeOperation"
  | "integration"
  | "operationLockReason"
  | "playersOnline"
>;

export function parseTimestamp(text: string | null | undefined): number | null {
  if (!text) return null;
  const at = Date.parse(text);
  return Number.isNaN(at) ? null : at;
}

export function isStatusFresh(server: Partial<SafetyServer>, now = Date.now(), maxAgeMs = STATUS_FRESH_MS): boolean {
  const at = parseTimestamp(server.statusObservedAt);
  if (at === null) return false;
  const age = now - at;
  return age >= 0 && age <= maxAgeMs;
}

const isHealthy = (server: Partial<SafetyServer>) => server.nodeHealth === "online" && server.state !== "error";

export function isWorldSafe(server: Partial<SafetyServer>, now = Date.now()): boolean {
  return (
    server.worldSafe === true &&
    server.recoveryLevel === "immutable" &&
    parseTimestamp(server.recoveryVerifiedAt) !== null &&
    isHealthy(server) &&
    isStatusFresh(server, now)
  );
}

export function worldSafetyVerdict(server: Partial<SafetyServer>, now = Date.now()): WorldSafetyVerdict {
  const level = server.recoveryLevel || "none";
  const fresh = isStatusFresh(server, now);
  const verified = parseTimestamp(server.recoveryVerifiedAt) !== null;
  const healthy = isHealthy(server);
  const verdict = (tone: SafetyTone, title: string, detail: string, worldSafe = false) => ({
    level,
    worldSafe,
    tone,
    title,
    detail,
  });
  if (isWorldSafe(server, now))
    return verdict("healthy", "World Safe", "Fresh status + immutable off-site recovery verified", true);
  if (level === "mirrored") {
    if (verified && (!fresh || !healthy)) {
      return verdict(
        "warning",
        "Safety status needs refresh",
        "Two recovery copies exist, but the live game status is not healthy and fresh",
      );
    }
    if (verified)
      return verdict(
        "caution",
        "Two recovery copies verified",
        "Ready for tonight · immutable off-site protection pending",
      );
    return verdict(
      "warning",
      "Recovery verification pending",
      "Two copies are reported, but their verification time is missing",
    );
  }
  if (level === "immutable") {
    if (!fresh)
      return verdict(
        "warning",
        "Safety status needs refresh",
        "Immutable recovery exists, but the live status is stale",
      );
    if (!verified)
      return verdict(
        "warning",
        "Recovery verification pending",
        "Immutable storage is reported, but no verification time is available",
      );
    if (!healthy)
      return verdict(
        "warning",
        "Live safety check needed",
        "Immutable recovery is verified, but the game node is not currently healthy",
      );
    return verdict(
      "warning",
      "Safety verification pending",
      "Immutable recovery is verified, but the server has not confirmed World Safe",
    );
  }
  if (level === "local")
    return verdict("warning", "Local recovery only", "A second verified recovery copy is still required");
  return verdict("warning", "Safety check needed", "No verified recovery guarantee is currently reported");
}

export function activeOperationReason(server: Partial<SafetyServer>): string | undefined {
  const operation = server.activeOperation;
  if (!operation || (operation.state !== "queued" && operation.state !== "running")) return undefined;
  const action = String(operation.action ?? "").replace(/_/g, " ");
  const label = (action.charAt(0) || "o").toUpperCase() + action.slice(1);
  return `${label} is ${operation.state}. Wait for it to finish.`;
}

export function controlLockReason(server: Partial<SafetyServer>, now = Date.now()): string | undefined {
  const active = activeOperationReason(server);
  if (active) return active;
  if (server.integration === "connected" && !isStatusFresh(server, now)) {
    return "Waiting for a fresh game-status sample before another operation.";
  }
  return undefined;
}

export function disruptiveLockReason(server: Partial<SafetyServer>, now = Date.now()): string | undefined {
  if (server.operationLockReason) return server.operationLockReason;
  const control = controlLockReason(server, now);
  if (control) return control;
  const players = server.playersOnline ?? 0;
  if (players > 0) {
    return `${players} connected player${players === 1 ? " is" : "s are"} protected. Try again when the server is empty.`;
  }
  return undefined;
}
