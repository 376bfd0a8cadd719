// One open conversation: its header, the privacy line, the paged messages and the composer (or the line
// that says sending is paused).
import { ArrowDown, Loader2, Lock, User } from "lucide-react";
import type { DirectContact, DirectConversation } from "../../community/records";
import type { ViewGateway } from "../../gateway";
import { FailureBoundary } from "../../kit";
import { sharedTowns } from "./ChatSheets";
import { DirectAttachmentView, DirectAvatar } from "./DirectAvatar";
import { BackToChats, DirectComposer } from "./DirectComposer";
import { messageTime } from "./rules";
import type { Chats } from "./useChats";

export function DirectThread({
  chats,
  conversation,
  contact,
  currentProfileId,
  gateway,
}: {
  chats: Chats;
  conversation: DirectConversation;
  contact: DirectContact;
  currentProfileId: string;
  gateway: ViewGateway;
}) {
  const { narrow, messages, thread } = chats;
  return (
    <>
      <header className="direct-thread-header">
        <DirectAvatar contact={contact} />
        <div>
          <strong>{contact.displayName}</strong>
          <span>{narrow ? "Private conversation" : `@${contact.handle} · ${sharedTowns(contact)}`}</span>
        </div>
        <button
          type="button"
          className="direct-profile-button secondary-button"
          aria-label="View profile"
          onClick={chats.profile.show}
        >
          <User size={16} aria-hidden /> <span>Profile</span>
        </button>
        <span className="direct-privacy">
          <Lock size={13} aria-hidden /> Participant-only
        </span>
      </header>
      <p className="direct-thread-notice">
        <Lock size={12} aria-hidden /> Visible only to this conversation’s participants. Town roles do not grant access.
      </p>
      <div className="direct-message-scroll" ref={thread.scroller} onScroll={thread.onScroll}>
        {chats.more ? (
          <button
            type="button"
            className="load-older secondary-button"
            disabled={chats.olderLoading}
            onClick={() => void chats.loadEarlier()}
          >
            {chats.olderLoading ? (
              <Loader2 className="spin" size={15} aria-hidden />
            ) : (
              <ArrowDown size={15} aria-hidden />
            )}{" "}
            Load earlier messages
          </button>
        ) : null}
        {chats.messagesLoading && messages.length === 0 ? (
          <p className="direct-loading">
            <Loader2 className="spin" size={15} aria-hidden /> Opening conversation…
          </p>
        ) : messages.length === 0 ? (
          <div className="direct-day-zero">
            <strong>Start the conversation</strong>
            <span>Keep it simple. Say hi, make a plan, or send the “you joining?” message.</span>
          </div>
        ) : (
          chats.visible.map((message) => (
            <FailureBoundary key={message.id} sentence="This message could not be shown.">
              {() => {
                const mine = message.senderId === currentProfileId;
                return (
                  <article key={message.id} className={`direct-message ${mine ? "mine" : "theirs"}`}>
                    {mine ? null : <DirectAvatar contact={contact} small />}
                    <div className="direct-bubble-column">
                      <div className="direct-bubble">
                        {message.attachments.length ? (
                          <div className="direct-media-grid">
                            {message.attachments.map((attachment) => (
                              <DirectAttachmentView
                                key={attachment.id}
                                conversationId={conversation.id}
                                attachment={attachment}
                                gateway={gateway}
                              />
                            ))}
                          </div>
                        ) : null}
                        {message.body ? <p>{message.body}</p> : null}
                      </div>
                      <time dateTime={message.createdAt}>{messageTime(message.createdAt)}</time>
                    </div>
                  </article>
                );
              }}
            </FailureBoundary>
          ))
        )}
        <div ref={thread.endMarker} />
      </div>
      {conversation.canMessage ? (
        <DirectComposer composer={chats.composer} contact={contact} narrow={narrow} onBack={chats.backToChats} />
      ) : (
        <div className="direct-boundary">
          {narrow ? <BackToChats onBack={chats.backToChats} /> : null}
          <Lock size={16} aria-hidden />
          <div>
            <strong>Sending is paused</strong>
            <span>
              You no longer share an active Town, or one of you set a block boundary. Existing history stays available.
            </span>
          </div>
        </div>
      )}
    </>
  );
}
