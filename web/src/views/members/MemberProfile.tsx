// A member's profile: presence, roles, how long they have been here, and the actions the viewer may take.
import { Clock, Crown, Gamepad2, KeyRound, Shield, Sparkles, UserMinus } from "lucide-react";
import type { CSSProperties } from "react";
import type { Membership } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Avatar, countOf, relativeTime } from "../../kit";
import { memberActions, presenceText } from "./rules";
import { RolePlacementEditor } from "./RoleEditors";

export function RoleStack({ membership }: { membership: Membership }) {
  if (membership.role === "owner") {
    return (
      <span className="member-role-stack">
        <span className="role-badge role-owner">
          <Crown size={13} aria-hidden /> Founder
        </span>
      </span>
    );
  }
  return (
    <span className="member-role-stack">
      {membership.roles.length ? (
        membership.roles.slice(0, 2).map((role) => (
          <span key={role.id} className="role-badge" style={{ "--role-accent": role.accent } as CSSProperties}>
            {role.name}
          </span>
        ))
      ) : (
        <span className="role-badge">Neighbor</span>
      )}
    </span>
  );
}

export function MemberProfile({
  state,
  gateway,
  membership,
  placing,
  onPlace,
  onPlaced,
  onRemove,
  onBan,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  membership: Membership;
  placing: boolean;
  onPlace: () => void;
  onPlaced: () => void;
  onRemove: () => void;
  onBan: () => void;
}) {
  const can = (permission: string) => hasPermission(state, permission);
  const profile = state.town.profiles.find((entry) => entry.id === membership.profileId)!;
  const owner = membership.role === "owner";
  const actions = memberActions(membership, membership.profileId === state.currentProfileId, can);
  const showAuthority = owner || membership.manageableByRequester || can("manage_members");
  return (
    <div className="member-detail-modal">
      <div className="member-detail-head">
        <Avatar profile={profile} size="lg" />
        <div>
          <span>@{profile.handle}</span>
          <strong>
            {owner
              ? "Town Founder"
              : membership.roles.length
                ? membership.roles.map((role) => role.name).join(" · ")
                : "Neighbor"}
          </strong>
        </div>
      </div>
      <div className="member-profile-copy">
        <p className="eyebrow">ABOUT</p>
        <p>{profile.bio || "This member has not written a bio yet."}</p>
        <p className="eyebrow">FAVORITE GAMES</p>
        <p>{profile.favoriteGames || "No favorite games listed yet."}</p>
      </div>
      <ul className="member-detail-list">
        <li>
          <Gamepad2 size={15} aria-hidden /> {presenceText(profile)}
        </li>
        <li>
          <Clock size={15} aria-hidden /> Joined {relativeTime(membership.joinedAt)}
        </li>
        {showAuthority ? (
          <li>
            <KeyRound size={15} aria-hidden />{" "}
            {membership.effectivePermissions.length
              ? countOf(membership.effectivePermissions.length, "delegated permission")
              : "Everyday member access"}
          </li>
        ) : null}
      </ul>
      {placing ? (
        <RolePlacementEditor state={state} gateway={gateway} membership={membership} onSaved={onPlaced} />
      ) : null}
      {actions.founderNote ? (
        <p className="modal-note">
          <Shield size={15} aria-hidden /> The Founder cannot be moved below their own Town.
        </p>
      ) : null}
      {actions.place || actions.remove || actions.ban ? (
        <div className="modal-actions moderation-actions">
          {actions.place ? (
            <button type="button" className="secondary-button" aria-expanded={placing} onClick={onPlace}>
              <Sparkles size={15} aria-hidden /> Place in Town
            </button>
          ) : null}
          {actions.remove ? (
            <button type="button" className="secondary-button" onClick={onRemove}>
              <UserMinus size={15} aria-hidden /> Remove
            </button>
          ) : null}
          {actions.ban ? (
            <button type="button" className="danger-button" onClick={onBan}>
              <Shield size={15} aria-hidden /> Ban
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
