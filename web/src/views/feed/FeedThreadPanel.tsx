// The drawer with a post's whole conversation: the post with its pictures and videos, paged replies, and a
// reply box. It takes focus when it opens and gives it back to what had it when it closes.
import { Loader2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { FeedPost, FeedReply } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { Avatar, relativeTime } from "../../kit";
import { PostFiles } from "./PostMedia";
import { postKindLabel, profileFor } from "./rules";

export interface FeedThreadPanelProps {
  post: FeedPost;
  state: GatewayState;
  gateway: ViewGateway;
  onClose: () => void;
  onChanged: () => void;
}

export function FeedThreadPanel({ post: given, state, gateway, onClose, onChanged }: FeedThreadPanelProps) {
  const [post, setPost] = useState(given);
  const [replies, setReplies] = useState<FeedReply[]>([]);
  const [cursor, setCursor] = useState<string | undefined>();
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const [text, setText] = useState("");
  const run = useRef(0);
  const drawer = useRef<HTMLElement>(null);

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    drawer.current?.focus();
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const loadFirst = async () => {
    const mine = ++run.current;
    setLoading(true);
    try {
      const page = await gateway.loadFeedThread(given.id);
      if (mine !== run.current) return;
      setPost(page.post);
      setReplies(page.replies);
      setCursor(page.nextBefore);
      setHasMore(page.hasMore);
      setError("");
    } catch (failure) {
      if (mine === run.current) setError(failureText(failure, "Conversation unavailable"));
    } finally {
      if (mine === run.current) setLoading(false);
    }
  };

  useEffect(() => {
    void loadFirst();
    return () => {
      run.current++;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [given.id, gateway]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const loadOlder = () => {
    if (!cursor) return;
    const mine = run.current;
    void gateway.loadFeedThread(given.id, cursor).then((page) => {
      if (mine !== run.current) return;
      setReplies((shown) => [...shown, ...page.replies]);
      setCursor(page.nextBefore);
      setHasMore(page.hasMore);
    });
  };

  const reply = () => {
    const body = text.trim();
    if (!body) return;
    void gateway.replyToPost(given.id, body).then(async () => {
      setText("");
      await loadFirst();
      onChanged();
    });
  };

  const author = profileFor(state, post.authorId);
  const me = profileFor(state, state.currentProfileId);
  return (
    <div
      className="thread-scrim"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <aside ref={drawer} className="thread-drawer" aria-label="Town conversation" tabIndex={-1}>
        <header>
          <div>
            <p className="eyebrow">FULL CONVERSATION</p>
            <h3>{post.template?.name ?? postKindLabel(post.kind)}</h3>
          </div>
          <button type="button" className="icon-button" aria-label="Close conversation" onClick={onClose}>
            <X size={18} aria-hidden />
          </button>
        </header>
        <div className="thread-root">
          <Avatar profile={author} />
          <div>
            <strong>{author.displayName}</strong>
            <span>
              @{author.handle} · {relativeTime(post.createdAt)}
            </span>
            <p>{post.body}</p>
            <PostFiles post={post} gateway={gateway} />
          </div>
        </div>
        <div className="thread-replies">
          {loading ? (
            <p className="feed-status">
              <Loader2 className="spin" size={15} aria-hidden /> Opening replies…
            </p>
          ) : null}
          {error ? <p className="feed-status error">{error}</p> : null}
          {replies.map((entry) => {
            const replier = profileFor(state, entry.authorId);
            return (
              <div className="thread-reply" key={entry.id}>
                <Avatar profile={replier} size="sm" />
                <div>
                  <strong>{replier.displayName}</strong> <time>{relativeTime(entry.createdAt)}</time>
                  <p>{entry.body}</p>
                </div>
              </div>
            );
          })}
          {hasMore ? (
            <button type="button" className="secondary-button load-older" onClick={loadOlder}>
              Load older replies
            </button>
          ) : null}
        </div>
        <footer>
          <Avatar profile={me} size="sm" />
          <textarea
            value={text}
            aria-label="Reply to the conversation"
            placeholder="Reply to the conversation…"
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                event.preventDefault();
                reply();
              }
            }}
          />
          <button type="button" className="primary-button" disabled={!text.trim()} onClick={reply}>
            Reply
          </button>
        </footer>
      </aside>
    </div>
  );
}
