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
import { DemoCore, demoSentences } from "../core";

const CHAT_IMAGE_LIMIT = 8 * 1024 * 1024;
const CHAT_IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif"]);
const DIRECT_PAGE = 50;

/** The family's own helpers: installed with it, not operations. */
class MessagesHelpers extends DemoCore {
  protected contactFor(profileId: string): DirectContact | undefined {
    const state = this.state;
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

  protected conversationPair(conversationId: string): [string, string] {
    const pair = this.direct.pairs.get(conversationId);
    if (!pair || !pair.includes(this.state.currentProfileId)) throw new Error(demoSentences.conversationNotFound);
    return pair;
  }

  protected otherOf(pair: [string, string]): string {
    return pair[0] === this.state.currentProfileId ? pair[1] : pair[0];
  }

  protected buildConversation(id: string, pair: [string, string]): DirectConversation | undefined {
    const me = this.state.currentProfileId;
    const contact = this.contactFor(this.otherOf(pair));
    if (!contact) return undefined;
    const messages = this.direct.messages.filter((message) => message.conversationId === id);
    const readAt = this.direct.reads.get(`${id}:${me}`);
    const now = this.iso();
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
}

export class MessagesOperations extends MessagesHelpers implements MessagesGateway {
  /** A plain post in the Town's feed; nothing happens when both the text and the attachments are empty. */
  async postMessage(body: string, kind = "message", attachmentIds: string[] = []): Promise<void> {
    const text = (body ?? "").trim();
    const attachments = this.heldAttachments(attachmentIds);
    if (!text && attachments.length === 0) return;
    const post = this.newPost({ body: text, kind, attachments });
    await this.commit((draft) => {
      draft.town.feed.unshift(post);
    });
  }

  async listDirectContacts(query = ""): Promise<DirectContact[]> {
    const needle = query.trim().toLowerCase();
    return this.state.town.profiles
      .filter((profile) => profile.id !== this.state.currentProfileId)
      .map((profile) => this.contactFor(profile.id))
      .filter((contact): contact is DirectContact => contact !== undefined)
      .filter(
        (contact) =>
          !needle ||
          contact.displayName.toLowerCase().includes(needle) ||
          contact.handle.toLowerCase().includes(needle),
      )
      .sort((a, b) => a.displayName.localeCompare(b.displayName));
  }

  async listDirectConversations(): Promise<DirectConversation[]> {
    const me = this.state.currentProfileId;
    const conversations: DirectConversation[] = [];
    for (const [id, pair] of this.direct.pairs) {
      if (!pair.includes(me)) continue;
      const conversation = this.buildConversation(id, pair);
      if (conversation) conversations.push(conversation);
    }
    return conversations.sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
  }

  async openDirectConversation(profileId: string): Promise<DirectConversation> {
    const contact = this.contactFor(profileId);
    if (!contact || !contact.canMessage) throw new Error(demoSentences.chatUnavailable);
    const me = this.state.currentProfileId;
    let id = [...this.direct.pairs].find(([, pair]) => pair.includes(me) && pair.includes(profileId))?.[0];
    if (!id) {
      id = this.demoId("direct");
      this.direct.pairs.set(id, [me, profileId].sort() as [string, string]);
    }
    return this.buildConversation(id, this.direct.pairs.get(id)!)!;
  }

  async loadDirectMessages(conversationId: string, before?: string): Promise<DirectMessagePage> {
    this.conversationPair(conversationId);
    const older = this.direct.messages.filter(
      (message) => message.conversationId === conversationId && (before === undefined || message.createdAt < before),
    );
    const items = older.slice(-DIRECT_PAGE).map((message) => cloneState(message));
    const page: DirectMessagePage = { items, hasMore: older.length > DIRECT_PAGE };
    if (page.hasMore) page.nextBefore = items[0].createdAt;
    return page;
  }

  async sendDirectMessage(conversationId: string, body: string, attachmentIds: string[] = []): Promise<DirectMessage> {
    const pair = this.conversationPair(conversationId);
    const other = this.contactFor(this.otherOf(pair));
    if (!other || !other.canMessage) throw new Error(demoSentences.chatUnavailable);
    const attachments = attachmentIds
      .map((id) => this.direct.attachments.get(id)?.metadata)
      .filter((metadata): metadata is FileAttachment => metadata !== undefined)
      .map((metadata) => cloneState(metadata));
    const text = (body ?? "").trim();
    if (!text && attachments.length === 0) throw new Error(demoSentences.emptyMessage);
    const message: DirectMessage = {
      id: this.demoId("direct-message"),
      conversationId,
      senderId: this.state.currentProfileId,
      body: text,
      attachments,
      createdAt: this.iso(),
    };
    this.direct.messages.push(message);
    this.direct.reads.set(`${conversationId}:${this.state.currentProfileId}`, message.createdAt);
    return cloneState(message);
  }

  async uploadDirectAttachment(conversationId: string, file: File): Promise<FileAttachment> {
    this.conversationPair(conversationId);
    if (file.size === 0 || file.size > CHAT_IMAGE_LIMIT || !CHAT_IMAGE_TYPES.has(file.type)) {
      throw new Error(demoSentences.chatImage);
    }
    const metadata: FileAttachment = {
      id: this.demoId("direct-media"),
      fileName: file.name,
      contentType: file.type,
      sizeBytes: file.size,
      createdAt: this.iso(),
    };
    this.direct.attachments.set(metadata.id, { metadata, file });
    return cloneState(metadata);
  }

  async discardDirectAttachment(_conversationId: string, attachmentId: string): Promise<void> {
    this.direct.attachments.delete(attachmentId);
  }

  async getDirectAttachment(_conversationId: string, attachmentId: string): Promise<File> {
    const stored = this.direct.attachments.get(attachmentId);
    if (!stored) throw new Error(demoSentences.chatImageNotFound);
    return stored.file;
  }

  async markDirectConversationRead(conversationId: string): Promise<void> {
    this.direct.reads.set(`${conversationId}:${this.state.currentProfileId}`, this.iso());
    const unread = (await this.listDirectConversations()).reduce(
      (sum, conversation) => sum + conversation.unreadCount,
      0,
    );
    await this.commit((draft) => {
      draft.directUnreadCount = unread;
    });
  }
}
