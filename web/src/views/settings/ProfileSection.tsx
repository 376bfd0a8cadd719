// The member's own profile: picture, display name, about text, favourite games and accent.
import { useRef, useState, type ChangeEvent } from "react";
import { Avatar } from "../../kit";
import { SectionHead, Swatches, useNoticeRunner, type SectionProps } from "./parts";
import { DEFAULT_ACCENT, IMAGE_TYPES } from "./rules";
import { useFormFrom } from "./useFormFrom";

export function ProfileSection({ state, gateway, notice }: SectionProps) {
  const profile = state.town.profiles.find((entry) => entry.id === state.currentProfileId);
  const [form, setForm] = useFormFrom({
    id: profile?.id ?? "",
    displayName: profile?.displayName ?? "",
    bio: profile?.bio ?? "",
    favoriteGames: profile?.favoriteGames ?? "",
    accent: profile?.accent || DEFAULT_ACCENT,
  });
  const [saving, setSaving] = useState(false);
  const [picturing, setPicturing] = useState(false);
  const fileRef = useRef<HTMLInputElement>(null);
  const run = useNoticeRunner(notice);
  if (!profile) return null;

  const choosePicture = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    setPicturing(true);
    await run(async () => {
      await gateway.uploadProfileAvatar(file);
      return "Your new profile picture is live";
    }, "That profile picture could not be uploaded");
    input.value = "";
    setPicturing(false);
  };

  const removePicture = async () => {
    setPicturing(true);
    await run(async () => {
      await gateway.deleteProfileAvatar();
      return "Profile picture removed";
    }, "Your picture could not be removed");
    setPicturing(false);
  };

  const save = async () => {
    if (!form.displayName.trim()) {
      notice("Add a display name first");
      return;
    }
    setSaving(true);
    await run(async () => {
      await gateway.updateProfile({
        displayName: form.displayName,
        bio: form.bio,
        favoriteGames: form.favoriteGames,
        accent: form.accent,
      });
      return "Your profile is updated everywhere in Quillora";
    }, "Your profile could not be saved");
    setSaving(false);
  };

  return (
    <section id="your-profile" className="settings-section card">
      <SectionHead eyebrow="YOUR PROFILE" title="Be recognizable across your Towns">
        <Avatar profile={profile} size="xl" />
      </SectionHead>
      <div className="settings-profile">
        <div className="settings-picture">
          <Avatar profile={{ ...profile, accent: form.accent }} size="xl" />
          <input
            ref={fileRef}
            type="file"
            hidden
            aria-label="Choose profile picture"
            accept={IMAGE_TYPES}
            onChange={(event) => void choosePicture(event)}
          />
          <button
            type="button"
            className="secondary-button"
            disabled={picturing}
            onClick={() => fileRef.current?.click()}
          >
            {picturing ? "Saving picture…" : profile.avatarUrl ? "Change picture" : "Add picture"}
          </button>
          {profile.avatarUrl ? (
            <button type="button" className="text-action" disabled={picturing} onClick={() => void removePicture()}>
              Remove
            </button>
          ) : null}
          <p className="settings-note">
            Pictures save immediately. PNG, JPEG, WebP, or GIF up to 5 MB. Animated pictures retain up to 3 seconds;
            reduced motion shows a still frame.
          </p>
        </div>
        <div className="settings-fields">
          <div className="settings-pair">
            <label>
              <span className="field-label">DISPLAY NAME</span>
              <input
                maxLength={80}
                value={form.displayName}
                onChange={(event) => setForm({ ...form, displayName: event.target.value })}
              />
            </label>
            <label>
              <span className="field-label">HANDLE</span>
              <input readOnly value={`@${profile.handle}`} />
            </label>
          </div>
          <label>
            <span className="field-label">ABOUT YOU</span>
            <textarea
              maxLength={500}
              rows={3}
              placeholder="What do you play, host, build, or bring to game night?"
              value={form.bio}
              onChange={(event) => setForm({ ...form, bio: event.target.value })}
            />
            <small className="settings-counter">{form.bio.length}/500</small>
          </label>
          <label>
            <span className="field-label">FAVORITE GAMES</span>
            <input
              maxLength={240}
              placeholder="7 Days to Die, BeamNG, D&D…"
              value={form.favoriteGames}
              onChange={(event) => setForm({ ...form, favoriteGames: event.target.value })}
            />
          </label>
          <div>
            <span className="field-label">PROFILE ACCENT</span>
            <Swatches
              value={form.accent}
              label={(colour) => `Choose profile color ${colour}`}
              onChoose={(accent) => setForm({ ...form, accent })}
            />
          </div>
          <button type="button" className="primary-button" disabled={saving} onClick={() => void save()}>
            {saving ? "Saving…" : "Save profile"}
          </button>
        </div>
      </div>
    </section>
  );
}
