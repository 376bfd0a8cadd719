import { act, cleanup, fireEvent, render, screen, waitFor, configure } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FeedJournalPage, FeedTemplate, MediaAsset } from "../../community/records";
import { draftStore, forgetPendingFilesForTests } from "../../drafts/draftStore";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway, type FakeViewGateway } from "../../gateway/fakeViewGateway";
import type { GatewayState } from "../../gateway";
import FeedView from "./FeedView";
import { feedDraftKey } from "./rules";

// Answers can be slow on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  forgetPendingFilesForTests();
});
beforeEach(() => localStorage.clear());

const template = (id: string, archetype: string): FeedTemplate =>
  ({
    id,
    name: id,
    slug: id,
    icon: "note",
    accent: "#72e6bd",
    description: `${id} description`,
    archetype,
    defaultExpiryMinutes: null,
    allowedAuthors: "members",
    permittedBridgeAudiences: [],
    active: true,
    system: false,
  }) as FeedTemplate;

function journal(change: Partial<FeedJournalPage> = {}): FeedJournalPage {
  return {
    items: [],
    needsYou: [],
    activeThreads: [],
    templates: [],
    unreadAfter: null,
    nextBefore: null,
    hasMore: false,
    quota: { usedBytes: 0, limitBytes: 26_843_545_600 },
    features: { journalV2: true, video: true, streamClips: false, bridges: false },
    ...change,
  };
}

function mount(state: GatewayState, overrides: Record<string, (...args: never[]) => unknown> = {}) {
  const gateway: FakeViewGateway = fakeViewGateway({
    loadFeedJournal: () => Promise.resolve(journal()),
    loadFeedThread: () => Promise.reject(new Error("none")),
    setFeedRead: () => Promise.resolve(),
    ...overrides,
  });
  const view = render(<FeedView state={state} gateway={gateway} />);
  return {
    ...view,
    gateway,
    rerender: (next: GatewayState) => view.rerender(<FeedView state={next} gateway={gateway} />),
  };
}

const file = (name: string, size: number, type = "image/png") => {
  const made = new File(["x"], name, { type });
  Object.defineProperty(made, "size", { value: size });
  return made;
};

const choose = (files: File[]) => {
  const input = screen.getByLabelText("Choose feed attachments") as HTMLInputElement;
  Object.defineProperty(input, "files", { value: files, configurable: true });
  fireEvent.change(input);
};

const expand = () => fireEvent.click(screen.getByText(/^Share something with/));

describe("journal reloads", () => {
  it("reloads on a change of the Town's posts, not on a fresh copy of the same snapshot", async () => {
    const state = createPrototypeState();
    const { gateway, rerender } = mount(state);
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(1));
    const older = journal({ items: [], hasMore: false });
    gateway.mock("loadFeedJournal").mockResolvedValueOnce(older);
    for (let i = 0; i < 3; i++) rerender(structuredClone(state));
    await act(async () => {});
    expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(1);
    const changed = structuredClone(state);
    changed.town.feed = [{ ...changed.town.feed[0], editedAt: "2030-01-01T00:00:00Z" }, ...changed.town.feed.slice(1)];
    rerender(changed);
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(2));
  });

  it("falls back to the snapshot's posts in classic mode after a failed first page", async () => {
    const state = createPrototypeState();
    mount(state, { loadFeedJournal: () => Promise.reject(new Error("Service unavailable")) });
    expect(await screen.findByText("Service unavailable")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Feed tools" }));
    expect(screen.queryByRole("button", { name: "Memories" })).toBeNull();
    expect(screen.queryByText("Active threads")).toBeNull();
    expect(screen.queryByText("Manage post types")).toBeNull();
    expect(screen.getByText(/Classic journal mode/)).toBeTruthy();
    expect(document.querySelectorAll(".feed-post").length).toBe(Math.min(40, state.town.feed.length));
  });
});

describe("composer uploads", () => {
  it.each([
    [6, 0, 4],
    [6, 3, 1],
  ])("%i files with %i attached upload %i", async (chosen, attached, uploads) => {
    const state = createPrototypeState();
    const key = feedDraftKey(state.currentProfileId, state.town.id);
    draftStore.saveDraft(key, {
      text: "",
      attachments: Array.from({ length: attached }, (_, i) => ({
        id: `old${i}`,
        fileName: `old${i}.png`,
        contentType: "image/png",
        sizeBytes: 1,
        createdAt: "",
      })),
      requestId: "r",
    });
    let n = 0;
    const { gateway } = mount(state, {
      uploadFeedAttachment: (f: File) =>
        Promise.resolve({ id: `a${n++}`, fileName: f.name, contentType: f.type, sizeBytes: f.size, createdAt: "" }),
    });
    expand();
    choose(Array.from({ length: chosen }, (_, i) => file(`f${i}.png`, 10)));
    await waitFor(() => expect(gateway.mock("uploadFeedAttachment")).toHaveBeenCalledTimes(uploads));
    await waitFor(() => expect(draftStore.readDraft(key).attachments).toHaveLength(attached + uploads));
  });

  it("offers video fields for a video only, not for a picture", async () => {
    const state = createPrototypeState();
    mount(state, {
      uploadFeedAttachment: (f: File) =>
        Promise.resolve({ id: f.name, fileName: f.name, contentType: f.type, sizeBytes: f.size, createdAt: "" }),
    });
    await act(async () => {});
    expand();
    choose([file("one.png", 10)]);
    expect(await screen.findByText("one.png")).toBeTruthy();
    expect(screen.queryByLabelText("Video caption")).toBeNull();
  });

  it("stops at a file over 25 MiB, keeps the earlier one and offers the rest again", async () => {
    const state = createPrototypeState();
    const { gateway } = mount(state, {
      uploadFeedAttachment: (f: File) =>
        Promise.resolve({ id: f.name, fileName: f.name, contentType: f.type, sizeBytes: f.size, createdAt: "" }),
    });
    expand();
    choose([file("one.png", 10), file("huge.png", 30_000_000), file("three.png", 10)]);
    expect(
      await screen.findByText("huge.png is larger than the 25 MB Feed attachment limit. Your draft is still here."),
    ).toBeTruthy();
    expect(gateway.mock("uploadFeedAttachment")).toHaveBeenCalledTimes(1);
    expect(screen.getByText("one.png")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Retry 2 file(s)" })).toBeTruthy();
  });
});

describe("posting", () => {
  const video = { id: "v1", state: "queued", fileName: "clip.mp4" } as MediaAsset;

  it("refuses the plain-message path while videos are attached, and keeps them", async () => {
    const state = createPrototypeState();
    const key = feedDraftKey(state.currentProfileId, state.town.id);
    localStorage.setItem(key, "Look at this");
    draftStore.saveDraft(`${key}:media`, { text: "", attachments: [video], requestId: "r" });
    const { gateway } = mount(state);
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalled());
    fireEvent.click(screen.getByRole("button", { name: "Post" }));
    expect(await screen.findByRole("alert")).toHaveProperty(
      "textContent",
      "Videos need a post type. Choose one, or remove the videos. Your draft is still here.",
    );
    expect(gateway.calls()).not.toContain("postMessage");
    expect(draftStore.readDraft(`${key}:media`).attachments).toEqual([video]);
  });

  it("sends the same request id on a retry and a new one after a change; poll choices in order", async () => {
    const state = createPrototypeState();
    const key = feedDraftKey(state.currentProfileId, state.town.id);
    localStorage.setItem(key, "Friday?");
    const { gateway } = mount(state, {
      loadFeedJournal: () =>
        Promise.resolve(journal({ templates: [template("poll", "poll"), template("note", "standard")] })),
      createFeedPost: () => Promise.reject(new Error("Service unavailable")),
    });
    await screen.findByText("poll description");
    fireEvent.click(screen.getByRole("button", { name: "Post" }));
    expect(await screen.findByText("Add at least two poll choices. Your draft is still here.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Option 1"), { target: { value: " Tacos " } });
    fireEvent.change(screen.getByLabelText("Option 2"), { target: { value: "Pizza" } });
    const post = async () => {
      fireEvent.click(screen.getByRole("button", { name: "Post" }));
      await screen.findByText("Service unavailable. Your draft is still here.");
      await waitFor(() => expect(screen.getByRole("button", { name: "Post" })).toHaveProperty("disabled", false));
    };
    await post();
    await post();
    fireEvent.click(screen.getByLabelText(/Allow multiple choices/));
    await post();
    const sent = gateway
      .mock("createFeedPost")
      .mock.calls.map(([input]) => input as { requestId: string; poll: unknown; body: string });
    expect(sent).toHaveLength(3);
    expect(sent[0].requestId).toBe(sent[1].requestId);
    expect(sent[2].requestId).not.toBe(sent[1].requestId);
    expect(sent[0]).toMatchObject({
      body: "Friday?",
      templateId: "poll",
      poll: { options: ["Tacos", "Pizza"], multipleChoice: false },
    });
    expect(localStorage.getItem(key)).toBe("Friday?");
  });

  it("posts a plain message, clears the draft and loads the journal again", async () => {
    const state = createPrototypeState();
    const key = feedDraftKey(state.currentProfileId, state.town.id);
    localStorage.setItem(key, "  hello  ");
    const { gateway } = mount(state);
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(1));
    fireEvent.keyDown(screen.getByLabelText("Journal entry"), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(2));
    expect(gateway.mock("postMessage").mock.calls[0].slice(0, 3)).toEqual(["  hello  ", "message", []]);
    expect(localStorage.getItem(key)).toBeNull();
  });
});

describe("Town switch", () => {
  it("shows each Town's own stored text", () => {
    const state = createPrototypeState();
    localStorage.setItem(feedDraftKey(state.currentProfileId, state.town.id), "first Town");
    const { rerender } = mount(state);
    expect((screen.getByLabelText("Journal entry") as HTMLTextAreaElement).value).toBe("first Town");
    const other = structuredClone(state);
    other.town.id = "another-town";
    rerender(other);
    expect(screen.queryByLabelText("Journal entry")).toBeNull();
    expect(screen.getByText(/^Share something with/)).toBeTruthy();
  });
});

describe("the post's edit and the conversation drawer", () => {
  const own = (state: GatewayState) => ({
    ...state.town.feed[0],
    id: "own-post",
    authorId: state.currentProfileId,
    body: "Original words",
  });

  it("keeps the edited text after Cancel for the next Edit", async () => {
    const state = createPrototypeState();
    mount(state, { loadFeedJournal: () => Promise.resolve(journal({ items: [own(state)] })) });
    await screen.findByText("Original words");
    const openEdit = async () => {
      fireEvent.click((await screen.findAllByRole("button", { name: "More post actions" }))[0]);
      fireEvent.click(await screen.findByRole("menuitem", { name: "Edit post" }));
      return screen.getByLabelText("Edit post") as HTMLTextAreaElement;
    };
    fireEvent.change(await openEdit(), { target: { value: "Better words" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect((await openEdit()).value).toBe("Better words");
  });

  it("the drawer shows the post's picture, takes focus when it opens and gives it back when it closes", async () => {
    const state = createPrototypeState();
    const picture = { id: "pic", fileName: "harbour.png", contentType: "image/png", sizeBytes: 2048, createdAt: "" };
    const post = { ...own(state), replyCount: 1, attachments: [picture] };
    mount(state, {
      loadFeedJournal: () => Promise.resolve(journal({ items: [post] })),
      loadFeedThread: () => Promise.resolve({ post, replies: [], hasMore: false }),
    });
    await screen.findByText("Original words");
    const opener = screen.getByRole("button", { name: "Open conversation" });
    opener.focus();
    fireEvent.click(opener);
    const drawer = await screen.findByRole("complementary", { name: "Town conversation" });
    expect(document.activeElement).toBe(drawer);
    expect(drawer.textContent).toContain("harbour.png");
    fireEvent.click(screen.getByRole("button", { name: "Close conversation" }));
    await waitFor(() => expect(screen.queryByRole("complementary", { name: "Town conversation" })).toBeNull());
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Open conversation" }));
  });

  it("closes the tools sheet when an active thread opens, and opens a Tonight destination only once", async () => {
    const state = createPrototypeState();
    const thread = own(state);
    const { unmount } = mount(state, {
      loadFeedJournal: () => Promise.resolve(journal({ items: [thread], activeThreads: [thread] })),
      loadFeedThread: () => Promise.resolve({ post: thread, replies: [], hasMore: false }),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Feed tools" }));
    fireEvent.click(await screen.findByRole("button", { name: /^Original words/ }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Feed tools" })).toBeNull());
    unmount();

    const { openFeedDestination } = await import("../../gateway");
    const gateway = { navigate: () => Promise.resolve() };
    await openFeedDestination(gateway, state.town.id, thread.id);
    const first = mount(state, {
      loadFeedThread: () => Promise.resolve({ post: thread, replies: [], hasMore: false }),
    });
    await waitFor(() => expect(first.gateway.mock("loadFeedThread")).toHaveBeenCalledTimes(1));
    first.unmount();
    const later = mount(state, {
      loadFeedThread: () => Promise.resolve({ post: thread, replies: [], hasMore: false }),
    });
    await act(async () => {});
    expect(later.gateway.mock("loadFeedThread")).not.toHaveBeenCalled();
  });
});
