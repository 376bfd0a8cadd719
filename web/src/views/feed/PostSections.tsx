// The parts of a journal card below its body: the labels, the poll, the reaction summary with the action
// row and its menu, and the first replies.
import {
  Bookmark,
  Check,
  Clock,
  CornerDownRight,
  Dices,
  MessageCircle,
  MoreHorizontal,
  Pin,
  Smile,
} from "lucide-react";
import type { ReactNode } from "react";
import type { FeedPost } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Avatar, countOf, relativeTime } from "../../kit";
import { ReactionGlyph } from "./EmotePicker";
import { PostKindIcon } from "./PostKindIcon";
import { pollVote, postKindLabel, profileFor, reactionSummary, timeLeftLabel } from "./rules";
import type { PostCard } from "./usePostCard";

export function PostLabels({ post, state, archived }: { post: FeedPost; state: GatewayState; archived: boolean }) {
  const space = post.sourceGameSpaceId
    ? state.town.gameSpaces.find((entry) => entry.id === post.sourceGameSpaceId)
    : undefined;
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
  return <div className="feed-post-labels">{labels}</div>;
}

export function PostPoll({ post, act, gateway }: { post: FeedPost; act: PostCard["act"]; gateway: ViewGateway }) {
  const poll = post.poll;
  if (!poll) return null;
  const closed = Boolean(poll.closedAt) || Boolean(post.resolvedAt);
  const totalVotes = poll.options.reduce((sum, option) => sum + option.votes, 0);
  return (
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
            disabled={closed}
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
  );
}

interface PostActionsProps {
  post: FeedPost;
  me: string;
  gateway: ViewGateway;
  journalV2: boolean;
  card: PostCard;
}

export function PostActions({ post, me, gateway, journalV2, card }: PostActionsProps) {
  const { shown, more } = reactionSummary(post.reactions);
  const { menu, picker, reply } = card;
  return (
    <>
      {shown.length ? (
        <div className="post-reaction-summary" aria-label="Post reactions">
          {shown.map((key) => (
            <button
              type="button"
              key={key}
              className={post.reactions[key].includes(me) ? "active" : undefined}
              onClick={() => card.react(key)}
            >
              <ReactionGlyph reaction={key} gateway={gateway} /> {post.reactions[key].length}
            </button>
          ))}
          {more ? (
            <button type="button" className="reaction-more" onClick={picker.show}>
              +{more}
            </button>
          ) : null}
        </div>
      ) : null}
      <div className="reaction-row">
        <button type="button" className={picker.open ? "active" : undefined} onClick={picker.toggle}>
          <Smile size={16} aria-hidden /> React
        </button>
        <button type="button" className={reply.open ? "active" : undefined} onClick={reply.toggle}>
          <MessageCircle size={16} aria-hidden /> Reply
        </button>
        {journalV2 ? (
          <button
            type="button"
            className={post.saved ? "active" : undefined}
            onClick={() => card.act(() => gateway.toggleSavedPost(post.id))}
          >
            <Bookmark size={16} aria-hidden fill={post.saved ? "currentColor" : "none"} />{" "}
            {post.saved ? "Saved" : "Save"}
          </button>
        ) : null}
        <div className={menu.open ? "post-overflow open" : "post-overflow"}>
          <button type="button" aria-label="More post actions" aria-expanded={menu.open} onClick={menu.toggle}>
            <MoreHorizontal size={16} aria-hidden />
          </button>
          {menu.open ? (
            <div className="post-overflow-menu" role="menu">
              {menu.items.map(({ item, label }) => (
                <button
                  type="button"
                  role="menuitem"
                  key={item}
                  className={item === "delete" ? "danger" : item === "bridge" && card.openBridge ? "active" : undefined}
                  onClick={() => menu.choose(item)}
                >
                  {label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </div>
    </>
  );
}

interface PostRepliesProps {
  post: FeedPost;
  state: GatewayState;
  gateway: ViewGateway;
  canAccept: boolean;
  act: PostCard["act"];
  openThread: () => void;
}

export function PostReplies({ post, state, gateway, canAccept, act, openThread }: PostRepliesProps) {
  const replyCount = post.replyCount || post.replies.length;
  return (
    <>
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
    </>
  );
}
