import { act, cleanup, renderHook, waitFor, configure } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FeedJournalPage, FeedPost } from "../../community/records";
import { forgetPendingFilesForTests } from "../../drafts/draftStore";
import type { GatewayState } from "../../gateway";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { useFeed } from "./useFeed";

configure({ asyncUtilTimeout: 5000 });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  forgetPendingFilesForTests();
});

const post = (id: string, createdAt: string) => ({ id, createdAt, body: id }) as FeedPost;

function journal(items: FeedPost[], change: Partial<FeedJournalPage> = {}): FeedJournalPage {
  return {
    items,
    needsYou: [],
    activeThreads: [],
    templates: [],
    unreadAfter: null,
    nextBefore: null,
    hasMore: false,
    quota: { usedBytes: 0, limitBytes: 26_843_545_600 },
    features: { journalV2: true, video: false, streamClips: false, bridges: false },
    ...change,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

function mount(overrides: Record<string, (...args: never[]) => unknown>, state = createPrototypeState()) {
  const gateway = fakeViewGateway({
    loadFeedThread: () => Promise.reject(new Error("none")),
    setFeedRead: () => Promise.resolve(),
    ...overrides,
  });
  const hook = renderHook((props: { state: GatewayState }) => useFeed({ draftKey: "k", state: props.state, gateway }), {
    initialProps: { state },
  });
  return { hook, gateway, state };
}

const ids = (page: FeedJournalPage) => page.items.map((entry) => entry.id);

describe("useFeed", () => {
  it("draws the newest load: an earlier load answering late is dropped", async () => {
    const first = deferred<FeedJournalPage>();
    const second = deferred<FeedJournalPage>();
    const answers = [first.promise, second.promise];
    const { hook } = mount({ loadFeedJournal: () => answers.shift() ?? new Promise(() => undefined) });
    act(() => hook.result.current.setTab("memories"));
    await act(async () => second.resolve(journal([post("memory", "2026-01-02T00:00:00Z")])));
    await act(async () => first.resolve(journal([post("stale", "2026-01-01T00:00:00Z")])));
    expect(ids(hook.result.current.page)).toEqual(["memory"]);
  });

  it.each([
    ["the journal with read marks marks its newest post read", "journal", true, ["2026-01-02T00:00:00Z"]],
    ["Memories mark nothing", "memories", true, null],
    ["a journal without read marks marks nothing", "journal", false, null],
  ] as const)("%s", async (_case, tab, journalV2, marked) => {
    const items = [post("new", "2026-01-02T00:00:00Z"), post("old", "2026-01-01T00:00:00Z")];
    const page = journal(items, { features: { journalV2, video: false, streamClips: false, bridges: false } });
    const { hook, gateway } = mount({ loadFeedJournal: () => Promise.resolve(page) });
    if (tab === "memories") act(() => hook.result.current.setTab("memories"));
    await waitFor(() => expect(ids(hook.result.current.page)).toEqual(["new", "old"]));
    await act(async () => {});
    if (marked) expect(gateway.mock("setFeedRead").mock.calls).toEqual([marked]);
    else expect(gateway.mock("setFeedRead")).not.toHaveBeenCalled();
  });

  it("appends an older page, unless a reload started meanwhile", async () => {
    const older = deferred<FeedJournalPage>();
    const { hook, gateway } = mount({
      loadFeedJournal: (before?: string) =>
        before
          ? older.promise
          : Promise.resolve(journal([post("new", "2026-01-02T00:00:00Z")], { nextBefore: "c1", hasMore: true })),
    });
    await waitFor(() => expect(hook.result.current.page.nextBefore).toBe("c1"));
    act(() => hook.result.current.loadOlder());
    await act(async () => older.resolve(journal([post("old", "2026-01-01T00:00:00Z")])));
    expect(ids(hook.result.current.page)).toEqual(["new", "old"]);
    expect(hook.result.current.page.hasMore).toBe(false);

    const late = deferred<FeedJournalPage>();
    gateway
      .mock("loadFeedJournal")
      .mockImplementation((before?: string) =>
        before
          ? late.promise
          : Promise.resolve(journal([post("new", "2026-01-02T00:00:00Z")], { nextBefore: "c1", hasMore: true })),
      );
    await act(() => hook.result.current.refresh());
    act(() => hook.result.current.loadOlder());
    await act(() => hook.result.current.refresh());
    await act(async () => late.resolve(journal([post("old", "2026-01-01T00:00:00Z")])));
    expect(ids(hook.result.current.page)).toEqual(["new"]);
  });

  it.each<[string, (feed: FeedPost[]) => FeedPost[], number]>([
    ["a fresh copy of the same posts", (feed) => structuredClone(feed), 1],
    [
      "another member's reaction",
      (feed) => [{ ...feed[0], reactions: { ...feed[0].reactions, "🎉": ["u-other"] } }, ...feed.slice(1)],
      2,
    ],
    ["an edit", (feed) => [{ ...feed[0], body: `${feed[0].body} (edited)` }, ...feed.slice(1)], 2],
    ["a deletion", (feed) => feed.slice(1), 2],
  ])("after %s the journal is loaded %i time(s)", async (_case, change, loads) => {
    const { hook, gateway, state } = mount({ loadFeedJournal: () => Promise.resolve(journal([])) });
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(1));
    const next = structuredClone(state);
    next.town.feed = change(next.town.feed);
    hook.rerender({ state: next });
    await act(async () => {});
    await waitFor(() => expect(gateway.mock("loadFeedJournal")).toHaveBeenCalledTimes(loads));
  });

  it("shows the snapshot's posts with the failure when the journal cannot load", async () => {
    const { hook, state } = mount({ loadFeedJournal: () => Promise.reject(new Error("Service unavailable")) });
    await waitFor(() => expect(hook.result.current.loadError).toBe("Service unavailable"));
    expect(ids(hook.result.current.page)).toEqual(state.town.feed.map((entry) => entry.id));
    expect(hook.result.current.page.features.journalV2).toBe(false);
  });
});
