// The Town journal: posts newest first, Memories, search in the Feed tools sheet, the composer with post
// types, polls, attachments and videos, and the conversation drawer. The composer's text, uploads and
// request id live in the draft store under the journal's draft key. State and effects live in `useFeed`;
// this module lays the panels out.
import { CheckCircle2, CircleAlert, Film, MessageCircle, Search, Settings2, X } from "lucide-react";
import { hasPermission } from "../../community/permissions";
import { countOf, EmptyState, FailureBoundary } from "../../kit";
import type { ViewProps } from "../shared/types";
import { WindowSentinel } from "../shared/windowing";
import { FeedComposer } from "./FeedComposer";
import { FeedPostCard } from "./FeedPostCard";
import { FeedThreadPanel } from "./FeedThreadPanel";
import { FeedToolsSheet } from "./FeedToolsSheet";
import { PostTypeEditor } from "./PostTypeEditor";
import { dividerBefore, feedDraftKey } from "./rules";
import { useFeed } from "./useFeed";
import "./feed.css";

export default function FeedView({ state, gateway, notice }: ViewProps) {
  const key = feedDraftKey(state.currentProfileId, state.town.id);
  return <TownJournal key={key} draftKey={key} state={state} gateway={gateway} notice={notice} />;
}

export function TownJournal({ draftKey, state, gateway }: ViewProps & { draftKey: string }) {
  const feed = useFeed({ draftKey, state, gateway });
  const { page, tab, query, shown, windowed, loadError, refresh } = feed;
  const journalV2 = page.features.journalV2;
  const searchBlank = query.trim() === "";
  const empty = !searchBlank
    ? {
        icon: Search,
        title: "No posts match your search.",
        copy: "Try a different word in Feed tools, or clear your search.",
      }
    : tab === "memories"
      ? {
          icon: Film,
          title: "Memories will collect here.",
          copy: "Save a post, publish a Moment, or finish a session recap.",
        }
      : {
          icon: MessageCircle,
          title: "Your Town starts with one useful post.",
          copy: "Share what you want to play, ask a question, or start a poll.",
        };

  return (
    <div className="feed-layout living-feed readable-feed">
      <section className="feed-main">
        <header className="feed-heading">
          <h2>{tab === "memories" ? "Memories" : "Feed"}</h2>
          <button
            type="button"
            className="feed-tools-trigger"
            aria-label="Feed tools"
            aria-haspopup="dialog"
            aria-expanded={feed.tools.open}
            onClick={feed.tools.show}
          >
            <Settings2 size={18} aria-hidden /> Tools
            {page.needsYou.length ? (
              <span className="feed-attention-count" aria-label={countOf(page.needsYou.length, "reminder")}>
                {page.needsYou.length}
              </span>
            ) : null}
          </button>
        </header>
        {!searchBlank ? (
          <div className="feed-search-summary">
            <p role="status">
              {shown.length} {shown.length === 1 ? "post" : "posts"} matching “{query.trim()}”
            </p>
            <button
              type="button"
              className="secondary-button"
              aria-label="Clear search"
              onClick={() => feed.setQuery("")}
            >
              <X size={15} aria-hidden /> Clear
            </button>
          </div>
        ) : null}
        {tab === "journal" ? <FeedComposer composer={feed.composer} townName={state.town.name} /> : null}
        {loadError ? (
          <p className="feed-status error" role="alert">
            <CircleAlert size={16} aria-hidden /> {loadError}
            <button type="button" className="secondary-button" onClick={() => void refresh()}>
              Try again
            </button>
          </p>
        ) : null}
        <div className="feed-posts">
          {shown.slice(0, windowed.count).map((post, index) => (
            <div className="feed-post-slot" key={post.id}>
              {dividerBefore(shown, index, page.unreadAfter) ? (
                <p className="unread-divider">Last time you were here</p>
              ) : null}
              <FailureBoundary sentence="This post could not be shown.">
                <FeedPostCard
                  post={post}
                  state={state}
                  gateway={gateway}
                  journalV2={journalV2}
                  bridgesEnabled={page.features.bridges}
                  refresh={refresh}
                  openThread={() => feed.thread.open(post)}
                />
              </FailureBoundary>
            </div>
          ))}
          {windowed.more ? <WindowSentinel sentinel={windowed.sentinel} /> : null}
          {shown.length === 0 ? (
            <div className="feed-empty card">
              <EmptyState icon={empty.icon} title={empty.title} copy={empty.copy} />
            </div>
          ) : null}
        </div>
        {page.hasMore ? (
          <button type="button" className="secondary-button load-older" onClick={feed.loadOlder}>
            Load older journal entries
          </button>
        ) : shown.length ? (
          <p className="caught-up">
            <CheckCircle2 size={15} aria-hidden /> You’re caught up.
          </p>
        ) : null}
      </section>
      {feed.tools.open ? (
        <FeedToolsSheet
          feed={feed}
          canManageTemplates={hasPermission(state, "manage_feed_templates")}
          planSession={() => void gateway.navigate("events")}
          onClose={feed.tools.close}
        />
      ) : null}
      {feed.manager.open ? (
        <PostTypeEditor
          gateway={gateway}
          templates={page.templates}
          onClose={feed.manager.close}
          onSaved={async () => {
            await feed.reloadJournal();
            feed.manager.close();
          }}
        />
      ) : null}
      {feed.thread.post ? (
        <FeedThreadPanel
          post={feed.thread.post}
          state={state}
          gateway={gateway}
          onClose={feed.thread.close}
          onChanged={() => void refresh()}
        />
      ) : null}
    </div>
  );
}
