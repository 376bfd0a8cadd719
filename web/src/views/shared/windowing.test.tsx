import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useGrowingWindow, WindowSentinel } from "./windowing";

let fire: ((visible: boolean) => void) | null = null;
class FakeObserver {
  constructor(callback: (entries: Array<{ isIntersecting: boolean }>) => void) {
    fire = (visible) => callback([{ isIntersecting: visible }]);
  }
  observe() {}
  disconnect() {}
}

function List({ total, reset }: { total: number; reset: string }) {
  const { count, sentinel, more } = useGrowingWindow(total, reset, 40);
  return (
    <ul data-more={String(more)}>
      {Array.from({ length: count }, (_, i) => (
        <li key={i}>{i}</li>
      ))}
      {more ? <WindowSentinel sentinel={sentinel} /> : null}
    </ul>
  );
}

afterEach(() => vi.unstubAllGlobals());

describe("growing window", () => {
  it("draws 40 of 2,000 rows, grows when the sentinel shows, and starts over on a new key", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const view = render(<List total={2000} reset="a" />);
    expect(view.container.querySelectorAll("li")).toHaveLength(40);
    act(() => fire?.(false));
    expect(view.container.querySelectorAll("li")).toHaveLength(40);
    act(() => fire?.(true));
    act(() => fire?.(true));
    expect(view.container.querySelectorAll("li")).toHaveLength(120);
    view.rerender(<List total={2000} reset="b" />);
    expect(view.container.querySelectorAll("li")).toHaveLength(40);
    view.rerender(<List total={10} reset="b" />);
    expect(view.container.querySelectorAll("li")).toHaveLength(10);
    expect(view.container.querySelector("ul")?.dataset.more).toBe("false");
  });
});
