import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommunityRequestError } from "../../../community/errors";
import { emptyBoard, newScene, newToken, type TabletopBoard, type TabletopOperation } from "../../../community/records";
import { TABLETOP_CHANGED_EVENT, useTabletopBoard } from "./useTabletopBoard";

interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

/** A gateway whose answers the test gives one by one. */
function fakeBoardGateway() {
  const loads: Pending<TabletopBoard>[] = [];
  const changes: { operation: TabletopOperation; answer: Pending<TabletopBoard> }[] = [];
  const gateway = {
    getTabletop: vi.fn(() => new Promise<TabletopBoard>((resolve, reject) => loads.push({ resolve, reject }))),
    changeTabletop: vi.fn(
      (_town: string, _space: string, operation: TabletopOperation) =>
        new Promise<TabletopBoard>((resolve, reject) => changes.push({ operation, answer: { resolve, reject } })),
    ),
  };
  return { gateway, loads, changes };
}

const at = (revision: number): TabletopBoard => ({
  ...emptyBoard(),
  revision,
  scenes: [{ ...newScene("s", "Keep"), tokens: [newToken("t", "T")] }],
});
const move = { kind: "token", sceneId: "s", id: "t", value: { x: 300 } };

let counter = 0;
const uuid = () => `nonce-${++counter}`;

async function settle() {
  await act(async () => {
    await Promise.resolve();
    await Promise.resolve();
  });
}

async function mounted() {
  const fake = fakeBoardGateway();
  const hook = renderHook(() => useTabletopBoard(fake.gateway, "town", "space", uuid));
  return { ...fake, hook };
}

beforeEach(() => {
  vi.useFakeTimers();
  counter = 0;
});
afterEach(() => vi.useRealTimers());

describe("useTabletopBoard", () => {
  it("uses only the newest load and never goes back to a lower revision", async () => {
    const { hook, loads, gateway } = await mounted();
    await act(async () => void vi.advanceTimersByTime(5_000));
    expect(gateway.getTabletop).toHaveBeenCalledTimes(2);
    loads[1].resolve(at(4));
    await settle();
    loads[0].resolve(at(7)); // overtaken: dropped
    await settle();
    expect(hook.result.current.board?.revision).toBe(4);
    await act(async () => void vi.advanceTimersByTime(5_000));
    loads[2].resolve(at(2));
    await settle();
    expect(hook.result.current.board?.revision).toBe(4);
  });

  it("keeps a timed-out change for a retry with the same nonce and revision, which survives loads", async () => {
    const { hook, loads, changes } = await mounted();
    loads[0].resolve(at(4));
    await settle();
    let applied!: Promise<boolean>;
    act(() => void (applied = hook.result.current.apply(move)));
    expect(hook.result.current.busy).toBe(true);
    changes[0].answer.reject(new CommunityRequestError("This request timed out.", "timeout", 0));
    await act(async () => expect(await applied).toBe(false));
    const kept = hook.result.current.retry!;
    expect(kept).toMatchObject({ nonce: "nonce-1", expectedRevision: 4 });
    await act(async () => void vi.advanceTimersByTime(5_000));
    loads[1].resolve(at(4));
    await settle();
    expect(hook.result.current.error).toBe("This request timed out.");
    expect(hook.result.current.canUndo).toBe(false);
    act(() => void hook.result.current.apply(kept, kept));
    expect(changes[1].operation).toBe(kept);
    changes[1].answer.resolve(at(5));
    await settle();
    expect(hook.result.current).toMatchObject({ retry: null, error: "", canUndo: false });
  });

  it("a 409 clears undo, shows the refusal and brings the newer board; a 403 drops the board", async () => {
    const { hook, loads, changes } = await mounted();
    loads[0].resolve(at(1));
    await settle();
    act(() => void hook.result.current.apply(move));
    changes[0].answer.resolve(at(2));
    await settle();
    expect(hook.result.current.canUndo).toBe(true);
    act(() => void hook.result.current.apply({ ...move, value: { x: 5 } }));
    changes[1].answer.reject(new CommunityRequestError("Board changed. Review and retry.", "validation", 409));
    await settle();
    expect(loads).toHaveLength(2);
    loads[1].resolve(at(6));
    await settle();
    expect(hook.result.current).toMatchObject({
      retry: null,
      canUndo: false,
      error: "Board changed. Review and retry.",
    });
    expect(hook.result.current.board?.revision).toBe(6);

    act(() => void hook.result.current.apply(move));
    changes[2].answer.reject(new CommunityRequestError("Not allowed", "permission", 403));
    await settle();
    expect(hook.result.current).toMatchObject({ board: null, retry: null, error: "Not allowed" });
  });

  it("undo sends the inverse as a fresh change once, and ends when another change is seen", async () => {
    const { hook, loads, changes } = await mounted();
    loads[0].resolve(at(1));
    await settle();
    act(() => void hook.result.current.apply(move));
    changes[0].answer.resolve(at(2));
    await settle();
    act(() => void hook.result.current.undo());
    expect(changes[1].operation).toEqual({
      kind: "token",
      sceneId: "s",
      id: "t",
      value: { x: 100 },
      nonce: "nonce-2",
      expectedRevision: 2,
    });
    changes[1].answer.resolve(at(3));
    await settle();
    expect(hook.result.current.canUndo).toBe(false);

    act(() => void hook.result.current.apply(move));
    changes[2].answer.resolve(at(4));
    await settle();
    expect(hook.result.current.canUndo).toBe(true);
    await act(async () => void vi.advanceTimersByTime(5_000));
    loads[1].resolve(at(5));
    await settle();
    expect(hook.result.current.canUndo).toBe(false);
  });

  it("reloads 60 ms after a matching change notice and stays silent once unmounted", async () => {
    const { hook, loads, gateway } = await mounted();
    const notify = (detail: object) => window.dispatchEvent(new CustomEvent(TABLETOP_CHANGED_EVENT, { detail }));
    act(() => {
      notify({ townId: "other", space_id: "space" });
      notify({ townId: "town", space_id: "space" });
      vi.advanceTimersByTime(30);
      notify({ townId: "town", resync: true });
      vi.advanceTimersByTime(59);
    });
    expect(gateway.getTabletop).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(1));
    expect(gateway.getTabletop).toHaveBeenCalledTimes(2);
    hook.unmount();
    loads[1].resolve(at(3));
    await settle();
    act(() => void vi.advanceTimersByTime(20_000));
    expect(gateway.getTabletop).toHaveBeenCalledTimes(2);
  });

  it("refuses a change while one is in flight or before a board", async () => {
    const { hook, loads, gateway } = await mounted();
    await act(async () => expect(await hook.result.current.apply(move)).toBe(false));
    loads[0].resolve(at(1));
    await settle();
    act(() => void hook.result.current.apply(move));
    await act(async () => expect(await hook.result.current.apply(move)).toBe(false));
    expect(gateway.changeTabletop).toHaveBeenCalledTimes(1);
  });
});
