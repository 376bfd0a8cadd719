import { Landmark } from "lucide-react";
import { StrictMode, useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import "../src/styles/index.css";
import "./gallery.css";
import {
  Avatar,
  BrandLockup,
  BrandLogo,
  BrandSymbol,
  CopyButton,
  EmptyState,
  Modal,
  PageHero,
  SceneArt,
  Sheet,
  StatusChip,
  Surface,
  Toggle,
  TownSceneArt,
  VoiceButtons,
  formatDateTime,
  relativeTime,
  type KitProfile,
  type KitSceneState,
  type SceneMoment,
} from "../src/kit";

declare global {
  interface Window {
    __galleryLog: string[];
  }
}

window.__galleryLog = [];
const listeners = new Set<() => void>();
function log(line: string) {
  window.__galleryLog.push(line);
  listeners.forEach((listener) => listener());
}

function useLog() {
  const [, setTick] = useState(0);
  useEffect(() => {
    const listener = () => setTick((tick) => tick + 1);
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  }, []);
  return window.__galleryLog;
}

function Section({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="gallery-section" id={id}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

const moods: SceneMoment[] = ["quiet", "gathering", "live", "warning", "recap", "neutral"];

const heroSvg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 400"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#3b6fd8"/><stop offset="1" stop-color="#52d6a4"/></linearGradient></defs><rect width="800" height="400" fill="url(#g)"/><circle cx="600" cy="120" r="70" fill="#fff" opacity=".5"/></svg>`;

const heroGateway = {
  getFeedAttachment: (id: string) =>
    id === "hero-ok"
      ? Promise.resolve(new Blob([heroSvg], { type: "image/svg+xml" }))
      : Promise.reject(new Error("Attachment download failed (404)")),
};

function townState(heroAttachmentId: string | null, scene: SceneMoment = "gathering"): KitSceneState {
  return {
    town: { id: "town-1", appearance: { scene, heroAttachmentId, focalX: 60, focalY: 40, overlay: 68, blur: 1 } },
  };
}

const people: Array<{ label: string; profile: KitProfile; size: "sm" | "md" | "lg" | "xl"; speaking?: boolean }> = [
  { label: "initials sm", profile: { initials: "AB", accent: "#70e7b5", status: "online" }, size: "sm" },
  { label: "initials md away", profile: { initials: "KO", accent: "#f6c86b", status: "away" }, size: "md" },
  {
    label: "speaking lg",
    profile: { initials: "ŁW", accent: "#9ac4ff", status: "playing" },
    size: "lg",
    speaking: true,
  },
  {
    label: "broken image xl",
    profile: { initials: "NX", accent: "#ff846c", status: "offline", avatarUrl: "./missing/profile-avatars/nx.png" },
    size: "xl",
  },
];

function ModalLab() {
  const [open, setOpen] = useState(false);
  const [stacked, setStacked] = useState(false);
  const [bare, setBare] = useState(false);
  const [generation, setGeneration] = useState(0);
  return (
    <div className="gallery-row">
      <button type="button" className="primary-button" id="open-modal" onClick={() => setOpen(true)}>
        Open modal
      </button>
      <button type="button" className="secondary-button" id="open-bare-modal" onClick={() => setBare(true)}>
        Open modal without controls
      </button>
      {open ? (
        <Modal
          title="Invite friends"
          eyebrow="TOWN"
          onClose={() => {
            log(`modal closed by render ${generation}`);
            setOpen(false);
          }}
        >
          <p className="modal-note">Render {generation}</p>
          <label className="field-label" htmlFor="modal-input">
            Note
          </label>
          <input id="modal-input" />
          <div className="gallery-row">
            <button
              type="button"
              className="secondary-button"
              id="modal-rerender"
              onClick={() => setGeneration((g) => g + 1)}
            >
              Re-render
            </button>
            <button type="button" className="secondary-button" id="open-stacked" onClick={() => setStacked(true)}>
              Open another
            </button>
            <button type="button" className="primary-button" id="modal-last">
              Last button
            </button>
          </div>
        </Modal>
      ) : null}
      {stacked ? (
        <Modal
          title="Stacked"
          onClose={() => {
            log("stacked modal closed");
            setStacked(false);
          }}
        >
          <p className="modal-note">A second modal above the first.</p>
          <input id="stacked-input" aria-label="Stacked field" />
        </Modal>
      ) : null}
      {bare ? (
        <Modal title="Nothing to focus" onClose={() => setBare(false)}>
          <p className="modal-note" id="bare-modal-text">
            This dialog holds only its close button.
          </p>
        </Modal>
      ) : null}
    </div>
  );
}

function SheetLab() {
  const [open, setOpen] = useState(false);
  const [keepOpen, setKeepOpen] = useState(false);
  const [openerPresent, setOpenerPresent] = useState(true);
  const [narrow, setNarrow] = useState(false);
  const [leftHand, setLeftHand] = useState(false);
  const onClose = useCallback(() => {
    log("sheet onClose");
    if (!keepOpen) setOpen(false);
  }, [keepOpen]);
  return (
    <div
      className="switchboard-shell gallery-shell gallery-row"
      data-size={narrow ? "narrow" : "wide"}
      data-hand={leftHand ? "left" : "right"}
    >
      <label>
        <input
          type="checkbox"
          id="sheet-narrow"
          checked={narrow}
          onChange={(event) => setNarrow(event.target.checked)}
        />{" "}
        Narrow layout
      </label>
      <label>
        <input
          type="checkbox"
          id="sheet-left-hand"
          checked={leftHand}
          onChange={(event) => setLeftHand(event.target.checked)}
        />{" "}
        Left hand
      </label>
      <label>
        <input
          type="checkbox"
          id="sheet-keep-open"
          checked={keepOpen}
          onChange={(event) => setKeepOpen(event.target.checked)}
        />{" "}
        Owner keeps the sheet open
      </label>
      {openerPresent ? (
        <button type="button" className="primary-button" id="open-sheet" onClick={() => setOpen(true)}>
          Open sheet
        </button>
      ) : (
        <span id="opener-removed">Opener removed</span>
      )}
      <button type="button" className="secondary-button" id="restore-opener" onClick={() => setOpenerPresent(true)}>
        Restore opener
      </button>
      {open ? (
        <Sheet title="Town activity" onClose={onClose}>
          <p className="sw-muted">Sheet content.</p>
          <button type="button" id="remove-opener" onClick={() => setOpenerPresent(false)}>
            Remove the opener
          </button>
          <button type="button" id="sheet-release" onClick={() => setKeepOpen(false)}>
            Let it close
          </button>
        </Sheet>
      ) : null}
    </div>
  );
}

function VoiceLab() {
  const [voice, setVoice] = useState({ muted: false, deafened: false });
  const gateway = useMemo(
    () => ({
      setMuted: async (muted: boolean) => {
        log(`setMuted ${muted}`);
        setVoice((v) => ({ ...v, muted }));
      },
      setDeafened: async (deafened: boolean) => {
        log(`setDeafened ${deafened}`);
        setVoice((v) => ({ ...v, deafened }));
      },
    }),
    [],
  );
  return (
    <div className="gallery-row">
      <VoiceButtons state={{ voice }} gateway={gateway} />
      <VoiceButtons state={{ voice }} gateway={gateway} compact />
      <VoiceButtons state={{ voice }} gateway={gateway} disabled />
    </div>
  );
}

function ToggleLab() {
  const [on, setOn] = useState(true);
  return (
    <div className="gallery-row">
      <Toggle checked={on} onChange={setOn} label="Notifications" />
      <Toggle checked={!on} onChange={(value) => setOn(!value)} label="Inverse" />
      <Toggle checked={false} onChange={() => {}} label="Disabled" disabled />
    </div>
  );
}

function Gallery() {
  const entries = useLog();
  const [background, setBackground] = useState(false);
  useEffect(() => {
    document.body.classList.toggle("quillora-background", background);
  }, [background]);
  const now = Date.now();
  return (
    <main className="gallery">
      <h1>Component kit</h1>
      <p className="gallery-note">Development gallery. Not part of the release build.</p>

      <Section id="brand" title="Brand">
        <div className="gallery-row">
          <BrandSymbol />
          <BrandSymbol size={56} animated />
          <BrandLogo width={90} />
          <BrandLockup />
          <BrandLockup compact />
        </div>
      </Section>

      <Section id="scenes" title="Scene art">
        <div className="gallery-scenes">
          {moods.map((mood) => (
            <div className="gallery-scene" key={mood}>
              <SceneArt moment={mood} eager={mood === "gathering"} />
              <b>{mood}</b>
            </div>
          ))}
          <div className="gallery-scene" id="town-hero-ok">
            <TownSceneArt state={townState("hero-ok")} gateway={heroGateway} />
            <b>Town hero image</b>
          </div>
          <div className="gallery-scene" id="town-hero-failed">
            <TownSceneArt state={townState("hero-missing", "warning")} gateway={heroGateway} />
            <b>Hero download failed: mood</b>
          </div>
          <div className="gallery-scene" id="town-no-appearance">
            <TownSceneArt state={{ town: { id: "t2" } }} gateway={heroGateway} moment="recap" />
            <b>No appearance: moment</b>
          </div>
        </div>
      </Section>

      <Section id="surfaces" title="Surfaces, hero, chips, empty state">
        <div className="gallery-row">
          {["default", "raised", "quiet", "warning"].map((tone) => (
            <Surface key={tone} tone={tone} style={{ padding: 16, minWidth: 140 }}>
              {tone}
            </Surface>
          ))}
        </div>
        <PageHero
          eyebrow="CAPITAL"
          title="Łódź Commons"
          copy="Every Town meets here."
          icon={Landmark}
          action={<button className="primary-button">Travel</button>}
        />
        <div className="gallery-row">
          {["safe", "live", "warning", "danger", "neutral", "other"].map((tone) => (
            <StatusChip key={tone} tone={tone}>
              {tone}
            </StatusChip>
          ))}
          <span className="session-phase phase-live">live</span>
          <span className="session-phase phase-gathering">gathering</span>
        </div>
        <EmptyState
          title="Nothing planned yet"
          copy="Start a rally and friends will see it here."
          action={<button className="secondary-button">Start a rally</button>}
        />
      </Section>

      <Section id="avatars" title="Avatars">
        <div className="gallery-row">
          {people.map((person) => (
            <span key={person.label} data-avatar={person.label}>
              <Avatar profile={person.profile} size={person.size} speaking={person.speaking} />
            </span>
          ))}
        </div>
      </Section>

      <Section id="controls" title="Toggle, voice buttons, copy">
        <ToggleLab />
        <VoiceLab />
        <div className="gallery-row copy-field">
          <code>QUILL-7K2D</code>
          <CopyButton value="QUILL-7K2D" />
        </div>
      </Section>

      <Section id="dialogs" title="Modal and sheet">
        <ModalLab />
        <SheetLab />
      </Section>

      <Section id="motion" title="Motion and hidden page">
        <div className="gallery-row">
          <span className="destination-loading-spinner" id="spinner" />
          <span className="spin" id="spin">
            ◌
          </span>
          <button
            type="button"
            className="secondary-button"
            id="toggle-background"
            onClick={() => setBackground((b) => !b)}
          >
            {background ? "Show page" : "Hide page (quillora-background)"}
          </button>
        </div>
      </Section>

      <Section id="shell" title="Shell palette">
        <div className="switchboard-shell gallery-shell" id="shell-town">
          Town shell <button type="button">Button</button>
        </div>
        <div className="switchboard-shell gallery-shell" data-scope="capital" id="shell-capital">
          Capital shell{" "}
          <button type="button" className="primary-button">
            Primary
          </button>
        </div>
        <div className="switchboard-shell gallery-shell density-compact" id="shell-compact">
          Compact shell
        </div>
        <div className="desktop-frame gallery-frame" id="frame">
          <div className="window-chrome" id="frame-chrome">
            <span>Quillora</span>
            <button type="button" className="window-close" aria-label="Close window">
              ×
            </button>
          </div>
          <div>Content row</div>
        </div>
      </Section>

      <Section id="type" title="Type">
        <h2 id="latin-ext-sample">Łódź, Gdańsk, Kraków — łąka</h2>
        <h3>Tonight at the Town hall</h3>
        <p>
          {relativeTime(new Date(now + 30_000).toISOString(), now)} ·{" "}
          {relativeTime(new Date(now + 90 * 60_000).toISOString(), now)} ·{" "}
          {relativeTime(new Date(now - 36 * 3_600_000).toISOString(), now)} ·{" "}
          {formatDateTime(new Date(now).toISOString())}
        </p>
        <p className="sr-only">Screen-reader text</p>
      </Section>

      <Section id="log" title="Event log">
        <div className="gallery-log" id="gallery-log">
          {entries.map((line, index) => (
            <div key={index}>{line}</div>
          ))}
        </div>
      </Section>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Gallery />
  </StrictMode>,
);
