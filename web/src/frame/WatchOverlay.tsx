// Watch: the full-window overlay over the whole page that shows up to four of the Town's live game
// streams, one focused or all in a grid, with quality, game audio, picture-in-picture, pop-out,
// fullscreen and live statistics. The app root renders it once; it draws nothing while Watch is closed.
import {
  BarChart3,
  ExternalLink,
  LayoutGrid,
  Maximize2,
  PictureInPicture2,
  Square,
  Users,
  Volume2,
  VolumeX,
  X,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { GameStream } from "../community/records";
import type { Gateway, GatewayState } from "../gateway";
import { Avatar } from "../kit";
import { expectedStreamFramerate, formatElapsed, streamHealthLabel } from "../voice/streamOptions";
import type { StreamDiagnostics } from "../voice/types";
import "./watch.css";

export type WatchGateway = Pick<
  Gateway,
  | "attachStreamVideo"
  | "detachStreamVideo"
  | "setStreamQuality"
  | "setStreamAudio"
  | "openStreamViewer"
  | "closeStreamViewer"
  | "setStreamViewerLayout"
  | "openScreenSharePopout"
>;

const MAX_TILES = 4;
const CONTROLS_HIDE_MS = 3_200;
const FOCUSABLE = "button:not([disabled]), input:not([disabled]), select:not([disabled])";
const QUALITIES = [
  ["data-saver", "Data saver"],
  ["balanced", "Balanced"],
  ["source", "Source"],
] as const;

const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "");
const ignore = () => undefined;

/** The overlay's streams: the first four that are not idle. */
export function shownWatchStreams(streams: GameStream[]): GameStream[] {
  return streams.filter((stream) => stream.status !== "idle").slice(0, MAX_TILES);
}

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

function isVisiblyFocused(element: Element | null): boolean {
  if (!element) return false;
  try {
    return element.matches(":focus-visible");
  } catch {
    return true;
  }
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
  const voice = state.voice;
  const layout = voice.streamViewerLayout === "grid" ? "grid" : "focus";
  const overlayRef = useRef<HTMLElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const selectedVideo = useRef<HTMLVideoElement | null>(null);
  const selection = useRef(0);
  const openRef = useRef(true);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [controlsVisible, setControlsVisible] = useState(true);
  const [lobbyOpen, setLobbyOpen] = useState(true);
  const [statsOpen, setStatsOpen] = useState(false);
  const [selectionError, setSelectionError] = useState("");
  const [now, setNow] = useState(() => Date.now());

  const showControls = useCallback(() => {
    setControlsVisible(true);
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => {
      const overlay = overlayRef.current;
      const active = document.activeElement;
      if (overlay && active && overlay.contains(active) && active !== overlay && isVisiblyFocused(active)) return;
      setControlsVisible(false);
    }, CONTROLS_HIDE_MS);
  }, []);

  const close = useCallback(() => {
    selection.current++;
    void gateway.closeStreamViewer().catch(ignore);
  }, [gateway]);

  // Opening: remember where focus was, focus "Close Watch"; closing gives focus back.
  useEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    const dialog = closeRef.current?.closest("[role=dialog]") ?? null;
    closeRef.current?.focus();
    showControls();
    const clock = setInterval(() => setNow(Date.now()), 1000);
    return () => {
      openRef.current = false;
      clearInterval(clock);
      if (hideTimer.current !== null) clearTimeout(hideTimer.current);
      if (!opener || opener === document.body) return;
      // The page behind is made focusable again by its own clean-up, which may come after this one (later
      // still on a busy machine): keep offering focus back for a while, until it takes or the user moves on.
      const until = Date.now() + 2000;
      const giveBack = () => {
        if (!opener.isConnected || document.activeElement === opener) return;
        const current = document.activeElement;
        const movedOn = current && current !== document.body && current.isConnected && !dialog?.contains(current);
        if (movedOn) return;
        opener.focus();
        if (document.activeElement !== opener && Date.now() < until) setTimeout(giveBack, 50);
      };
      giveBack();
      setTimeout(giveBack, 0);
    };
  }, [showControls]);

  // Keys anywhere while open: any key shows the controls, Escape closes, Tab stays inside.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const overlay = overlayRef.current;
      if (!overlay) return;
      const otherDialog = Array.from(document.querySelectorAll('[aria-modal="true"], .modal')).some(
        (node) => !overlay.contains(node) && node !== overlay,
      );
      if (otherDialog) return;
      showControls();
      if (event.key === "Escape") {
        event.preventDefault();
        close();
        return;
      }
      if (event.key !== "Tab") return;
      const items = Array.from(overlay.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
        (item) => !item.closest("[hidden]"),
      );
      if (items.length === 0) return;
      const index = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey
        ? index <= 0
          ? items.length - 1
          : index - 1
        : index < 0 || index === items.length - 1
          ? 0
          : index + 1;
      event.preventDefault();
      items[next].focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close, showControls]);

  const audible = voice.audibleStreamId === selected.id && !selected.audioMuted;

  const choose = async (streamId: string) => {
    const sequence = ++selection.current;
    setSelectionError("");
    try {
      if (audible && streamId !== selected.id) await gateway.setStreamAudio(selected.id, selected.audioVolume, true);
      if (sequence === selection.current && openRef.current) await gateway.openStreamViewer(streamId);
    } catch (failure) {
      if (sequence === selection.current && openRef.current)
        setSelectionError(messageOf(failure) || "Stream selection needs attention.");
    }
  };

  const expected = expectedStreamFramerate(
    selected.senderProfile,
    selected.local ? "source" : selected.quality,
    selected.outputFps || 30,
  );
  const elapsed = formatElapsed((now - Date.parse(selected.startedAt)) / 1000);
  const town = state.town;
  const room = selected.townId === town.id ? town.voiceRooms.find((entry) => entry.id === selected.roomId) : undefined;
  const roomName = room?.name ?? selected.roomName;
  const memberIds = new Set(town.profiles.map((profile) => profile.id));
  const people = (room?.participants ?? []).filter((participant) => memberIds.has(participant.profileId));
  const profileOf = (id: string) => town.profiles.find((profile) => profile.id === id);

  const togglePip = async () => {
    const doc = document as Document & {
      pictureInPictureElement?: Element | null;
      exitPictureInPicture?: () => Promise<void>;
    };
    if (doc.pictureInPictureElement) {
      await doc.exitPictureInPicture?.().catch(ignore);
      return;
    }
    const video = selectedVideo.current as
      (HTMLVideoElement & { requestPictureInPicture?: () => Promise<unknown> }) | null;
    if (video && doc.pictureInPictureEnabled && video.requestPictureInPicture)
      await video.requestPictureInPicture().catch(ignore);
  };

  const toggleFullscreen = async () => {
    if (document.fullscreenElement) await document.exitFullscreen().catch(ignore);
    else await stageRef.current?.requestFullscreen?.().catch(ignore);
  };

  const classes = ["stream-viewer", controlsVisible ? "controls-visible" : "controls-hidden", `layout-${layout}`].join(
    " ",
  );

  return (
    <section
      ref={overlayRef}
      className={classes}
      role="dialog"
      aria-modal="true"
      aria-label="Quillora Watch"
      onPointerMove={showControls}
      onPointerDown={showControls}
      onFocus={showControls}
      onBlur={showControls}
    >
      <div className="stream-viewer-stage" ref={stageRef}>
        <div className="stream-canvas">
          {shown.map((stream) => (
            <WatchTile
              key={stream.id}
              stream={stream}
              selected={stream.id === selected.id}
              visible={layout === "grid" || stream.id === selected.id}
              gateway={gateway}
              onSelect={(id) => void choose(id)}
              setSelectedVideo={(element) => (selectedVideo.current = element)}
            />
          ))}
        </div>
      </div>

      <aside className={`watch-lobby ${lobbyOpen ? "open" : "collapsed"}`}>
        <button
          type="button"
          className="watch-lobby-toggle"
          aria-expanded={lobbyOpen}
          onClick={() => setLobbyOpen((value) => !value)}
        >
          <Users size={15} aria-hidden="true" />
          <span>{roomName}</span>
          <small>{people.length} in room</small>
        </button>
        {lobbyOpen ? (
          <div className="watch-lobby-people">
            <div className="watch-streamer">
              <strong>{selected.publisherName}</strong>
              <span>STREAMING</span>
            </div>
            {people.map((participant) => {
              const profile = profileOf(participant.profileId);
              if (!profile) return null;
              const streamer = participant.profileId === (selected.publisherProfileId || selected.publisherId);
              return (
                <div
                  key={participant.profileId}
                  className={participant.speaking ? "watch-person speaking" : "watch-person"}
                >
                  <Avatar profile={profile} size="sm" speaking={participant.speaking} />
                  <span className="watch-person-name">{profile.displayName}</span>
                  <small>{streamer ? "Streamer" : participant.muted ? "Muted" : "In voice"}</small>
                  {participant.speaking ? (
                    <span className="speaking-bars" aria-hidden="true">
                      <i />
                      <i />
                      <i />
                    </span>
                  ) : null}
                  <span className={`watch-quality quality-${participant.connectionQuality || "good"}`}>
                    {participant.connectionQuality || "good"}
                  </span>
                </div>
              );
            })}
          </div>
        ) : null}
      </aside>

      {layout === "focus" && shown.length > 1 ? (
        <nav className="watch-thumbnails" aria-label="Streams">
          {shown.map((stream) => (
            <button
              key={stream.id}
              type="button"
              className={stream.id === selected.id ? "active" : undefined}
              aria-pressed={stream.id === selected.id}
              onClick={() => void choose(stream.id)}
            >
              <span className="watch-thumb-preview" aria-hidden="true" />
              <span className="watch-thumb-text">
                <strong>{stream.publisherName}</strong>
                <small>{stream.roomName}</small>
              </span>
              {voice.audibleStreamId === stream.id ? <Volume2 size={13} aria-label="Audible" /> : null}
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
            {selected.townName} · {roomName} · {elapsed}
          </span>
          {selectionError ? (
            <span className="watch-error" role="alert">
              {selectionError}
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
          ref={closeRef}
          className="watch-close"
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            close();
          }}
        >
          <X size={16} aria-hidden="true" />
          <span>Close Watch</span>
        </button>
      </header>

      {statsOpen ? <WatchStats stream={selected} expected={expected} onClose={() => setStatsOpen(false)} /> : null}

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
          <button type="button" aria-label="PiP" onClick={() => void togglePip()}>
            <PictureInPicture2 size={15} aria-hidden="true" />
            <span>PiP</span>
          </button>
          <button type="button" aria-label="Pop out" onClick={() => void gateway.openScreenSharePopout().catch(ignore)}>
            <ExternalLink size={15} aria-hidden="true" />
            <span>Pop out</span>
          </button>
          <button type="button" aria-label="Fullscreen" onClick={() => void toggleFullscreen()}>
            <Maximize2 size={15} aria-hidden="true" />
            <span>Fullscreen</span>
          </button>
        </div>
      </footer>

      <p className="watch-disclosure">
        {selected.microphoneIncluded ? "Streamer mic included" : "Streamer mic not included"}
        {selected.cameraIncluded ? " · Camera included" : ""}
        {" · Voice-room audio is controlled separately."}
      </p>
    </section>
  );
}

function WatchStats({ stream, expected, onClose }: { stream: GameStream; expected: number; onClose: () => void }) {
  const d = stream.diagnostics as StreamDiagnostics | undefined;
  const measuring = "Measuring";
  const rows: Array<[string, string]> = [
    ["Delivered", d?.width ? `${d.width} × ${d.height ?? 0}` : measuring],
    ["Frame rate", d ? `${d.framesPerSecond ?? 0} / ${expected} fps` : measuring],
    ["Codec", d?.codec || "Adaptive"],
    ["Bitrate", d?.bitrateKbps ? `${(d.bitrateKbps / 1000).toFixed(1)} Mbps` : measuring],
    ["Health", streamHealthLabel(d, expected)],
    ["Dropped frames", String(d?.droppedFrames ?? 0)],
    ["Jitter", d?.jitterMs !== undefined ? `${d.jitterMs} ms` : measuring],
    ["Packet loss", d?.packetLossPercent !== undefined ? `${d.packetLossPercent}%` : measuring],
  ];
  return (
    <section className="watch-stats" aria-label="Stream stats">
      <header>
        <strong>Stream stats</strong>
        <button type="button" aria-label="Close stream stats" onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <dl>
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <p>
        {"E2EE "}
        {stream.encrypted ? "verified" : "checking"}
        {" · "}
        {stream.local ? "Sender" : "Receiver"}
        {" measurements update every two seconds."}
      </p>
    </section>
  );
}

export interface WatchTileProps {
  stream: GameStream;
  selected: boolean;
  visible: boolean;
  gateway: Pick<WatchGateway, "attachStreamVideo" | "detachStreamVideo">;
  onSelect(streamId: string): void;
  setSelectedVideo(element: HTMLVideoElement | null): void;
}

export function WatchTile({ stream, selected, visible, gateway, onSelect, setSelectedVideo }: WatchTileProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const [ready, setReady] = useState(false);
  const streamId = stream.id;

  useEffect(() => {
    const element = videoRef.current;
    if (!visible || !element) return;
    void gateway.attachStreamVideo(streamId, element).catch(ignore);
    return () => {
      void gateway.detachStreamVideo(streamId, element).catch(ignore);
    };
  }, [visible, streamId, gateway]);

  useEffect(() => {
    if (selected) setSelectedVideo(videoRef.current);
  }, [selected, setSelectedVideo]);

  const name = stream.publisherName;
  const wait =
    stream.status === "failed"
      ? stream.error || "The stream connection needs attention. Close and reopen Watch to retry."
      : stream.status === "starting"
        ? `${name} is preparing the stream…`
        : stream.status === "paused"
          ? `${name} paused the stream.`
          : `Securing ${name}’s stream…`;
  const classes = ["watch-tile", selected ? "selected" : "", ready ? "media-ready" : ""].filter(Boolean).join(" ");

  return (
    <button
      type="button"
      className={classes}
      hidden={!visible}
      data-stream-id={streamId}
      aria-label={`Select ${name}'s stream`}
      onClick={() => onSelect(streamId)}
    >
      <video
        ref={videoRef}
        muted
        playsInline
        autoPlay
        onPlaying={() => setReady(true)}
        onEmptied={() => setReady(false)}
      />
      <span className="watch-video-wait">{wait}</span>
      <span className="tile-label">
        <strong>{name}</strong>
        <small>{stream.roomName}</small>
      </span>
    </button>
  );
}
