// A muted, inline preview of one Town stream, attached only while it is enabled and on screen.
import { MonitorPlay } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { GameStream } from "../../community/records";
import type { ViewGateway } from "../../gateway";

const VISIBLE_THRESHOLD = 0.2;

export interface StreamPreviewProps {
  stream: Pick<GameStream, "id" | "status">;
  gateway: Pick<ViewGateway, "attachStreamVideo" | "detachStreamVideo">;
  enabled: boolean;
}

export function StreamPreview({ stream, gateway, enabled }: StreamPreviewProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const [onScreen, setOnScreen] = useState(() => typeof IntersectionObserver === "undefined");
  const [playing, setPlaying] = useState(false);

  useEffect(() => {
    const video = videoRef.current;
    if (!enabled || !video || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) =>
        setOnScreen(entries.some((entry) => entry.isIntersecting && entry.intersectionRatio >= VISIBLE_THRESHOLD)),
      { threshold: VISIBLE_THRESHOLD },
    );
    observer.observe(video);
    return () => observer.disconnect();
  }, [enabled]);

  const visible = enabled && onScreen;
  const streamId = stream.id;
  useEffect(() => {
    const video = videoRef.current;
    if (!visible || !video) return;
    setPlaying(false);
    Promise.resolve()
      .then(() => gateway.attachStreamVideo(streamId, video))
      .catch(() => {
        // The caption stays in place of a preview that cannot attach.
      });
    return () => {
      Promise.resolve()
        .then(() => gateway.detachStreamVideo(streamId, video))
        .catch(() => {});
      video.pause();
    };
  }, [visible, streamId, gateway]);

  return (
    <div className={playing ? "stream-preview playing" : "stream-preview"}>
      <video
        ref={videoRef}
        autoPlay
        muted
        playsInline
        aria-hidden="true"
        onPlaying={() => setPlaying(true)}
        onEmptied={() => setPlaying(false)}
      />
      <span className="stream-preview-caption">
        <MonitorPlay size={18} aria-hidden="true" />
        {stream.status === "paused" ? "Paused" : "Open Watch"}
      </span>
    </div>
  );
}
