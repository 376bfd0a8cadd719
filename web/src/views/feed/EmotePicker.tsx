// Reactions: the glyph of one reaction (an emoji or a Town emote fetched as a blob) and the picker of quick
// reactions and Town emotes, where a member who manages media can add an emote.
import { Loader2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { TownEmote } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { emoteName, quickReactions } from "./rules";

/** An object URL for a fetched blob, revoked when the component goes away or the key changes. */
function useBlobUrl(load: (() => Promise<Blob>) | null, key: string): { url: string | null; failed: boolean } {
  const [result, setResult] = useState<{ key: string; url: string | null; failed: boolean }>({
    key: "",
    url: null,
    failed: false,
  });
  useEffect(() => {
    if (!load) return;
    let alive = true;
    let made: string | null = null;
    load().then(
      (blob) => {
        if (!alive) return;
        made = URL.createObjectURL(blob);
        setResult({ key, url: made, failed: false });
      },
      () => alive && setResult({ key, url: null, failed: true }),
    );
    return () => {
      alive = false;
      if (made) URL.revokeObjectURL(made);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return result.key === key ? result : { url: null, failed: false };
}

export function ReactionGlyph({ reaction, gateway }: { reaction: string; gateway: ViewGateway }) {
  const emoteId = reaction.startsWith("emote:") ? reaction.slice(6) : null;
  const { url } = useBlobUrl(emoteId ? () => gateway.getTownEmote(emoteId) : null, emoteId ?? "");
  if (!emoteId) return <span>{reaction}</span>;
  return url ? <img className="reaction-emote" src={url} alt="Town emote" /> : <span aria-label="Town emote">✦</span>;
}

export function TownEmoteImage({ emote, gateway }: { emote: TownEmote; gateway: ViewGateway }) {
  const { url } = useBlobUrl(() => gateway.getTownEmote(emote.id), emote.id);
  return url ? <img src={url} alt={`:${emote.name}:`} loading="lazy" /> : <span aria-label={`:${emote.name}:`}>✦</span>;
}

export function EmotePicker({
  state,
  gateway,
  onChoose,
  onClose,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  onChoose: (reaction: string) => void;
  onClose: () => void;
}) {
  const [query, setQuery] = useState("");
  const [emotes, setEmotes] = useState<TownEmote[]>([]);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);
  useEffect(() => {
    let alive = true;
    gateway.loadTownEmotes().then(
      (list) => alive && setEmotes(list),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [gateway]);
  const active = emotes.filter((emote) => emote.active);
  const needle = query.trim().toLowerCase();
  const shown = active.filter((emote) => emote.name.includes(needle));
  const upload = async (file: File | undefined) => {
    if (!file) return;
    setUploading(true);
    setError("");
    try {
      const emote = await gateway.uploadTownEmote(emoteName(file.name), file);
      setEmotes((list) => [...list, emote]);
    } catch (failure) {
      setError(failureText(failure, "That emote could not be added"));
    } finally {
      setUploading(false);
      if (fileInput.current) fileInput.current.value = "";
    }
  };
  return (
    <div className="reaction-picker" role="dialog" aria-label="Choose a reaction">
      <header>
        <input
          autoFocus
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder="Find an emoji or Town emote"
        />
        <button type="button" className="icon-button small" aria-label="Close reactions" onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </header>
      {query === "" ? (
        <>
          <p className="eyebrow">QUICK REACTIONS</p>
          <div className="emoji-grid">
            {quickReactions.map((emoji) => (
              <button type="button" key={emoji} onClick={() => onChoose(emoji)}>
                {emoji}
              </button>
            ))}
          </div>
        </>
      ) : null}
      <p className="eyebrow">
        {state.town.name.toUpperCase()} EMOTES · {active.length}/50
      </p>
      {shown.length ? (
        <div className="town-emote-grid">
          {shown.map((emote) => (
            <button
              type="button"
              key={emote.id}
              title={`:${emote.name}:`}
              onClick={() => onChoose(`emote:${emote.id}`)}
            >
              <TownEmoteImage emote={emote} gateway={gateway} />
              <span>:{emote.name}:</span>
            </button>
          ))}
        </div>
      ) : (
        <p className="muted">No matching Town emotes yet.</p>
      )}
      {hasPermission(state, "manage_media") ? (
        <footer>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept="image/png,image/webp,image/gif"
            onChange={(event) => void upload(event.target.files?.[0])}
          />
          <button
            type="button"
            className="secondary-button"
            disabled={uploading}
            onClick={() => fileInput.current?.click()}
          >
            {uploading ? <Loader2 className="spin" size={15} aria-hidden /> : null}
            Add Town emote
          </button>
          <small>2 MB max · normalized for the Town</small>
        </footer>
      ) : null}
      {error ? <p className="attachment-error">{error}</p> : null}
    </div>
  );
}
