import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GameStream } from "../community/records";
import type { GatewayState } from "../gateway";
import { createPrototypeState } from "../gateway/local/seed";
import { fakeViewGateway } from "../gateway/fakeViewGateway";
import { WatchOverlay } from "./WatchOverlay";
import { WATCH_START_DEADLINE_MS } from "./watch/WatchTile";

function stream(id: string, change: Partial<GameStream> = {}): GameStream {
  return {
    id,
    leaseId: id,
    townId: "t1",
    townName: "Ember Hollow",
    roomId: "lounge",
    roomName: "Lounge",
    publisherId: `p-${id}`,
    publisherProfileId: `p-${id}`,
    publisherName: `Player ${id}`,
    startedAt: new Date(Date.now() - 3725_000).toISOString(),
    audience: "town",
    publisherMode: "legacy_web",
    compositionMode: "screen",
    cameraIncluded: false,
    microphoneIncluded: false,
    outputWidth: 1280,
    outputHeight: 720,
    outputFps: 30,
    status: "live",
    local: false,
    hasAudio: true,
    encrypted: true,
    audioVolume: 1,
    audioMuted: true,
    quality: "balanced",
    error: "",
    ...change,
  };
}

function watching(streams: GameStream[], change: (draft: GatewayState) => void = () => undefined): GatewayState {
  const state = createPrototypeState();
  state.voice.streams = streams;
  state.voice.streamViewerOpen = true;
  state.voice.selectedStreamId = streams[0]?.id ?? null;
  change(state);
  return state;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the Watch overlay", () => {
  it("names a lobby member's connection quality only when the room has measured it", () => {
    const state = watching([stream("a")], (draft) => {
      draft.voice.streams[0].townId = draft.town.id;
      const lounge = draft.town.voiceRooms.find((room) => room.id === "lounge")!;
      lounge.participants[0].connectionQuality = "unknown";
      lounge.participants[1].connectionQuality = "poor";
    });
    render(<WatchOverlay state={state} gateway={fakeViewGateway()} />);
    const qualities = [...document.querySelectorAll(".watch-person")].map(
      (person) => person.querySelector(".watch-quality")?.textContent ?? null,
    );
    expect(qualities).toEqual([null, "poor"]);
  });

  it("a stream that shows no frame by the deadline says it did not start; Try again waits anew, Close closes", async () => {
    vi.useFakeTimers();
    const gateway = fakeViewGateway();
    const attach = gateway.mock("attachStreamVideo");
    const closeViewer = gateway.mock("closeStreamViewer");
    render(<WatchOverlay state={watching([stream("a")])} gateway={gateway} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(WATCH_START_DEADLINE_MS - 1)));
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(screen.getByRole("alert").textContent).toContain("Player a’s stream did not start.");

    const attached = attach.mock.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(attach.mock.calls.length).toBe(attached + 1);
    expect(attach.mock.calls.at(-1)?.[2]).toEqual({ fresh: true });
    // Frames arriving in time keep the notice away.
    fireEvent.playing(document.querySelector(".watch-tile video")!);
    await act(async () => void (await vi.advanceTimersByTimeAsync(WATCH_START_DEADLINE_MS)));
    expect(screen.queryByRole("alert")).toBeNull();

    fireEvent.playing(document.querySelector(".watch-tile video")!);
    fireEvent.emptied(document.querySelector(".watch-tile video")!);
    await act(async () => void (await vi.advanceTimersByTimeAsync(WATCH_START_DEADLINE_MS)));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(closeViewer).toHaveBeenCalled();
  });

  it("shows four of five live streams; in the focus layout only the selected tile is attached", () => {
    const gateway = fakeViewGateway();
    const streams = ["a", "b", "c", "d", "e"].map((id) => stream(id));
    render(<WatchOverlay state={watching(streams)} gateway={gateway} />);
    const tiles = document.querySelectorAll(".watch-tile");
    expect([...tiles].map((tile) => tile.getAttribute("data-stream-id"))).toEqual(["a", "b", "c", "d"]);
    expect([...tiles].map((tile) => (tile as HTMLElement).hidden)).toEqual([false, true, true, true]);
    expect(gateway.mock("attachStreamVideo").mock.calls.map(([id]) => id)).toEqual(["a"]);
    expect(screen.getByRole("dialog", { name: "Quillora Watch" }).className).toBe(
      "stream-viewer controls-visible layout-focus",
    );
    expect(screen.getByText("Ember Hollow · Lounge · 62:05")).toBeTruthy();
    expect(document.querySelectorAll(".watch-thumbnails button")).toHaveLength(4);
  });

  it("the grid layout attaches every tile, and a tile that goes away detaches its own element", () => {
    const gateway = fakeViewGateway();
    const state = watching([stream("a"), stream("b")], (draft) => void (draft.voice.streamViewerLayout = "grid"));
    const view = render(<WatchOverlay state={state} gateway={gateway} />);
    const attached = gateway.mock("attachStreamVideo").mock.calls;
    expect(attached.map(([id]) => id)).toEqual(["a", "b"]);
    view.rerender(
      <WatchOverlay
        state={watching([stream("a")], (draft) => void (draft.voice.streamViewerLayout = "grid"))}
        gateway={gateway}
      />,
    );
    expect(gateway.mock("detachStreamVideo").mock.calls).toEqual([["b", attached[1][1]]]);
  });

  it("Escape closes Watch and focus returns to the button that opened it", async () => {
    const gateway = fakeViewGateway();
    const opener = document.createElement("button");
    opener.textContent = "Watch";
    document.body.appendChild(opener);
    opener.focus();
    const view = render(<WatchOverlay state={watching([stream("a")])} gateway={gateway} />);
    expect(document.activeElement?.textContent).toBe("Close Watch");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(gateway.mock("closeStreamViewer")).toHaveBeenCalledTimes(1);
    view.rerender(
      <WatchOverlay
        state={watching([stream("a")], (draft) => void (draft.voice.streamViewerOpen = false))}
        gateway={gateway}
      />,
    );
    expect(document.querySelector(".stream-viewer")).toBeNull();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("Tab cycles inside the overlay", () => {
    render(<WatchOverlay state={watching([stream("a")])} gateway={fakeViewGateway()} />);
    const overlay = screen.getByRole("dialog");
    const items = [...overlay.querySelectorAll<HTMLElement>("button:not([disabled]), input, select")].filter(
      (item) => !item.closest("[hidden]"),
    );
    items[items.length - 1].focus();
    fireEvent.keyDown(window, { key: "Tab" });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(window, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(items[items.length - 1]);
  });

  it("hides the controls 3,200 ms after the last activity; a pointer move shows them again", () => {
    vi.useFakeTimers();
    render(<WatchOverlay state={watching([stream("a")])} gateway={fakeViewGateway()} />);
    const overlay = screen.getByRole("dialog");
    (document.activeElement as HTMLElement).blur();
    act(() => void vi.advanceTimersByTime(3_199));
    expect(overlay.classList.contains("controls-visible")).toBe(true);
    act(() => void vi.advanceTimersByTime(1));
    expect(overlay.classList.contains("controls-hidden")).toBe(true);
    fireEvent.pointerMove(overlay);
    expect(overlay.classList.contains("controls-visible")).toBe(true);
  });

  it("choosing another stream mutes the audible one first, then opens it", async () => {
    const gateway = fakeViewGateway();
    const state = watching(
      [stream("a", { audioMuted: false, audioVolume: 0.6 }), stream("b")],
      (draft) => void (draft.voice.audibleStreamId = "a"),
    );
    render(<WatchOverlay state={state} gateway={gateway} />);
    expect(screen.getByRole("button", { name: "Mute stream audio" })).toBeTruthy();
    await act(async () => void fireEvent.click(document.querySelector(".watch-thumbnails button:nth-child(2)")!));
    expect(gateway.calls().filter((name) => name === "setStreamAudio" || name === "openStreamViewer")).toEqual([
      "setStreamAudio",
      "openStreamViewer",
    ]);
    expect(gateway.mock("setStreamAudio")).toHaveBeenCalledWith("a", 0.6, true);
    expect(gateway.mock("openStreamViewer")).toHaveBeenCalledWith("b");
  });

  it("a failed selection shows its alert", async () => {
    const gateway = fakeViewGateway({ openStreamViewer: () => Promise.reject(new Error("")) });
    render(<WatchOverlay state={watching([stream("a"), stream("b")])} gateway={gateway} />);
    await act(async () => void fireEvent.click(document.querySelector(".watch-thumbnails button:nth-child(2)")!));
    expect(screen.getByRole("alert").textContent).toBe("Stream selection needs attention.");
  });

  it("closes itself when no stream is left while open", () => {
    const gateway = fakeViewGateway();
    render(<WatchOverlay state={watching([stream("a", { status: "idle" })])} gateway={gateway} />);
    expect(document.querySelector(".stream-viewer")).toBeNull();
    expect(gateway.mock("closeStreamViewer")).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ status: "failed", error: "" }, "The stream connection needs attention. Close and reopen Watch to retry."],
    [
      { status: "failed", error: "Quillora blocked a stream track that was not end-to-end encrypted." },
      "Quillora blocked a stream track that was not end-to-end encrypted.",
    ],
    [{ status: "starting" }, "Player a is preparing the stream…"],
    [{ status: "paused" }, "Player a paused the stream."],
    [{ status: "live" }, "Securing Player a’s stream…"],
  ])("a %o tile waits with its text", (change, text) => {
    render(<WatchOverlay state={watching([stream("a", change as Partial<GameStream>)])} gateway={fakeViewGateway()} />);
    expect(document.querySelector(".watch-video-wait")?.textContent).toBe(text);
  });

  it("the statistics panel reads the stream's figures", () => {
    const diagnostics = {
      width: 1280,
      height: 718,
      framesPerSecond: 20,
      bitrateKbps: 2450,
      codec: "H264",
      droppedFrames: 3,
      jitterMs: 4,
      packetLossPercent: 0,
    };
    render(<WatchOverlay state={watching([stream("a", { diagnostics })])} gateway={fakeViewGateway()} />);
    fireEvent.click(screen.getByRole("button", { name: "Stream stats" }));
    const figures = Object.fromEntries(
      [...document.querySelectorAll(".watch-stats dl div")].map((row) => [
        row.children[0].textContent,
        row.children[1].textContent,
      ]),
    );
    expect(figures).toMatchObject({
      Delivered: "1280 × 718",
      "Frame rate": "20 / 30 fps",
      Bitrate: "2.5 Mbps",
      Health: "Sender frame-limited",
      Jitter: "4 ms",
    });
    expect(document.querySelector(".watch-stats p")?.textContent).toBe(
      "E2EE verified · Receiver measurements update every two seconds.",
    );
  });
});
