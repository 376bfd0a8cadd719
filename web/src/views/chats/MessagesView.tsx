// Chats: the member's private two-person conversations. A list, one paged conversation, a composer with
// up to four images whose text, uploads and request id are kept per conversation in the draft store.
import {
  ArrowDown,
  ArrowLeft,
  ImageIcon,
  ImagePlus,
  Loader2,
  Lock,
  MessageCircle,
  Plus,
  Search,
  User,
  Users,
  X,
} from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import type { DirectContact, DirectConversation, DirectMessage, FileAttachment } from "../../community/records";
import { draftStore } from "../../drafts/draftStore";
import { clearDirectDestination, failureText, pendingDirectConversation, type ViewGateway } from "../../gateway";
import { EmptyState, Sheet, relativeTime, safeImageUrl } from "../../kit";
import type { ViewProps } from "../shared/types";
import { WINDOW_STEP } from "../shared/windowing";
import {
  DIRECT_TEXT_LIMIT,
  IMAGE_UNAVAILABLE,
  chatCount,
  directDraftScope,
  enterSends,
  isNarrow,
  messageTime,
  pickImages,
  safeDirectImage,
} from "./rules";
import "./chats.css";
import { useFocusLayout } from "../../kit/focusLayout";

export function DirectAvatar({ contact, small = false }: { contact: DirectContact; small?: boolean }) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const checked = safeImageUrl(contact.avatarUrl);
  const url = checked !== failedUrl ? checked : null;
  return (
    <span className={small ? "direct-avatar small" : "direct-avatar"} aria-hidden style={{ "--direct-accent": contact.accent } as CSSProperties}>
      {url ? (
        <img src={url} alt="" loading="lazy" decoding="async" referrerPolicy="no-referrer" onError={() => setFailedUrl(url)} />
      ) : (
        contact.initials || contact.displayName.slice(0, 2).toUpperCase()
      )}
    </span>
  );
}

export function DirectAttachmentView({ conversationId, attachment, gateway }: { conversationId: string; attachment: FileAttachment; gateway: ViewGateway }) {
  const [state, setState] = useState<{ url: string | null; failed: boolean }>({ url: null, failed: false });
  useEffect(() => {
    let alive = true;
    let made: string | null = null;
    gateway.getDirectAttachment(conversationId, attachment.id).then(
      (blob) => {
        if (!alive) return;
        const safe = safeDirectImage(blob, attachment.contentType);
        if (!safe) return setState({ url: null, failed: true });
        made = URL.createObjectURL(safe);
        setState({ url: made, failed: false });
      },
      () => alive && setState({ url: null, failed: true }),
    );
    return () => {
      alive = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [conversationId, attachment.id, attachment.contentType, gateway]);
  if (state.failed) return <span className="direct-media-failed">{IMAGE_UNAVAILABLE}</span>;
  if (!state.url) {
    return (
      <span className="direct-media-loading">
        <Loader2 className="spin" size={15} aria-hidden /> Loading image…
      </span>
    );
  }
  return (
    <a className="direct-media" href={state.url} target="_blank" rel="noreferrer noopener" title={`Open ${attachment.fileName}`}>
      <img src={state.url} alt={attachment.fileName} loading="lazy" />
    </a>
  );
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

export default function MessagesView({ state, gateway }: ViewProps) {
  const narrow = useNarrow(state.uiScale);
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

  // Long conversations draw their newest rows and grow upward as the member scrolls near the top,
  // keeping the rows in view where they were.
  const [shownCount, setShownCount] = useState(WINDOW_STEP);
  const scroller = useRef<HTMLDivElement>(null);
  const heightBefore = useRef<number | null>(null);
  useEffect(() => setShownCount(WINDOW_STEP), [selected]);
  useLayoutEffect(() => {
    const node = scroller.current;
    if (!node || heightBefore.current === null) return;
    node.scrollTop += node.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  }, [shownCount]);
  const onThreadScroll = () => {
    const node = scroller.current;
    if (!node || node.scrollTop > 300 || shownCount >= messages.length || heightBefore.current !== null) return;
    heightBefore.current = node.scrollHeight;
    setShownCount((count) => count + WINDOW_STEP);
  };

  const scope = directDraftScope(state.currentProfileId, selected);
  const unread = state.directUnreadCount;

  // The list: on mount and when the unread count or the layout changes.
  useEffect(() => {
    const mine = ++listRun.current;
    setListLoading(true);
    gateway.listDirectConversations().then(
      (list) => {
        if (mine !== listRun.current) return;
        setConversations(list);
        setSelected((current) => (current && list.some((entry) => entry.id === current) ? current : narrow ? null : list[0]?.id ?? null));
        setListLoading(false);
      },
      (failure) => {
        if (mine !== listRun.current) return;
        setError(failureText(failure, "Private chats could not load"));
        setListLoading(false);
      },
    );
  }, [gateway, unread, narrow]);

  // The open conversation.
  useEffect(() => {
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
        setMessages(page.items);
        setCursor(page.nextBefore);
        setMore(page.hasMore);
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

  const openContact = async (contact: DirectContact) => {
    if (!contact.canMessage) return;
    setError("");
    try {
      const conversation = await gateway.openDirectConversation(contact.id);
      setConversations((list) => [conversation, ...list.filter((entry) => entry.id !== conversation.id)]);
      setSelected(conversation.id);
      setNewChatOpen(false);
      setQuery("");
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
        list.map((entry) => (entry.id === conversation ? { ...entry, lastMessage: message, updatedAt: message.createdAt } : entry)),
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
            attachments: [...(draft.attachments as FileAttachment[]).filter((entry) => entry.id !== attachment.id), attachment],
          });
          draftStore.setPendingFiles(noted, draftStore.pendingFiles(noted).filter((pending) => pending !== file));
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
  const contact = conversation?.participant;
  const visible = messages.slice(Math.max(0, messages.length - shownCount));
  const pending = draftStore.pendingFiles(scope);
  const hideList = narrow && selected !== null;
  useFocusLayout(hideList);
  const sharedTowns = (entry: DirectContact) => (entry.sharedTownNames.length ? entry.sharedTownNames.join(" · ") : "No active shared Town");

  return (
    <div className="messages-view view-stack" data-thread={selected ? "true" : "false"} data-narrow={narrow ? "true" : "false"}>
      <header className="messages-heading" hidden={hideList}>
        <div>
          <h2>Chats</h2>
          <p>Private conversations</p>
        </div>
        <button type="button" className="primary-button large" onClick={() => setNewChatOpen(true)}>
          <Plus size={18} aria-hidden /> New chat
        </button>
      </header>
      {error ? (
        <div className="direct-error" role="alert">
          {error}
          <button type="button" className="secondary-button" onClick={() => setError("")}>
            Dismiss
          </button>
        </div>
      ) : null}
      <div className="messages-shell card">
        <aside className="conversation-list" aria-label="Private conversations" hidden={hideList}>
          <header>
            <MessageCircle size={16} aria-hidden /> <strong>Messages</strong> <span>{chatCount(conversations.length)}</span>
          </header>
          {listLoading && conversations.length === 0 ? (
            <p className="direct-loading">
              <Loader2 className="spin" size={15} aria-hidden /> Loading chats…
            </p>
          ) : conversations.length === 0 ? (
            <div className="conversation-empty">
              <strong>No private chats yet</strong>
              <span>Choose New chat to reach someone from your Town.</span>
            </div>
          ) : (
            <div className="conversation-items">
              {conversations.map((entry) => (
                <button
                  type="button"
                  key={entry.id}
                  className={entry.id === selected ? "active" : undefined}
                  onClick={(event) => select(entry.id, event.currentTarget)}
                >
                  <DirectAvatar contact={entry.participant} />
                  <span className="conversation-copy">
                    <strong>{entry.participant.displayName}</strong>
                    <span>{entry.lastMessage?.body || (entry.lastMessage?.attachments.length ? "Shared an image" : "Open a private chat")}</span>
                  </span>
                  <small>{entry.lastMessage ? relativeTime(entry.lastMessage.createdAt) : "New chat"}</small>
                  {entry.unreadCount > 0 ? <b className="unread-badge">{entry.unreadCount}</b> : null}
                </button>
              ))}
            </div>
          )}
        </aside>
        <div className="direct-thread" hidden={narrow && !selected}>
          {conversation && contact ? (
            <>
              <header className="direct-thread-header">
                <DirectAvatar contact={contact} />
                <div>
                  <strong>{contact.displayName}</strong>
                  <span>{narrow ? "Private conversation" : `@${contact.handle} · ${sharedTowns(contact)}`}</span>
                </div>
                <button type="button" className="direct-profile-button secondary-button" aria-label="View profile" onClick={() => setProfileOpen(true)}>
                  <User size={16} aria-hidden /> <span>Profile</span>
                </button>
                <span className="direct-privacy">
                  <Lock size={13} aria-hidden /> Participant-only
                </span>
              </header>
              <p className="direct-thread-notice">
                <Lock size={12} aria-hidden /> Visible only to this conversation’s participants. Town roles do not grant access.
              </p>
              <div className="direct-message-scroll" ref={scroller} onScroll={onThreadScroll}>
                {more ? (
                  <button type="button" className="load-older secondary-button" disabled={olderLoading} onClick={() => void loadEarlier()}>
                    {olderLoading ? <Loader2 className="spin" size={15} aria-hidden /> : <ArrowDown size={15} aria-hidden />} Load earlier messages
                  </button>
                ) : null}
                {messagesLoading && messages.length === 0 ? (
                  <p className="direct-loading">
                    <Loader2 className="spin" size={15} aria-hidden /> Opening conversation…
                  </p>
                ) : messages.length === 0 ? (
                  <div className="direct-day-zero">
                    <strong>Start the conversation</strong>
                    <span>Keep it simple. Say hi, make a plan, or send the “you joining?” message.</span>
                  </div>
                ) : (
                  visible.map((message) => {
                    const mine = message.senderId === state.currentProfileId;
                    return (
                      <article key={message.id} className={`direct-message ${mine ? "mine" : "theirs"}`}>
                        {mine ? null : <DirectAvatar contact={contact} small />}
                        <div className="direct-bubble-column">
                          <div className="direct-bubble">
                            {message.attachments.length ? (
                              <div className="direct-media-grid">
                                {message.attachments.map((attachment) => (
                                  <DirectAttachmentView key={attachment.id} conversationId={conversation.id} attachment={attachment} gateway={gateway} />
                                ))}
                              </div>
                            ) : null}
                            {message.body ? <p>{message.body}</p> : null}
                          </div>
                          <time dateTime={message.createdAt}>{messageTime(message.createdAt)}</time>
                        </div>
                      </article>
                    );
                  })
                )}
                <div ref={endMarker} />
              </div>
              {conversation.canMessage ? (
                <form
                  className="direct-composer"
                  onSubmit={(event) => {
                    event.preventDefault();
                    void submit();
                  }}
                >
                  <input
                    ref={fileInput}
                    type="file"
                    hidden
                    multiple
                    aria-label="Choose images"
                    accept="image/png,image/jpeg,image/webp,image/gif"
                    onChange={(event) => void attachImages(Array.from(event.target.files ?? []))}
                  />
                  {attachments.length ? (
                    <ul className="direct-pending-media">
                      {attachments.map((attachment) => (
                        <li key={attachment.id}>
                          <ImageIcon size={14} aria-hidden /> {attachment.fileName}
                          <button type="button" className="icon-button small" aria-label={`Remove ${attachment.fileName}`} onClick={() => removeImage(attachment.id)}>
                            <X size={14} aria-hidden />
                          </button>
                        </li>
                      ))}
                    </ul>
                  ) : null}
                  <textarea
                    rows={2}
                    maxLength={DIRECT_TEXT_LIMIT}
                    value={text}
                    aria-label={`Message ${contact.displayName}`}
                    placeholder={`Message ${contact.displayName}`}
                    onChange={(event) => setText(event.target.value)}
                    onKeyDown={(event) => {
                      if (enterSends({ key: event.key, shiftKey: event.shiftKey, isComposing: event.nativeEvent.isComposing }, narrow)) {
                        event.preventDefault();
                        void submit();
                      }
                    }}
                    onPaste={(event) => {
                      const files = Array.from(event.clipboardData?.items ?? [])
                        .filter((item) => item.kind === "file" && item.type.startsWith("image/"))
                        .map((item) => item.getAsFile())
                        .filter((entry): entry is File => entry !== null);
                      if (files.length === 0) return;
                      event.preventDefault();
                      void attachImages(files);
                    }}
                  />
                  {uploading ? (
                    <p role="status" className="direct-upload-status">
                      {progress || "Preparing upload…"}
                      <button type="button" className="secondary-button" onClick={() => abort.current?.abort()}>
                        Cancel upload
                      </button>
                    </p>
                  ) : pending.length ? (
                    <button type="button" className="secondary-button" onClick={() => void attachImages(pending)}>
                      Retry {pending.length} unsent file(s)
                    </button>
                  ) : null}
                  {draftStore.needsFileReselect(scope) ? <p className="direct-reselect">Unfinished uploads need their files selected again after restart.</p> : null}
                  <div className="direct-composer-footer">
                    <span className="direct-keyboard-hint">
                      {text ? `${text.length}/4000 · Enter sends · Shift + Enter adds a line` : "Enter to send · Shift + Enter for a new line · paste images here"}
                    </span>
                    <div className="direct-composer-actions">
                      {narrow ? (
                        <button type="button" className="secondary-button" aria-label="Back to chats" onClick={backToChats}>
                          <ArrowLeft size={16} aria-hidden /> Chats
                        </button>
                      ) : null}
                      <button
                        type="button"
                        className="secondary-button"
                        disabled={uploading || attachments.length >= 4}
                        onClick={() => fileInput.current?.click()}
                      >
                        {uploading ? <Loader2 className="spin" size={16} aria-hidden /> : <ImagePlus size={16} aria-hidden />}
                        {narrow ? "Attach" : "GIF / meme"}
                      </button>
                      <button type="submit" className="primary-button" disabled={sending || uploading || (!text.trim() && attachments.length === 0)}>
                        {sending ? <Loader2 className="spin" size={16} aria-hidden /> : null}
                        Send
                      </button>
                    </div>
                  </div>
                </form>
              ) : (
                <div className="direct-boundary">
                  {narrow ? (
                    <button type="button" className="secondary-button" aria-label="Back to chats" onClick={backToChats}>
                      <ArrowLeft size={16} aria-hidden /> Chats
                    </button>
                  ) : null}
                  <Lock size={16} aria-hidden />
                  <div>
                    <strong>Sending is paused</strong>
                    <span>You no longer share an active Town, or one of you set a block boundary. Existing history stays available.</span>
                  </div>
                </div>
              )}
            </>
          ) : (
            <EmptyState
              icon={MessageCircle}
              title="Choose a conversation"
              copy="Private chats stay between their two participants."
              action={
                narrow && selected ? (
                  <button type="button" className="secondary-button" aria-label="Back to chats" onClick={backToChats}>
                    <ArrowLeft size={16} aria-hidden /> Chats
                  </button>
                ) : (
                  <button type="button" className="primary-button" onClick={() => setNewChatOpen(true)}>
                    <Plus size={16} aria-hidden /> New chat
                  </button>
                )
              }
            />
          )}
        </div>
      </div>
      {newChatOpen ? (
        <Sheet
          title="New chat"
          onClose={() => {
            setNewChatOpen(false);
            setQuery("");
          }}
        >
          <label className="direct-contact-search">
            <Search size={16} aria-hidden />
            <input value={query} aria-label="Search people" placeholder="Search people from your Towns" onChange={(event) => setQuery(event.target.value)} />
          </label>
          {contacts.length ? (
            <div className="direct-contact-list">
              {contacts.map((entry) => (
                <button type="button" key={entry.id} disabled={!entry.canMessage} onClick={() => void openContact(entry)}>
                  <DirectAvatar contact={entry} />
                  <span>
                    <strong>{entry.displayName}</strong>
                    <small>
                      @{entry.handle} · {sharedTowns(entry)}
                    </small>
                  </span>
                  {entry.canMessage ? <MessageCircle size={16} aria-hidden /> : <Lock size={16} aria-hidden />}
                </button>
              ))}
            </div>
          ) : (
            <div className="direct-contact-empty">
              <Users size={18} aria-hidden />
              <strong>No people found</strong>
              <span>DMs are available to people who share an active private Town.</span>
            </div>
          )}
        </Sheet>
      ) : null}
      {profileOpen && contact ? (
        <Sheet title={contact.displayName} onClose={() => setProfileOpen(false)}>
          <div className="direct-profile-card">
            <DirectAvatar contact={contact} />
            <strong>{contact.displayName}</strong>
            <span>{contact.sharedTownNames.join(" · ")}</span>
          </div>
          <div className="direct-profile-detail">
            <p className="eyebrow">ABOUT</p>
            <p>{contact.bio || "This member has not written a bio yet."}</p>
          </div>
          <div className="direct-profile-detail">
            <p className="eyebrow">FAVORITE GAMES</p>
            <p>{contact.favoriteGames || "No favorite games listed yet."}</p>
          </div>
        </Sheet>
      ) : null}
    </div>
  );
}
