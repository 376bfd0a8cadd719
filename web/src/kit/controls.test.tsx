import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { COPY_FEEDBACK_MS, CopyButton, Toggle, VoiceButtons } from "./controls";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function stubClipboard(writeText: ((text: string) => Promise<void>) | undefined) {
  vi.stubGlobal("navigator", { ...navigator, clipboard: writeText ? { writeText } : undefined });
}

describe("CopyButton", () => {
  it.each([
    ["a working clipboard", () => Promise.resolve(), "Copied"],
    [
      "a refused write",
      () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError")),
      "Copy failed",
    ],
    ["no clipboard at all", undefined, "Copy failed"],
  ])("with %s says %s, then returns to its label", async (_case, writeText, expected) => {
    vi.useFakeTimers();
    const spy = writeText ? vi.fn(writeText) : undefined;
    stubClipboard(spy);
    render(<CopyButton value="QUILL-7K2D" label="Copy code" />);
    await act(async () => {
      fireEvent.click(screen.getByRole("button"));
    });
    if (spy) expect(spy).toHaveBeenCalledWith("QUILL-7K2D");
    expect(screen.getByRole("button").textContent).toBe(expected);
    await act(async () => {
      vi.advanceTimersByTime(COPY_FEEDBACK_MS);
    });
    expect(screen.getByRole("button").textContent).toBe("Copy code");
  });
});

describe("Toggle", () => {
  it("is a switch that asks for the opposite value", () => {
    const onChange = vi.fn();
    render(<Toggle checked label="Notifications" onChange={onChange} />);
    const toggle = screen.getByRole("switch", { name: "Notifications" });
    expect(toggle.className).toBe("toggle on");
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledWith(false);
  });
});

describe("VoiceButtons", () => {
  const gateway = () => ({ setMuted: vi.fn(() => Promise.resolve()), setDeafened: vi.fn(() => Promise.resolve()) });

  it("asks the gateway for the opposite state", () => {
    const g = gateway();
    const { container } = render(<VoiceButtons state={{ voice: { muted: true, deafened: false } }} gateway={g} />);
    const [mute, deafen] = Array.from(container.querySelectorAll("button"));
    expect(mute.className).toBe("active-danger");
    expect(mute.getAttribute("aria-label")).toBe("Unmute");
    expect(mute.textContent).toBe("Unmute");
    expect(deafen.getAttribute("aria-label")).toBe("Deafen");
    fireEvent.click(mute);
    fireEvent.click(deafen);
    expect(g.setMuted).toHaveBeenCalledWith(false);
    expect(g.setDeafened).toHaveBeenCalledWith(true);
  });

  it("when disabled says so and never calls the gateway", () => {
    const g = gateway();
    const { container } = render(
      <VoiceButtons state={{ voice: { muted: false, deafened: false } }} gateway={g} disabled />,
    );
    const buttons = Array.from(container.querySelectorAll("button"));
    expect(buttons.map((b) => b.textContent)).toEqual(["Mute", "Deafen"]);
    expect(buttons.map((b) => b.getAttribute("aria-label"))).toEqual([
      "Mute unavailable: audio is not connected",
      "Deafen unavailable: audio is not connected",
    ]);
    // The accessible name starts with the visible text.
    expect(buttons.every((b) => b.getAttribute("aria-label")!.startsWith(b.textContent!))).toBe(true);
    expect(
      buttons.every((b) => b.disabled && b.title === "Audio controls unlock when encrypted media is connected"),
    ).toBe(true);
    buttons.forEach((b) => fireEvent.click(b));
    expect(g.setMuted).not.toHaveBeenCalled();
    expect(g.setDeafened).not.toHaveBeenCalled();
  });

  it("listen-only offers no Mute, only Deafen", () => {
    const { container } = render(
      <VoiceButtons state={{ voice: { muted: false, deafened: false } }} gateway={gateway()} listenOnly />,
    );
    expect(Array.from(container.querySelectorAll("button")).map((b) => b.textContent)).toEqual(["Deafen"]);
  });

  it("compact form has no texts", () => {
    const { container } = render(
      <VoiceButtons state={{ voice: { muted: false, deafened: true } }} gateway={gateway()} compact />,
    );
    expect(container.firstElementChild?.className).toBe("voice-buttons compact");
    expect(Array.from(container.querySelectorAll("button")).map((b) => b.textContent)).toEqual(["", ""]);
  });
});
