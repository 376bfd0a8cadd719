// The signed-in gateway's messages: the Town chat line and direct messages between users.

import { apiPath, fileRequestId } from "../../../community/api";
import {
  mapDirectContact,
  mapDirectConversation,
  mapDirectMessage,
  mapDirectMessagePage,
  mapFileAttachment,
  type Wire,
} from "../../../community/records";
import type { UploadOptions, MessagesGateway } from "../../interface";
import { form, query, refreshInBackground, send, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

const conversationPath = (conversationId: string) => apiPath`/direct/conversations/${conversationId}`;

/** A simple message in the Town's feed; skipped without a Town; the refresh runs in the background. */
export async function postMessage(
  gw: CommunityContext,
  body: string,
  kind = "message",
  attachmentIds: string[] = [],
  requestId?: string,
): Promise<void> {
  const town = gw.townId;
  if (town === null) return;
  await send(gw, "POST", apiPath`/towns/${town}/feed`, {
    request_id: requestId,
    body,
    kind,
    attachment_ids: attachmentIds,
  });
  refreshInBackground(gw);
}

export async function listDirectContacts(gw: CommunityContext, search = "") {
  const trimmed = search.trim();
  const answer = await send<Wire[]>(
    gw,
    "GET",
    `/direct/contacts${query([["q", trimmed === "" ? undefined : trimmed]])}`,
  );
  return answer.map(mapDirectContact);
}

/** The user's conversations; the unread total becomes the state's `directUnreadCount`. */
export async function listDirectConversations(gw: CommunityContext) {
  const answer = await send<Wire[]>(gw, "GET", "/direct/conversations");
  const conversations = answer.map(mapDirectConversation);
  const unread = answer.reduce((sum, entry) => sum + (Number(entry.unread_count) || 0), 0);
  gw.mutate((draft) => {
    draft.directUnreadCount = unread;
  });
  return conversations;
}

export async function openDirectConversation(gw: CommunityContext, userId: string) {
  return mapDirectConversation(await send<Wire>(gw, "POST", apiPath`/direct/conversations/with/${userId}`));
}

export async function loadDirectMessages(gw: CommunityContext, conversationId: string, before?: string) {
  const answer = await send<Wire>(
    gw,
    "GET",
    `${conversationPath(conversationId)}/messages${query([["before", before]])}`,
  );
  return mapDirectMessagePage(answer);
}

export async function sendDirectMessage(
  gw: CommunityContext,
  conversationId: string,
  body: string,
  attachmentIds: string[] = [],
  requestId?: string,
) {
  const answer = await send<Wire>(gw, "POST", `${conversationPath(conversationId)}/messages`, {
    body,
    attachment_ids: attachmentIds,
    request_id: requestId,
  });
  return mapDirectMessage(answer);
}

/** A file for a conversation; the same file object sent again to it reuses its request id. */
export async function uploadDirectAttachment(
  gw: CommunityContext,
  conversationId: string,
  file: File,
  uploadOptions?: UploadOptions,
) {
  const path = `${conversationPath(conversationId)}/attachments`;
  const body = form([
    ["file", file],
    ["request_id", fileRequestId(file, `${gw.session.user.id}:direct:${conversationId}`)],
  ]);
  const answer = uploadOptions
    ? await gw.api.upload<Wire>(path, body, { signal: uploadOptions.signal, onProgress: uploadOptions.onProgress })
    : await gw.api.request<Wire>(path, { method: "POST", body });
  return mapFileAttachment(answer);
}

export async function discardDirectAttachment(
  gw: CommunityContext,
  conversationId: string,
  attachmentId: string,
): Promise<void> {
  await send(gw, "DELETE", `${conversationPath(conversationId)}${apiPath`/attachments/${attachmentId}`}`);
}

export async function getDirectAttachment(
  gw: CommunityContext,
  conversationId: string,
  attachmentId: string,
): Promise<Blob> {
  return gw.api.blobRequest(`${conversationPath(conversationId)}${apiPath`/attachments/${attachmentId}/content`}`);
}

export async function markDirectConversationRead(gw: CommunityContext, conversationId: string): Promise<void> {
  await send(gw, "POST", `${conversationPath(conversationId)}/read`);
  await listDirectConversations(gw);
}

/** The family as the gateway installs it. */
export const messagesOperations = {
  postMessage,
  listDirectContacts,
  listDirectConversations,
  openDirectConversation,
  loadDirectMessages,
  sendDirectMessage,
  uploadDirectAttachment,
  discardDirectAttachment,
  getDirectAttachment,
  markDirectConversationRead,
} satisfies OperationsOf<MessagesGateway>;
