// One journal entry: author, labels, body (or its edit), attachments, videos, poll, linked event or recap,
// reactions and actions, the first replies, the inline reply and the menu's dialogs. State and actions live
// in `usePostCard`.
import { Calendar, Send } from "lucide-react";
import type { CSSProperties } from "react";
import type { FeedPost } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Avatar, relativeTime } from "../../kit";
import { EmotePicker } from "./EmotePicker";
import { ReportPostDialog, ShareBridgeDialog } from "./PostDialogs";
import { PostFiles } from "./PostMedia";
import { PostActions, PostLabels, PostPoll, PostReplies } from "./PostSections";
import { profileFor } from "./rules";
import { usePostCard } from "./usePostCard";

export interface FeedPostCardProps {
  post: FeedPost;
  state: GatewayState;
  gateway: ViewGateway;
  journalV2: boolean;
  bridgesEnabled: boolean;
  refresh: () => Promise<void>;
  openThread: () => void;
}

export function FeedPostCard(props: FeedPostCardProps) {
  const { post, state, gateway, journalV2, openThread } = props;
  const card = usePostCard(props);
  const { edit, reply, act } = card;
  const author = profileFor(state, post.authorId);
  const archived = post.expiresAt !== null && Date.parse(post.expiresAt) <= Date.now();
  const recap = post.recapId ? state.town.recaps.find((entry) => entry.id === post.recapId) : undefined;
  const canAccept = journalV2 && post.kind === "question" && !post.resolvedAt && (card.own || card.moderate);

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
      <PostLabels post={post} state={state} archived={archived} />
      {edit.open ? (
        <div className="post-edit">
          <textarea
            autoFocus
            value={edit.text}
            onChange={(event) => edit.setText(event.target.value)}
            aria-label="Edit post"
          />
          <button type="button" className="secondary-button" onClick={edit.cancel}>
            Cancel
          </button>
          <button type="button" className="primary-button" onClick={edit.save}>
            Save edit
          </button>
        </div>
      ) : post.body ? (
        <p className="feed-post-body">{post.body}</p>
      ) : null}
      <PostFiles post={post} gateway={gateway} />
      <PostPoll post={post} act={act} gateway={gateway} />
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
      <PostActions post={post} me={state.currentProfileId} gateway={gateway} journalV2={journalV2} card={card} />
      {card.picker.open ? (
        <EmotePicker
          state={state}
          gateway={gateway}
          onClose={card.picker.close}
          onChoose={(key) => {
            card.picker.close();
            card.react(key);
          }}
        />
      ) : null}
      <PostReplies
        post={post}
        state={state}
        gateway={gateway}
        canAccept={canAccept}
        act={act}
        openThread={openThread}
      />
      {reply.open ? (
        <div className="inline-reply">
          <input
            autoFocus
            value={reply.text}
            placeholder="Write a reply…"
            aria-label="Write a reply"
            onChange={(event) => reply.setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                reply.send();
              }
            }}
          />
          <button
            type="button"
            className="primary-button"
            aria-label="Send reply"
            disabled={!reply.text.trim()}
            onClick={reply.send}
          >
            <Send size={16} aria-hidden />
          </button>
        </div>
      ) : null}
      <ShareBridgeDialog share={card.share} townName={state.town.name} />
      <ReportPostDialog report={card.report} />
    </article>
  );
}
