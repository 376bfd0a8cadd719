import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ViewBoundary, viewLabel } from "./ViewBoundary";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));

const fault = { on: true };

function Falls() {
  if (fault.on) throw new TypeError("Cannot read properties of undefined");
  return <p>Feed drawn</p>;
}

describe("ViewBoundary", () => {
  it.each([
    ["feed", false, "Feed"],
    ["feed", true, "Commons"],
    ["messages", false, "Chats"],
    ["spaces", false, "Game Spaces"],
    ["members", false, "Members"],
    ["timeline", false, "Time Machine"],
    ["capital-directory", true, "Town Gates"],
  ])("names %s (Capital: %s) as on the rail: %s", (id, isCapital, label) => {
    expect(viewLabel(id, isCapital)).toBe(label);
  });

  it("shows its sentence in the view's place beside the rest of the frame, and Try again remounts it", () => {
    fault.on = true;
    const town = { id: "t1", isCapital: false };
    const frame = (id: string, townAt = town) => (
      <>
        <nav aria-label="Town destinations">rail</nav>
        <ViewBoundary id={id} town={townAt}>
          <Falls />
        </ViewBoundary>
      </>
    );
    const { rerender } = render(frame("feed"));
    expect(screen.getByText("The Feed could not be shown.")).toBeTruthy();
    expect(screen.getByRole("navigation", { name: "Town destinations" })).toBeTruthy();
    fault.on = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("Feed drawn")).toBeTruthy();
    // Another view, or the same view of another Town, starts afresh.
    fault.on = true;
    rerender(frame("events"));
    expect(screen.getByText("The Events could not be shown.")).toBeTruthy();
    fault.on = false;
    rerender(frame("events", { id: "t2", isCapital: false }));
    expect(screen.getByText("Feed drawn")).toBeTruthy();
  });
});
