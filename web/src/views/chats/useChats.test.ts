import { act, cleanup, renderHook, waitFor, configure } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { DirectConversation, DirectMessage, DirectMessagePage } from "../../community/records";
import { forgetPendingFilesForTests } from "../../drafts/draftStore";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { useChats } from "./useChats";

configure({ asyncUtilTimeout: 5000 });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  forgetPendingFilesForTests();
});

const conversation = (id: string): DirectConversation =>
  ({
    id,
    participant: { id: `p-${id}`, displayName: id, canMessage: true },
    unreadCount: 2,
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: "2026-01-01T00:00:00Z",
    canMessage: true,
  }) as DirectConversation;

const message = (id: string, conversationId: string): DirectMessage => ({
  id,
  conversationId,
  senderId: "me",
  body: `body ${id}`,
  attachments: [],
  createdAt: "2026-01-02T10:00:00Z",
});

const page = (items: DirectMessage[], nextBefore?: string): DirectMessagePage =>
  ({ items, hasMore: nextBefore !== undefined, nextBefore }) as DirectMessagePage;

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

function mount(width: number, overrides: Record<string, (...args: never[]) => unknown> = {}) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  const gateway = fakeViewGateway({
    listDirectConversations: () => Promise.resolve([conversation("a"), conversation("b")]),
    loadDirectMessages: (id: string) => Promise.resolve(page([message(`m-${id}`, id)])),
    markDirectConversationRead: () => Promise.resolve(),
    ...overrides,
  });
  const hook = renderHook(() => useChats({ gateway, currentProfileId: "me", unread: 0, uiScale: 1 }));
  return { hook, gateway };
}

describe("useChats", () => {
  it.each([
    ["a wide window opens the newest conversation and marks it read", 1400, "a", 0],
    ["a phone keeps the list and opens nothing", 390, null, 2],
  ])("%s", async (_case, width, opened, unread) => {
    const { hook, gateway } = mount(width);
    await waitFor(() => expect(hook.result.current.listLoading).toBe(false));
    expect(hook.result.current.selected).toBe(opened);
    if (opened) {
      await waitFor(() => expect(gateway.mock("markDirectConversationRead")).toHaveBeenCalledWith(opened));
      await waitFor(() => expect(hook.result.current.conversation?.unreadCount).toBe(unread));
    } else {
      expect(gateway.mock("loadDirectMessages")).not.toHaveBeenCalled();
    }
  });

  it("a message whose answer arrives after a switch updates its conversation, not the open composer", async () => {
    const sent = deferred<DirectMessage>();
    const { hook } = mount(1400, { sendDirectMessage: () => sent.promise });
    await waitFor(() => expect(hook.result.current.messages.map((entry) => entry.id)).toEqual(["m-a"]));
    act(() => hook.result.current.composer.setText("for a"));
    await waitFor(() => expect(hook.result.current.composer.text).toBe("for a"));
    let sending!: Promise<void>;
    act(() => {
      sending = hook.result.current.composer.submit();
    });
    act(() => hook.result.current.select("b", document.createElement("button")));
    await waitFor(() => expect(hook.result.current.messages.map((entry) => entry.id)).toEqual(["m-b"]));
    act(() => hook.result.current.composer.setText("for b"));
    await act(async () => {
      sent.resolve(message("sent-a", "a"));
      await sending;
    });
    const current = hook.result.current;
    expect(current.messages.map((entry) => entry.id)).toEqual(["m-b"]);
    expect(current.composer.text).toBe("for b");
    expect(current.conversations.find((entry) => entry.id === "a")?.lastMessage?.id).toBe("sent-a");
  });

  it("puts earlier messages before the shown ones, and drops them after a switch", async () => {
    const older = deferred<DirectMessagePage>();
    const { hook } = mount(1400, {
      loadDirectMessages: (id: string, before?: string) =>
        before ? older.promise : Promise.resolve(page([message(`m-${id}`, id)], "cursor-1")),
    });
    await waitFor(() => expect(hook.result.current.more).toBe(true));
    let loading!: Promise<void>;
    act(() => {
      loading = hook.result.current.loadEarlier();
    });
    act(() => hook.result.current.select("b", document.createElement("button")));
    await waitFor(() => expect(hook.result.current.messages.map((entry) => entry.id)).toEqual(["m-b"]));
    await act(async () => {
      older.resolve(page([message("old-a", "a")]));
      await loading;
    });
    expect(hook.result.current.messages.map((entry) => entry.id)).toEqual(["m-b"]);

    const again = mount(1400, {
      loadDirectMessages: (id: string, before?: string) =>
        Promise.resolve(before ? page([message("old", id)]) : page([message(`m-${id}`, id)], "cursor-1")),
    });
    await waitFor(() => expect(again.hook.result.current.more).toBe(true));
    await act(() => again.hook.result.current.loadEarlier());
    expect(again.hook.result.current.messages.map((entry) => entry.id)).toEqual(["old", "m-a"]);
    expect(again.hook.result.current.more).toBe(false);
  });

  it("opens a contact's conversation first in the list, selects it and closes the search", async () => {
    const { hook } = mount(1400, { openDirectConversation: () => Promise.resolve(conversation("b")) });
    await waitFor(() => expect(hook.result.current.selected).toBe("a"));
    act(() => hook.result.current.newChat.show());
    act(() => hook.result.current.newChat.setQuery("b"));
    await act(() =>
      hook.result.current.newChat.openContact({ id: "p-b", canMessage: true } as Parameters<
        typeof hook.result.current.newChat.openContact
      >[0]),
    );
    const current = hook.result.current;
    expect(current.conversations.map((entry) => entry.id)).toEqual(["b", "a"]);
    expect(current.selected).toBe("b");
    expect([current.newChat.open, current.newChat.query]).toEqual([false, ""]);
  });
});
