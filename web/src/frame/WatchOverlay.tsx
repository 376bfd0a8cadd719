// Watch: the overlay that shows up to four of the Town's live game streams, one focused or all in a grid,
// with quality, game audio, picture-in-picture, pop-out, fullscreen and live statistics. The app root
// renders it once; it draws nothing while Watch is closed. State and effects live in watch/useWatch.
import { BarChart3, RotateCw, Volume2, X } from "lucide-react";
import { useEffect, useState } from "react";
import type { GameStream } from "../community/records";
import type { GatewayState } from "../gateway";
import { ignore, shownWatchStreams, useWatch, type WatchGateway } from "./watch/useWatch";
import { WatchControls } from "./watch/WatchControls";
import { WatchLobby } from "./watch/WatchLobby";
import { WatchStats } from "./watch/WatchStats";
import { WatchTile } from "./watch/WatchTile";
import "./watch.css";

export { shownWatchStreams, type WatchGateway } from "./watch/useWatch";
export { WatchTile, type WatchTileProps } from "./watch/WatchTile";

export function WatchOverlay({ state, gateway }: { state: GatewayState; gateway: WatchGateway }) {
  const voice = state.voice;
  const shown = shownWatchStreams(voice.streams);
  const selected = shown.find((stream) => stream.id === voice.selectedStreamId) ?? shown[0];
  const emptyWhileOpen = voice.streamViewerOpen && shown.length === 0;

  useEffect(() => {
    if (emptyWhileOpen) void gateway.closeStreamViewer().catch(ignore);
  }, [emptyWhileOpen, gateway]);

  if (!voice.streamViewerOpen || !selected) return null;
  return <OpenWatch state={state} gateway={gateway} shown={shown} selected={selected} />;
}

function OpenWatch({
  state,
  gateway,
  shown,
  selected,
}: {
  state: GatewayState;
  gateway: WatchGateway;
  shown: GameStream[];
  selected: GameStream;
}) {
  const watch = useWatch(state, gateway, selected);
  const { layout } = watch;
  const [statsOpen, setStatsOpen] = useState(false);
  const classes = [
    "stream-viewer",
    watch.controlsVisible ? "controls-visible" : "controls-hidden",
    `layout-${layout}`,
  ].join(" ");

  return (
    <section
      ref={watch.overlayRef}
      className={classes}
      role="dialog"
      aria-modal="true"
      aria-label="Quillora Watch"
      onPointerMove={watch.showControls}
      onPointerDown={watch.showControls}
      onFocus={watch.showControls}
      onBlur={watch.showControls}
    >
      <div className="stream-viewer-stage" ref={watch.stageRef}>
        <div className="stream-canvas">
          {shown.map((stream) => (
            <WatchTile
              key={`${stream.id}:${watch.attempt}`}
              stream={stream}
              selected={stream.id === selected.id}
              visible={layout === "grid" || stream.id === selected.id}
              gateway={gateway}
              onSelect={(id) => void watch.choose(id)}
              setSelectedVideo={(element) => (watch.selectedVideo.current = element)}
              onStalled={watch.onStalled}
              fresh={watch.retried.has(stream.id)}
            />
          ))}
        </div>
        {watch.stalled ? (
          <div className="watch-stalled" role="alert">
            <p>{`${selected.publisherName}’s stream did not start.`}</p>
            <div className="watch-stalled-actions">
              <button type="button" onClick={watch.retry}>
                <RotateCw size={15} aria-hidden="true" />
                <span>Try again</span>
              </button>
              <button type="button" onClick={watch.close}>
                <X size={15} aria-hidden="true" />
                <span>Close</span>
              </button>
            </div>
          </div>
        ) : null}
      </div>

      <WatchLobby selected={selected} roomName={watch.roomName} people={watch.people} profiles={watch.profiles} />

      {layout === "focus" && shown.length > 1 ? (
        <nav className="watch-thumbnails" aria-label="Streams">
          {shown.map((stream) => (
            <button
              key={stream.id}
              type="button"
              className={stream.id === selected.id ? "active" : undefined}
              aria-pressed={stream.id === selected.id}
              onClick={() => void watch.choose(stream.id)}
            >
              <span className="watch-thumb-preview" aria-hidden="true" />
              <span className="watch-thumb-text">
                <strong>{stream.publisherName}</strong>
                <small>{stream.roomName}</small>
              </span>
              {state.voice.audibleStreamId === stream.id ? <Volume2 size={13} aria-label="Audible" /> : null}
            </button>
          ))}
        </nav>
      ) : null}

      <header className="watch-header">
        <span className="watch-live-dot" aria-hidden="true" />
        <span className="watch-live">LIVE</span>
        <div className="watch-title">
          <strong>{selected.publisherName}</strong>
          <span>
            {selected.townName} · {watch.roomName} · {watch.elapsed}
          </span>
          {watch.selectionError ? (
            <span className="watch-error" role="alert">
              {watch.selectionError}
            </span>
          ) : null}
        </div>
        <button
          type="button"
          className={statsOpen ? "watch-stats-toggle active" : "watch-stats-toggle"}
          aria-label="Stream stats"
          aria-pressed={statsOpen}
          onClick={() => setStatsOpen((value) => !value)}
        >
          <BarChart3 size={15} aria-hidden="true" />
          <span>Stream stats</span>
        </button>
        <button
          type="button"
          ref={watch.closeRef}
          className="watch-close"
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            watch.close();
          }}
        >
          <X size={16} aria-hidden="true" />
          <span>Close Watch</span>
        </button>
      </header>

      {statsOpen ? (
        <WatchStats stream={selected} expected={watch.expected} onClose={() => setStatsOpen(false)} />
      ) : null}

      <WatchControls
        selected={selected}
        layout={layout}
        audible={watch.audible}
        gateway={gateway}
        onPip={() => void watch.togglePip()}
        onFullscreen={() => void watch.toggleFullscreen()}
      />

      <p className="watch-disclosure">
        {selected.microphoneIncluded ? "Streamer mic included" : "Streamer mic not included"}
        {selected.cameraIncluded ? " · Camera included" : ""}
        {" · Voice-room audio is controlled separately."}
      </p>
    </section>
  );
}
