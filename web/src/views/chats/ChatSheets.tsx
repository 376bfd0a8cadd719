// The Chats sheets: a new chat (contact search) and the other participant's profile.
import { Lock, MessageCircle, Search, Users } from "lucide-react";
import type { DirectContact } from "../../community/records";
import { Sheet } from "../../kit";
import { DirectAvatar } from "./DirectAvatar";
import type { Chats } from "./useChats";

export const sharedTowns = (entry: DirectContact) =>
  entry.sharedTownNames.length ? entry.sharedTownNames.join(" · ") : "No active shared Town";

export function NewChatSheet({ newChat }: { newChat: Chats["newChat"] }) {
  return (
    <Sheet title="New chat" onClose={newChat.close}>
      <label className="direct-contact-search">
        <Search size={16} aria-hidden />
        <input
          value={newChat.query}
          aria-label="Search people"
          placeholder="Search people from your Towns"
          onChange={(event) => newChat.setQuery(event.target.value)}
        />
      </label>
      {newChat.contacts.length ? (
        <div className="direct-contact-list">
          {newChat.contacts.map((entry) => (
            <button
              type="button"
              key={entry.id}
              disabled={!entry.canMessage}
              onClick={() => void newChat.openContact(entry)}
            >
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
  );
}

export function ContactProfileSheet({ contact, onClose }: { contact: DirectContact; onClose: () => void }) {
  return (
    <Sheet title={contact.displayName} onClose={onClose}>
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
  );
}
