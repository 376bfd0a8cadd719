import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GameConsoleLine } from "../../community/records";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { CONSOLE_POLL_MS, useServerConsole } from "./useServerConsole";

const lines = (count: number): GameConsoleLine[] =>
  Array.from({ length: count }, (_, i) => ({
    id: `l${i}`,
    createdAt: "2030-01-01T00:00:00Z",
    level: "info",
    source: "game",
    message: `line ${i}`,
  })) as GameConsoleLine[];

afterEach(() => vi.useRealTimers());

describe("useServerConsole", () => {
  it("keeps the last 1,000 lines, reads nothing while closed, and tells only the first failed read", async () => {
    vi.useFakeTimers();
    let answer: () => Promise<GameConsoleLine[]> = async () => lines(1200);
    const gateway = fakeViewGateway({ loadGameConsole: () => answer() });
    const notice = vi.fn();
    const { result, rerender } = renderHook(({ live }) => useServerConsole(gateway, notice, live), {
      initialProps: { live: false },
    });
    expect(gateway.calls()).toEqual([]);
    rerender({ live: true });
    await act(async () => {});
    expect(result.current.lines).toHaveLength(1000);
    expect(result.current.lines[0].id).toBe("l200");
    answer = () => Promise.reject(new Error("Console unavailable"));
    await act(async () => void vi.advanceTimersByTime(CONSOLE_POLL_MS));
    expect(notice).not.toHaveBeenCalled();
    rerender({ live: false });
    rerender({ live: true });
    await act(async () => {});
    expect(notice).toHaveBeenCalledTimes(1);
    expect(notice).toHaveBeenCalledWith("Console unavailable");
  });

  it("drops an answer that arrives after the console closed", async () => {
    let release: (value: GameConsoleLine[]) => void = () => {};
    const gateway = fakeViewGateway({ loadGameConsole: () => new Promise((resolve) => (release = resolve)) });
    const { result, rerender } = renderHook(({ live }) => useServerConsole(gateway, vi.fn(), live), {
      initialProps: { live: true },
    });
    rerender({ live: false });
    await act(async () => release(lines(3)));
    expect(result.current.lines).toEqual([]);
  });
});
