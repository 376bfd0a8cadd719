// The post-type manager: the Town's own post types (never the system ones), up to eight active.
import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import type { FeedTemplate } from "../../community/records";
import { failureText, type FeedTemplateInput, type ViewGateway } from "../../gateway";
import { ErrorLine, Modal } from "../../kit";

const ARCHETYPES = ["standard", "question", "poll", "lfg", "moment", "announcement"];
const EXPIRY: Array<[string, number | null]> = [
  ["Never", null],
  ["1 hour", 60],
  ["6 hours", 360],
  ["1 day", 1440],
  ["7 days", 10080],
];
const AUDIENCES: Array<[string, string]> = [
  ["capital", "Quillora Capital"],
  ["highway", "Highway"],
  ["city", "City"],
];

export const NEW_POST_TYPE: FeedTemplateInput = {
  name: "",
  archetype: "standard",
  icon: "note",
  accent: "#72e6bd",
  description: "",
  allowedAuthors: "members",
  defaultExpiryMinutes: null,
  permittedBridgeAudiences: [],
};

function formOf(template: FeedTemplate | undefined): FeedTemplateInput {
  if (!template) return { ...NEW_POST_TYPE };
  const { name, archetype, icon, accent, description, allowedAuthors, defaultExpiryMinutes, permittedBridgeAudiences } =
    template;
  return {
    name,
    archetype,
    icon,
    accent,
    description,
    allowedAuthors,
    defaultExpiryMinutes,
    permittedBridgeAudiences: [...permittedBridgeAudiences],
  };
}

export function PostTypeEditor({
  gateway,
  templates: pageTemplates,
  onClose,
  onSaved,
}: {
  gateway: ViewGateway;
  templates: FeedTemplate[];
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  const [templates, setTemplates] = useState(pageTemplates);
  const listed = templates.filter((template) => !template.system);
  const [selectedId, setSelectedId] = useState<string>(listed[0]?.id ?? "new");
  const current = listed.find((template) => template.id === selectedId);
  const [form, setForm] = useState<FeedTemplateInput>(() => formOf(current));
  const [active, setActive] = useState(current?.active ?? true);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    let alive = true;
    gateway.loadFeedTemplates().then(
      (list) => alive && setTemplates(list),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [gateway]);
  const activeCount = listed.filter((template) => template.active).length;
  const pick = (id: string) => {
    const template = listed.find((entry) => entry.id === id);
    setSelectedId(id);
    setForm(formOf(template));
    setActive(template?.active ?? true);
    setError("");
  };
  const set = <K extends keyof FeedTemplateInput>(key: K, value: FeedTemplateInput[K]) =>
    setForm((shown) => ({ ...shown, [key]: value }));
  const save = async () => {
    if (form.name.trim().length < 2) {
      setError("Give this post type a name");
      return;
    }
    setSaving(true);
    setError("");
    try {
      if (current) {
        const { archetype: _fixed, ...changes } = form;
        await gateway.updateFeedTemplate(current.id, { ...changes, active });
      } else {
        await gateway.createFeedTemplate(form);
      }
      await onSaved();
    } catch (failure) {
      setError(failureText(failure, "That post type could not be saved"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Modal title="Shape your Town’s journal" eyebrow="UP TO EIGHT SAFE POST TYPES" onClose={onClose} wide>
      <div className="template-manager">
        <nav aria-label="Town post types">
          {listed.map((template) => (
            <button
              type="button"
              key={template.id}
              className={template.id === selectedId ? "active" : undefined}
              onClick={() => pick(template.id)}
            >
              <i style={{ background: template.accent }} />
              <strong>{template.name}</strong>
              <small>
                {template.archetype}
                {template.active ? "" : " · disabled"}
              </small>
            </button>
          ))}
          <button
            type="button"
            className={selectedId === "new" ? "active" : undefined}
            disabled={activeCount >= 8}
            onClick={() => pick("new")}
          >
            <strong>New post type</strong>
            <small>{activeCount}/8 active</small>
          </button>
        </nav>
        <div className="template-editor">
          <label>
            Name
            <input value={form.name} maxLength={40} onChange={(event) => set("name", event.target.value)} />
          </label>
          <label>
            Behavior
            <select
              value={form.archetype}
              disabled={current !== undefined}
              onChange={(event) => set("archetype", event.target.value)}
            >
              {ARCHETYPES.map((archetype) => (
                <option key={archetype}>{archetype}</option>
              ))}
            </select>
          </label>
          <label>
            Icon name
            <input value={form.icon} maxLength={24} onChange={(event) => set("icon", event.target.value)} />
          </label>
          <label>
            Accent
            <input type="color" value={form.accent} onChange={(event) => set("accent", event.target.value)} />
          </label>
          <label>
            Description
            <textarea
              value={form.description}
              maxLength={180}
              placeholder="Tell members when to use this."
              onChange={(event) => set("description", event.target.value)}
            />
          </label>
          <label>
            Who can post
            <select value={form.allowedAuthors} onChange={(event) => set("allowedAuthors", event.target.value)}>
              <option value="members">Every member</option>
              <option value="owner">Town owner only</option>
            </select>
          </label>
          <label>
            Auto-archive
            <select
              value={form.defaultExpiryMinutes === null ? "" : String(form.defaultExpiryMinutes)}
              onChange={(event) =>
                set("defaultExpiryMinutes", event.target.value === "" ? null : Number(event.target.value))
              }
            >
              {EXPIRY.map(([label, minutes]) => (
                <option key={label} value={minutes === null ? "" : String(minutes)}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <fieldset>
            <legend>May be shared with</legend>
            {AUDIENCES.map(([kind, label]) => (
              <label key={kind} className="template-check">
                <input
                  type="checkbox"
                  checked={form.permittedBridgeAudiences.includes(kind)}
                  onChange={(event) =>
                    set(
                      "permittedBridgeAudiences",
                      event.target.checked
                        ? [...form.permittedBridgeAudiences, kind]
                        : form.permittedBridgeAudiences.filter((entry) => entry !== kind),
                    )
                  }
                />
                {label}
              </label>
            ))}
          </fieldset>
          {current ? (
            <label className="template-check">
              <input type="checkbox" checked={active} onChange={(event) => setActive(event.target.checked)} /> Available
              in the composer
            </label>
          ) : null}
        </div>
      </div>
      <ErrorLine error={error} className="attachment-error" />
      <div className="modal-actions">
        <button type="button" className="secondary-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary-button" disabled={saving} onClick={() => void save()}>
          {saving ? <Loader2 className="spin" size={15} aria-hidden /> : null}
          Save post type
        </button>
      </div>
    </Modal>
  );
}
