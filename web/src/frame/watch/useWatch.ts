// The open Watch overlay's state and effects: controls that hide after a while, focus taken on open and
// given back on close, keys (Escape closes, Tab stays inside), stream selection and the stage's actions.
import { useCallback, useEffect, useRef, useState } from "react";
import type { GameStream } from "../../community/records";
import type { Gateway, GatewayState } from "../../gateway";
import { expectedStreamFramerate, formatElapsed } from "../../voice/streamOptions";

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

export const ignore = () => undefined;
const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "");

/** The overlay's streams: the first four that are not idle. */
export function shownWatchStreams(streams: GameStream[]): GameStream[] {
  return streams.filter((stream) => stream.status !== "idle").slice(0, MAX_TILES);
}

function isVisiblyFocused(element: Element | null): boolean {
  if (!element) return false;
  try {
    return element.matches(":focus-visible");
  } catch {
    return true;
  }
}

export function useWatch(state: GatewayState, gateway: WatchGateway, selected: GameStream) {
  const voice = state.voice;
  const layout: "grid" | "focus" = voice.streamViewerLayout === "grid" ? "grid" : "focus";
  const overlayRef = useRef<HTMLElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const selectedVideo = useRef<HTMLVideoElement | null>(null);
  const selection = useRef(0);
  const openRef = useRef(true);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [controlsVisible, setControlsVisible] = useState(true);
  const [selectionError, setSelectionError] = useState("");
  const [now, setNow] = useState(() => Date.now());
  const [stalled, setStalled] = useState<ReadonlySet<string>>(() => new Set());
  /** Bumped by "Try again": the tiles mount anew and wait for their media again. */
  const [attempt, setAttempt] = useState(0);
  /** The streams "Try again" opens anew: those that showed nothing by the deadline. */
  const [retried, setRetried] = useState<ReadonlySet<string>>(() => new Set());

  const onStalled = useCallback((streamId: string, value: boolean) => {
    setStalled((current) => {
      if (current.has(streamId) === value) return current;
      const next = new Set(current);
      if (value) next.add(streamId);
      else next.delete(streamId);
      return next;
    });
  }, []);

  const retry = useCallback(() => {
    setRetried(stalled);
    setStalled(new Set());
    setAttempt((value) => value + 1);
  }, [stalled]);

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

  return {
    stalled: stalled.has(selected.id),
    retried,
    onStalled,
    attempt,
    retry,
    layout,
    overlayRef,
    stageRef,
    closeRef,
    selectedVideo,
    controlsVisible,
    showControls,
    close,
    selectionError,
    audible,
    choose,
    togglePip,
    toggleFullscreen,
    expected,
    elapsed,
    roomName,
    people,
    profiles: town.profiles,
  };
}
