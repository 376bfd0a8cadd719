import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FailureBoundary } from "./FailureBoundary";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
// React reports a caught error on the console; the tests read the page instead.
beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));

const broken = { value: true };

function Card({ name }: { name: string }) {
  if (name === "bad" && broken.value) throw new TypeError("a.reactions[e].includes is not a function");
  return <p>{name}</p>;
}

describe("FailureBoundary", () => {
  it.each([
    ["a component", (name: string) => <Card name={name} />],
    ["inline markup drawn by a function", (name: string) => () => <Card name={name} />],
  ])("keeps a card that throws in %s to its own place", (_case, child) => {
    broken.value = true;
    render(
      <ul>
        {["one", "bad", "three"].map((name) => (
          <FailureBoundary key={name} sentence="This post could not be shown.">
            {child(name)}
          </FailureBoundary>
        ))}
      </ul>,
    );
    expect(screen.getByText("one")).toBeTruthy();
    expect(screen.getByText("three")).toBeTruthy();
    expect(screen.getByText("This post could not be shown.")).toBeTruthy();
    expect(screen.queryByText(/is not a function/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("draws the content anew on Try again, and shows the sentence again while it still throws", () => {
    broken.value = true;
    render(
      <FailureBoundary kind="view" retry sentence="The Feed could not be shown.">
        <Card name="bad" />
      </FailureBoundary>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("The Feed could not be shown.")).toBeTruthy();
    broken.value = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("bad")).toBeTruthy();
    expect(screen.queryByText("The Feed could not be shown.")).toBeNull();
  });
});
