// The list of private conversations, newest first, with each one's last line and unread count.
import { Loader2, MessageCircle } from "lucide-react";
import type { DirectConversation } from "../../community/records";
import { relativeTime } from "../../kit";
import { DirectAvatar } from "./DirectAvatar";
import { chatCount } from "./rules";

export function ConversationList({
  conversations,
  selected,
  loading,
  hidden,
  onSelect,
}: {
  conversations: DirectConversation[];
  selected: string | null;
  loading: boolean;
  hidden: boolean;
  onSelect: (id: string, button: HTMLButtonElement) => void;
}) {
  return (
    <aside className="conversation-list" aria-label="Private conversations" hidden={hidden}>
      <header>
        <MessageCircle size={16} aria-hidden /> <strong>Messages</strong> <span>{chatCount(conversations.length)}</span>
      </header>
      {loading && conversations.length === 0 ? (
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
              onClick={(event) => onSelect(entry.id, event.currentTarget)}
            >
              <DirectAvatar contact={entry.participant} />
              <span className="conversation-copy">
                <strong>{entry.participant.displayName}</strong>
                <span>
                  {entry.lastMessage?.body ||
                    (entry.lastMessage?.attachments.length ? "Shared an image" : "Open a private chat")}
                </span>
              </span>
              <small>{entry.lastMessage ? relativeTime(entry.lastMessage.createdAt) : "New chat"}</small>
              {entry.unreadCount > 0 ? <b className="unread-badge">{entry.unreadCount}</b> : null}
            </button>
          ))}
        </div>
      )}
    </aside>
  );
}
