// One stream's tile in Watch: its video while visible, and a line that says what it waits for.
import { useEffect, useRef, useState } from "react";
import type { GameStream } from "../../community/records";
import { ignore, type WatchGateway } from "./useWatch";

export interface WatchTileProps {
  stream: GameStream;
  selected: boolean;
  visible: boolean;
  gateway: Pick<WatchGateway, "attachStreamVideo" | "detachStreamVideo">;
  onSelect(streamId: string): void;
  setSelectedVideo(element: HTMLVideoElement | null): void;
  /** Told when the tile waited a whole deadline for its first frame (true), or when frames came (false). */
  onStalled?(streamId: string, stalled: boolean): void;
  /** Mounted by "Try again" after the stream showed nothing: its first attach opens the stream anew. */
  fresh?: boolean;
}

/** How long a shown stream may take to show its first frame before it counts as not started. */
export const WATCH_START_DEADLINE_MS = 20_000;

export function WatchTile({
  stream,
  selected,
  visible,
  gateway,
  onSelect,
  setSelectedVideo,
  onStalled,
  fresh = false,
}: WatchTileProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const freshRef = useRef(fresh);
  const [ready, setReady] = useState(false);
  const streamId = stream.id;

  useEffect(() => {
    const element = videoRef.current;
    if (!visible || !element) return;
    void gateway.attachStreamVideo(streamId, element, freshRef.current ? { fresh: true } : undefined).catch(ignore);
    freshRef.current = false;
    return () => {
      void gateway.detachStreamVideo(streamId, element).catch(ignore);
    };
  }, [visible, streamId, gateway]);

  useEffect(() => {
    if (selected) setSelectedVideo(videoRef.current);
  }, [selected, setSelectedVideo]);

  // A stream being secured that shows no frame within the deadline has not started.
  const securing = visible && !ready && stream.status !== "failed" && stream.status !== "paused";
  useEffect(() => {
    if (!securing || !onStalled) return;
    const timer = setTimeout(() => onStalled(streamId, true), WATCH_START_DEADLINE_MS);
    return () => clearTimeout(timer);
  }, [securing, streamId, onStalled]);
  useEffect(() => {
    if (ready) onStalled?.(streamId, false);
  }, [ready, streamId, onStalled]);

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
