// The Feed hooks: `useFeed` loads the Town journal (newest first, Memories, older pages, the Tonight
// destination) and holds the sheets and the search; `useFeedComposer` holds the composer: text, post type,
// poll choices, attachments and videos, kept under the journal's draft key, and their upload and posting.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { FeedJournalPage, FeedPost, FileAttachment, MediaAsset } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import { draftStore } from "../../drafts/draftStore";
import { failureText, takeFeedDestination, type GatewayState, type ViewGateway } from "../../gateway";
import { useMounted } from "../../kit";
import { useGrowingWindow } from "../shared/windowing";
import {
  VIDEOS_NEED_POST_TYPE,
  classicPage,
  composerTemplates,
  feedDigest,
  isFeedVideo,
  matchesSearch,
  oversizeError,
  pollChoices,
  postPayload,
  profileFor,
  uploadBatch,
} from "./rules";

export type FeedTab = "journal" | "memories";

function readStoredText(key: string): string {
  try {
    return localStorage.getItem(key) ?? "";
  } catch {
    return "";
  }
}

interface ComposerInput {
  draftKey: string;
  state: GatewayState;
  gateway: ViewGateway;
  page: FeedJournalPage;
  templateId: string;
  setTemplateId: (id: string) => void;
  onPosted: () => Promise<void>;
}

export function useFeedComposer({
  draftKey,
  state,
  gateway,
  page,
  templateId,
  setTemplateId,
  onPosted,
}: ComposerInput) {
  const mediaKey = `${draftKey}:media`;
  const townId = state.town.id;
  const [text, setText] = useState(() => readStoredText(draftKey));
  const [choices, setChoices] = useState(["", ""]);
  const [multipleChoice, setMultipleChoice] = useState(false);
  const [attachments, setAttachments] = useState<FileAttachment[]>(
    () => draftStore.readDraft(draftKey).attachments as FileAttachment[],
  );
  const [videos, setVideos] = useState<MediaAsset[]>(() => draftStore.readDraft(mediaKey).attachments as MediaAsset[]);
  const [caption, setCaption] = useState("");
  const [altText, setAltText] = useState("");
  const [keepOriginal, setKeepOriginal] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [progress, setProgress] = useState("");
  const [posting, setPosting] = useState(false);
  const [composerError, setComposerError] = useState("");
  const [expanded, setExpanded] = useState(() => readStoredText(draftKey).trim() !== "");
  const [pendingCount, setPendingCount] = useState(() => draftStore.pendingFiles(draftKey).length);

  const mounted = useMounted();
  const postingGuard = useRef(false);
  const attachmentList = useRef(attachments);
  const videoList = useRef(videos);
  const abort = useRef<AbortController | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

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

  const profile = profileFor(state, state.currentProfileId);
  const videoOn = page.features.video;
  const templates = composerTemplates(page.templates, hasPermission(state, "manage_feed_templates"));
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
              if (mounted.current)
                setProgress(`${phase === "hashing" ? "Checking" : "Uploading"} ${Math.round(fraction * 100)}%`);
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
            townId,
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
    const requestId = draftStore.draftRequestId(
      draftKey,
      postPayload(text, templateId, cleanChoices, multipleChoice, attachmentIds, videoIds),
    );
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
      await onPosted();
    } catch (failure) {
      if (mounted.current) setComposerError(failureText(failure, "Quillora could not post that yet"));
    } finally {
      postingGuard.current = false;
      if (mounted.current) setPosting(false);
    }
  };

  return {
    profile,
    templates,
    templateId,
    setTemplateId,
    selected,
    isPoll,
    videoOn,
    text,
    setText,
    choices,
    setChoices,
    multipleChoice,
    setMultipleChoice,
    attachments,
    videos,
    caption,
    setCaption,
    altText,
    setAltText,
    keepOriginal,
    setKeepOriginal,
    uploading,
    progress,
    posting,
    error: composerError,
    setError: setComposerError,
    expanded,
    setExpanded,
    pendingCount,
    pendingFiles: () => draftStore.pendingFiles(draftKey),
    needsReselect: draftStore.needsFileReselect(draftKey),
    fileInput,
    canCancelUpload: uploading && abort.current !== null,
    cancelUpload: () => abort.current?.abort(),
    attachFiles,
    removeAttachment,
    removeVideo,
    submitPost,
  };
}

export type FeedComposer = ReturnType<typeof useFeedComposer>;

export function useFeed({ draftKey, state, gateway }: { draftKey: string; state: GatewayState; gateway: ViewGateway }) {
  const [page, setPage] = useState<FeedJournalPage>(() => classicPage(state, false));
  const [tab, setTab] = useState<FeedTab>("journal");
  const [loadError, setLoadError] = useState("");
  const [query, setQuery] = useState("");
  const [templateId, setTemplateId] = useState("");
  const [toolsOpen, setToolsOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);
  const [threadPost, setThreadPost] = useState<FeedPost | null>(null);

  const mounted = useMounted();
  const loadRun = useRef(0);
  const classic = useRef(() => classicPage(state, true));
  classic.current = () => classicPage(state, true);

  const loadJournal = useCallback(
    async (which: FeedTab) => {
      const mine = ++loadRun.current;
      try {
        const next = await gateway.loadFeedJournal(undefined, which === "memories");
        if (mine !== loadRun.current || !mounted.current) return;
        // Drawn before the next frame: the local page shown first is replaced without a paint of its own.
        flushSync(() => {
          setPage(next);
          setLoadError("");
          setTemplateId((selected) => selected || next.templates[0]?.id || "");
        });
        if (which === "journal" && next.features.journalV2 && next.items[0]) {
          gateway.setFeedRead(next.items[0].createdAt).catch(() => undefined);
        }
      } catch (failure) {
        if (mine !== loadRun.current || !mounted.current) return;
        setLoadError(failureText(failure, "The Town journal could not be loaded"));
        setPage(classic.current());
      }
    },
    [gateway, mounted],
  );
  const refresh = useCallback(() => loadJournal(tab), [loadJournal, tab]);

  // Reload when the tab or the Town's posts change in content; a fresh copy of the same posts is no change.
  const digest = useMemo(() => feedDigest(state.town.feed), [state.town.feed]);
  useLayoutEffect(() => {
    void loadJournal(tab);
  }, [loadJournal, tab, state.town.id, digest]);

  const loadOlder = () => {
    if (!page.nextBefore) return;
    const mine = loadRun.current;
    void gateway.loadFeedJournal(page.nextBefore, tab === "memories").then((next) => {
      if (mine !== loadRun.current || !mounted.current) return;
      setPage((shown) => ({
        ...shown,
        items: [...shown.items, ...next.items],
        nextBefore: next.nextBefore,
        hasMore: next.hasMore,
        unreadAfter: next.unreadAfter,
      }));
    });
  };

  const composer = useFeedComposer({
    draftKey,
    state,
    gateway,
    page,
    templateId,
    setTemplateId,
    onPosted: () => loadJournal("journal"),
  });
  const showError = composer.setError;

  // Tonight's destination: open the remembered post's conversation.
  useEffect(() => {
    const open = () => {
      const postId = takeFeedDestination(state.town.id);
      if (!postId) return;
      gateway.loadFeedThread(postId).then(
        (thread) => mounted.current && setThreadPost(thread.post),
        (failure) => mounted.current && showError(failureText(failure, "Conversation unavailable")),
      );
    };
    open();
    window.addEventListener("quillora:feed-destination", open);
    return () => window.removeEventListener("quillora:feed-destination", open);
  }, [gateway, state.town.id, mounted, showError]);

  const shown = useMemo(() => page.items.filter((post) => matchesSearch(post, query)), [page.items, query]);
  const windowed = useGrowingWindow(shown.length, `${tab}|${query}|${state.town.id}`);

  return {
    page,
    tab,
    setTab,
    loadError,
    query,
    setQuery,
    shown,
    windowed,
    refresh,
    loadOlder,
    reloadJournal: () => loadJournal("journal"),
    composer,
    tools: { open: toolsOpen, show: () => setToolsOpen(true), close: () => setToolsOpen(false) },
    manager: { open: managerOpen, show: () => setManagerOpen(true), close: () => setManagerOpen(false) },
    thread: { post: threadPost, open: setThreadPost, close: () => setThreadPost(null) },
  };
}

export type Feed = ReturnType<typeof useFeed>;
