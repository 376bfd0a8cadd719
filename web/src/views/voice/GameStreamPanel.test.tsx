import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { GatewayState } from "../../gateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { GameStreamPanel } from "./GameStreamPanel";

afterEach(cleanup);

function connected(change: (draft: GatewayState) => void = () => undefined): GatewayState {
  const state = createPrototypeState(Date.parse("2026-06-10T18:00:00Z"));
  state.voice.connection = "connected";
  state.voice.roomId = "lounge";
  state.voice.streams = [];
  state.clientCapabilities = { ...state.clientCapabilities, canPublishStream: true };
  change(state);
  return state;
}

const startButton = () => document.querySelector<HTMLButtonElement>(".stream-start");

describe("the game-stream panel", () => {
  it.each([
    ["connected", connected(), true, "Stream Game"],
    [
      "not in a call",
      connected((draft) => void (draft.voice.connection = "disconnected")),
      false,
      "Join voice to stream",
    ],
    [
      "while the picker is open",
      connected((draft) => void Object.assign(draft.voice.screenShare, { status: "starting", local: true })),
      false,
      "Opening Linux picker…",
    ],
  ])("start button %s", (_, state, enabled, label) => {
    render(<GameStreamPanel state={state} gateway={fakeViewGateway()} mediaConnected />);
    expect(startButton()?.textContent).toBe(label);
    expect(startButton()?.disabled).toBe(!enabled);
  });

  it("starts with the chosen profile and game audio", async () => {
    const gateway = fakeViewGateway();
    render(<GameStreamPanel state={connected()} gateway={gateway} mediaConnected />);
    fireEvent.click(screen.getByRole("button", { name: /^High 120 1440p120/ }));
    await act(async () => void fireEvent.click(startButton()!));
    expect(gateway.mock("startScreenShare")).toHaveBeenCalledWith(true, "high-120");
  });

  it("a device that may not publish is watch-only", () => {
    const state = connected((draft) => void (draft.clientCapabilities.canPublishStream = false));
    render(<GameStreamPanel state={state} gateway={fakeViewGateway()} mediaConnected />);
    expect(startButton()).toBeNull();
    expect(document.querySelector(".stream-companion-note")?.textContent).toContain("Watch-only on this device");
  });

  it.each([
    [100, true],
    [110, false],
  ])("a 120 fps stream measured at %i fps shows the shortfall note: %s", (fps, shown) => {
    const state = connected((draft) =>
      Object.assign(draft.voice.screenShare, {
        status: "live",
        local: true,
        senderProfile: "game-120",
        diagnostics: { framesPerSecond: fps, bitrateKbps: 9000 },
      }),
    );
    render(<GameStreamPanel state={state} gateway={fakeViewGateway()} mediaConnected />);
    expect(screen.queryByText(/120 fps was requested/) !== null).toBe(shown);
  });

  it("Reset stream stops the stream and hides the error shown; a later, different error shows again", async () => {
    const gateway = fakeViewGateway();
    const failed = (error: string) =>
      connected((draft) => Object.assign(draft.voice.screenShare, { status: "failed", error, securityBlocked: true }));
    const view = render(<GameStreamPanel state={failed("Blocked once")} gateway={gateway} mediaConnected />);
    expect(screen.getByRole("alert").textContent).toContain("Unencrypted stream blocked");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Reset stream" })));
    expect(gateway.mock("stopScreenShare")).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alert")).toBeNull();
    view.rerender(<GameStreamPanel state={failed("Blocked again")} gateway={gateway} mediaConnected />);
    expect(screen.getByRole("alert").textContent).toContain("Blocked again");
  });

  it("the own live stream offers Watch, the Capital audience and stop", async () => {
    const gateway = fakeViewGateway();
    const state = connected((draft) => {
      draft.currentPermissions = ["broadcast_to_capital"];
      Object.assign(draft.voice.screenShare, { status: "live", local: true });
      draft.voice.streams = [
        {
          id: "L1",
          local: true,
          audience: "town",
          publisherName: "Corin",
          roomName: "Lounge",
          townName: "Ember",
        } as never,
      ];
    });
    render(<GameStreamPanel state={state} gateway={gateway} mediaConnected />);
    expect(screen.getByRole("button", { name: "Watch your stream" })).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Share to Capital" })));
    expect(gateway.mock("setStreamAudience")).toHaveBeenCalledWith("L1", "capital");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Stop stream" })));
    expect(gateway.mock("stopScreenShare")).toHaveBeenCalled();
  });
});
