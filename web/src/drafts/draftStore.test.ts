import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  clearDraft,
  draftRequestId,
  forgetPendingFilesForTests,
  needsFileReselect,
  pendingFiles,
  readDraft,
  saveDraft,
  setPendingFiles,
} from "./draftStore";

const scope = "u1:direct:c1";

beforeEach(() => {
  localStorage.clear();
  forgetPendingFilesForTests();
});
afterEach(() => vi.unstubAllGlobals());

describe("draft store", () => {
  it("keeps the id through retries, renews it on a changed payload and after a clear", () => {
    const draft = readDraft(scope);
    expect(localStorage.getItem(`quillora.draft.v2:${scope}`)).toBeNull();
    saveDraft(scope, { ...draft, text: "hello" });
    const first = draftRequestId(scope, { text: "hello" });
    expect(first).toBe(draft.requestId);
    expect(draftRequestId(scope, { text: "hello" })).toBe(first);

    const edited = draftRequestId(scope, { text: "hello!" });
    expect(edited).not.toBe(first);
    const back = draftRequestId(scope, { text: "hello" });
    expect(back).not.toBe(edited);
    expect(back).not.toBe(first);

    clearDraft(scope);
    expect(localStorage.getItem(`quillora.draft-payload:${scope}`)).toBe(JSON.stringify({ text: "hello" }));
    const next = readDraft(scope);
    saveDraft(scope, { ...next, text: "hello" });
    expect(draftRequestId(scope, { text: "hello" })).toBe(next.requestId);
    expect(next.requestId).not.toBe(back);
  });

  it.each([
    ["not JSON", "{oops"],
    ["no requestId", JSON.stringify({ text: "t", attachments: [] })],
    ["attachments not a list", JSON.stringify({ text: "t", attachments: {}, requestId: "r" })],
    ["a list", "[]"],
  ])("a stored draft with %s reads as an empty draft", (_name, stored) => {
    localStorage.setItem(`quillora.draft.v2:${scope}`, stored);
    const draft = readDraft(scope);
    expect(draft.text).toBe("");
    expect(draft.attachments).toEqual([]);
    expect(draft.requestId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("returns extra fields of a valid record untouched", () => {
    localStorage.setItem(
      `quillora.draft.v2:${scope}`,
      JSON.stringify({ text: "t", attachments: [], requestId: "r", templateId: "x" }),
    );
    expect(readDraft(scope)).toEqual({ text: "t", attachments: [], requestId: "r", templateId: "x" });
  });

  it("pending files: in memory for the page, names across reloads", () => {
    const a = new File(["a"], "a.png");
    const b = new File(["b"], "b.png");
    setPendingFiles(scope, [a, b]);
    expect(needsFileReselect(scope)).toBe(false);
    setPendingFiles(
      scope,
      pendingFiles(scope).filter((file) => file !== a),
    );
    expect(pendingFiles(scope)).toEqual([b]);
    expect(localStorage.getItem(`quillora.pending-files:${scope}`)).toBe('["b.png"]');

    forgetPendingFilesForTests();
    expect(pendingFiles(scope)).toEqual([]);
    expect(needsFileReselect(scope)).toBe(true);
    clearDraft(scope);
    expect(needsFileReselect(scope)).toBe(true);
    setPendingFiles(scope, []);
    expect(needsFileReselect(scope)).toBe(false);
    localStorage.setItem(`quillora.pending-files:${scope}`, "{bad");
    expect(needsFileReselect(scope)).toBe(false);
  });

  it("swallows storage failures: each submission then gets a fresh id", () => {
    const fail = () => {
      throw new Error("storage denied");
    };
    vi.stubGlobal("localStorage", { getItem: fail, setItem: fail, removeItem: fail });
    const one = draftRequestId(scope, { text: "x" });
    const two = draftRequestId(scope, { text: "x" });
    expect(one).not.toBe(two);
    expect(() => clearDraft(scope)).not.toThrow();
    expect(() => setPendingFiles(scope, [new File(["a"], "a")])).not.toThrow();
    forgetPendingFilesForTests();
    expect(needsFileReselect(scope)).toBe(false);
  });
});
