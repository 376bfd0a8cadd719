import { act, cleanup, fireEvent, render, screen, waitFor, configure } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DirectConversation, DirectMessage, DirectMessagePage } from "../../community/records";
import { draftStore, forgetPendingFilesForTests } from "../../drafts/draftStore";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import MessagesView from "./MessagesView";
import { directDraftScope } from "./rules";

// Answers can be slow on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  localStorage.clear();
  Object.defineProperty(window, "innerWidth", { value: 1400, configurable: true });
});
afterEach(() => {
  cleanup();
  forgetPendingFilesForTests();
  vi.restoreAllMocks();
});

const conversation = (id: string, name: string): DirectConversation =>
  ({
    id,
    participant: {
      id: `p-${id}`,
      handle: name.toLowerCase(),
      displayName: name,
      initials: name.slice(0, 2),
      accent: "#fff",
      bio: "",
      favoriteGames: "",
      sharedTownNames: ["Town"],
      canMessage: true,
    },
    unreadCount: 0,
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: "2026-01-01T00:00:00Z",
    canMessage: true,
  }) as DirectConversation;

const message = (id: string, conversationId: string, extra: Partial<DirectMessage> = {}): DirectMessage => ({
  id,
  conversationId,
  senderId: "someone",
  body: `body ${id}`,
  attachments: [],
  createdAt: "2026-01-01T10:00:00Z",
  ...extra,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function mount(overrides: Record<string, (...args: never[]) => unknown> = {}) {
  const state = createPrototypeState();
  const gateway = fakeViewGateway({
    listDirectConversations: () => Promise.resolve([conversation("a", "Ada"), conversation("b", "Bo")]),
    loadDirectMessages: (id: string) =>
      Promise.resolve({ items: [message(`m-${id}`, id)], hasMore: false } as DirectMessagePage),
    markDirectConversationRead: () => Promise.resolve(),
    ...overrides,
  });
  const view = render(<MessagesView state={state} gateway={gateway} />);
  return { ...view, state, gateway };
}

const box = (name: string) => screen.getByLabelText(`Message ${name}`) as HTMLTextAreaElement;

describe("Chats", () => {
  it("keeps each conversation's draft to itself across a switch and a remount", async () => {
    const { state, unmount } = mount();
    await screen.findByText("body m-a");
    fireEvent.change(box("Ada"), { target: { value: "for Ada" } });
    fireEvent.click(screen.getByRole("button", { name: /Bo/ }));
    await screen.findByText("body m-b");
    expect(box("Bo").value).toBe("");
    expect(draftStore.readDraft(directDraftScope(state.currentProfileId, "b")).text).toBe("");
    unmount();
    mount();
    await screen.findByText("body m-a");
    expect(box("Ada").value).toBe("for Ada");
  });

  it("drops a late answer for A after B was selected", async () => {
    const slowA = deferred<DirectMessagePage>();
    mount({
      loadDirectMessages: (id: string) =>
        id === "a"
          ? slowA.promise
          : Promise.resolve({ items: [message("m-b", "b")], hasMore: false } as DirectMessagePage),
    });
    await screen.findByRole("button", { name: /Bo/ });
    fireEvent.click(screen.getByRole("button", { name: /Bo/ }));
    await screen.findByText("body m-b");
    await act(async () => slowA.resolve({ items: [message("late", "a")], hasMore: false } as DirectMessagePage));
    expect(screen.queryByText("body late")).toBeNull();
    expect(screen.getByText("body m-b")).toBeTruthy();
  });

  it.each([
    ["text/html", "<script>parent.stolen = 1</script>", "text/html", "Image unavailable"],
    ["image/svg+xml", "<svg onload='1'/>", "image/svg+xml", "Image unavailable"],
    ["image/png", "png", "image/png", null],
  ])("a peer's %s attachment", async (declared, content, blobType, shown) => {
    mount({
      loadDirectMessages: (id: string) =>
        Promise.resolve({
          items: [
            message("m1", id, {
              body: "",
              attachments: [{ id: "f1", fileName: "pic", contentType: declared, sizeBytes: 3, createdAt: "" }],
            }),
          ],
          hasMore: false,
        }),
      getDirectAttachment: () => Promise.resolve(new Blob([content], { type: blobType })),
    });
    if (shown) expect(await screen.findByText(shown)).toBeTruthy();
    else expect(await screen.findByRole("img", { name: "pic" })).toBeTruthy();
  });

  it.each([
    [
      "the people list",
      { listDirectContacts: () => Promise.reject(new Error("Contacts are rate limited")) },
      () => fireEvent.click(screen.getByRole("button", { name: "New chat" })),
      "Contacts are rate limited",
    ],
    [
      "earlier messages",
      {
        loadDirectMessages: (_id: string, before?: string) =>
          before
            ? Promise.reject(new Error("History is offline"))
            : Promise.resolve({ items: [message("m-a", "a")], hasMore: true, nextBefore: "c1" }),
      },
      () => fireEvent.click(screen.getByRole("button", { name: /Load earlier messages/ })),
      "History is offline",
    ],
  ] as const)("says why %s failed in the error's own words", async (_name, overrides, act, shown) => {
    mount(overrides as never);
    await screen.findByText("body m-a");
    act();
    expect(await screen.findByText(shown)).toBeTruthy();
  });

  it("uploads nothing when one of three images is over 8 MB", async () => {
    const { gateway } = mount();
    await screen.findByText("body m-a");
    const big = new File(["x"], "big.png", { type: "image/png" });
    Object.defineProperty(big, "size", { value: 9_000_000 });
    const input = screen.getByLabelText("Choose images");
    Object.defineProperty(input, "files", {
      value: [new File(["x"], "1.png", { type: "image/png" }), big, new File(["x"], "3.gif", { type: "image/gif" })],
    });
    fireEvent.change(input);
    expect(await screen.findByText("big.png is larger than the 8 MB private-chat limit")).toBeTruthy();
    expect(gateway.calls()).not.toContain("uploadDirectAttachment");
  });

  it("resends a failed message with the same request id; a sent one gets a new id", async () => {
    let fail = true;
    const { gateway } = mount({
      sendDirectMessage: (id: string, body: string) =>
        fail
          ? Promise.reject(new Error("Service unavailable"))
          : Promise.resolve(message(`sent-${Math.random()}`, id, { body, senderId: "me" })),
    });
    await screen.findByText("body m-a");
    fireEvent.change(box("Ada"), { target: { value: "  hi  " } });
    fireEvent.keyDown(box("Ada"), { key: "Enter" });
    await screen.findByText("Service unavailable");
    fireEvent.keyDown(box("Ada"), { key: "Enter", shiftKey: true });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(gateway.mock("sendDirectMessage")).toHaveBeenCalledTimes(2));
    fail = false;
    await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", false));
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(box("Ada").value).toBe(""));
    fireEvent.change(box("Ada"), { target: { value: "hi" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(gateway.mock("sendDirectMessage")).toHaveBeenCalledTimes(4));
    const ids = gateway.mock("sendDirectMessage").mock.calls.map((call) => call[3]);
    expect(gateway.mock("sendDirectMessage").mock.calls[0].slice(0, 3)).toEqual(["a", "hi", []]);
    expect(ids[0]).toBe(ids[1]);
    expect(ids[1]).toBe(ids[2]);
    expect(ids[3]).not.toBe(ids[2]);
  });

  // A hidden page draws no frames, so its read mark may not wait for one.
  it.each(["visible", "hidden"] as const)(
    "marks the opened conversation read after its messages show (%s page)",
    async (visibility) => {
      vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility);
      if (visibility === "hidden") vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
      const shownWhenMarked: boolean[] = [];
      mount({
        markDirectConversationRead: () => {
          shownWhenMarked.push(screen.queryByText("body m-a") !== null);
          return Promise.resolve();
        },
      });
      await waitFor(() => expect(shownWhenMarked).toEqual([true]));
    },
  );
});
