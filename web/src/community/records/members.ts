// A Town's roles, and its members' profiles and memberships.

import {
  type Wire,
  bool,
  fields,
  filledFields,
  initialsOf,
  mapList,
  num,
  requiredObject,
  resolveAvatarUrl,
  setPresent,
  text,
  texts,
} from "./wire";

export interface TownRole {
  id: string;
  name: string;
  description: string;
  icon: string;
  accent: string;
  position: number;
  permissions: string[];
  isDefault: boolean;
  isSystem: boolean;
  memberCount: number;
}

export function mapTownRole(wire: Wire): TownRole {
  return fields(wire, [
    "id",
    "name",
    "description",
    "icon",
    "accent",
    "position",
    "permissions",
    "isDefault",
    "isSystem",
    "memberCount",
  ] as const);
}

export type ProfileStatus = "online" | "offline" | "away" | "playing" | string;

export interface Profile {
  id: string;
  handle: string;
  displayName: string;
  initials: string;
  accent: string;
  avatarUrl?: string;
  bio?: string;
  favoriteGames?: string;
  status: ProfileStatus;
  game?: string;
  activitySource?: "steam";
  steamAppId?: number;
}

/** A profile from a wire user object ({id, handle, display_name, accent, avatar_url, bio, favorite_games}). */
export function mapUserProfile(user: Wire, status: ProfileStatus): Profile {
  const profile: Profile = {
    ...filledFields(user, ["id", "handle", "displayName", "accent"] as const),
    initials: initialsOf(user.display_name),
    bio: text(user.bio, "bio") ?? "",
    favoriteGames: text(user.favorite_games, "favoriteGames") ?? "",
    status: text(status) ?? status,
  };
  setPresent(profile, "avatarUrl", resolveAvatarUrl(user.avatar_url));
  return profile;
}

/** A member of GET /towns/{id}/members: the member's `user`, with the member's presence as status. */
export function mapMemberProfile(member: Wire): Profile {
  return mapUserProfile(requiredObject(member, "user"), member.presence);
}

/** A post or reply author who is not a member. */
export function mapAuthorProfile(author: Wire): Profile {
  return mapUserProfile(author, "offline");
}

/** Lays a Steam presence entry ({user_id, source, status, app_id, activity}) over a member profile. */
export function applySteamPresence(profile: Profile, presence: Wire | undefined): Profile {
  if (
    presence &&
    presence.source === "steam" &&
    presence.status === "playing" &&
    typeof presence.app_id === "number" &&
    typeof presence.activity === "string" &&
    presence.activity !== ""
  ) {
    return {
      ...profile,
      status: "playing",
      game: text(presence.activity, "name"),
      activitySource: "steam",
      steamAppId: presence.app_id,
    };
  }
  return profile;
}

export interface Membership {
  profileId: string;
  role: string;
  joinedAt: string;
  lastSeenAt: string;
  roles: TownRole[];
  effectivePermissions: string[];
  highestRolePosition: number;
  manageableByRequester: boolean;
}

/** A member entry; `userOwnsTown` says whether the signed-in user owns this Town. */
export function mapMembership(member: Wire, userOwnsTown: boolean): Membership {
  const owner = member.role === "owner";
  return {
    profileId: text(requiredObject(member, "user").id),
    ...fields(member, ["role", "joinedAt", "lastSeenAt"] as const),
    roles: mapList(member.roles, mapTownRole),
    effectivePermissions: texts(member.effective_permissions),
    highestRolePosition: num(member.highest_role_position) ?? (owner ? 10000 : 0),
    manageableByRequester: bool(member.manageable_by_requester) ?? (userOwnsTown && !owner),
  };
}
