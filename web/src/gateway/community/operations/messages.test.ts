// Direct messages and the Town chat line against the fake service.
import { describe, expect, it } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";

const T = TOWNS.ember;
const DM = "dm-owner-friend";

const rows: OperationRow[] = [
  {
    name: "postMessage",
    call: (gw) => gw.postMessage("Torches are in the chest", "message", [], "req-chat-1"),
    request: {
      method: "POST",
      path: () => `/towns/${T}/feed`,
      body: { request_id: "req-chat-1", body: "Torches are in the chest", kind: "message", attachment_ids: [] },
    },
    noTown: { answers: undefined },
    after: "background",
    check: (_a, state) => expect(state.town.feed[0].body).toBe("Torches are in the chest"),
  },
  {
    name: "listDirectContacts sends the trimmed query",
    call: (gw) => gw.listDirectContacts("  Tam "),
    request: { method: "GET", path: () => "/direct/contacts", query: "?q=Tam" },
    noTown: "sends",
    after: "none",
    check: (contacts) => expect(contacts).toMatchObject([{ id: "u-moderator", initials: "TR" }]),
  },
  {
    name: "listDirectContacts with only spaces sends no query",
    call: (gw) => gw.listDirectContacts("   "),
    request: { method: "GET", path: () => "/direct/contacts", query: "" },
    noTown: "sends",
    after: "none",
  },
  {
    name: "listDirectConversations",
    setup: ({ gw }) =>
      gw.mutate((draft) => {
        draft.directUnreadCount = 0;
      }),
    call: (gw) => gw.listDirectConversations(),
    request: { method: "GET", path: () => "/direct/conversations" },
    noTown: "sends",
    after: "state",
    check: (_a, state) => expect(state.directUnreadCount).toBe(3),
  },
  {
    name: "openDirectConversation",
    call: (gw, id) => gw.openDirectConversation(id("u-newcomer")),
    request: { method: "POST", path: (seg) => `/direct/conversations/with/${seg("u-newcomer")}` },
    noTown: "sends",
    after: "none",
    check: (conversation) => expect(conversation).toMatchObject({ participant: { id: "u-newcomer" } }),
  },
  {
    name: "loadDirectMessages",
    call: (gw, id) => gw.loadDirectMessages(id(DM), "2026-06-10T18:00:00.000Z"),
    request: {
      method: "GET",
      path: (seg) => `/direct/conversations/${seg(DM)}/messages`,
      query: "?before=2026-06-10T18%3A00%3A00.000Z",
    },
    noTown: "sends",
    after: "none",
    check: (page) => expect(page).toEqual({ items: [], hasMore: false }),
  },
  {
    name: "sendDirectMessage",
    call: (gw, id) => gw.sendDirectMessage(id(DM), "See you tonight", [], "req-dm-1"),
    request: {
      method: "POST",
      path: (seg) => `/direct/conversations/${seg(DM)}/messages`,
      body: { body: "See you tonight", attachment_ids: [], request_id: "req-dm-1" },
    },
    noTown: "sends",
    after: "none",
    check: (message) => expect(message).toMatchObject({ conversationId: DM, body: "See you tonight", attachments: [] }),
  },
  {
    name: "uploadDirectAttachment without options",
    call: (gw, id) => gw.uploadDirectAttachment(id(DM), new File(["map"], "map.txt", { type: "text/plain" })),
    request: {
      method: "POST",
      path: (seg) => `/direct/conversations/${seg(DM)}/attachments`,
      headers: { "content-type": expect.stringContaining("multipart/form-data") },
    },
    noTown: "sends",
    after: "none",
    check: (attachment) => expect(attachment).toMatchObject({ fileName: "map.txt" }),
  },
  {
    name: "discardDirectAttachment",
    call: (gw, id) => gw.discardDirectAttachment(id(DM), id("attachment-1")),
    request: { method: "DELETE", path: (seg) => `/direct/conversations/${seg(DM)}/attachments/${seg("attachment-1")}` },
    noTown: "sends",
    after: "none",
  },
  {
    name: "getDirectAttachment",
    call: (gw, id) => gw.getDirectAttachment(id(DM), id("attachment-1")),
    request: {
      method: "GET",
      path: (seg) => `/direct/conversations/${seg(DM)}/attachments/${seg("attachment-1")}/content`,
    },
    noTown: "sends",
    after: "none",
    check: async (blob) => expect(await (blob as Blob).text()).toBe("file bytes"),
  },
  {
    name: "markDirectConversationRead",
    call: (gw, id) => gw.markDirectConversationRead(id(DM)),
    request: [
      { method: "POST", path: (seg) => `/direct/conversations/${seg(DM)}/read` },
      { method: "GET", path: () => "/direct/conversations" },
    ],
    noTown: "sends",
    after: "state",
    check: (_a, state) => expect(state.directUnreadCount).toBe(1),
  },
];

describe("message operations", () => {
  runOperationTable(rows);
});

describe("message details", () => {
  const fake = useFakeService();

  it("an attachment keeps its request id for the same file and conversation, and takes a new one elsewhere", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const chosen = new File(["map"], "map.txt", { type: "text/plain" });
    fake.service.log.length = 0;
    await gateway.uploadDirectAttachment(DM, chosen);
    await gateway.uploadDirectAttachment(DM, chosen);
    await gateway.uploadDirectAttachment("dm-owner-moderator", chosen);
    const ids = fake.service.log.map((entry) => /name="request_id"\r\n\r\n([^\r]+)/.exec(entry.rawBody)?.[1]);
    expect(ids[0]).toBe(ids[1]);
    expect(ids[2]).not.toBe(ids[0]);
    expect(fake.service.log[0].rawBody.indexOf('name="file"')).toBeLessThan(
      fake.service.log[0].rawBody.indexOf('name="request_id"'),
    );
  });

  it("an answer of the wrong shape fails with a sentence, never the script engine's own text", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.on("GET", "/direct/conversations", { body: { conversations: "soon" } });
    await expect(gateway.listDirectConversations()).rejects.toMatchObject({
      name: "CommunityRequestError",
      message: "Quillora could not read the community service's answer.",
    });
  });
});
