// One journal entry and the small pieces it is drawn from: reactions, the emote picker, videos and
// attachments. Changes go through the gateway, then `refresh` reloads the journal's current tab; failures
// the card does not catch reach the page-wide notice.
import {
  BellRing,
  Calendar,
  Check,
  CheckSquare,
  Clock,
  CornerDownRight,
  Dices,
  Download,
  File as FileIcon,
  Film,
  HelpCircle,
  ImageIcon,
  Lightbulb,
  Loader2,
  MessageCircle,
  MoreHorizontal,
  Pin,
  Send,
  Smile,
  Users,
  X,
} from "lucide-react";
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { FeedPost, FileAttachment, MediaAsset, TownEmote } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { Avatar, countOf, Modal, relativeTime } from "../../kit";
import {
  emoteName,
  formatBytes,
  pollVote,
  postKindLabel,
  postMenu,
  profileFor,
  quickReactions,
  reactionSummary,
  timeLeftLabel,
  type MenuItem,
} from "./rules";

export function PostKindIcon({ kind }: { kind: string }) {
  const props = { size: 13, "aria-hidden": true } as const;
  switch (kind) {
    case "poll":
      return <CheckSquare {...props} />;
    case "question":
    case "help":
      return <HelpCircle {...props} />;
    case "lfg":
      return <Users {...props} />;
    case "moment":
    case "recap":
      return <Film {...props} />;
    case "announcement":
      return <BellRing {...props} />;
    case "discovery":
      return <Lightbulb {...props} />;
    default:
      return <MessageCircle {...props} />;
  }
}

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
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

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
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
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

export interface FeedPostCardProps {
  post: FeedPost;
  state: GatewayState;
  gateway: ViewGateway;
  journalV2: boolean;
  bridgesEnabled: boolean;
  refresh: () => Promise<void>;
  openThread: () => void;
}

export function FeedPostCard({
  post,
  state,
  gateway,
  journalV2,
  bridgesEnabled,
  refresh,
  openThread,
}: FeedPostCardProps) {
  const [replyOpen, setReplyOpen] = useState(false);
  const [replyText, setReplyText] = useState("");
  const [editing, setEditing] = useState(false);
  const [editText, setEditText] = useState(post.body);
  // An edit left with Cancel keeps its text for the next Edit.
  const [editKept, setEditKept] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [shareOpen, setShareOpen] = useState(false);
  const [shareError, setShareError] = useState("");
  const [reportOpen, setReportOpen] = useState(false);
  const [reason, setReason] = useState("");

  const me = state.currentProfileId;
  const author = profileFor(state, post.authorId);
  const own = post.authorId === me;
  const archived = post.expiresAt !== null && Date.parse(post.expiresAt) <= Date.now();
  const capital = state.townDirectory.find((town) => town.isCapital);
  const openBridge = post.audiences.find((audience) => audience.kind === "capital" && !audience.revoked);
  const moderate = hasPermission(state, "moderate_posts");
  const mayBridge =
    bridgesEnabled &&
    hasPermission(state, "manage_bridges") &&
    capital !== undefined &&
    !post.deletedAt &&
    (openBridge !== undefined || (post.template?.permittedBridgeAudiences ?? []).includes("capital"));
  const space = post.sourceGameSpaceId
    ? state.town.gameSpaces.find((entry) => entry.id === post.sourceGameSpaceId)
    : undefined;
  const recap = post.recapId ? state.town.recaps.find((entry) => entry.id === post.recapId) : undefined;
  const replyCount = post.replyCount || post.replies.length;
  const { shown, more } = reactionSummary(post.reactions);
  // A change, then the journal's refresh; a failure is left to the page-wide notice.
  const act = (work: () => Promise<unknown>) => {
    void work().then(() => refresh());
  };
  const react = (key: string) => act(() => gateway.toggleReaction(post.id, key));

  const menu = postMenu({
    journalV2,
    own,
    moderate,
    deleted: Boolean(post.deletedAt),
    kind: post.kind,
    resolved: Boolean(post.resolvedAt),
    mayBridge,
    openBridge: openBridge !== undefined,
    following: post.following,
    muted: post.muted,
    pinned: post.pinned,
  });
  const choose = (item: MenuItem) => {
    setMenuOpen(false);
    switch (item) {
      case "follow":
        return act(() => gateway.setFeedThread(post.id, { following: !post.following }));
      case "mute":
        return act(() => gateway.setFeedThread(post.id, { muted: !post.muted }));
      case "pin":
        return act(() => gateway.togglePin(post.id));
      case "edit":
        if (!editKept) setEditText(post.body);
        return setEditing(true);
      case "resolve":
        return act(() => gateway.resolveFeedPost(post.id));
      case "bridge":
        if (!openBridge) return setShareOpen(true);
        if (window.confirm("Close this Capital bridge? The source thread stays in your Town.")) {
          act(() => gateway.revokeFeedBridge(post.id, openBridge.id));
        }
        return;
      case "report":
        return setReportOpen(true);
      case "delete":
        if (window.confirm("Remove this journal entry? Replies will keep a tombstone."))
          act(() => gateway.deleteFeedPost(post.id));
    }
  };
  const sendReply = () => {
    if (!replyText.trim()) return;
    const text = replyText;
    act(async () => {
      await gateway.replyToPost(post.id, text);
      setReplyText("");
      setReplyOpen(false);
    });
  };
  const canAccept = journalV2 && post.kind === "question" && !post.resolvedAt && (own || moderate);
  const labels: ReactNode[] = [
    <span key="kind">
      <PostKindIcon kind={post.kind} /> {post.template?.name ?? postKindLabel(post.kind)}
    </span>,
  ];
  if (space)
    labels.push(
      <span key="space">
        <Dices size={13} aria-hidden /> {space.name}
      </span>,
    );
  for (const audience of post.audiences) labels.push(<span key={`a-${audience.id}`}>{audience.kind}</span>);
  if (post.pinned)
    labels.push(
      <span key="pin">
        <Pin size={13} aria-hidden /> Pinned
      </span>,
    );
  if (post.resolvedAt)
    labels.push(
      <span key="res">
        <Check size={13} aria-hidden /> Resolved
      </span>,
    );
  if (archived)
    labels.push(
      <span key="arch">
        <Clock size={13} aria-hidden /> Archived
      </span>,
    );

  const poll = post.poll;
  const pollClosed = Boolean(poll?.closedAt) || Boolean(post.resolvedAt);
  const totalVotes = poll ? poll.options.reduce((sum, option) => sum + option.votes, 0) : 0;

  return (
    <article
      id={`post-${post.id}`}
      className={[
        "feed-post",
        "card",
        `post-${post.kind}`,
        post.pinned ? "is-pinned" : "",
        archived ? "is-expired" : "",
      ]
        .filter(Boolean)
        .join(" ")}
      style={{ "--post-accent": post.template?.accent } as CSSProperties}
    >
      <div className="feed-post-author">
        <Avatar profile={author} />
        <div>
          <strong>{author.displayName}</strong>
          <span>
            @{author.handle} · <time dateTime={post.createdAt}>{relativeTime(post.createdAt)}</time>
            {post.editedAt ? " · edited" : ""}
          </span>
        </div>
      </div>
      <div className="feed-post-labels">{labels}</div>
      {editing ? (
        <div className="post-edit">
          <textarea
            autoFocus
            value={editText}
            onChange={(event) => setEditText(event.target.value)}
            aria-label="Edit post"
          />
          <button
            type="button"
            className="secondary-button"
            onClick={() => {
              setEditKept(editText !== post.body);
              setEditing(false);
            }}
          >
            Cancel
          </button>
          <button
            type="button"
            className="primary-button"
            onClick={() => {
              setEditKept(false);
              setEditing(false);
              act(() => gateway.editFeedPost(post.id, editText));
            }}
          >
            Save edit
          </button>
        </div>
      ) : post.body ? (
        <p className="feed-post-body">{post.body}</p>
      ) : null}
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
      {poll ? (
        <div className="feed-poll">
          <header>
            <strong>{poll.multipleChoice ? "Choose any that fit" : "Choose one"}</strong>
            {poll.closesAt ? (
              <span>
                <Clock size={13} aria-hidden /> {poll.closedAt ? "Closed" : timeLeftLabel(poll.closesAt)}
              </span>
            ) : null}
          </header>
          {poll.options.map((option) => {
            const chosen = poll.myOptionIds.includes(option.id);
            return (
              <button
                type="button"
                key={option.id}
                className={chosen ? "selected" : undefined}
                disabled={pollClosed}
                onClick={() =>
                  act(() => gateway.voteFeedPoll(post.id, pollVote(poll.myOptionIds, option.id, poll.multipleChoice)))
                }
              >
                {chosen ? <Check size={14} aria-hidden /> : null}
                <span>{option.label}</span>
                <small>
                  {option.votes} {option.votes === 1 ? "vote" : "votes"}
                </small>
                <i style={{ width: `${totalVotes ? (option.votes / totalVotes) * 100 : 0}%` }} />
              </button>
            );
          })}
        </div>
      ) : null}
      {post.eventId ? (
        <button type="button" className="linked-event" onClick={() => void gateway.navigate("events")}>
          <Calendar size={16} aria-hidden />
          <strong>Open event details</strong>
          <span>RSVP and see who’s going</span>
        </button>
      ) : null}
      {recap ? (
        <button type="button" className="linked-recap" onClick={() => void gateway.navigate("events")}>
          <strong>{recap.title}</strong>
          <span>{recap.highlight}</span>
          <small>{recap.worldSaved ? "World saved" : "Memory shared"}</small>
        </button>
      ) : null}
      {shown.length ? (
        <div className="post-reaction-summary" aria-label="Post reactions">
          {shown.map((key) => (
            <button
              type="button"
              key={key}
              className={post.reactions[key].includes(me) ? "active" : undefined}
              onClick={() => react(key)}
            >
              <ReactionGlyph reaction={key} gateway={gateway} /> {post.reactions[key].length}
            </button>
          ))}
          {more ? (
            <button type="button" className="reaction-more" onClick={() => setPickerOpen(true)}>
              +{more}
            </button>
          ) : null}
        </div>
      ) : null}
      <div className="reaction-row">
        <button
          type="button"
          className={pickerOpen ? "active" : undefined}
          onClick={() => setPickerOpen((open) => !open)}
        >
          <Smile size={16} aria-hidden /> React
        </button>
        <button
          type="button"
          className={replyOpen ? "active" : undefined}
          onClick={() => setReplyOpen((open) => !open)}
        >
          <MessageCircle size={16} aria-hidden /> Reply
        </button>
        {journalV2 ? (
          <button
            type="button"
            className={post.saved ? "active" : undefined}
            onClick={() => act(() => gateway.toggleSavedPost(post.id))}
          >
            {post.saved ? "Saved" : "Save"}
          </button>
        ) : null}
        <div className={menuOpen ? "post-overflow open" : "post-overflow"}>
          <button
            type="button"
            aria-label="More post actions"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen((open) => !open)}
          >
            <MoreHorizontal size={16} aria-hidden />
          </button>
          {menuOpen ? (
            <div className="post-overflow-menu" role="menu">
              {menu.map(({ item, label }) => (
                <button
                  type="button"
                  role="menuitem"
                  key={item}
                  className={item === "delete" ? "danger" : item === "bridge" && openBridge ? "active" : undefined}
                  onClick={() => choose(item)}
                >
                  {label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </div>
      {pickerOpen ? (
        <EmotePicker
          state={state}
          gateway={gateway}
          onClose={() => setPickerOpen(false)}
          onChoose={(key) => {
            setPickerOpen(false);
            react(key);
          }}
        />
      ) : null}
      {post.replies.length ? (
        <div className="reply-thread">
          {post.replies.slice(0, 2).map((reply) => {
            const replier = profileFor(state, reply.authorId);
            return (
              <div key={reply.id} className={post.acceptedReplyId === reply.id ? "accepted-answer" : undefined}>
                <CornerDownRight size={14} aria-hidden />
                <Avatar profile={replier} size="sm" />
                <div>
                  <strong>{replier.displayName}</strong> <span>{reply.body}</span>{" "}
                  <time>{relativeTime(reply.createdAt)}</time>
                </div>
                {canAccept ? (
                  <button
                    type="button"
                    className="secondary-button"
                    onClick={() => act(() => gateway.resolveFeedPost(post.id, reply.id))}
                  >
                    Accept answer
                  </button>
                ) : null}
              </div>
            );
          })}
          {replyCount > 2 ? (
            <button type="button" className="open-thread" onClick={openThread}>
              View all {countOf(replyCount, "reply", "replies")}
            </button>
          ) : null}
        </div>
      ) : null}
      {replyCount > 0 && post.replies.length <= 2 ? (
        <button type="button" className="conversation-link" onClick={openThread}>
          <MessageCircle size={15} aria-hidden /> Open conversation
        </button>
      ) : null}
      {replyOpen ? (
        <div className="inline-reply">
          <input
            autoFocus
            value={replyText}
            placeholder="Write a reply…"
            aria-label="Write a reply"
            onChange={(event) => setReplyText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                sendReply();
              }
            }}
          />
          <button
            type="button"
            className="primary-button"
            aria-label="Send reply"
            disabled={!replyText.trim()}
            onClick={sendReply}
          >
            <Send size={16} aria-hidden />
          </button>
        </div>
      ) : null}
      {shareOpen && capital ? (
        <Modal
          title={`Share with ${capital.name}?`}
          eyebrow="ONE CANONICAL THREAD · EXPLICIT ACCESS"
          onClose={() => setShareOpen(false)}
        >
          <p>
            People in {capital.name} will see this post and join this same conversation. They will not gain access to
            the rest of {state.town.name}.
          </p>
          {shareError ? (
            <p className="attachment-error" role="alert">
              {shareError}
            </p>
          ) : null}
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setShareOpen(false)}>
              Keep private
            </button>
            <button
              type="button"
              className="primary-button"
              onClick={async () => {
                try {
                  await gateway.publishFeedBridge(post.id, "capital", capital.id);
                  setShareOpen(false);
                  await refresh();
                } catch (failure) {
                  setShareError(failureText(failure, "That bridge could not be opened"));
                }
              }}
            >
              Share with Capital
            </button>
          </div>
        </Modal>
      ) : null}
      {reportOpen ? (
        <Modal title="Report this post?" eyebrow="PRIVATE TO THE TOWN OWNER" onClose={() => setReportOpen(false)}>
          <p>This does not alert the author.</p>
          <textarea
            className="modal-input moderation-reason"
            autoFocus
            value={reason}
            aria-label="Report reason"
            placeholder="Add enough context to review this fairly"
            onChange={(event) => setReason(event.target.value)}
          />
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setReportOpen(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="danger-button"
              disabled={reason.trim().length < 3}
              onClick={async () => {
                if (await gateway.reportPost(post.id, post.authorId, reason)) setReportOpen(false);
              }}
            >
              Send private report
            </button>
          </div>
        </Modal>
      ) : null}
    </article>
  );
}
