// The fake service's answers to the admin family: Town administration: identity, appearance, roles, members, moderation, invitations.

import { type Json, type RouteKit, body, forbidden, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function adminRoutes(kit: RouteKit): Route[] {
  const { ops, now, data, member, holds, inTown, withPermission, asOwner } = kit;
  return [
    [
      "PATCH",
      "/towns/:townId",
      asOwner(({ request }, town) => {
        const sent = body(request);
        Object.assign(town, { name: sent.name, tagline: sent.tagline, accent: sent.accent });
        return none();
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/appearance",
      inTown(({ request, user }, town) => {
        if (!holds(town, user.id, "manage_town") && !holds(town, user.id, "manage_media")) return forbidden();
        Object.assign(town, body(request));
        return none();
      }),
    ],
    [
      "POST",
      "/towns/:townId/roles",
      withPermission("manage_roles", ({ request }, town) => {
        const role = { id: ops.id("role"), is_system: false, member_count: 0, ...body(request) };
        town.roles.push(role);
        return ok(role, 201);
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/roles/:roleId",
      withPermission("manage_roles", ({ request, params }, town) => {
        const role = town.roles.find((entry) => entry.id === params.roleId);
        if (!role) return missing("Role not found");
        Object.assign(role, body(request));
        return ok(role);
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/roles/:roleId",
      withPermission("manage_roles", ({ params }, town) => {
        town.roles = town.roles.filter((entry) => entry.id !== params.roleId);
        return none();
      }),
    ],
    [
      "PUT",
      "/towns/:townId/members/:userId/roles",
      withPermission("manage_roles", ({ request, params }, town) => {
        const target = member(town, params.userId);
        if (!target) return missing("Member not found");
        (target as Json).role_ids = body(request).role_ids;
        return none();
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/members/:userId",
      withPermission("kick_members", ({ params }, town) => {
        if (!member(town, params.userId)) return missing("Member not found");
        town.members = town.members.filter((entry) => entry.user_id !== params.userId);
        return none();
      }),
    ],
    [
      "POST",
      "/towns/:townId/members/:userId/ban",
      withPermission("ban_members", ({ request, params, user }, town) => {
        town.members = town.members.filter((entry) => entry.user_id !== params.userId);
        town.bans.push({
          id: ops.id("ban"),
          user_id: params.userId,
          banned_by: user.id,
          reason: body(request).reason,
          created_at: now(),
          revoked_at: null,
        });
        return none();
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/reports/:reportId",
      withPermission("review_reports", ({ request, params }, town) => {
        const report = town.reports.find((entry) => entry.id === params.reportId);
        if (!report) return missing("Report not found");
        report.status = body(request).status;
        return none();
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/bans/:banId",
      withPermission("ban_members", ({ params }, town) => {
        const ban = town.bans.find((entry) => entry.id === params.banId);
        if (!ban) return missing("Ban not found");
        town.bans = town.bans.filter((entry) => entry !== ban);
        return none();
      }),
    ],
    [
      "PUT",
      "/towns/:townId/blocks/:userId",
      inTown(({ params, user }) => {
        const list = (data.blocks[user.id] ??= []);
        if (!list.some((entry) => entry.blocked_id === params.userId)) list.push({ blocked_id: params.userId });
        return none();
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/blocks/:userId",
      inTown(({ params, user }) => {
        data.blocks[user.id] = (data.blocks[user.id] ?? []).filter((entry) => entry.blocked_id !== params.userId);
        return none();
      }),
    ],
    [
      "POST",
      "/towns/:townId/invites",
      withPermission("manage_invites", ({ request }, town) => {
        const sent = body(request);
        const token = `INVITE-${ops.id("code").toUpperCase()}`;
        const invite = {
          id: ops.id("invite"),
          token,
          expires_at: now(),
          max_uses: sent.max_uses,
          uses: 0,
          revoked: false,
          created_at: now(),
        };
        town.invites.push(invite);
        return ok({ ...invite, invite_url: `https://quillora.test/invite/${token}` }, 201);
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/invites/:inviteId",
      withPermission("manage_invites", ({ params }, town) => {
        const invite = town.invites.find((entry) => entry.id === params.inviteId);
        if (!invite) return missing("Invite not found");
        invite.revoked = true;
        return none();
      }),
    ],
    [
      "POST",
      "/notifications/:notificationId/read",
      ({ params, user }) => {
        const found = (data.notifications[user.id] ?? []).find((entry) => entry.id === params.notificationId);
        if (!found) return missing("Notification not found");
        found.read_at = now();
        return none();
      },
    ],
  ];
}
