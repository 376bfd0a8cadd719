// Roles: placing a member in the Town's roles, and creating, editing or deleting a role.
import { Shield, Trash2 } from "lucide-react";
import { useState } from "react";
import type { Membership, TownRole } from "../../community/records";
import { failureText, type GatewayState, type TownRoleInput, type ViewGateway } from "../../gateway";
import { countOf, ErrorLine, Modal, useAction } from "../../kit";
import { HIGH_TRUST, canDeleteRole, hierarchy, permissionGroups, toggleRole, togglePermission } from "./rules";

export const blankRole: TownRoleInput = {
  name: "",
  description: "",
  icon: "shield",
  accent: "#72e6bd",
  position: 20,
  permissions: [],
  isDefault: false,
};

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
                Level {role.position} · {countOf(role.permissions.length, "permission")}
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

export function RoleEditor({
  gateway,
  role,
  onClose,
}: {
  gateway: ViewGateway;
  role: TownRole | null;
  onClose: () => void;
}) {
  const [form, setForm] = useState<TownRoleInput>(() =>
    role
      ? {
          name: role.name,
          description: role.description,
          icon: role.icon,
          accent: role.accent,
          position: role.position,
          permissions: [...role.permissions],
          isDefault: role.isDefault,
        }
      : { ...blankRole },
  );
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const deleting = useAction();
  const set = <K extends keyof TownRoleInput>(key: K, value: TownRoleInput[K]) =>
    setForm((shown) => ({ ...shown, [key]: value }));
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
    <Modal
      title={role ? `Shape ${role.name}` : "Create a place in your Town"}
      eyebrow="HUMAN ROLES, EXACT BOUNDARIES"
      onClose={onClose}
      wide
    >
      <div className="role-editor">
        <div className="role-name-row">
          <label>
            Role name
            <input
              value={form.name}
              maxLength={40}
              placeholder="Night Watch, Builder, Lorekeeper…"
              onChange={(event) => set("name", event.target.value)}
            />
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
          <input
            type="range"
            min={1}
            max={90}
            value={form.position}
            onChange={(event) => set("position", Number(event.target.value))}
          />
        </label>
        <div className="permission-groups">
          {permissionGroups.map((group) => (
            <section key={group.name}>
              <strong>{group.name}</strong>
              <p>{group.description}</p>
              {group.permissions.map(([id, label]) => (
                <label key={id}>
                  <input
                    type="checkbox"
                    checked={form.permissions.includes(id)}
                    onChange={(event) =>
                      set("permissions", togglePermission(form.permissions, id, event.target.checked))
                    }
                  />
                  {label}
                </label>
              ))}
            </section>
          ))}
        </div>
        <label className="default-role-toggle">
          <input
            type="checkbox"
            checked={form.isDefault}
            onChange={(event) => set("isDefault", event.target.checked)}
          />
          <span>
            Welcome new members into this role <small>Every new Neighbor receives it automatically.</small>
          </span>
        </label>
        {role?.isSystem ? (
          <p className="modal-note">
            <Shield size={15} aria-hidden /> This starter role may take another name and shape, but it remains part of
            the Town.
          </p>
        ) : null}
        {highTrust ? (
          <p className="modal-note warning">
            This role carries high-trust authority. Quillora still blocks it from acting above its hierarchy level.
          </p>
        ) : null}
        <ErrorLine error={error} className="attachment-error" />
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
