// The fake service's answers to the messages family: direct messages.

import type { FakeUser } from "../fixtures";
import { type Json, type RouteKit, body, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function messagesRoutes(kit: RouteKit): Route[] {
  const { world, ops, now, data, member, publicUser, keepUpload, uploaded, content, conversationOf, inConversation } =
    kit;
  return [
    [
      "GET",
      "/direct/contacts",
      ({ request, user }) => {
        const search = (request.query.get("q") ?? "").toLowerCase();
        const shared = (other: FakeUser) =>
          data.towns.filter((town) => member(town, user.id) && member(town, other.id)).map((town) => town.name);
        return ok(
          data.users
            .filter((other) => other.id !== user.id && shared(other).length > 0)
            .filter(
              (other) =>
                search === "" || other.display_name.toLowerCase().includes(search) || other.handle.includes(search),
            )
            .map((other) => ({ ...publicUser(other), shared_towns: shared(other), can_message: true })),
        );
      },
    ],
    [
      "POST",
      "/direct/conversations/with/:userId",
      ({ params, user }) => {
        const other = data.users.find((entry) => entry.id === params.userId);
        if (!other) return missing("User not found");
        // One conversation per pair: each side lists it with the other as participant and its own unread count.
        const side = (owner: FakeUser, partner: FakeUser, id: string) => {
          const list = (data.conversations[owner.id] ??= []) as Json[];
          let found = list.find((entry) => entry.participant.id === partner.id);
          if (!found) {
            found = {
              id,
              unread_count: 0,
              created_at: now(),
              updated_at: now(),
              can_message: true,
              participant: { ...publicUser(partner), shared_towns: [], can_message: true },
            };
            list.push(found);
          }
          return found;
        };
        const theirs = (data.conversations[other.id] ?? []).find(
          (entry) => (entry as Json).participant.id === user.id,
        ) as Json | undefined;
        const mine = side(user, other, theirs?.id ?? ops.id("dm"));
        side(other, user, mine.id);
        return ok(mine);
      },
    ],
    [
      "GET",
      "/direct/conversations/:conversationId/messages",
      inConversation(({ request }, conversation) => {
        const items = ops.messages.get(conversation.id) ?? [];
        const before = request.query.get("before");
        return ok({
          items: before ? items.filter((entry) => entry.created_at < before) : items,
          next_before: null,
          has_more: false,
        });
      }),
    ],
    [
      "POST",
      "/direct/conversations/:conversationId/messages",
      inConversation(({ request, user }, conversation) => {
        const sent = body(request);
        const message = {
          id: ops.id("message"),
          conversation_id: conversation.id,
          sender_id: user.id,
          body: sent.body,
          attachments: uploaded(sent.attachment_ids),
          created_at: now(),
        };
        ops.messages.set(conversation.id, [...(ops.messages.get(conversation.id) ?? []), message]);
        const partner = String(conversation.participant.id);
        const theirs = conversationOf(partner, conversation.id);
        // Each side's list entry previews the newest message.
        conversation.updated_at = message.created_at;
        conversation.last_message = message;
        if (theirs) {
          theirs.unread_count = Number(theirs.unread_count ?? 0) + 1;
          theirs.updated_at = message.created_at;
          theirs.last_message = message;
        }
        for (const userId of [user.id, partner])
          world.sendToUser("direct.message.created", { conversation_id: conversation.id }, userId);
        return ok(message, 201);
      }),
    ],
    [
      "POST",
      "/direct/conversations/:conversationId/attachments",
      inConversation(({ request }) => ok(keepUpload(request), 201)),
    ],
    ["DELETE", "/direct/conversations/:conversationId/attachments/:attachmentId", inConversation(() => none())],
    [
      "GET",
      "/direct/conversations/:conversationId/attachments/:attachmentId/content",
      inConversation(({ params }) => content(params.attachmentId)),
    ],
    [
      "POST",
      "/direct/conversations/:conversationId/read",
      inConversation(({ user }, conversation) => {
        conversation.unread_count = 0;
        world.sendToUser("direct.conversation.read", { conversation_id: conversation.id }, user.id);
        return none();
      }),
    ],
  ];
}
