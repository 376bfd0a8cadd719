import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StreamPreview } from "./StreamPreview";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let observer: typeof IntersectionObserver | undefined;
beforeEach(() => {
  // Without an intersection observer an enabled preview counts as visible.
  observer = globalThis.IntersectionObserver;
  // @ts-expect-error removed for these tests
  delete globalThis.IntersectionObserver;
});
afterEach(() => {
  cleanup();
  if (observer) globalThis.IntersectionObserver = observer;
});

describe("StreamPreview", () => {
  it("attaches while enabled, detaches and pauses when disabled or switched, and hides its caption while playing", async () => {
    const gateway = { attachStreamVideo: vi.fn(), detachStreamVideo: vi.fn() };
    const pause = vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
    const view = render(<StreamPreview stream={{ id: "s1", status: "live" }} gateway={gateway} enabled />);
    const video = view.container.querySelector("video")!;
    await settle();
    expect(gateway.attachStreamVideo).toHaveBeenCalledWith("s1", video);
    fireEvent.playing(video);
    expect(view.container.querySelector(".stream-preview")!.className).toContain("playing");

    view.rerender(<StreamPreview stream={{ id: "s2", status: "paused" }} gateway={gateway} enabled />);
    await settle();
    expect(gateway.detachStreamVideo).toHaveBeenCalledWith("s1", video);
    expect(gateway.attachStreamVideo).toHaveBeenLastCalledWith("s2", video);
    expect(view.container.querySelector(".stream-preview")!.className).not.toContain("playing");
    expect(view.container.textContent).toBe("Paused");

    // The Watch overlay opened: the preview lets go of the stream.
    view.rerender(<StreamPreview stream={{ id: "s2", status: "paused" }} gateway={gateway} enabled={false} />);
    await settle();
    expect(gateway.detachStreamVideo).toHaveBeenLastCalledWith("s2", video);
    expect(gateway.attachStreamVideo).toHaveBeenCalledTimes(2);
    expect(pause).toHaveBeenCalledTimes(2);
    pause.mockRestore();
  });
});
