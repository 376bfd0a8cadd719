// Direct messages: contacts, messages, conversations and pages.

import { type FileAttachment, mapFileAttachment } from "./shared";
import { type Wire, fields, initialsOf, listOrEmpty, requiredObject, resolveAvatarUrl, setMapped, setPresent } from "./wire";

export interface DirectContact {
  id: string;
  handle: string;
  displayName: string;
  initials: string;
  accent: string;
  avatarUrl?: string;
  bio: string;
  favoriteGames: string;
  sharedTownNames: string[];
  canMessage: boolean;
}

export function mapDirectContact(wire: Wire): DirectContact {
  const contact: DirectContact = {
    ...fields(wire, ["id", "handle", "displayName", "accent", "canMessage"] as const),
    initials: initialsOf(wire.display_name),
    bio: wire.bio ?? "",
    favoriteGames: wire.favorite_games ?? "",
    sharedTownNames: wire.shared_towns,
  };
  setPresent(contact, "avatarUrl", resolveAvatarUrl(wire.avatar_url));
  return contact;
}

export interface DirectMessage {
  id: string;
  conversationId: string;
  senderId: string;
  body: string;
  attachments: FileAttachment[];
  createdAt: string;
}

export function mapDirectMessage(wire: Wire): DirectMessage {
  return {
    ...fields(wire, ["id", "conversationId", "senderId", "body", "createdAt"] as const),
    attachments: listOrEmpty(wire, "attachments").map(mapFileAttachment),
  };
}

export interface DirectConversation {
  id: string;
  participant: DirectContact;
  lastMessage?: DirectMessage;
  unreadCount: number;
  createdAt: string;
  updatedAt: string;
  canMessage: boolean;
}

export function mapDirectConversation(wire: Wire): DirectConversation {
  const conversation: DirectConversation = {
    ...fields(wire, ["id", "unreadCount", "createdAt", "updatedAt", "canMessage"] as const),
    participant: mapDirectContact(requiredObject(wire, "participant")),
  };
  setMapped(conversation, "lastMessage", wire.last_message, mapDirectMessage);
  return conversation;
}

export interface DirectMessagePage {
  items: DirectMessage[];
  nextBefore?: string;
  hasMore: boolean;
}

export function mapDirectMessagePage(wire: Wire): DirectMessagePage {
  const page: DirectMessagePage = {
    items: listOrEmpty(wire, "items").map(mapDirectMessage),
    hasMore: wire.has_more === true,
  };
  setPresent(page, "nextBefore", wire.next_before);
  return page;
}
