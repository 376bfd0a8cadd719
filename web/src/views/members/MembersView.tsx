// Members: the Town's people and how authority is delegated — figures, the role ladder, the roster, the
// moderation centre, member profiles with placement, removal and ban, and the role editor. Everything
// shown comes from the snapshot; every change goes through the gateway, which refreshes it.
import { Crown, Mail, MoreHorizontal, Pencil, Plus, Search, UserPlus } from "lucide-react";
import type { CSSProperties } from "react";
import { Avatar, countOf, FailureBoundary, relativeTime } from "../../kit";
import type { ViewProps } from "../shared/types";
import { presenceText, rolePermissionSummary } from "./rules";
import { MemberDialogs } from "./MemberDialogs";
import { RoleStack } from "./MemberProfile";
import { ModerationCenter } from "./ModerationCenter";
import { RoleEditor } from "./RoleEditors";
import { useMembers } from "./useMembers";
import "./members.css";

export default function MembersView({ state, gateway }: ViewProps) {
  const members = useMembers(state, gateway);
  const {
    can,
    search,
    setSearch,
    setEditing,
    figures,
    roles,
    profiles,
    memberships,
    roster,
    founders,
    openProfile,
    editing,
  } = members;

  return (
    <div className="members-page view-stack">
      <header className="members-heading">
        <p className="eyebrow">YOUR PEOPLE</p>
        <h2>
          {memberships.length <= 1
            ? "Just you—for now."
            : `${countOf(memberships.length, "person", "people")}, one private Town.`}
        </h2>
        <p>
          Give people a place in the Town—not a pile of confusing toggles. Roles can feel human and still enforce exact
          boundaries.
        </p>
        {can("manage_invites") ? (
          <button type="button" className="primary-button" onClick={() => void gateway.openInviteModal(true)}>
            <UserPlus size={16} aria-hidden /> Invite friends
          </button>
        ) : null}
      </header>
      <div className="member-stats">
        <Figure label="MEMBERS" value={figures.members} />
        <Figure label="ONLINE NOW" value={figures.online} />
        <Figure label="IN VOICE" value={figures.inVoice} />
        <Figure label="ACCESS" value="Invite only" />
      </div>
      <section className="town-council card">
        <header>
          <div>
            <p className="eyebrow">TOWN HIERARCHY</p>
            <h3>Your council, in plain language.</h3>
            <p>Higher roles can only manage people below them. The Founder always stays above every custom role.</p>
          </div>
          {can("manage_roles") ? (
            <button type="button" className="secondary-button" onClick={() => setEditing("new")}>
              <Plus size={16} aria-hidden /> Create a role
            </button>
          ) : null}
        </header>
        <div className="role-ladder">
          <article className="town-role founder-role">
            <span className="role-rank">
              <Crown size={18} aria-hidden />
            </span>
            <div>
              <strong>Town Founder</strong>
              <span>Owns the Town · final authority</span>
            </div>
            <small>{founders}</small>
          </article>
          {roles.length ? (
            roles.map((role) => (
              <article key={role.id} className="town-role" style={{ "--role-accent": role.accent } as CSSProperties}>
                <span className="role-rank">{role.position}</span>
                <div>
                  <strong>
                    {role.name}
                    {role.isDefault ? <em className="role-tag">NEW MEMBER</em> : null}
                    {role.isSystem ? <em className="role-tag">STARTER</em> : null}
                  </strong>
                  <span>{role.description || countOf(role.permissions.length, "delegated permission")}</span>
                  <small>{rolePermissionSummary(role)}</small>
                </div>
                <small>{role.memberCount}</small>
                {can("manage_roles") ? (
                  <button
                    type="button"
                    className="icon-button small"
                    aria-label={`Edit ${role.name}`}
                    onClick={() => setEditing(role)}
                  >
                    <Pencil size={15} aria-hidden />
                  </button>
                ) : null}
              </article>
            ))
          ) : (
            <p className="role-ladder-empty">
              The default Town roles will appear when the community host finishes upgrading.
            </p>
          )}
        </div>
      </section>
      <section className="member-table card">
        <header>
          <div>
            <p className="eyebrow">TOWN ROSTER</p>
            <h3>Presence first, authority visible</h3>
          </div>
          <label className="member-search">
            <Search size={15} aria-hidden />
            <input
              value={search}
              aria-label="Find someone"
              placeholder="Find someone…"
              onChange={(event) => setSearch(event.target.value)}
            />
          </label>
        </header>
        {roster.map((membership) => (
          <FailureBoundary key={membership.profileId} sentence="This member could not be shown.">
            {() => {
              const profile = profiles.get(membership.profileId)!;
              return (
                <div className="member-row" key={membership.profileId}>
                  <div className="member-person">
                    <Avatar profile={profile} size="sm" />
                    <div>
                      <strong>{profile.displayName}</strong>
                      <span>@{profile.handle}</span>
                    </div>
                  </div>
                  <span className="member-presence">
                    <i className={`status-dot status-${profile.status}`} /> {presenceText(profile)}
                  </span>
                  <RoleStack membership={membership} />
                  <span className="member-seen">
                    {profile.status === "offline" ? relativeTime(membership.lastSeenAt) : "Here now"}
                  </span>
                  <button
                    type="button"
                    className="icon-button small"
                    aria-label={`View profile for ${profile.displayName}`}
                    onClick={() => openProfile(membership.profileId)}
                  >
                    <MoreHorizontal size={16} aria-hidden />
                  </button>
                </div>
              );
            }}
          </FailureBoundary>
        ))}
      </section>
      {can("review_reports") || can("ban_members") || can("view_audit") ? (
        <ModerationCenter state={state} gateway={gateway} />
      ) : null}
      {can("manage_invites") ? (
        <section className="member-invite card">
          <Mail size={20} aria-hidden />
          <div>
            <strong>Know someone who belongs here?</strong>
            <p>Invite them as a Neighbor, then give them a meaningful place as trust grows.</p>
          </div>
          <button type="button" className="secondary-button" onClick={() => void gateway.openInviteModal(true)}>
            Create invite
          </button>
        </section>
      ) : null}
      <MemberDialogs state={state} gateway={gateway} members={members} />
      {editing ? (
        <RoleEditor gateway={gateway} role={editing === "new" ? null : editing} onClose={() => setEditing(null)} />
      ) : null}
    </div>
  );
}

function Figure({ label, value }: { label: string; value: number | string }) {
  return (
    <div className="member-stat card">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}
