// The Chats hook: the conversation list, the open conversation (paged, drawn as a window that grows upward),
// the composer's text and images kept per conversation in the draft store, the contact search and the sheets.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { DirectContact, DirectConversation, DirectMessage, FileAttachment } from "../../community/records";
import { draftStore } from "../../drafts/draftStore";
import { clearDirectDestination, failureText, pendingDirectConversation, type ViewGateway } from "../../gateway";
import { WINDOW_STEP } from "../shared/windowing";
import { directDraftScope, isNarrow, pickImages } from "./rules";

/** Resolves once the next frame is painted, or at once in a hidden page, where frames wait for it to show:
 * the opened thread is drawn before its read mark's store write begins. */
function afterPaint(): Promise<void> {
  if (document.visibilityState === "hidden") return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function useNarrow(uiScale: number): boolean {
  const [narrow, setNarrow] = useState(() => isNarrow(window.innerWidth, uiScale));
  useEffect(() => {
    const update = () => setNarrow(isNarrow(window.innerWidth, uiScale));
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [uiScale]);
  return narrow;
}

/** Long conversations draw their newest rows and grow upward as the member scrolls near the top, keeping
 * the rows in view where they were. */
function useUpwardWindow(total: number, resetKey: string | null) {
  const [shownCount, setShownCount] = useState(WINDOW_STEP);
  const scroller = useRef<HTMLDivElement>(null);
  const heightBefore = useRef<number | null>(null);
  useEffect(() => setShownCount(WINDOW_STEP), [resetKey]);
  useLayoutEffect(() => {
    const node = scroller.current;
    if (!node || heightBefore.current === null) return;
    node.scrollTop += node.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  }, [shownCount]);
  const onScroll = () => {
    const node = scroller.current;
    if (!node || node.scrollTop > 300 || shownCount >= total || heightBefore.current !== null) return;
    heightBefore.current = node.scrollHeight;
    setShownCount((count) => count + WINDOW_STEP);
  };
  return { shownCount, scroller, onScroll };
}

export interface ChatsInput {
  gateway: ViewGateway;
  currentProfileId: string;
  unread: number;
  uiScale: number;
}

export function useChats({ gateway, currentProfileId, unread, uiScale }: ChatsInput) {
  const narrow = useNarrow(uiScale);
  const [conversations, setConversations] = useState<DirectConversation[]>([]);
  const [selected, setSelected] = useState<string | null>(() => pendingDirectConversation());
  const [messages, setMessages] = useState<DirectMessage[]>([]);
  const [cursor, setCursor] = useState<string | undefined>();
  const [more, setMore] = useState(false);
  const [listLoading, setListLoading] = useState(true);
  const [messagesLoading, setMessagesLoading] = useState(false);
  const [olderLoading, setOlderLoading] = useState(false);
  const [sending, setSending] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [text, setText] = useState("");
  const [attachments, setAttachments] = useState<FileAttachment[]>([]);
  const [error, setError] = useState("");
  const [newChatOpen, setNewChatOpen] = useState(false);
  const [profileOpen, setProfileOpen] = useState(false);
  const [contacts, setContacts] = useState<DirectContact[]>([]);
  const [query, setQuery] = useState("");
  const [restoredScope, setRestoredScope] = useState<string | null>(null);
  const [progress, setProgress] = useState("");

  const shown = useRef<string | null>(selected);
  shown.current = selected;
  const opener = useRef<HTMLButtonElement | null>(null);
  const abort = useRef<AbortController | null>(null);
  const endMarker = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const listRun = useRef(0);
  const openRun = useRef(0);
  const sendingGuard = useRef(false);
  const uploadingGuard = useRef(false);

  const thread = useUpwardWindow(messages.length, selected);
  const scope = directDraftScope(currentProfileId, selected);

  // The list: on mount and when the unread count or the layout changes. The loads start as the view is
  // laid out and their answers are drawn before the next frame, so the list and the open conversation
  // arrive together instead of one frame after another.
  useLayoutEffect(() => {
    const mine = ++listRun.current;
    setListLoading(true);
    gateway.listDirectConversations().then(
      (list) => {
        if (mine !== listRun.current) return;
        flushSync(() => {
          setConversations(list);
          setSelected((current) =>
            current && list.some((entry) => entry.id === current) ? current : narrow ? null : (list[0]?.id ?? null),
          );
          setListLoading(false);
        });
      },
      (failure) => {
        if (mine !== listRun.current) return;
        setError(failureText(failure, "Private chats could not load"));
        setListLoading(false);
      },
    );
  }, [gateway, unread, narrow]);

  // The open conversation.
  useLayoutEffect(() => {
    const mine = ++openRun.current;
    if (!selected) {
      setMessages([]);
      return;
    }
    setMessagesLoading(true);
    setError("");
    (async () => {
      try {
        const page = await gateway.loadDirectMessages(selected);
        if (mine !== openRun.current) return;
        flushSync(() => {
          setMessages(page.items);
          setCursor(page.nextBefore);
          setMore(page.hasMore);
        });
        await afterPaint();
        await gateway.markDirectConversationRead(selected);
        if (mine !== openRun.current) return;
        setConversations((list) => list.map((entry) => (entry.id === selected ? { ...entry, unreadCount: 0 } : entry)));
        requestAnimationFrame(() => endMarker.current?.scrollIntoView?.({ block: "end" }));
      } catch (failure) {
        if (mine === openRun.current) setError(failureText(failure, "This conversation could not load"));
      } finally {
        if (mine === openRun.current) setMessagesLoading(false);
      }
    })();
  }, [gateway, selected, unread]);

  // Tonight's destination.
  useEffect(() => {
    const take = () => {
      const id = pendingDirectConversation();
      if (!id) return;
      setSelected(id);
      clearDirectDestination();
    };
    take();
    window.addEventListener("quillora:direct-destination", take);
    return () => window.removeEventListener("quillora:direct-destination", take);
  }, []);

  // Drafts: read when the scope changes; saved only into the scope that was read.
  useEffect(() => {
    const draft = draftStore.readDraft(scope);
    setText(draft.text);
    setAttachments(draft.attachments as FileAttachment[]);
    setRestoredScope(scope);
  }, [scope]);
  useEffect(() => {
    if (!selected || restoredScope !== scope) return;
    draftStore.saveDraft(scope, { ...draftStore.readDraft(scope), text, attachments });
  }, [text, attachments, scope, restoredScope, selected]);

  // Contact search, 160 ms after the last change.
  useEffect(() => {
    if (!newChatOpen) return;
    let cancelled = false;
    const timer = window.setTimeout(() => {
      gateway.listDirectContacts(query).then(
        (list) => !cancelled && setContacts(list),
        (failure: unknown) => !cancelled && setError(failureText(failure, "People could not load")),
      );
    }, 160);
    return () => {
      cancelled = true;
      window.clearTimeout(timer);
    };
  }, [newChatOpen, query, gateway]);

  const loadEarlier = async () => {
    if (!selected || !cursor || olderLoading) return;
    const conversation = selected;
    setOlderLoading(true);
    try {
      const page = await gateway.loadDirectMessages(conversation, cursor);
      if (shown.current !== conversation) return;
      setMessages((list) => [...page.items, ...list]);
      setCursor(page.nextBefore);
      setMore(page.hasMore);
    } catch (failure) {
      setError(failureText(failure, "Earlier messages could not load"));
    } finally {
      setOlderLoading(false);
    }
  };

  const closeNewChat = () => {
    setNewChatOpen(false);
    setQuery("");
  };

  const openContact = async (contact: DirectContact) => {
    if (!contact.canMessage) return;
    setError("");
    try {
      const conversation = await gateway.openDirectConversation(contact.id);
      setConversations((list) => [conversation, ...list.filter((entry) => entry.id !== conversation.id)]);
      setSelected(conversation.id);
      closeNewChat();
    } catch (failure) {
      setError(failureText(failure, "Private chat could not open"));
    }
  };

  const select = (id: string, button: HTMLButtonElement) => {
    opener.current = button;
    if (id !== selected) {
      setProfileOpen(false);
      setSelected(id);
    }
  };

  const backToChats = () => {
    clearDirectDestination();
    setSelected(null);
    setProfileOpen(false);
    setError("");
    requestAnimationFrame(() => opener.current?.focus());
  };

  const submit = async () => {
    const body = text.trim();
    if (!selected || (!body && attachments.length === 0) || sendingGuard.current || uploadingGuard.current) return;
    const conversation = selected;
    const sentScope = scope;
    sendingGuard.current = true;
    setSending(true);
    setError("");
    const ids = attachments.map((entry) => entry.id);
    const requestId = draftStore.draftRequestId(sentScope, [body, ids]);
    try {
      const message = await gateway.sendDirectMessage(conversation, body, ids, requestId);
      draftStore.clearDraft(sentScope);
      if (shown.current === conversation) {
        setMessages((list) => [...list.filter((entry) => entry.id !== message.id), message]);
        setText("");
        setAttachments([]);
      }
      setConversations((list) =>
        list.map((entry) =>
          entry.id === conversation ? { ...entry, lastMessage: message, updatedAt: message.createdAt } : entry,
        ),
      );
      requestAnimationFrame(() => endMarker.current?.scrollIntoView?.({ behavior: "smooth", block: "end" }));
    } catch (failure) {
      setError(failureText(failure, "Message was not sent"));
    } finally {
      sendingGuard.current = false;
      setSending(false);
    }
  };

  const attachImages = useCallback(
    async (files: File[]) => {
      if (!selected || uploadingGuard.current) return;
      const conversation = selected;
      const noted = scope;
      const picked = pickImages(files, attachments.length);
      if ("error" in picked) {
        setError(picked.error);
        return;
      }
      uploadingGuard.current = true;
      setUploading(true);
      draftStore.setPendingFiles(noted, picked.files);
      setError("");
      try {
        for (const file of picked.files) {
          const controller = new AbortController();
          abort.current = controller;
          const attachment = await gateway.uploadDirectAttachment(conversation, file, {
            signal: controller.signal,
            onProgress: (percent) => setProgress(`${file.name} · ${percent}%`),
          });
          const draft = draftStore.readDraft(noted);
          draftStore.saveDraft(noted, {
            ...draft,
            attachments: [
              ...(draft.attachments as FileAttachment[]).filter((entry) => entry.id !== attachment.id),
              attachment,
            ],
          });
          draftStore.setPendingFiles(
            noted,
            draftStore.pendingFiles(noted).filter((pending) => pending !== file),
          );
          if (shown.current === conversation) {
            setAttachments((list) => [...list.filter((entry) => entry.id !== attachment.id), attachment]);
          }
        }
      } catch (failure) {
        setError(failureText(failure, "That image could not be attached"));
      } finally {
        uploadingGuard.current = false;
        setUploading(false);
        abort.current = null;
        setProgress("");
        if (fileInput.current) fileInput.current.value = "";
      }
    },
    [selected, scope, attachments.length, gateway],
  );

  const removeImage = (id: string) => {
    if (!selected) return;
    setAttachments((list) => list.filter((entry) => entry.id !== id));
    gateway.discardDirectAttachment(selected, id).catch(() => undefined);
  };

  const conversation = conversations.find((entry) => entry.id === selected);
  return {
    narrow,
    conversations,
    selected,
    conversation,
    messages,
    visible: messages.slice(Math.max(0, messages.length - thread.shownCount)),
    more,
    listLoading,
    messagesLoading,
    olderLoading,
    error,
    dismissError: () => setError(""),
    thread: { scroller: thread.scroller, onScroll: thread.onScroll, endMarker },
    composer: {
      scope,
      text,
      setText,
      attachments,
      sending,
      uploading,
      progress,
      pending: draftStore.pendingFiles(scope),
      needsReselect: draftStore.needsFileReselect(scope),
      fileInput,
      submit,
      attachImages,
      removeImage,
      cancelUpload: () => abort.current?.abort(),
    },
    newChat: {
      open: newChatOpen,
      show: () => setNewChatOpen(true),
      close: closeNewChat,
      query,
      setQuery,
      contacts,
      openContact,
    },
    profile: { open: profileOpen, show: () => setProfileOpen(true), close: () => setProfileOpen(false) },
    loadEarlier,
    select,
    backToChats,
  };
}

export type Chats = ReturnType<typeof useChats>;
export type ChatComposer = Chats["composer"];
