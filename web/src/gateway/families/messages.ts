// The messages family's contract: Town chat and direct messages. Both gateways implement it.

import type {
  DirectContact,
  DirectConversation,
  DirectMessage,
  DirectMessagePage,
  FileAttachment,
} from "../../community/records";
import type { UploadOptions } from "./feed";

export interface MessagesGateway {
  postMessage(body: string, kind?: string, attachmentIds?: string[], requestId?: string): Promise<void>;
  listDirectContacts(query?: string): Promise<DirectContact[]>;
  listDirectConversations(): Promise<DirectConversation[]>;
  openDirectConversation(userId: string): Promise<DirectConversation>;
  loadDirectMessages(conversationId: string, before?: string): Promise<DirectMessagePage>;
  sendDirectMessage(
    conversationId: string,
    body: string,
    attachmentIds?: string[],
    requestId?: string,
  ): Promise<DirectMessage>;
  uploadDirectAttachment(conversationId: string, file: File, uploadOptions?: UploadOptions): Promise<FileAttachment>;
  discardDirectAttachment(conversationId: string, attachmentId: string): Promise<void>;
  getDirectAttachment(conversationId: string, attachmentId: string): Promise<Blob>;
  markDirectConversationRead(conversationId: string): Promise<void>;
}
