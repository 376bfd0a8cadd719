// Settings: one scrolling page of sections with an index beside it.
import {
  Bell,
  Download,
  Gamepad2,
  Image,
  KeyRound,
  LockKeyhole,
  MicVocal,
  MonitorSmartphone,
  Palette,
  Play,
  ShieldCheck,
  Sparkles,
  UserRound,
  type LucideIcon,
} from "lucide-react";
import { useRef, useState, type ChangeEvent, type MouseEvent, type ReactNode } from "react";
import { passkeysSupported } from "../../platform/passkeys";
import { failureText, type GatewayState, type TownAppearanceInput, type ViewGateway } from "../../gateway";
import { Avatar, StatusChip, Toggle, TownSceneArt } from "../../kit";
import { sendNativeNotification, setLaunchAtLogin } from "../../platform/desktop";
import type { ViewProps } from "../shared/types";
import { downloadDiagnostics } from "./diagnostics";
import { SteamCardSlot, steamCardProps } from "./SteamCardSlot";
import { useFormFrom } from "./useFormFrom";
import { playVoiceCue } from "../../voice/cues";
import "./settings.css";

export const COLOURS = ["#70e7b5", "#7dd3fc", "#c4b5fd", "#f6c86b", "#fb7185"] as const;
export const DEFAULT_ACCENT = "#72e6bd";
export const DEFAULT_APPEARANCE: TownAppearanceInput = {
  scene: "gathering",
  focalX: 50,
  focalY: 50,
  overlay: 68,
  blur: 0,
};

const SCENES = [
  ["gathering", "Gathering"],
  ["quiet", "Quiet"],
  ["live", "Live"],
  ["recap", "Memories"],
  ["neutral", "Clubhouse"],
] as const;

const QUALITIES = [
  ["clear", "Clear", "64–96 kbps · mono conversation"],
  ["hifi", "HiFi", "160–256 kbps · stereo gaming"],
  ["studio", "Studio", "Up to 510 kbps · Opus stereo ceiling"],
] as const;

const PROCESSING = [
  ["conversation", "Conversation · echo/noise/gain processing"],
  ["music", "Music · raw stereo signal"],
] as const;

const IMAGE_TYPES = "image/png,image/jpeg,image/webp,image/gif";
const LOGO_PLACEHOLDER = "QT";
const NO_DEMO_ACCOUNT = "Sign in to a Quillora community to manage account security.";

/** The logo preview's letters: the first letter of the first two words, upper-case. */
export function townInitials(name: string): string {
  const letters = name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join("");
  return letters || LOGO_PLACEHOLDER;
}

export function SettingItem({
  icon: Icon,
  title,
  detail,
  children,
}: {
  icon: LucideIcon;
  title: string;
  detail: string;
  children?: ReactNode;
}) {
  return (
    <div className="setting-item">
      <span className="setting-item-icon">
        <Icon size={18} aria-hidden="true" />
      </span>
      <span className="setting-item-copy">
        <strong>{title}</strong>
        <small>{detail}</small>
      </span>
      <div className="setting-item-control">{children}</div>
    </div>
  );
}

function SectionHead({
  eyebrow,
  title,
  icon: Icon,
  children,
}: {
  eyebrow: string;
  title: string;
  icon?: LucideIcon;
  children?: ReactNode;
}) {
  return (
    <header className="settings-section-head">
      <div>
        <span className="eyebrow">{eyebrow}</span>
        <h3>{title}</h3>
      </div>
      {Icon ? <Icon size={20} aria-hidden="true" /> : children}
    </header>
  );
}

function Swatches({
  value,
  onChoose,
  label,
}: {
  value: string;
  onChoose: (colour: string) => void;
  label: (colour: string) => string;
}) {
  return (
    <div className="settings-swatches">
      {COLOURS.map((colour) => (
        <button
          key={colour}
          type="button"
          aria-label={label(colour)}
          aria-pressed={value === colour}
          className={value === colour ? "active" : undefined}
          style={{ background: colour }}
          onClick={() => onChoose(colour)}
        />
      ))}
    </div>
  );
}

type Notice = (message: string) => void;

function useNoticeRunner(notice: Notice) {
  return async (action: () => Promise<string | void>, fallback: string) => {
    try {
      const message = await action();
      if (message) notice(message);
    } catch (error) {
      notice(failureText(error, fallback));
    }
  };
}

function ProfileSection({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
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

function TownIdentitySection({
  state,
  gateway,
  notice,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
}) {
  const town = state.town;
  const appearance = town.appearance ?? DEFAULT_APPEARANCE;
  const [form, setForm] = useFormFrom({
    name: town.name ?? "",
    tagline: town.tagline ?? "",
    accent: town.accent || DEFAULT_ACCENT,
    appearance: {
      scene: appearance.scene ?? DEFAULT_APPEARANCE.scene,
      heroAttachmentId: appearance.heroAttachmentId ?? null,
      focalX: appearance.focalX ?? DEFAULT_APPEARANCE.focalX,
      focalY: appearance.focalY ?? DEFAULT_APPEARANCE.focalY,
      overlay: appearance.overlay ?? DEFAULT_APPEARANCE.overlay,
      blur: appearance.blur ?? DEFAULT_APPEARANCE.blur,
    } as TownAppearanceInput,
  });
  const [uploading, setUploading] = useState(false);
  const fileRef = useRef<HTMLInputElement>(null);
  // Artwork the Town showed before uploads made in this page: no longer used once the edit is saved.
  const replacedHeroes = useRef(new Set<string>());
  const edit = form.appearance;
  const setEdit = (changes: Partial<TownAppearanceInput>) => setForm({ ...form, appearance: { ...edit, ...changes } });

  const chooseArtwork = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    if (!file.type.startsWith("image/")) {
      notice("Choose a PNG, JPEG, WebP, or GIF image");
      input.value = "";
      return;
    }
    setUploading(true);
    let uploaded: string | null = null;
    const before = town.appearance?.heroAttachmentId ?? null;
    try {
      uploaded = (await gateway.uploadFeedAttachment(file)).id;
      const next = { ...edit, heroAttachmentId: uploaded };
      await gateway.updateTownAppearance(next);
      if (before && before !== uploaded) replacedHeroes.current.add(before);
      setForm({ ...form, appearance: next });
      notice("Town artwork is live. Adjust the crop and shade, then save.");
    } catch (error) {
      if (uploaded) await Promise.resolve(gateway.discardFeedAttachment(uploaded)).catch(() => {});
      notice(failureText(error, "Town artwork could not be uploaded"));
    } finally {
      input.value = "";
      setUploading(false);
    }
  };

  const save = async () => {
    try {
      await gateway.updateTownIdentity(form.name, form.tagline, form.accent);
      await gateway.updateTownAppearance(edit);
    } catch (error) {
      notice(failureText(error, "Town identity could not be saved"));
      return;
    }
    const previous = new Set(replacedHeroes.current);
    if (town.appearance?.heroAttachmentId) previous.add(town.appearance.heroAttachmentId);
    for (const id of previous) {
      if (id === edit.heroAttachmentId) continue;
      await Promise.resolve(gateway.discardFeedAttachment(id)).catch(() => {});
      replacedHeroes.current.delete(id);
    }
    notice("Town identity and artwork saved");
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
            onChange={(event) => void chooseArtwork(event)}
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

function WindowsSection({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
  const run = useNoticeRunner(notice);
  const sendTest = () =>
    run(async () => {
      const shown = await sendNativeNotification(
        "Quillora test notification",
        `${state.town.name} can reach Linux while the portal is running.`,
      );
      return shown ? "Test notification sent to Linux" : "Native notifications require the installed Linux portal";
    }, "Native notifications require the installed Linux portal");
  const setNotifications = (enabled: boolean) =>
    run(async () => {
      await gateway.setNotifications(enabled);
      if (!enabled) return;
      const shown = await sendNativeNotification(
        "Quillora notifications are ready",
        "We’ll only interrupt you for plans and server safety.",
      );
      return shown ? "Linux notifications enabled" : "Notifications enabled for the browser prototype";
    }, "Notifications could not be changed");
  const setStartup = (enabled: boolean) =>
    run(async () => {
      // The system entry first: the preference follows only when the host took the change.
      await setLaunchAtLogin(enabled);
      await gateway.setRunAtStartup(enabled);
      return enabled ? "Quillora will start with Linux" : "Linux startup disabled";
    }, "Quillora could not change its startup setting");
  return (
    <section id="windows-experience" className="settings-section card">
      <SectionHead eyebrow="DESKTOP EXPERIENCE" title="Stay useful without becoming noisy" icon={Sparkles} />
      <SettingItem
        icon={Bell}
        title="Native notifications"
        detail="Event reminders, crash alerts, failed updates, and expiring archives only"
      >
        <button type="button" className="secondary-button" onClick={() => void sendTest()}>
          Send test
        </button>
        <Toggle
          label="Native notifications"
          checked={state.notificationsEnabled}
          onChange={(value) => void setNotifications(value)}
        />
      </SettingItem>
      <SettingItem icon={Play} title="Run when Linux starts" detail="Keep tray presence and voice shortcuts available">
        <Toggle label="Run at startup" checked={state.runAtStartup} onChange={(value) => void setStartup(value)} />
      </SettingItem>
      <SettingItem icon={KeyRound} title="Push-to-talk shortcut" detail="Left Alt · works while your game is focused">
        <button
          type="button"
          className="settings-keycap"
          onClick={() => notice("Shortcut capture is simulated in this prototype")}
        >
          LEFT ALT
        </button>
      </SettingItem>
      <SettingItem
        icon={Download}
        title="Quillora updates"
        detail="Signed beta releases download and install inside the Linux portal"
      >
        <button
          type="button"
          className="secondary-button"
          onClick={() => window.dispatchEvent(new Event("quillora:check-update"))}
        >
          Check now
        </button>
      </SettingItem>
      <SettingItem
        icon={Download}
        title="Privacy-safe diagnostic bundle"
        detail="Exports connection and count metadata—never tokens, email, IP addresses, or post text"
      >
        <button
          type="button"
          className="secondary-button"
          onClick={() =>
            void run(async () => {
              downloadDiagnostics(state);
              return "Diagnostic bundle exported without private content";
            }, "The diagnostic bundle could not be exported")
          }
        >
          Export
        </button>
      </SettingItem>
    </section>
  );
}

const relativeWords = () => new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
const shortDate = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });

export function lastActiveText(iso: string, now: number): string {
  const at = Date.parse(iso);
  if (!Number.isFinite(at)) return "recently";
  return relativeWords().format(Math.round((at - now) / 60_000), "minute");
}

export function expiryText(iso: string): string {
  const at = Date.parse(iso);
  return Number.isFinite(at) ? shortDate.format(at) : "later";
}

/** An account security step: refused in the offline demo, which has no account to change. */
function accountStep(demo: boolean, step: () => Promise<void>, done: string) {
  return async () => {
    if (demo) throw new Error(NO_DEMO_ACCOUNT);
    await step();
    return done;
  };
}

function AccountAction(props: {
  title: string;
  copy: string;
  label: string;
  tip: string;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <div className="settings-device">
      <span>
        <strong>{props.title}</strong>
        <small>{props.copy}</small>
      </span>
      <button
        type="button"
        className="secondary-button"
        title={props.tip}
        disabled={props.disabled}
        onClick={props.onClick}
      >
        {props.label}
      </button>
    </div>
  );
}

function AccountSection({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
  const run = useNoticeRunner(notice);
  const demo = state.experienceMode !== "community";
  const delivery = state.emailDeliveryAvailable;
  const passkeys = passkeysSupported();
  const now = Date.now();
  return (
    <section id="account-devices" className="settings-section card">
      <SectionHead
        eyebrow="ACCOUNT & DEVICES"
        title="Know where your Quillora identity is signed in"
        icon={MonitorSmartphone}
      />
      <p className="settings-note">
        Each Linux sign-in has its own revocable session. Signing out a lost or shared device does not interrupt your
        other devices.
      </p>
      {state.accountSessions.map((session) => (
        <div key={session.id} className="settings-device">
          <span>
            <strong>{session.deviceName}</strong>
            <small>
              {session.current ? "This device · " : ""}Last active {lastActiveText(session.lastSeenAt, now)} · expires{" "}
              {expiryText(session.expiresAt)}
            </small>
          </span>
          <StatusChip tone={session.current ? "safe" : "neutral"}>
            {session.current ? "Current" : "Signed in"}
          </StatusChip>
          <button
            type="button"
            className="secondary-button"
            onClick={() =>
              void run(async () => {
                if (!(await gateway.revokeAccountSession(session.id))) return "Could not sign out that device";
                return session.current ? "Signed out of Quillora" : `${session.deviceName} signed out`;
              }, "Could not sign out that device")
            }
          >
            Sign out
          </button>
        </div>
      ))}
      {state.accountSessions.length === 0 ? (
        <div className="settings-device">
          <span>
            <strong>This legacy sign-in is not yet listed</strong>
            <small>
              Sign out and back in once to add this Linux device if automatic migration was already used elsewhere.
            </small>
          </span>
        </div>
      ) : null}
      <AccountAction
        title="Email verification and recovery"
        copy={
          delivery
            ? "The community host queues expiring verification and password-reset links."
            : "Email recovery is not configured on this host yet. Verification and password recovery will be available when secure delivery is enabled."
        }
        label="Send verification"
        tip={delivery ? "Send a verification email" : "Secure email delivery setup required"}
        disabled={!delivery}
        onClick={() =>
          void run(
            accountStep(demo, () => gateway.requestEmailVerification(), "Verification email queued"),
            "Verification email is unavailable",
          )
        }
      />
      <AccountAction
        title="Passkeys"
        copy="Use Windows Hello or a security key. Your private credential never leaves the authenticator; Quillora stores only the public key."
        label="Add passkey"
        tip={passkeys ? "Add a passkey to this identity" : "A secure WebAuthn-capable browser is required"}
        disabled={!passkeys}
        onClick={() =>
          void run(
            accountStep(demo, () => gateway.registerPasskey(), "Passkey added to your Quillora identity"),
            "Passkey setup was not completed",
          )
        }
      />
    </section>
  );
}

function VoiceQualitySection({
  state,
  gateway,
  notice,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
}) {
  const run = useNoticeRunner(notice);
  const { voice } = state;
  const on = voice.eventSoundsEnabled;
  const percent = Math.round((voice.eventSoundsVolume ?? 0.45) * 100);
  const fallback = "Voice settings could not be changed";
  return (
    <section id="voice-quality" className="settings-section card">
      <SectionHead
        eyebrow="VOICE QUALITY CONTRACT"
        title="High-end audio, with honest negotiated limits"
        icon={MicVocal}
      />
      <p className="settings-note">
        Choose the source quality Quillora requests. The Voice page exposes the actual codec, bitrate, latency, jitter,
        packet loss, and E2EE state negotiated for the current room.
      </p>
      <div className="settings-quality">
        {QUALITIES.map(([id, label, detail]) => (
          <button
            key={id}
            type="button"
            aria-pressed={voice.qualityProfile === id}
            className={voice.qualityProfile === id ? "recommended" : undefined}
            onClick={() =>
              void run(
                async () => void (await gateway.setVoiceQuality(id, voice.dspProfile || "conversation")),
                fallback,
              )
            }
          >
            <strong>{label}</strong>
            <small>{detail}</small>
          </button>
        ))}
      </div>
      <label className="settings-processing">
        <span className="field-label">SOURCE PROCESSING</span>
        <select
          value={voice.dspProfile || "conversation"}
          onChange={(event) => {
            const dsp = event.target.value;
            void run(async () => void (await gateway.setVoiceQuality(voice.qualityProfile || "clear", dsp)), fallback);
          }}
        >
          {PROCESSING.map(([id, label]) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <div className="settings-sounds">
        <span className="setting-item-copy">
          <strong>Room arrival sounds</strong>
          <small>A local cue when a member enters or leaves, with up to 200% boost. It is never sent into voice.</small>
        </span>
        <button
          type="button"
          className="secondary-button"
          disabled={!on}
          onClick={() => playVoiceCue("join", voice.eventSoundsVolume ?? 0.45, voice.outputDevice)}
        >
          Preview
        </button>
        <label className="settings-slider">
          <span className="field-label">
            VOLUME <b>{percent}%</b>
          </span>
          <input
            type="range"
            min={0}
            max={200}
            aria-label="Voice room sound volume"
            aria-valuetext={`${percent}%`}
            disabled={!on}
            value={percent}
            onChange={(event) => {
              const value = Number(event.target.value) / 100;
              void run(async () => void (await gateway.setVoiceEventSounds(on, value)), fallback);
            }}
          />
        </label>
        <Toggle
          label="Room arrival sounds"
          checked={on}
          onChange={(value) =>
            void run(async () => void (await gateway.setVoiceEventSounds(value, voice.eventSoundsVolume)), fallback)
          }
        />
      </div>
      <p className="settings-note">
        A 1,024 kbps network allowance can leave headroom for encryption and recovery, but Opus itself tops out at 510
        kbps. True 48 kHz/24-bit stereo PCM is roughly 2.3 Mbps before overhead.
      </p>
    </section>
  );
}

function PrivacySection({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
  const run = useNoticeRunner(notice);
  const blocked = state.blockedProfileIds
    .map((id) => state.town.profiles.find((profile) => profile.id === id))
    .filter((profile) => profile !== undefined);
  return (
    <section id="privacy-promise" className="settings-section card">
      <SectionHead eyebrow="PRIVACY PROMISE" title="Private by design, legible by default" icon={ShieldCheck} />
      <div className="settings-tiles">
        <div>
          <strong>Invite-only Town</strong>
          <small>No discovery or recommendation feeds</small>
        </div>
        <div>
          <strong>E2EE voice direction</strong>
          <small>No recording by default</small>
        </div>
        <div>
          <strong>No data advertising</strong>
          <small>No public follower graph or engagement profile</small>
        </div>
      </div>
      <div className="settings-blocks">
        <strong>Blocked people</strong>
        <small>
          Blocked members cannot share your feed or voice room. Blocking is private and never kicks them from the Town.
        </small>
        {blocked.map((profile) => (
          <div key={profile.id} className="settings-device">
            <span>
              <strong>{profile.displayName}</strong>
              <small>@{profile.handle}</small>
            </span>
            <button
              type="button"
              className="secondary-button"
              onClick={() =>
                void run(
                  async () =>
                    (await gateway.unblockProfile(profile.id))
                      ? `${profile.displayName} unblocked`
                      : "Could not remove that block",
                  "Could not remove that block",
                )
              }
            >
              Unblock
            </button>
          </div>
        ))}
        {blocked.length === 0 ? <p className="settings-note">No one is blocked in this Town.</p> : null}
      </div>
    </section>
  );
}

const INDEX: Array<[string, string, LucideIcon, boolean]> = [
  ["your-profile", "Your profile", UserRound, false],
  ["town-identity", "Town identity", Palette, true],
  ["account-devices", "Account & devices", MonitorSmartphone, false],
  ["steam-integration", "Steam Link", Gamepad2, false],
  ["voice-quality", "Voice quality", MicVocal, false],
  ["windows-experience", "Linux behavior", Bell, false],
  ["privacy-promise", "Privacy & blocks", LockKeyhole, false],
];

function scrollToSection(event: MouseEvent<HTMLAnchorElement>, id: string) {
  const target = document.getElementById(id);
  if (!target) return;
  event.preventDefault();
  target.scrollIntoView({ block: "start" });
}

export default function SettingsView({ state, gateway, notice = () => {} }: ViewProps) {
  const host = state.role === "host";
  return (
    <div className="settings-page">
      <aside className="settings-nav">
        <span className="eyebrow">ON THIS PAGE</span>
        <p className="settings-note">These links scroll this page. They do not switch tabs.</p>
        <nav aria-label="Settings sections">
          {INDEX.filter(([, , , ownerOnly]) => host || !ownerOnly).map(([id, label, Icon]) => (
            <a key={id} href={`#${id}`} onClick={(event) => scrollToSection(event, id)}>
              <Icon size={16} aria-hidden="true" />
              {label}
            </a>
          ))}
        </nav>
      </aside>
      <div className="settings-content">
        <ProfileSection state={state} gateway={gateway} notice={notice} />
        {host ? <TownIdentitySection state={state} gateway={gateway} notice={notice} /> : null}
        <WindowsSection state={state} gateway={gateway} notice={notice} />
        <AccountSection state={state} gateway={gateway} notice={notice} />
        <SteamCardSlot {...steamCardProps(state, notice)} />
        <VoiceQualitySection state={state} gateway={gateway} notice={notice} />
        <PrivacySection state={state} gateway={gateway} notice={notice} />
      </div>
    </div>
  );
}
