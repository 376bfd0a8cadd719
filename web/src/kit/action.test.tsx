import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useAction } from "./action";

// Every state change the hook makes, so a change after unmount can be seen (React drops it silently).
const changes = vi.hoisted(() => ({ count: 0 }));
vi.mock("react", async (importOriginal) => {
  const actual = await importOriginal<typeof import("react")>();
  return {
    ...actual,
    useState: <S,>(initial: S | (() => S)) => {
      const [value, set] = actual.useState(initial);
      const counted = (next: S | ((current: S) => S)) => {
        changes.count += 1;
        set(next);
      };
      return [value, counted] as const;
    },
  };
});

afterEach(cleanup);

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("useAction", () => {
  it("runs one action at a time: a second press while the first runs does nothing", async () => {
    const notice = vi.fn();
    const { result } = renderHook(() => useAction(notice));
    const first = deferred<string>();
    const work = vi.fn(() => first.promise);
    let answer: Promise<string | undefined> | undefined;
    act(() => {
      answer = result.current.run(work, { key: "save", success: "Saved" });
    });
    expect(result.current.busy).toBe(true);
    expect(result.current.working).toBe("save");
    let second: string | undefined = "unset";
    await act(async () => {
      second = await result.current.run(work, { success: "Saved" });
    });
    expect(second).toBeUndefined();
    expect(work).toHaveBeenCalledTimes(1);
    await act(async () => {
      first.resolve("done");
      expect(await answer).toBe("done");
    });
    expect(notice.mock.calls).toEqual([["Saved"]]);
    expect(result.current.busy).toBe(false);
    expect(result.current.working).toBe("");
    // Free again: the next press runs.
    await act(async () => {
      await result.current.run(async () => undefined);
    });
    expect(work).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an error with its own sentence", new Error("The Table is full"), "The Table is full"],
    ["an error without a sentence", new Error(""), "The seat could not be taken"],
    ["a sentence", "Voice is offline", "Voice is offline"],
    ["a blank sentence", "  ", "The seat could not be taken"],
    ["a record with a message", { message: "Host refused" }, "Host refused"],
    ["nothing useful", 42, "The seat could not be taken"],
  ])("turns %s into its notice and frees the action", async (_case, failure, expected) => {
    const notice = vi.fn();
    const { result } = renderHook(() => useAction(notice));
    let answer: unknown = "unset";
    await act(async () => {
      answer = await result.current.run(() => Promise.reject(failure), {
        success: "Seated",
        fallback: "The seat could not be taken",
      });
    });
    expect(answer).toBeUndefined();
    expect(notice.mock.calls).toEqual([[expected]]);
    expect(result.current.busy).toBe(false);
  });

  it("hands a failure to the caller when there is no fallback", async () => {
    const notice = vi.fn();
    const { result } = renderHook(() => useAction(notice));
    await act(async () => {
      await expect(result.current.run(() => Promise.reject(new Error("Denied")))).rejects.toThrow("Denied");
    });
    expect(notice).not.toHaveBeenCalled();
    expect(result.current.busy).toBe(false);
  });

  it("changes no state once unmounted during a run, and still gives its notice", async () => {
    const notice = vi.fn();
    const { result, unmount } = renderHook(() => useAction(notice));
    const pending = deferred();
    let answer: Promise<void | undefined> | undefined;
    act(() => {
      answer = result.current.run(() => pending.promise, { success: "Queued", fallback: "Not queued" });
    });
    unmount();
    const before = changes.count;
    await act(async () => {
      pending.resolve();
      await answer;
    });
    expect(changes.count).toBe(before);
    expect(notice.mock.calls).toEqual([["Queued"]]);
  });
});
