// The Feed and a conversation with 2,000 entries each, on a scripted gateway, for the frame-time bench.
import { createRoot } from "react-dom/client";
import type { DirectMessage, FeedPost } from "../src/community/records";
import { createPrototypeState } from "../src/gateway/local/seed";
import type { ViewGateway } from "../src/gateway";
import "../src/styles/index.css";
import MessagesView from "../src/views/chats/MessagesView";
import FeedView from "../src/views/feed/FeedView";

const COUNT = 2000;
const state = createPrototypeState();
const base = Date.parse("2026-01-01T00:00:00Z");
const author = state.town.profiles[0].id;
const posts: FeedPost[] = Array.from({ length: COUNT }, (_, i) => ({
  id: `post-${i}`,
  authorId: author,
  body: `Entry ${i}: ${"a quiet evening of building, ".repeat(1 + (i % 5))}`,
  kind: "standard",
  pinned: false,
  saved: false,
  following: false,
  muted: false,
  expiresAt: null,
  resolvedAt: null,
  editedAt: null,
  deletedAt: null,
  acceptedReplyId: null,
  gameInstanceId: null,
  eventId: null,
  recapId: null,
  sourceGameSpaceId: null,
  createdAt: new Date(base - i * 60_000).toISOString(),
  reactions: i % 3 ? { "👍": [author] } : {},
  replies: [],
  replyCount: 0,
  attachments: [],
  media: [],
  audiences: [],
}));
state.town.feed = posts;
const other = state.town.profiles[1];
const messages: DirectMessage[] = Array.from({ length: COUNT }, (_, i) => ({
  id: `m-${i}`,
  conversationId: "c1",
  senderId: i % 2 ? author : other.id,
  body: `Message ${i} ${"ok ".repeat(i % 20)}`,
  attachments: [],
  createdAt: new Date(base + i * 60_000).toISOString(),
}));
const conversation = {
  id: "c1",
  participant: {
    id: other.id,
    handle: other.handle,
    displayName: other.displayName,
    initials: other.initials,
    accent: other.accent,
    bio: "",
    favoriteGames: "",
    sharedTownNames: [state.town.name],
    canMessage: true,
  },
  unreadCount: 0,
  createdAt: messages[0].createdAt,
  updatedAt: messages[COUNT - 1].createdAt,
  canMessage: true,
};
const answers: Record<string, (...args: unknown[]) => unknown> = {
  loadFeedJournal: () => ({
    items: posts,
    needsYou: [],
    activeThreads: [],
    templates: [],
    unreadAfter: null,
    nextBefore: null,
    hasMore: false,
    quota: { usedBytes: 0, limitBytes: 1 },
    features: { journalV2: true, video: false, streamClips: false, bridges: false },
  }),
  loadFeedThread: () => Promise.reject(new Error("none")),
  listDirectConversations: () => [conversation],
  loadDirectMessages: () => ({ items: messages, hasMore: false }),
};
const gateway = new Proxy({} as ViewGateway, {
  get: (_target, name) =>
    name === "then" ? undefined : async (...args: unknown[]) => answers[String(name)]?.(...args),
});
const view = new URLSearchParams(location.search).get("view");
createRoot(document.getElementById("root")!).render(
  view === "chats" ? <MessagesView state={state} gateway={gateway} /> : <FeedView state={state} gateway={gateway} />,
);
