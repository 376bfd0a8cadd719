// Chats: the member's private two-person conversations. A list, one paged conversation, a composer with
// up to four images whose text, uploads and request id are kept per conversation in the draft store.
// State and effects live in `useChats`; this module lays the panels out.
import { MessageCircle, Plus } from "lucide-react";
import { EmptyState } from "../../kit";
import { useFocusLayout } from "../../kit/focusLayout";
import type { ViewProps } from "../shared/types";
import { ContactProfileSheet, NewChatSheet } from "./ChatSheets";
import { ConversationList } from "./ConversationList";
import { BackToChats } from "./DirectComposer";
import { DirectThread } from "./DirectThread";
import { useChats } from "./useChats";
import "./chats.css";

export default function MessagesView({ state, gateway }: ViewProps) {
  const chats = useChats({
    gateway,
    currentProfileId: state.currentProfileId,
    unread: state.directUnreadCount,
    uiScale: state.uiScale,
  });
  const { narrow, selected, conversation } = chats;
  const contact = conversation?.participant;
  const hideList = narrow && selected !== null;
  useFocusLayout(hideList);

  return (
    <div
      className="messages-view view-stack"
      data-thread={selected ? "true" : "false"}
      data-narrow={narrow ? "true" : "false"}
    >
      <header className="messages-heading" hidden={hideList}>
        <div>
          <h2>Chats</h2>
          <p>Private conversations</p>
        </div>
        <button type="button" className="primary-button large" onClick={chats.newChat.show}>
          <Plus size={18} aria-hidden /> New chat
        </button>
      </header>
      {chats.error ? (
        <div className="direct-error" role="alert">
          {chats.error}
          <button type="button" className="secondary-button" onClick={chats.dismissError}>
            Dismiss
          </button>
        </div>
      ) : null}
      <div className="messages-shell card">
        <ConversationList
          conversations={chats.conversations}
          selected={selected}
          loading={chats.listLoading}
          hidden={hideList}
          onSelect={chats.select}
        />
        <div className="direct-thread" hidden={narrow && !selected}>
          {conversation && contact ? (
            <DirectThread
              chats={chats}
              conversation={conversation}
              contact={contact}
              currentProfileId={state.currentProfileId}
              gateway={gateway}
            />
          ) : (
            <EmptyState
              icon={MessageCircle}
              title="Choose a conversation"
              copy="Private chats stay between their two participants."
              action={
                narrow && selected ? (
                  <BackToChats onBack={chats.backToChats} />
                ) : (
                  <button type="button" className="primary-button" onClick={chats.newChat.show}>
                    <Plus size={16} aria-hidden /> New chat
                  </button>
                )
              }
            />
          )}
        </div>
      </div>
      {chats.newChat.open ? <NewChatSheet newChat={chats.newChat} /> : null}
      {chats.profile.open && contact ? <ContactProfileSheet contact={contact} onClose={chats.profile.close} /> : null}
    </div>
  );
}
