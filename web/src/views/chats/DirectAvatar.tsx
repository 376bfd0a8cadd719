// A chat participant's picture (initials when it has none or it fails) and an image of a message, loaded
// through the gateway and shown only as one of the four image types.
import { Loader2 } from "lucide-react";
import { useEffect, useState, type CSSProperties } from "react";
import type { DirectContact, FileAttachment } from "../../community/records";
import type { ViewGateway } from "../../gateway";
import { safeImageUrl } from "../../kit";
import { IMAGE_UNAVAILABLE, safeDirectImage } from "./rules";

export function DirectAvatar({ contact, small = false }: { contact: DirectContact; small?: boolean }) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const checked = safeImageUrl(contact.avatarUrl);
  const url = checked !== failedUrl ? checked : null;
  return (
    <span
      className={small ? "direct-avatar small" : "direct-avatar"}
      aria-hidden
      style={{ "--direct-accent": contact.accent } as CSSProperties}
    >
      {url ? (
        <img
          src={url}
          alt=""
          loading="lazy"
          decoding="async"
          referrerPolicy="no-referrer"
          onError={() => setFailedUrl(url)}
        />
      ) : (
        contact.initials || contact.displayName.slice(0, 2).toUpperCase()
      )}
    </span>
  );
}

export function DirectAttachmentView({
  conversationId,
  attachment,
  gateway,
}: {
  conversationId: string;
  attachment: FileAttachment;
  gateway: ViewGateway;
}) {
  const [state, setState] = useState<{ url: string | null; failed: boolean }>({ url: null, failed: false });
  useEffect(() => {
    let alive = true;
    let made: string | null = null;
    gateway.getDirectAttachment(conversationId, attachment.id).then(
      (blob) => {
        if (!alive) return;
        const safe = safeDirectImage(blob, attachment.contentType);
        if (!safe) return setState({ url: null, failed: true });
        made = URL.createObjectURL(safe);
        setState({ url: made, failed: false });
      },
      () => alive && setState({ url: null, failed: true }),
    );
    return () => {
      alive = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [conversationId, attachment.id, attachment.contentType, gateway]);
  if (state.failed) return <span className="direct-media-failed">{IMAGE_UNAVAILABLE}</span>;
  if (!state.url) {
    return (
      <span className="direct-media-loading">
        <Loader2 className="spin" size={15} aria-hidden /> Loading image…
      </span>
    );
  }
  return (
    <a
      className="direct-media"
      href={state.url}
      target="_blank"
      rel="noreferrer noopener"
      title={`Open ${attachment.fileName}`}
    >
      <img src={state.url} alt={attachment.fileName} loading="lazy" />
    </a>
  );
}
