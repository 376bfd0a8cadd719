// Direct messages between members, and the Town's chat.

import type {
  DirectContact,
  DirectConversation,
  DirectMessage,
  DirectMessagePage,
  FileAttachment,
} from "../../../community/records";
import { cloneState } from "../../state";
import type { MessagesGateway } from "../../interface";
import { type DemoContext, demoSentences } from "../core";
import type { FamilyTable } from "../../install";

const CHAT_IMAGE_LIMIT = 8 * 1024 * 1024;
const CHAT_IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif"]);
const DIRECT_PAGE = 50;

// ---- the family's own helpers ----------------------------------------------------------------------------------
function contactFor(gw: DemoContext, profileId: string): DirectContact | undefined {
  const state = gw.state;
  if (profileId === state.currentProfileId) return undefined;
  const profile =
    state.town.profiles.find((entry) => entry.id === profileId) ??
    Object.values(state.townCache)
      .flatMap((town) => town.profiles)
      .find((entry) => entry.id === profileId);
  if (!profile) return undefined;
  const contact: DirectContact = {
    id: profile.id,
    handle: profile.handle,
    displayName: profile.displayName,
    initials: profile.initials,
    accent: profile.accent,
    bio: profile.bio ?? "",
    favoriteGames: profile.favoriteGames ?? "",
    sharedTownNames: [state.town.name],
    canMessage: !state.blockedProfileIds.includes(profile.id),
  };
  if (profile.avatarUrl !== undefined) contact.avatarUrl = profile.avatarUrl;
  return contact;
}

function conversationPair(gw: DemoContext, conversationId: string): [string, string] {
  const pair = gw.direct.pairs.get(conversationId);
  if (!pair || !pair.includes(gw.state.currentProfileId)) throw new Error(demoSentences.conversationNotFound);
  return pair;
}

function otherOf(gw: DemoContext, pair: [string, string]): string {
  return pair[0] === gw.state.currentProfileId ? pair[1] : pair[0];
}

function buildConversation(gw: DemoContext, id: string, pair: [string, string]): DirectConversation | undefined {
  const me = gw.state.currentProfileId;
  const contact = contactFor(gw, otherOf(gw, pair));
  if (!contact) return undefined;
  const messages = gw.direct.messages.filter((message) => message.conversationId === id);
  const readAt = gw.direct.reads.get(`${id}:${me}`);
  const now = gw.iso();
  const conversation: DirectConversation = {
    id,
    participant: contact,
    unreadCount: messages.filter(
      (message) => message.senderId !== me && (readAt === undefined || message.createdAt > readAt),
    ).length,
    createdAt: messages[0]?.createdAt ?? now,
    updatedAt: messages[messages.length - 1]?.createdAt ?? now,
    canMessage: contact.canMessage,
  };
  const last = messages[messages.length - 1];
  if (last) conversation.lastMessage = cloneState(last);
  return conversation;
}

/** The family as the demo installs it. */
export const messagesOperations = {
  /** A plain post in the Town's feed; nothing happens when both the text and the attachments are empty. */
  async postMessage(gw: DemoContext, body: string, kind = "message", attachmentIds: string[] = []): Promise<void> {
    const text = (body ?? "").trim();
    const attachments = gw.heldAttachments(attachmentIds);
    if (!text && attachments.length === 0) return;
    const post = gw.newPost({ body: text, kind, attachments });
    await gw.commit((draft) => {
      draft.town.feed.unshift(post);
    });
  },
  async listDirectContacts(gw: DemoContext, query = ""): Promise<DirectContact[]> {
    const needle = query.trim().toLowerCase();
    return gw.state.town.profiles
      .filter((profile) => profile.id !== gw.state.currentProfileId)
      .map((profile) => contactFor(gw, profile.id))
      .filter((contact): contact is DirectContact => contact !== undefined)
      .filter(
        (contact) =>
          !needle ||
          contact.displayName.toLowerCase().includes(needle) ||
          contact.handle.toLowerCase().includes(needle),
      )
      .sort((a, b) => a.displayName.localeCompare(b.displayName));
  },
  async listDirectConversations(gw: DemoContext): Promise<DirectConversation[]> {
    const me = gw.state.currentProfileId;
    const conversations: DirectConversation[] = [];
    for (const [id, pair] of gw.direct.pairs) {
      if (!pair.includes(me)) continue;
      const conversation = buildConversation(gw, id, pair);
      if (conversation) conversations.push(conversation);
    }
    return conversations.sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
  },
  async openDirectConversation(gw: DemoContext, profileId: string): Promise<DirectConversation> {
    const contact = contactFor(gw, profileId);
    if (!contact || !contact.canMessage) throw new Error(demoSentences.chatUnavailable);
    const me = gw.state.currentProfileId;
    let id = [...gw.direct.pairs].find(([, pair]) => pair.includes(me) && pair.includes(profileId))?.[0];
    if (!id) {
      id = gw.demoId("direct");
      gw.direct.pairs.set(id, [me, profileId].sort() as [string, string]);
    }
    return buildConversation(gw, id, gw.direct.pairs.get(id)!)!;
  },
  async loadDirectMessages(gw: DemoContext, conversationId: string, before?: string): Promise<DirectMessagePage> {
    conversationPair(gw, conversationId);
    const older = gw.direct.messages.filter(
      (message) => message.conversationId === conversationId && (before === undefined || message.createdAt < before),
    );
    const items = older.slice(-DIRECT_PAGE).map((message) => cloneState(message));
    const page: DirectMessagePage = { items, hasMore: older.length > DIRECT_PAGE };
    if (page.hasMore) page.nextBefore = items[0].createdAt;
    return page;
  },
  async sendDirectMessage(
    gw: DemoContext,
    conversationId: string,
    body: string,
    attachmentIds: string[] = [],
  ): Promise<DirectMessage> {
    const pair = conversationPair(gw, conversationId);
    const other = contactFor(gw, otherOf(gw, pair));
    if (!other || !other.canMessage) throw new Error(demoSentences.chatUnavailable);
    const attachments = attachmentIds
      .map((id) => gw.direct.attachments.get(id)?.metadata)
      .filter((metadata): metadata is FileAttachment => metadata !== undefined)
      .map((metadata) => cloneState(metadata));
    const text = (body ?? "").trim();
    if (!text && attachments.length === 0) throw new Error(demoSentences.emptyMessage);
    const message: DirectMessage = {
      id: gw.demoId("direct-message"),
      conversationId,
      senderId: gw.state.currentProfileId,
      body: text,
      attachments,
      createdAt: gw.iso(),
    };
    gw.direct.messages.push(message);
    gw.direct.reads.set(`${conversationId}:${gw.state.currentProfileId}`, message.createdAt);
    return cloneState(message);
  },
  async uploadDirectAttachment(gw: DemoContext, conversationId: string, file: File): Promise<FileAttachment> {
    conversationPair(gw, conversationId);
    if (file.size === 0 || file.size > CHAT_IMAGE_LIMIT || !CHAT_IMAGE_TYPES.has(file.type)) {
      throw new Error(demoSentences.chatImage);
    }
    const metadata: FileAttachment = {
      id: gw.demoId("direct-media"),
      fileName: file.name,
      contentType: file.type,
      sizeBytes: file.size,
      createdAt: gw.iso(),
    };
    gw.direct.attachments.set(metadata.id, { metadata, file });
    return cloneState(metadata);
  },
  async discardDirectAttachment(gw: DemoContext, _conversationId: string, attachmentId: string): Promise<void> {
    gw.direct.attachments.delete(attachmentId);
  },
  async getDirectAttachment(gw: DemoContext, _conversationId: string, attachmentId: string): Promise<File> {
    const stored = gw.direct.attachments.get(attachmentId);
    if (!stored) throw new Error(demoSentences.chatImageNotFound);
    return stored.file;
  },
  async markDirectConversationRead(gw: DemoContext, conversationId: string): Promise<void> {
    gw.direct.reads.set(`${conversationId}:${gw.state.currentProfileId}`, gw.iso());
    const unread = (await gw.listDirectConversations()).reduce(
      (sum, conversation) => sum + conversation.unreadCount,
      0,
    );
    await gw.commit((draft) => {
      draft.directUnreadCount = unread;
    });
  },
} satisfies FamilyTable<MessagesGateway, DemoContext>;
