// The Town journal: posts newest first, Memories, search in the Feed tools sheet, the composer with post
// types, polls, attachments and videos, and the conversation drawer. The composer's text, uploads and
// request id live in the draft store under the journal's draft key.
import { CheckCircle2, CircleAlert, Film, ImageIcon, Loader2, MessageCircle, Paperclip, Plus, Search, Settings2, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { FeedJournalPage, FeedPost, FileAttachment, MediaAsset } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import { draftStore } from "../../drafts/draftStore";
import { failureText, takeFeedDestination } from "../../gateway";
import { Avatar, countOf, EmptyState, Sheet } from "../../kit";
import type { ViewProps } from "../shared/types";
import { useGrowingWindow, WindowSentinel } from "../shared/windowing";
import { FeedPostCard, PostKindIcon } from "./FeedPostCard";
import { FeedThreadPanel } from "./FeedThreadPanel";
import { PostTypeEditor } from "./PostTypeEditor";
import {
  FEED_ACCEPT,
  VIDEOS_NEED_POST_TYPE,
  classicPage,
  composerTemplates,
  dividerBefore,
  feedDigest,
  feedDraftKey,
  formatBytes,
  isFeedVideo,
  matchesSearch,
  oversizeError,
  pollChoices,
  postKindLabel,
  postPayload,
  profileFor,
  timeLeftLabel,
  uploadBatch,
  withDraftSuffix,
} from "./rules";
import "./feed.css";

export default function FeedView({ state, gateway, notice }: ViewProps) {
  const key = feedDraftKey(state.currentProfileId, state.town.id);
  return <TownJournal key={key} draftKey={key} state={state} gateway={gateway} notice={notice} />;
}

function readStoredText(key: string): string {
  try {
    return localStorage.getItem(key) ?? "";
  } catch {
    return "";
  }
}

type Tab = "journal" | "memories";

export function TownJournal({ draftKey, state, gateway }: ViewProps & { draftKey: string }) {
  const mediaKey = `${draftKey}:media`;
  const [page, setPage] = useState<FeedJournalPage>(() => classicPage(state, false));
  const [tab, setTab] = useState<Tab>("journal");
  const [loadError, setLoadError] = useState("");
  const [query, setQuery] = useState("");
  const [text, setText] = useState(() => readStoredText(draftKey));
  const [templateId, setTemplateId] = useState("");
  const [choices, setChoices] = useState(["", ""]);
  const [multipleChoice, setMultipleChoice] = useState(false);
  const [attachments, setAttachments] = useState<FileAttachment[]>(() => draftStore.readDraft(draftKey).attachments as FileAttachment[]);
  const [videos, setVideos] = useState<MediaAsset[]>(() => draftStore.readDraft(mediaKey).attachments as MediaAsset[]);
  const [caption, setCaption] = useState("");
  const [altText, setAltText] = useState("");
  const [keepOriginal, setKeepOriginal] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [progress, setProgress] = useState("");
  const [posting, setPosting] = useState(false);
  const [composerError, setComposerError] = useState("");
  const [expanded, setExpanded] = useState(() => readStoredText(draftKey).trim() !== "");
  const [toolsOpen, setToolsOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);
  const [threadPost, setThreadPost] = useState<FeedPost | null>(null);
  const [pendingCount, setPendingCount] = useState(() => draftStore.pendingFiles(draftKey).length);

  const mounted = useRef(true);
  const postingGuard = useRef(false);
  const attachmentList = useRef(attachments);
  const videoList = useRef(videos);
  const abort = useRef<AbortController | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const loadRun = useRef(0);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const townFeed = useRef(state.town.feed);
  townFeed.current = state.town.feed;
  const classic = useRef(() => classicPage(state, true));
  classic.current = () => classicPage(state, true);

  const loadJournal = useCallback(
    async (which: Tab) => {
      const mine = ++loadRun.current;
      try {
        const next = await gateway.loadFeedJournal(undefined, which === "memories");
        if (mine !== loadRun.current || !mounted.current) return;
        setPage(next);
        setLoadError("");
        setTemplateId((selected) => selected || next.templates[0]?.id || "");
        if (which === "journal" && next.features.journalV2 && next.items[0]) {
          gateway.setFeedRead(next.items[0].createdAt).catch(() => undefined);
        }
      } catch (failure) {
        if (mine !== loadRun.current || !mounted.current) return;
        setLoadError(failureText(failure, "The Town journal could not be loaded"));
        setPage(classic.current());
      }
    },
    [gateway],
  );
  const refresh = useCallback(() => loadJournal(tab), [loadJournal, tab]);

  // Reload when the tab or the Town's posts change in content; a fresh copy of the same posts is no change.
  const digest = feedDigest(state.town.feed);
  useEffect(() => {
    void loadJournal(tab);
  }, [loadJournal, tab, state.town.id, digest]);

  const loadOlder = () => {
    if (!page.nextBefore) return;
    const mine = loadRun.current;
    void gateway.loadFeedJournal(page.nextBefore, tab === "memories").then((next) => {
      if (mine !== loadRun.current || !mounted.current) return;
      setPage((shown) => ({ ...shown, items: [...shown.items, ...next.items], nextBefore: next.nextBefore, hasMore: next.hasMore, unreadAfter: next.unreadAfter }));
    });
  };

  // Composer text and draft records follow every change.
  useEffect(() => {
    try {
      if (text.trim()) localStorage.setItem(draftKey, text);
      else localStorage.removeItem(draftKey);
    } catch {
      // storage refused: the text stays on screen
    }
  }, [draftKey, text]);
  useEffect(() => {
    draftStore.saveDraft(draftKey, { ...draftStore.readDraft(draftKey), text, attachments });
  }, [draftKey, text, attachments]);
  useEffect(() => {
    draftStore.saveDraft(mediaKey, { ...draftStore.readDraft(mediaKey), attachments: videos });
  }, [mediaKey, videos]);

  // Tonight's destination: open the remembered post's conversation.
  useEffect(() => {
    const open = () => {
      const postId = takeFeedDestination(state.town.id);
      if (!postId) return;
      gateway.loadFeedThread(postId).then(
        (thread) => mounted.current && setThreadPost(thread.post),
        (failure) => mounted.current && setComposerError(failureText(failure, "Conversation unavailable")),
      );
    };
    open();
    window.addEventListener("quillora:feed-destination", open);
    return () => window.removeEventListener("quillora:feed-destination", open);
  }, [gateway, state.town.id]);

  const profile = profileFor(state, state.currentProfileId);
  const videoOn = page.features.video;
  const canManageTemplates = hasPermission(state, "manage_feed_templates");
  const templates = composerTemplates(page.templates, canManageTemplates);
  const selected = page.templates.find((template) => template.id === templateId);
  const isPoll = selected?.archetype === "poll";

  const attachFiles = async (files: File[]) => {
    if (files.length === 0 || uploading) return;
    setUploading(true);
    setComposerError("");
    const batch = uploadBatch(files, attachmentList.current.length, videoList.current.length);
    draftStore.setPendingFiles(draftKey, batch);
    setPendingCount(batch.length);
    try {
      for (const file of batch) {
        if (isFeedVideo(file, videoOn)) {
          const asset = await gateway.uploadFeedMedia(file, {
            keepOriginal,
            altText: altText.trim() || `Video shared by ${profile.displayName}`,
            caption: caption.trim(),
            onProgress: ({ phase, fraction }) => {
              if (mounted.current) setProgress(`${phase === "hashing" ? "Checking" : "Uploading"} ${Math.round(fraction * 100)}%`);
            },
          });
          videoList.current = [...videoList.current, asset];
          draftStore.saveDraft(mediaKey, { ...draftStore.readDraft(mediaKey), attachments: videoList.current });
          if (mounted.current) {
            setVideos(videoList.current);
            setCaption("");
            setAltText("");
            setKeepOriginal(false);
          }
        } else {
          const tooBig = oversizeError(file, videoOn);
          if (tooBig) throw new Error(tooBig);
          const controller = new AbortController();
          abort.current = controller;
          const attachment = await gateway.uploadFeedAttachment(file, {
            townId: state.town.id,
            signal: controller.signal,
            onProgress: (percent) => mounted.current && setProgress(`${file.name} · ${percent}%`),
          });
          attachmentList.current = [...attachmentList.current, attachment];
          draftStore.saveDraft(draftKey, { ...draftStore.readDraft(draftKey), attachments: attachmentList.current });
          if (mounted.current) setAttachments(attachmentList.current);
        }
        const left = draftStore.pendingFiles(draftKey).filter((pending) => pending !== file);
        draftStore.setPendingFiles(draftKey, left);
        if (mounted.current) setPendingCount(left.length);
        if (!mounted.current) break;
      }
    } catch (failure) {
      if (mounted.current) setComposerError(failureText(failure, "That file could not be attached"));
    } finally {
      abort.current = null;
      if (mounted.current) {
        setUploading(false);
        setProgress("");
        if (fileInput.current) fileInput.current.value = "";
      }
    }
  };

  const removeAttachment = (id: string) => {
    gateway.discardFeedAttachment(id).catch(() => undefined);
    attachmentList.current = attachmentList.current.filter((entry) => entry.id !== id);
    setAttachments(attachmentList.current);
  };
  const removeVideo = (id: string) => {
    gateway.discardFeedMedia(id).catch(() => undefined);
    videoList.current = videoList.current.filter((entry) => entry.id !== id);
    setVideos(videoList.current);
  };

  const submitPost = async () => {
    if ((!text.trim() && attachments.length === 0 && videos.length === 0) || uploading || postingGuard.current) return;
    const cleanChoices = pollChoices(choices);
    if (isPoll && cleanChoices.length < 2) {
      setComposerError("Add at least two poll choices");
      return;
    }
    // The plain-message path carries no videos: refuse rather than drop them.
    if (!selected && videos.length > 0) {
      setComposerError(VIDEOS_NEED_POST_TYPE);
      return;
    }
    setComposerError("");
    postingGuard.current = true;
    setPosting(true);
    const attachmentIds = attachments.map((entry) => entry.id);
    const videoIds = videos.map((entry) => entry.id);
    const requestId = draftStore.draftRequestId(draftKey, postPayload(text, templateId, cleanChoices, multipleChoice, attachmentIds, videoIds));
    try {
      if (selected) {
        await gateway.createFeedPost({
          requestId,
          body: text,
          templateId: selected.id,
          attachmentIds,
          mediaAssetIds: videoIds,
          ...(isPoll ? { poll: { options: cleanChoices, multipleChoice } } : {}),
        });
      } else {
        await gateway.postMessage(text, "message", attachmentIds, requestId);
      }
      attachmentList.current = [];
      videoList.current = [];
      setText("");
      setAttachments([]);
      setVideos([]);
      setChoices(["", ""]);
      setMultipleChoice(false);
      try {
        localStorage.removeItem(draftKey);
      } catch {
        // ignored
      }
      draftStore.clearDraft(draftKey);
      draftStore.clearDraft(mediaKey);
      await loadJournal("journal");
    } catch (failure) {
      if (mounted.current) setComposerError(failureText(failure, "Quillora could not post that yet"));
    } finally {
      postingGuard.current = false;
      if (mounted.current) setPosting(false);
    }
  };

  const shown = useMemo(() => page.items.filter((post) => matchesSearch(post, query)), [page.items, query]);
  const windowed = useGrowingWindow(shown.length, `${tab}|${query}|${state.town.id}`);
  const journalV2 = page.features.journalV2;
  const needsReselect = draftStore.needsFileReselect(draftKey);
  const searchBlank = query.trim() === "";
  const empty = !searchBlank
    ? { icon: Search, title: "No posts match your search.", copy: "Try a different word in Feed tools, or clear your search." }
    : tab === "memories"
      ? { icon: Film, title: "Memories will collect here.", copy: "Save a post, publish a Moment, or finish a session recap." }
      : { icon: MessageCircle, title: "Your Town starts with one useful post.", copy: "Share what you want to play, ask a question, or start a poll." };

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
            aria-expanded={toolsOpen}
            onClick={() => setToolsOpen(true)}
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
            <button type="button" className="secondary-button" aria-label="Clear search" onClick={() => setQuery("")}>
              <X size={15} aria-hidden /> Clear
            </button>
          </div>
        ) : null}
        {tab === "journal" ? (
          expanded ? (
            <form
              className="composer card living-composer composer-expanded"
              onSubmit={(event) => {
                event.preventDefault();
                void submitPost();
              }}
            >
              <Avatar profile={profile} />
              <div className="composer-body">
                <header className="composer-heading">
                  <div>
                    <strong>Create a journal entry</strong>
                    <span>Choose what kind of conversation you want to start.</span>
                  </div>
                  <button type="button" className="icon-button small" aria-label="Close composer" onClick={() => setExpanded(false)}>
                    <X size={16} aria-hidden />
                  </button>
                </header>
                {templates.length ? (
                  <div className="template-picker template-grid">
                    {templates.map((template) => (
                      <button
                        type="button"
                        key={template.id}
                        className={template.id === templateId ? "active" : undefined}
                        aria-pressed={template.id === templateId}
                        style={{ "--template-accent": template.accent } as CSSProperties}
                        onClick={() => setTemplateId(template.id)}
                      >
                        <PostKindIcon kind={template.archetype} />
                        <strong>{template.name}</strong>
                        <small>{template.description}</small>
                      </button>
                    ))}
                  </div>
                ) : null}
                <textarea
                  value={text}
                  aria-label="Journal entry"
                  placeholder={selected?.description || `Share something with ${state.town.name}…`}
                  onChange={(event) => setText(event.target.value)}
                  onKeyDown={(event) => {
                    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                      event.preventDefault();
                      void submitPost();
                    }
                  }}
                />
                {isPoll ? (
                  <div className="poll-composer">
                    <strong>Choices</strong>
                    {choices.map((choice, index) => (
                      <div key={index} className="poll-choice">
                        <span>{index + 1}</span>
                        <input
                          value={choice}
                          maxLength={120}
                          aria-label={`Option ${index + 1}`}
                          placeholder={`Option ${index + 1}`}
                          onChange={(event) => setChoices((list) => list.map((entry, i) => (i === index ? event.target.value : entry)))}
                        />
                        {choices.length > 2 ? (
                          <button type="button" className="icon-button small" aria-label="Remove choice" onClick={() => setChoices((list) => list.filter((_, i) => i !== index))}>
                            <X size={14} aria-hidden />
                          </button>
                        ) : null}
                      </div>
                    ))}
                    <button type="button" className="secondary-button" disabled={choices.length >= 8} onClick={() => setChoices((list) => [...list, ""])}>
                      Add choice
                    </button>
                    <label>
                      <input type="checkbox" checked={multipleChoice} onChange={(event) => setMultipleChoice(event.target.checked)} /> Allow multiple choices
                    </label>
                  </div>
                ) : null}
                {videoOn && videos.length > 0 ? (
                  <div className="video-upload-details">
                    <label>
                      Video caption
                      <input value={caption} maxLength={500} placeholder="Optional context for a clip or video" onChange={(event) => setCaption(event.target.value)} />
                    </label>
                    <label>
                      Accessibility description
                      <input value={altText} maxLength={300} placeholder="What happens in the video?" onChange={(event) => setAltText(event.target.value)} />
                    </label>
                    <label className="keep-original">
                      <input type="checkbox" checked={keepOriginal} onChange={(event) => setKeepOriginal(event.target.checked)} />
                      Keep the original after processing <small>counts toward the Town’s 25 GB</small>
                    </label>
                  </div>
                ) : null}
                {attachments.length ? (
                  <ul className="composer-attachments">
                    {attachments.map((attachment) => (
                      <li key={attachment.id}>
                        <ImageIcon size={15} aria-hidden /> {attachment.fileName} <small>{formatBytes(attachment.sizeBytes)}</small>
                        <button type="button" className="icon-button small" aria-label={`Remove ${attachment.fileName}`} onClick={() => removeAttachment(attachment.id)}>
                          <X size={14} aria-hidden />
                        </button>
                      </li>
                    ))}
                  </ul>
                ) : null}
                {videos.length ? (
                  <ul className="composer-attachments composer-media">
                    {videos.map((video) => (
                      <li key={video.id}>
                        <Film size={15} aria-hidden /> {video.fileName}{" "}
                        <small>{video.state === "queued" ? "Ready to post · processing follows" : video.state}</small>
                        <button type="button" className="icon-button small" aria-label={`Remove ${video.fileName}`} onClick={() => removeVideo(video.id)}>
                          <X size={14} aria-hidden />
                        </button>
                      </li>
                    ))}
                  </ul>
                ) : null}
                {composerError ? (
                  <p className="attachment-error" role="alert">
                    {withDraftSuffix(composerError)}
                  </p>
                ) : null}
                {uploading && abort.current ? (
                  <button type="button" className="secondary-button" onClick={() => abort.current?.abort()}>
                    Cancel current upload
                  </button>
                ) : null}
                {!uploading && pendingCount > 0 && draftStore.pendingFiles(draftKey).length > 0 ? (
                  <button type="button" className="secondary-button" onClick={() => void attachFiles(draftStore.pendingFiles(draftKey))}>
                    Retry {pendingCount} file(s)
                  </button>
                ) : null}
                {needsReselect ? <p className="composer-note">Reselect your unfinished files after restart. Completed attachments are still here.</p> : null}
                {posting ? <p role="status">Posting your draft…</p> : null}
                <div className="composer-footer">
                  <input
                    ref={fileInput}
                    type="file"
                    multiple
                    hidden
                    aria-label="Choose feed attachments"
                    accept={videoOn ? `${FEED_ACCEPT},video/mp4,video/webm` : FEED_ACCEPT}
                    onChange={(event) => void attachFiles(Array.from(event.target.files ?? []))}
                  />
                  <button
                    type="button"
                    className="secondary-button composer-attach"
                    disabled={uploading || attachments.length + videos.length >= 4}
                    onClick={() => fileInput.current?.click()}
                  >
                    {uploading ? <Loader2 className="spin" size={16} aria-hidden /> : <Paperclip size={16} aria-hidden />}
                    {uploading ? progress || "Attaching…" : "Attach"}
                  </button>
                  <span className="composer-hint">@mention · private · Ctrl + Enter</span>
                  <button type="submit" className="primary-button" disabled={uploading || (!text.trim() && attachments.length === 0 && videos.length === 0)}>
                    Post
                  </button>
                </div>
              </div>
            </form>
          ) : (
            <button type="button" className="composer-collapsed card" onClick={() => setExpanded(true)}>
              <Avatar profile={profile} />
              <span>Share something with {state.town.name}…</span>
              <Plus size={18} aria-hidden />
            </button>
          )
        ) : null}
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
              {dividerBefore(shown, index, page.unreadAfter) ? <p className="unread-divider">Last time you were here</p> : null}
              <FeedPostCard
                post={post}
                state={state}
                gateway={gateway}
                journalV2={journalV2}
                bridgesEnabled={page.features.bridges}
                refresh={refresh}
                openThread={() => setThreadPost(post)}
              />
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
          <button type="button" className="secondary-button load-older" onClick={loadOlder}>
            Load older journal entries
          </button>
        ) : shown.length ? (
          <p className="caught-up">
            <CheckCircle2 size={15} aria-hidden /> You’re caught up.
          </p>
        ) : null}
      </section>
      {toolsOpen ? (
        <Sheet title="Feed tools" onClose={() => setToolsOpen(false)}>
          <div className="feed-tools-sheet">
            <label className="feed-search">
              <span>
                <Search size={15} aria-hidden /> Search this Town
              </span>
              <input value={query} aria-label="Search this Town" placeholder="Search this Town…" onChange={(event) => setQuery(event.target.value)} />
            </label>
            <nav className="feed-tool-views" aria-label="Feed views">
              {(journalV2 ? (["journal", "memories"] as const) : (["journal"] as const)).map((which) => (
                <button
                  type="button"
                  key={which}
                  aria-pressed={tab === which}
                  onClick={() => {
                    setTab(which);
                    setToolsOpen(false);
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
                setToolsOpen(false);
                void gateway.navigate("events");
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
                      setToolsOpen(false);
                      setThreadPost(post);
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
                        setToolsOpen(false);
                        setThreadPost(post);
                      }}
                    >
                      <MessageCircle size={14} aria-hidden /> {post.body.slice(0, 90)} <small>{countOf(post.replyCount || post.replies.length, "reply", "replies")}</small>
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
                  setToolsOpen(false);
                  setManagerOpen(true);
                }}
              >
                Manage post types
              </button>
            ) : null}
            <details className="feed-tool-details">
              <summary>Privacy &amp; storage</summary>
              <p className="feed-principle">
                <strong>Your Town stays private.</strong> No public discovery, ads, follower counts, engagement ranking, or recommendation feed.
              </p>
              {journalV2 ? (
                <div className="media-quota card">
                  <p className="eyebrow">FEED MEDIA</p>
                  <strong>{formatBytes(page.quota.usedBytes)}</strong> <span>of {formatBytes(page.quota.limitBytes)}</span>
                  <div className="quota-bar">
                    <i style={{ width: `${Math.min(100, (page.quota.usedBytes / Math.max(1, page.quota.limitBytes)) * 100)}%` }} />
                  </div>
                  <small>Published media is never silently deleted.</small>
                </div>
              ) : (
                <p>Classic journal mode · posting, replies, reactions, and attachments are available.</p>
              )}
            </details>
          </div>
        </Sheet>
      ) : null}
      {managerOpen ? (
        <PostTypeEditor
          gateway={gateway}
          templates={page.templates}
          onClose={() => setManagerOpen(false)}
          onSaved={async () => {
            await loadJournal("journal");
            setManagerOpen(false);
          }}
        />
      ) : null}
      {threadPost ? (
        <FeedThreadPanel post={threadPost} state={state} gateway={gateway} onClose={() => setThreadPost(null)} onChanged={() => void refresh()} />
      ) : null}
    </div>
  );
}

function ThreadButton({ post, line, onOpen }: { post: FeedPost; line: string; onOpen: () => void }) {
  return (
    <button type="button" onClick={onOpen}>
      <PostKindIcon kind={post.kind} /> <strong>{post.template?.name ?? postKindLabel(post.kind)}</strong> {post.body.slice(0, 90)}
      {line ? <small> {line}</small> : null}
    </button>
  );
}

