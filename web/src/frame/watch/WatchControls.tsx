// Watch's controls along the bottom: layout, the stream's game audio and quality, and the stage's actions.
import { ExternalLink, LayoutGrid, Maximize2, PictureInPicture2, Square, Volume2, VolumeX } from "lucide-react";
import type { GameStream } from "../../community/records";
import { ignore, type WatchGateway } from "./useWatch";

const QUALITIES = [
  ["data-saver", "Data saver"],
  ["balanced", "Balanced"],
  ["source", "Source"],
] as const;

export function WatchControls({
  selected,
  layout,
  audible,
  gateway,
  onPip,
  onFullscreen,
}: {
  selected: GameStream;
  layout: "grid" | "focus";
  audible: boolean;
  gateway: WatchGateway;
  onPip(): void;
  onFullscreen(): void;
}) {
  return (
    <footer className="watch-controls">
      <div className="watch-layouts">
        <button
          type="button"
          className={layout === "focus" ? "active" : undefined}
          aria-pressed={layout === "focus"}
          aria-label="Focus"
          onClick={() => void gateway.setStreamViewerLayout("focus").catch(ignore)}
        >
          <Square size={15} aria-hidden="true" />
          <span>Focus</span>
        </button>
        <button
          type="button"
          className={layout === "grid" ? "active" : undefined}
          aria-pressed={layout === "grid"}
          aria-label="Grid"
          onClick={() => void gateway.setStreamViewerLayout("grid").catch(ignore)}
        >
          <LayoutGrid size={15} aria-hidden="true" />
          <span>Grid</span>
        </button>
      </div>
      <div className="watch-audio">
        <button
          type="button"
          className={audible ? "active" : undefined}
          aria-label={audible ? "Mute stream audio" : "Enable stream audio"}
          onClick={() => void gateway.setStreamAudio(selected.id, selected.audioVolume, audible).catch(ignore)}
        >
          {audible ? <Volume2 size={16} aria-hidden="true" /> : <VolumeX size={16} aria-hidden="true" />}
        </button>
        <input
          type="range"
          min={0}
          max={100}
          aria-label="Stream volume"
          value={Math.round(selected.audioVolume * 100)}
          onChange={(event) =>
            void gateway.setStreamAudio(selected.id, Number(event.currentTarget.value) / 100, false).catch(ignore)
          }
        />
        <span className="watch-audio-text">{audible ? "Game audio" : "Muted"}</span>
        <select
          aria-label="Stream quality"
          value={selected.quality}
          onChange={(event) => void gateway.setStreamQuality(selected.id, event.currentTarget.value).catch(ignore)}
        >
          {QUALITIES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </div>
      <div className="watch-actions">
        <button type="button" aria-label="PiP" onClick={onPip}>
          <PictureInPicture2 size={15} aria-hidden="true" />
          <span>PiP</span>
        </button>
        <button type="button" aria-label="Pop out" onClick={() => void gateway.openScreenSharePopout().catch(ignore)}>
          <ExternalLink size={15} aria-hidden="true" />
          <span>Pop out</span>
        </button>
        <button type="button" aria-label="Fullscreen" onClick={onFullscreen}>
          <Maximize2 size={15} aria-hidden="true" />
          <span>Fullscreen</span>
        </button>
      </div>
    </footer>
  );
}
