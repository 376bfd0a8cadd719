// The Town's name, tagline, accent and artwork, for the Town owner.
import { Image } from "lucide-react";
import { useRef, type ChangeEvent } from "react";
import { TownSceneArt } from "../../kit";
import { SectionHead, Swatches, type SectionProps } from "./parts";
import { IMAGE_TYPES, SCENES, townInitials } from "./rules";
import { useTownIdentity } from "./useTownIdentity";

export function TownIdentitySection({ state, gateway, notice }: SectionProps) {
  const town = state.town;
  const { form, setForm, edit, setEdit, uploading, chooseArtwork, save } = useTownIdentity(town, gateway, notice);
  const fileRef = useRef<HTMLInputElement>(null);
  const onFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    await chooseArtwork(file);
    input.value = "";
  };

  const previewState = { town: { id: town.id, appearance: { ...edit, scene: edit.scene as never } } };
  return (
    <section id="town-identity" className="settings-section card">
      <SectionHead eyebrow="TOWN IDENTITY" title="How your clubhouse feels">
        <span className="settings-logo" style={{ background: form.accent }} aria-hidden="true">
          {townInitials(form.name)}
        </span>
      </SectionHead>
      <div className="settings-pair">
        <label>
          <span className="field-label">TOWN NAME</span>
          <input value={form.name} onChange={(event) => setForm({ ...form, name: event.target.value })} />
        </label>
        <label>
          <span className="field-label">TAGLINE</span>
          <input value={form.tagline} onChange={(event) => setForm({ ...form, tagline: event.target.value })} />
        </label>
      </div>
      <div>
        <span className="field-label">ACCENT COLOR</span>
        <Swatches
          value={form.accent}
          label={(colour) => `Choose ${colour}`}
          onChoose={(accent) => setForm({ ...form, accent })}
        />
      </div>
      <div className="settings-appearance">
        <div className="town-art-preview">
          <TownSceneArt state={previewState} gateway={gateway} />
          <div>
            <span className="eyebrow">TONIGHT HERO + TOWN HEADER</span>
            <strong>{form.name.trim() || town.name}</strong>
            <small>Safe shaded preview</small>
          </div>
        </div>
        <div className="settings-art-controls">
          <span className="field-label">QUILLORA ART</span>
          <div className="settings-scenes">
            {SCENES.map(([scene, label]) => {
              const active = !edit.heroAttachmentId && edit.scene === scene;
              return (
                <button
                  key={scene}
                  type="button"
                  aria-pressed={active}
                  className={active ? "active" : undefined}
                  onClick={() => setEdit({ scene, heroAttachmentId: null })}
                >
                  <Image size={15} aria-hidden="true" />
                  {label}
                </button>
              );
            })}
          </div>
          <input
            ref={fileRef}
            type="file"
            hidden
            aria-label="Choose Town artwork"
            accept={IMAGE_TYPES}
            onChange={(event) => void onFile(event)}
          />
          <div className="settings-art-upload">
            <button
              type="button"
              className="secondary-button"
              disabled={uploading}
              onClick={() => fileRef.current?.click()}
            >
              {uploading ? "Uploading…" : edit.heroAttachmentId ? "Replace artwork" : "Upload Town artwork"}
            </button>
            <button type="button" className="text-action" onClick={() => setEdit({ heroAttachmentId: null })}>
              Use Quillora art
            </button>
          </div>
          <p className="settings-note">
            Use artwork you own or have permission to use. 16:9, 1600×900 or larger works best.
          </p>
          {(
            [
              ["HORIZONTAL FOCUS", "focalX", 0, 100],
              ["VERTICAL FOCUS", "focalY", 0, 100],
              ["TEXT SHADE", "overlay", 35, 92],
            ] as const
          ).map(([label, key, min, max]) => (
            <label key={key} className="settings-slider">
              <span className="field-label">
                {label} <b>{edit[key]}</b>
              </span>
              <input
                type="range"
                min={min}
                max={max}
                value={edit[key]}
                onChange={(event) => setEdit({ [key]: Number(event.target.value) })}
              />
            </label>
          ))}
        </div>
      </div>
      <button type="button" className="primary-button" disabled={uploading} onClick={() => void save()}>
        Save identity and artwork
      </button>
    </section>
  );
}
