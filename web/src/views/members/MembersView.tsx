// Members: the Town's people and how authority is delegated — figures, the role ladder, the roster, the
// moderation centre, member profiles with placement, removal and ban, and the role editor. Everything
// shown comes from the snapshot; every change goes through the gateway, which refreshes it.
import {
  Clock,
  Crown,
  FileWarning,
  Gamepad2,
  KeyRound,
  Mail,
  MoreHorizontal,
  Pencil,
  Plus,
  Search,
  Shield,
  Sparkles,
  Trash2,
  Undo2,
  UserMinus,
  UserPlus,
} from "lucide-react";
import { useState, type CSSProperties } from "react";
import type { Membership, TownRole } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import { failureText, type GatewayState, type TownRoleInput, type ViewGateway } from "../../gateway";
import { Avatar, countOf, Modal, relativeTime, useAction } from "../../kit";
import type { ViewProps } from "../shared/types";
import {
  HIGH_TRUST,
  auditAction,
  banReasonOk,
  canDeleteRole,
  hierarchy,
  memberActions,
  memberFigures,
  memberName,
  permissionGroups,
  presenceText,
  rolePermissionSummary,
  toggleRole,
  togglePermission,
} from "./rules";
import "./members.css";

export const blankRole: TownRoleInput = { name: "", description: "", icon: "shield", accent: "#72e6bd", position: 20, permissions: [], isDefault: false };

export default function MembersView({ state, gateway }: ViewProps) {
  const can = (permission: string) => hasPermission(state, permission);
  const [search, setSearch] = useState("");
  const [profileId, setProfileId] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<"remove" | "ban" | null>(null);
  const [reason, setReason] = useState("");
  const [editing, setEditing] = useState<"new" | TownRole | null>(null);
  const [placing, setPlacing] = useState(false);
  const moderation = useAction();
  const items = useAction();

  const figures = memberFigures(state);
  const roles = hierarchy(state.town.roles);
  const profiles = new Map(state.town.profiles.map((profile) => [profile.id, profile]));
  const memberships = state.town.memberships;
  const needle = search.toLowerCase();
  const roster = memberships.filter((membership) => {
    const profile = profiles.get(membership.profileId);
    return profile !== undefined && profile.displayName.toLowerCase().includes(needle);
  });
  const openReports = state.moderationReports.filter((report) => report.status === "open");
  const activeBans = state.townBans.filter((ban) => !ban.revokedAt);
  const chosen = profileId ? memberships.find((membership) => membership.profileId === profileId) : undefined;
  const chosenProfile = chosen ? profiles.get(chosen.profileId) : undefined;
  const founders = memberships.filter((membership) => membership.role === "owner").length;

  const openProfile = (id: string) => {
    setConfirm(null);
    setPlacing(false);
    setProfileId(id);
  };
  const remove = () =>
    moderation.run(async () => {
      if (!chosen) return;
      if (await gateway.removeMember(chosen.profileId)) {
        setConfirm(null);
        setProfileId(null);
      }
    });
  const ban = () =>
    moderation.run(async () => {
      if (!chosen || !banReasonOk(reason)) return;
      if (await gateway.banMember(chosen.profileId, reason)) {
        setConfirm(null);
        setProfileId(null);
        setReason("");
      }
    });

  return (
    <div className="members-page view-stack">
      <header className="members-heading">
        <p className="eyebrow">YOUR PEOPLE</p>
        <h2>{memberships.length <= 1 ? "Just you—for now." : `${memberships.length} people, one private Town.`}</h2>
        <p>Give people a place in the Town—not a pile of confusing toggles. Roles can feel human and still enforce exact boundaries.</p>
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
                  <span>{role.description || `${role.permissions.length} delegated permissions`}</span>
                  <small>{rolePermissionSummary(role)}</small>
                </div>
                <small>{role.memberCount}</small>
                {can("manage_roles") ? (
                  <button type="button" className="icon-button small" aria-label={`Edit ${role.name}`} onClick={() => setEditing(role)}>
                    <Pencil size={15} aria-hidden />
                  </button>
                ) : null}
              </article>
            ))
          ) : (
            <p className="role-ladder-empty">The default Town roles will appear when the community host finishes upgrading.</p>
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
            <input value={search} aria-label="Find someone" placeholder="Find someone…" onChange={(event) => setSearch(event.target.value)} />
          </label>
        </header>
        {roster.map((membership) => {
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
              <span className="member-seen">{profile.status === "offline" ? relativeTime(membership.lastSeenAt) : "Here now"}</span>
              <button type="button" className="icon-button small" aria-label={`View profile for ${profile.displayName}`} onClick={() => openProfile(membership.profileId)}>
                <MoreHorizontal size={16} aria-hidden />
              </button>
            </div>
          );
        })}
      </section>
      {can("review_reports") || can("ban_members") || can("view_audit") ? (
        <section className="moderation-center card">
          <header>
            <div>
              <p className="eyebrow">KEEP THE PEACE</p>
              <h3>Private moderation without a courtroom vibe.</h3>
            </div>
            {openReports.length ? (
              <span className="status-chip status-warning">{openReports.length} to review</span>
            ) : (
              <span className="status-chip status-safe">Town is calm</span>
            )}
          </header>
          <div className="moderation-columns">
            {can("review_reports") ? (
              <div>
                <h4>
                  <FileWarning size={15} aria-hidden /> Needs a human
                </h4>
                {openReports.length ? (
                  openReports.map((report) => (
                    <div className="moderation-item" key={report.id}>
                      <strong>{memberName(state, report.targetUserId)}</strong>
                      <p>{report.reason}</p>
                      <small>{relativeTime(report.createdAt)} · private</small>
                      {report.postId ? (
                        <button type="button" className="secondary-button" onClick={() => void gateway.navigate("feed")}>
                          Open
                        </button>
                      ) : null}
                      <button type="button" className="primary-button" disabled={items.busy} onClick={() => void items.run(() => gateway.resolveModerationReport(report.id))}>
                        Reviewed
                      </button>
                    </div>
                  ))
                ) : (
                  <p className="muted">No reports need attention.</p>
                )}
              </div>
            ) : null}
            {can("ban_members") ? (
              <div>
                <h4>
                  <Shield size={15} aria-hidden /> Doors currently closed
                </h4>
                {activeBans.length ? (
                  activeBans.map((entry) => (
                    <div className="moderation-item" key={entry.id}>
                      <strong>{memberName(state, entry.userId)}</strong>
                      <p>{entry.reason}</p>
                      <small>{relativeTime(entry.createdAt)}</small>
                      <button type="button" className="secondary-button" disabled={items.busy} onClick={() => void items.run(() => gateway.revokeTownBan(entry.id))}>
                        <Undo2 size={15} aria-hidden /> Restore
                      </button>
                    </div>
                  ))
                ) : (
                  <p className="muted">No one is banned from this Town.</p>
                )}
              </div>
            ) : null}
          </div>
          {can("view_audit") ? (
            <details className="audit-log">
              <summary>Why did that change? · {countOf(state.auditEvents.length, "accountable action")}</summary>
              {state.auditEvents.length ? (
                <ul>
                  {state.auditEvents.slice(0, 20).map((event) => (
                    <li key={event.id}>
                      <strong>{auditAction(event.action)}</strong> {typeof event.detail === "string" && event.detail ? event.detail : memberName(state, event.targetId)} ·{" "}
                      {relativeTime(event.createdAt)}
                    </li>
                  ))}
                </ul>
              ) : (
                <p className="muted">Delegated actions will appear here.</p>
              )}
            </details>
          ) : null}
        </section>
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
      {chosen && chosenProfile && confirm === null ? (
        <Modal title={chosenProfile.displayName} eyebrow="MEMBER PROFILE" onClose={() => setProfileId(null)}>
          <MemberProfile
            state={state}
            gateway={gateway}
            membership={chosen}
            placing={placing}
            onPlace={() => setPlacing((open) => !open)}
            onPlaced={() => setPlacing(false)}
            onRemove={() => setConfirm("remove")}
            onBan={() => setConfirm("ban")}
          />
        </Modal>
      ) : null}
      {chosenProfile && confirm === "remove" ? (
        <Modal title={`Remove ${chosenProfile.displayName}?`} eyebrow="TOWN SAFETY" onClose={() => setConfirm(null)}>
          <div className="remove-member-confirm">
            <UserMinus size={36} aria-hidden />
            <p>They lose Town access and leave voice immediately. Shared memories stay with the group.</p>
          </div>
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setConfirm(null)}>
              Keep member
            </button>
            <button type="button" className="danger-button" disabled={moderation.busy} onClick={() => void remove()}>
              Remove member
            </button>
          </div>
        </Modal>
      ) : null}
      {chosenProfile && confirm === "ban" ? (
        <Modal title={`Close the door to ${chosenProfile.displayName}?`} eyebrow="PRIVATE MODERATION" onClose={() => setConfirm(null)}>
          <div className="remove-member-confirm">
            <Shield size={36} aria-hidden />
            <p>They lose access and cannot reuse an invite. The private reason remains auditable.</p>
          </div>
          <label className="field-label" htmlFor="ban-reason">
            PRIVATE REASON
          </label>
          <textarea
            id="ban-reason"
            className="modal-input moderation-reason"
            data-modal-initial-focus=""
            value={reason}
            placeholder="Reason visible only to trusted moderators"
            onChange={(event) => setReason(event.target.value)}
          />
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setConfirm(null)}>
              Cancel
            </button>
            <button type="button" className="danger-button" disabled={!banReasonOk(reason) || moderation.busy} onClick={() => void ban()}>
              Ban access
            </button>
          </div>
        </Modal>
      ) : null}
      {editing ? <RoleEditor gateway={gateway} role={editing === "new" ? null : editing} onClose={() => setEditing(null)} /> : null}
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

function RoleStack({ membership }: { membership: Membership }) {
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

function MemberProfile({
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
          <strong>{owner ? "Town Founder" : membership.roles.length ? membership.roles.map((role) => role.name).join(" · ") : "Neighbor"}</strong>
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
            {membership.effectivePermissions.length ? `${membership.effectivePermissions.length} delegated permissions` : "Everyday member access"}
          </li>
        ) : null}
      </ul>
      {placing ? <RolePlacementEditor state={state} gateway={gateway} membership={membership} onSaved={onPlaced} /> : null}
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

export function RolePlacementEditor({
  state,
  gateway,
  membership,
  onSaved,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  membership: Membership;
  onSaved: () => void;
}) {
  const [ids, setIds] = useState(() => membership.roles.map((role) => role.id));
  const saving = useAction();
  const save = () =>
    void saving.run(async () => {
      await gateway.assignTownRoles(membership.profileId, ids);
      onSaved();
    });
  return (
    <div className="role-assignment">
      <strong>Place in Town</strong>
      <p>Roles stack. The highest role decides who this person can moderate.</p>
      <div className="role-assignment-list">
        {hierarchy(state.town.roles).map((role) => (
          <label key={role.id}>
            <input
              type="checkbox"
              checked={role.isDefault || ids.includes(role.id)}
              disabled={role.isDefault}
              onChange={(event) => setIds((list) => toggleRole(list, role, event.target.checked))}
            />
            <i style={{ background: role.accent }} />
            <span>
              {role.name}
              <small>
                Level {role.position} · {role.permissions.length} permissions
              </small>
            </span>
          </label>
        ))}
      </div>
      <button type="button" className="primary-button" disabled={saving.busy} onClick={save}>
        Save placement
      </button>
    </div>
  );
}

export function RoleEditor({ gateway, role, onClose }: { gateway: ViewGateway; role: TownRole | null; onClose: () => void }) {
  const [form, setForm] = useState<TownRoleInput>(() =>
    role
      ? { name: role.name, description: role.description, icon: role.icon, accent: role.accent, position: role.position, permissions: [...role.permissions], isDefault: role.isDefault }
      : { ...blankRole },
  );
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const deleting = useAction();
  const set = <K extends keyof TownRoleInput>(key: K, value: TownRoleInput[K]) => setForm((shown) => ({ ...shown, [key]: value }));
  const save = async () => {
    if (form.name.trim().length < 2) {
      setError("Give this role a human name");
      return;
    }
    setSaving(true);
    setError("");
    try {
      if (role) await gateway.updateTownRole(role.id, form);
      else await gateway.createTownRole(form);
      onClose();
    } catch (failure) {
      setError(failureText(failure, "That role could not be saved"));
    } finally {
      setSaving(false);
    }
  };
  const highTrust = form.permissions.some((permission) => HIGH_TRUST.includes(permission));
  return (
    <Modal title={role ? `Shape ${role.name}` : "Create a place in your Town"} eyebrow="HUMAN ROLES, EXACT BOUNDARIES" onClose={onClose} wide>
      <div className="role-editor">
        <div className="role-name-row">
          <label>
            Role name
            <input value={form.name} maxLength={40} placeholder="Night Watch, Builder, Lorekeeper…" onChange={(event) => set("name", event.target.value)} />
          </label>
          <label>
            Color
            <input type="color" value={form.accent} onChange={(event) => set("accent", event.target.value)} />
          </label>
        </div>
        <label className="role-description">
          What this means here
          <input
            value={form.description}
            maxLength={140}
            placeholder="Helps new people settle in and keeps game nights moving."
            onChange={(event) => set("description", event.target.value)}
          />
        </label>
        <label className="role-level">
          Place in hierarchy <output>{form.position}</output>
          <input type="range" min={1} max={90} value={form.position} onChange={(event) => set("position", Number(event.target.value))} />
        </label>
        <div className="permission-groups">
          {permissionGroups.map((group) => (
            <section key={group.name}>
              <strong>{group.name}</strong>
              <p>{group.description}</p>
              {group.permissions.map(([id, label]) => (
                <label key={id}>
                  <input type="checkbox" checked={form.permissions.includes(id)} onChange={(event) => set("permissions", togglePermission(form.permissions, id, event.target.checked))} />
                  {label}
                </label>
              ))}
            </section>
          ))}
        </div>
        <label className="default-role-toggle">
          <input type="checkbox" checked={form.isDefault} onChange={(event) => set("isDefault", event.target.checked)} />
          <span>
            Welcome new members into this role <small>Every new Neighbor receives it automatically.</small>
          </span>
        </label>
        {role?.isSystem ? (
          <p className="modal-note">
            <Shield size={15} aria-hidden /> This starter role may take another name and shape, but it remains part of the Town.
          </p>
        ) : null}
        {highTrust ? <p className="modal-note warning">This role carries high-trust authority. Quillora still blocks it from acting above its hierarchy level.</p> : null}
        {error ? <p className="attachment-error" role="alert">{error}</p> : null}
      </div>
      <div className="modal-actions">
        {role && canDeleteRole(role) ? (
          <button
            type="button"
            className="danger-button role-delete"
            disabled={deleting.busy}
            onClick={() =>
              void deleting.run(async () => {
                await gateway.deleteTownRole(role.id);
                onClose();
              })
            }
          >
            <Trash2 size={15} aria-hidden /> Delete
          </button>
        ) : null}
        <button type="button" className="secondary-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary-button" disabled={saving} onClick={() => void save()}>
          {saving ? "Saving…" : "Save role"}
        </button>
      </div>
    </Modal>
  );
}
