// The Feed tools sheet: search, the journal and Memories, planning a session, what needs the member,
// the followed threads, the post-type manager and the privacy and storage facts.
import { MessageCircle, Search } from "lucide-react";
import type { FeedPost } from "../../community/records";
import { countOf, Sheet } from "../../kit";
import { PostKindIcon } from "./PostKindIcon";
import { formatBytes, postKindLabel, timeLeftLabel } from "./rules";
import type { Feed } from "./useFeed";

export function FeedToolsSheet({
  feed,
  canManageTemplates,
  planSession,
  onClose,
}: {
  feed: Feed;
  canManageTemplates: boolean;
  planSession: () => void;
  onClose: () => void;
}) {
  const { page, query, setQuery, tab, setTab, thread, manager } = feed;
  const journalV2 = page.features.journalV2;
  return (
    <Sheet title="Feed tools" onClose={onClose}>
      <div className="feed-tools-sheet">
        <label className="feed-search">
          <span>
            <Search size={15} aria-hidden /> Search this Town
          </span>
          <input
            value={query}
            aria-label="Search this Town"
            placeholder="Search this Town…"
            onChange={(event) => setQuery(event.target.value)}
          />
        </label>
        <nav className="feed-tool-views" aria-label="Feed views">
          {(journalV2 ? (["journal", "memories"] as const) : (["journal"] as const)).map((which) => (
            <button
              type="button"
              key={which}
              aria-pressed={tab === which}
              onClick={() => {
                setTab(which);
                onClose();
              }}
            >
              {which === "journal" ? "Town Journal" : "Memories"}
            </button>
          ))}
        </nav>
        <button
          type="button"
          className="feed-tool-action"
          onClick={() => {
            onClose();
            planSession();
          }}
        >
          Plan a session
        </button>
        {page.needsYou.length ? (
          <section className="feed-tool-threads" aria-label="Needs you and tonight">
            <h3>Needs you / Tonight</h3>
            {page.needsYou.map((post) => (
              <ThreadButton
                key={post.id}
                post={post}
                line={post.expiresAt ? timeLeftLabel(post.expiresAt) : ""}
                onOpen={() => {
                  onClose();
                  thread.open(post);
                }}
              />
            ))}
          </section>
        ) : null}
        {journalV2 ? (
          <section className="feed-tool-threads" aria-label="Active threads">
            <h3>Active threads</h3>
            {page.activeThreads.length ? (
              page.activeThreads.map((post) => (
                <button
                  type="button"
                  key={post.id}
                  onClick={() => {
                    onClose();
                    thread.open(post);
                  }}
                >
                  <MessageCircle size={14} aria-hidden /> {post.body.slice(0, 90)}{" "}
                  <small>{countOf(post.replyCount || post.replies.length, "reply", "replies")}</small>
                </button>
              ))
            ) : (
              <p>Follow a conversation from its post menu to keep it here.</p>
            )}
          </section>
        ) : null}
        {journalV2 && canManageTemplates ? (
          <button
            type="button"
            className="feed-tool-action"
            onClick={() => {
              onClose();
              manager.show();
            }}
          >
            Manage post types
          </button>
        ) : null}
        <details className="feed-tool-details">
          <summary>Privacy &amp; storage</summary>
          <p className="feed-principle">
            <strong>Your Town stays private.</strong> No public discovery, ads, follower counts, engagement ranking, or
            recommendation feed.
          </p>
          {journalV2 ? (
            <div className="media-quota card">
              <p className="eyebrow">FEED MEDIA</p>
              <strong>{formatBytes(page.quota.usedBytes)}</strong> <span>of {formatBytes(page.quota.limitBytes)}</span>
              <div className="quota-bar">
                <i
                  style={{
                    width: `${Math.min(100, (page.quota.usedBytes / Math.max(1, page.quota.limitBytes)) * 100)}%`,
                  }}
                />
              </div>
              <small>Published media is never silently deleted.</small>
            </div>
          ) : (
            <p>Classic journal mode · posting, replies, reactions, and attachments are available.</p>
          )}
        </details>
      </div>
    </Sheet>
  );
}

function ThreadButton({ post, line, onOpen }: { post: FeedPost; line: string; onOpen: () => void }) {
  return (
    <button type="button" onClick={onOpen}>
      <PostKindIcon kind={post.kind} /> <strong>{post.template?.name ?? postKindLabel(post.kind)}</strong>{" "}
      {post.body.slice(0, 90)}
      {line ? <small> {line}</small> : null}
    </button>
  );
}
