// The Members view's rules that do not need React.
import type { Membership, Profile, TownRole } from "../../community/records";
import type { GatewayState } from "../../gateway";

export const permissionGroups: Array<{ name: string; description: string; permissions: Array<[string, string]> }> = [
  {
    name: "Clubhouse",
    description: "Help people gather without giving away the keys.",
    permissions: [
      ["manage_invites", "Create invites"],
      ["manage_members", "View member tools"],
      ["manage_events", "Plan events"],
      ["manage_voice", "Shape voice rooms"],
    ],
  },
  {
    name: "Town safety",
    description: "Quiet, accountable, and reversible moderation.",
    permissions: [
      ["kick_members", "Remove members"],
      ["ban_members", "Ban and restore access"],
      ["moderate_posts", "Moderate posts"],
      ["review_reports", "Review reports"],
      ["view_audit", "Read the audit trail"],
    ],
  },
  {
    name: "Journal & culture",
    description: "Let trusted people shape what the Town feels like.",
    permissions: [
      ["manage_feed_templates", "Design post types"],
      ["manage_bridges", "Open community bridges"],
      ["manage_media", "Manage Town media"],
      ["broadcast_to_capital", "Share streams to Capital"],
    ],
  },
  {
    name: "Roads & City",
    description: "Represent the Town without granting authority inside another Town.",
    permissions: [
      ["manage_highways", "Propose and manage Highways"],
      ["manage_city_representation", "Cast the Town's City vote"],
    ],
  },
  {
    name: "Game world",
    description: "Keep everyday hosting separate from dangerous controls.",
    permissions: [
      ["manage_game", "Operate game servers"],
      ["manage_game_console", "Use game console"],
      ["manage_backups", "Restore snapshots"],
    ],
  },
  {
    name: "Town core",
    description: "Founder-level authority. Give this deliberately.",
    permissions: [
      ["manage_roles", "Create roles"],
      ["manage_town", "Change Town settings"],
    ],
  },
];

const LABELS = new Map(permissionGroups.flatMap((group) => group.permissions));
export const HIGH_TRUST = ["manage_roles", "manage_town", "manage_game_console"];

export function permissionLabel(id: string): string {
  return LABELS.get(id) ?? id.replace(/_/g, " ");
}

export function memberName(state: GatewayState, id: string | null | undefined): string {
  if (!id) return "Unknown member";
  return state.town.profiles.find((profile) => profile.id === id)?.displayName ?? `Member ${id.slice(0, 6)}`;
}

export function hierarchy(roles: TownRole[]): TownRole[] {
  return [...roles].sort((a, b) => b.position - a.position);
}

export function rolePermissionSummary(role: TownRole): string {
  const labels = role.permissions.slice(0, 3).map(permissionLabel).join(" · ");
  return role.permissions.length > 3 ? `${labels} +${role.permissions.length - 3}` : labels;
}

export function memberFigures(state: GatewayState) {
  const memberships = state.town.memberships;
  const online = memberships.filter((membership) => {
    const profile = state.town.profiles.find((entry) => entry.id === membership.profileId);
    return profile !== undefined && profile.status !== "offline";
  }).length;
  const inVoice = state.town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
  return { members: memberships.length, online, inVoice };
}

export function presenceText(profile: Profile): string {
  if (profile.status === "playing") {
    return `${profile.activitySource === "steam" ? "Steam · " : "Playing "}${profile.game || "a game"}`;
  }
  return profile.status;
}

export function canDeleteRole(role: TownRole): boolean {
  return !role.isSystem && !role.isDefault && role.memberCount === 0;
}

/** What the profile shows under the member: the Founder note, or the actions the viewer may take. */
export function memberActions(
  membership: Membership,
  viewerIsTarget: boolean,
  can: (permission: string) => boolean,
): { founderNote: boolean; place: boolean; remove: boolean; ban: boolean } {
  const none = { founderNote: false, place: false, remove: false, ban: false };
  if (membership.role === "owner") return { ...none, founderNote: viewerIsTarget || can("manage_members") };
  if (!membership.manageableByRequester) return none;
  return { founderNote: false, place: can("manage_roles"), remove: can("kick_members"), ban: can("ban_members") };
}

/** Ticking adds the id at the end, unticking removes it; default roles are never added by the editor. */
export function toggleRole(ids: string[], role: TownRole, on: boolean): string[] {
  if (role.isDefault) return ids;
  return on ? (ids.includes(role.id) ? ids : [...ids, role.id]) : ids.filter((id) => id !== role.id);
}

export function togglePermission(list: string[], permission: string, on: boolean): string[] {
  return on ? (list.includes(permission) ? list : [...list, permission]) : list.filter((entry) => entry !== permission);
}

export function banReasonOk(reason: string): boolean {
  return reason.trim().length >= 3;
}

export function auditAction(action: string): string {
  return action.replace(/\./g, " ");
}
