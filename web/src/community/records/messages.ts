// Direct messages: contacts, messages, conversations and pages.

import { type FileAttachment, mapFileAttachment } from "./shared";
import {
  type Wire,
  fieldValue,
  fields,
  filledFields,
  initialsOf,
  text,
  listOrEmpty,
  requiredObject,
  resolveAvatarUrl,
  setMapped,
  setPresent,
  mapList,
} from "./wire";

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
    ...filledFields(wire, ["id", "handle", "displayName", "accent", "canMessage"] as const),
    initials: initialsOf(wire.display_name),
    bio: text(wire.bio, "bio") ?? "",
    favoriteGames: text(wire.favorite_games, "favoriteGames") ?? "",
    sharedTownNames: wire.shared_towns === undefined ? undefined : fieldValue("memberIds", wire.shared_towns),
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
    ...filledFields(wire, ["id", "conversationId", "senderId", "body", "createdAt"] as const),
    attachments: mapList(listOrEmpty(wire, "attachments"), mapFileAttachment),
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
    items: mapList(listOrEmpty(wire, "items"), mapDirectMessage),
    hasMore: wire.has_more === true,
  };
  setPresent(page, "nextBefore", wire.next_before);
  return page;
}
