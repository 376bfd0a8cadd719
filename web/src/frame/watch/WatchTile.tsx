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
