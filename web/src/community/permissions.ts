// Town permissions: the vocabulary, the one test `hasPermission`, and the member-area test.

export const allTownPermissions = Object.freeze([
  "manage_town",
  "manage_invites",
  "manage_roles",
  "manage_members",
  "kick_members",
  "ban_members",
  "moderate_posts",
  "review_reports",
  "view_audit",
  "manage_feed_templates",
  "manage_events",
  "manage_voice",
  "manage_bridges",
  "manage_highways",
  "manage_city_representation",
  "manage_media",
  "broadcast_to_capital",
  "manage_game",
  "manage_game_console",
  "manage_backups",
] as const);

/** Any one of these opens the member area to a member who is not the owner. */
export const memberToolPermissions = Object.freeze([
  "manage_roles",
  "manage_members",
  "kick_members",
  "ban_members",
  "review_reports",
  "view_audit",
] as const);

export interface PermissionSubject {
  role: "host" | "friend" | string;
  currentPermissions: readonly string[];
}

/** The Town owner ("host") has every permission; anyone else exactly the names listed, case-sensitive. */
export function hasPermission(state: PermissionSubject, permission: string): boolean {
  if (state.role === "host") return true;
  return state.currentPermissions.includes(permission);
}

export function canOpenMemberArea(state: PermissionSubject): boolean {
  return state.role === "host" || memberToolPermissions.some((permission) => hasPermission(state, permission));
}
