// Town administration: moderation reports, bans and the audit log.

import { type Wire, fields } from "./wire";

export interface ModerationReport {
  id: string;
  reporterId: string;
  targetUserId: string;
  postId: string;
  reason: string;
  status: string;
  createdAt: string;
}

export function mapModerationReport(wire: Wire): ModerationReport {
  return fields(wire, ["id", "reporterId", "targetUserId", "postId", "reason", "status", "createdAt"] as const);
}

export interface TownBan {
  id: string;
  userId: string;
  bannedBy: string;
  reason: string;
  createdAt: string;
  revokedAt: string | null;
}

export function mapTownBan(wire: Wire): TownBan {
  return fields(wire, ["id", "userId", "bannedBy", "reason", "createdAt", "revokedAt"] as const);
}

export interface AuditEvent {
  id: string;
  actorId: string;
  action: string;
  targetId: string;
  detail: unknown;
  createdAt: string;
}

export function mapAuditEvent(wire: Wire): AuditEvent {
  return fields(wire, ["id", "actorId", "action", "targetId", "detail", "createdAt"] as const);
}
