// What a post carries: processed videos (polled while they are prepared) and attachments, fetched only
// when the member asks, pictures and videos shown in place, other files saved.
import { Download, File as FileIcon, Film, ImageIcon, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import type { FeedPost, FileAttachment, MediaAsset } from "../../community/records";
import { failureText, type ViewGateway } from "../../gateway";
import { useMounted } from "../../kit";
import { formatBytes } from "./rules";

export function MediaProcessingCard({ asset: given, gateway }: { asset: MediaAsset; gateway: ViewGateway }) {
  const [asset, setAsset] = useState(given);
  const [error, setError] = useState("");
  const [opening, setOpening] = useState(false);
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => setAsset(given), [given]);
  useEffect(() => {
    if (asset.state !== "queued" && asset.state !== "processing") return;
    const timer = window.setInterval(() => {
      gateway.getFeedMediaStatus(asset.id).then(setAsset, () => undefined);
    }, 4000);
    return () => window.clearInterval(timer);
  }, [asset.id, asset.state, gateway]);
  useEffect(
    () => () => {
      if (url) URL.revokeObjectURL(url);
    },
    [url],
  );
  const alive = useMounted();

  if (asset.state !== "ready") {
    const failed = asset.state === "failed";
    const retry = async () => {
      setError("");
      try {
        setAsset(await gateway.retryFeedMedia(asset.id));
      } catch (failure) {
        setError(failureText(failure, "Retry unavailable"));
      }
    };
    return (
      <div className={`media-processing ${asset.state}`}>
        <Loader2 className={failed ? "" : "spin"} size={18} aria-hidden />
        <strong>
          {failed ? "Video needs attention" : asset.state === "processing" ? "Preparing your video" : "Video queued"}
        </strong>
        <span>{error || asset.errorMessage || "The journal stays responsive while media is processed."}</span>
        {failed ? (
          <button type="button" className="secondary-button" onClick={() => void retry()}>
            Retry
          </button>
        ) : null}
      </div>
    );
  }
  if (!url) {
    const open = async () => {
      setOpening(true);
      setError("");
      try {
        const blob = await gateway.getFeedMedia(asset.id, "1080");
        if (alive.current) setUrl(URL.createObjectURL(blob));
      } catch (failure) {
        if (alive.current) setError(failureText(failure, "Video unavailable"));
      } finally {
        if (alive.current) setOpening(false);
      }
    };
    return (
      <button type="button" className="media-poster" disabled={opening} onClick={() => void open()}>
        <Film size={20} aria-hidden />
        <strong>{asset.caption || asset.fileName}</strong>
        <span>{error || (opening ? "Opening privately…" : "Play video · sound stays off until you press play")}</span>
      </button>
    );
  }
  return (
    <figure className="processed-video">
      <video src={url} controls preload="metadata" aria-label={asset.altText || asset.fileName} />
      <figcaption>{asset.caption || asset.fileName}</figcaption>
    </figure>
  );
}

export function FeedAttachmentView({ attachment, gateway }: { attachment: FileAttachment; gateway: ViewGateway }) {
  const isImage = attachment.contentType.startsWith("image/");
  const isVideo = attachment.contentType.startsWith("video/");
  const [fetching, setFetching] = useState(false);
  const [error, setError] = useState("");
  const [url, setUrl] = useState<string | null>(null);
  const alive = useMounted();
  useEffect(
    () => () => {
      if (url) URL.revokeObjectURL(url);
    },
    [url],
  );
  const fetchIt = async () => {
    if (url || fetching) return;
    setFetching(true);
    setError("");
    try {
      const blob = await gateway.getFeedAttachment(attachment.id);
      if (!alive.current) return;
      if (isImage || isVideo) {
        setUrl(URL.createObjectURL(blob));
      } else {
        // Saved, never opened: the browser's download of a blob of this page.
        const saved = URL.createObjectURL(blob);
        const link = document.createElement("a");
        link.href = saved;
        link.download = attachment.fileName;
        link.click();
        window.setTimeout(() => URL.revokeObjectURL(saved), 1000);
      }
    } catch (failure) {
      if (alive.current) setError(failureText(failure, "Attachment unavailable"));
    } finally {
      if (alive.current) setFetching(false);
    }
  };
  if (url && isImage) {
    return (
      <figure className="post-attachment-preview">
        <img src={url} alt={attachment.fileName} loading="lazy" />
        <figcaption>
          {attachment.fileName} <span>{formatBytes(attachment.sizeBytes)}</span>
        </figcaption>
      </figure>
    );
  }
  if (url && isVideo) {
    return (
      <figure className="post-attachment-preview is-video">
        <video src={url} controls preload="none" />
        <figcaption>{attachment.fileName}</figcaption>
      </figure>
    );
  }
  const Icon = isImage ? ImageIcon : isVideo ? Film : FileIcon;
  return (
    <button type="button" className="post-attachment-file" disabled={fetching} onClick={() => void fetchIt()}>
      <Icon size={18} aria-hidden />
      <span>
        <strong>{attachment.fileName}</strong>
        <small>{error || formatBytes(attachment.sizeBytes)}</small>
      </span>
      {fetching ? <Loader2 className="spin" size={16} aria-hidden /> : <Download size={16} aria-hidden />}
    </button>
  );
}

// A post's attachments, then its videos, each group only when it has any.
export function PostFiles({ post, gateway }: { post: FeedPost; gateway: ViewGateway }) {
  return (
    <>
      {post.attachments.length ? (
        <div className="post-attachments">
          {post.attachments.map((attachment) => (
            <FeedAttachmentView key={attachment.id} attachment={attachment} gateway={gateway} />
          ))}
        </div>
      ) : null}
      {post.media.length ? (
        <div className="post-media">
          {post.media.map((asset) => (
            <MediaProcessingCard key={asset.id} asset={asset} gateway={gateway} />
          ))}
        </div>
      ) : null}
    </>
  );
}
