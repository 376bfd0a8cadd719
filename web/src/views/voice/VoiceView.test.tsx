import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import type { GatewayState } from "../../gateway";
import { buildMediaEvidenceReport, mediaEvidenceText } from "./evidence";
import type { VoiceViewGateway } from "./types";
import { VoiceView } from "./VoiceView";

afterEach(cleanup);

function gatewayDouble(overrides: Partial<Record<keyof VoiceViewGateway, (...args: unknown[]) => unknown>> = {}) {
  const calls: Array<[string, ...unknown[]]> = [];
  const names: Array<keyof VoiceViewGateway> = [
    "joinVoice",
    "leaveVoice",
    "createVoiceRoom",
    "renameVoiceRoom",
    "setParticipantVolume",
    "setDevices",
    "setVoiceInputSensitivity",
    "startMicrophoneTest",
    "stopMicrophoneTest",
    "setPushToTalk",
    "setVoiceQuality",
    "setMuted",
    "setDeafened",
  ];
  const gateway = Object.fromEntries(
    names.map((name) => [
      name,
      vi.fn(async (...args: unknown[]) => {
        calls.push([name, ...args]);
        return overrides[name]?.(...args);
      }),
    ]),
  ) as unknown as VoiceViewGateway;
  return { gateway, calls };
}

/** A signed-in state: the user (corin) in the lounge with wick and tamber, media as given. */
function communityState(change: (state: GatewayState) => void = () => undefined): GatewayState {
  const state = createPrototypeState(Date.parse("2026-06-10T18:00:00Z"));
  state.experienceMode = "community";
  state.voice.mediaStatus = "connected";
  state.voice.connection = "connected";
  state.voice.encrypted = true;
  state.voice.roomId = "lounge";
  state.voice.townId = state.town.id;
  state.town.voiceRooms[0].participants.push({
    profileId: "corin",
    muted: false,
    deafened: false,
    speaking: false,
    latencyMs: 0,
    volume: 1,
    connectionQuality: "unknown",
  });
  change(state);
  return state;
}

const roomCard = (name: string) => screen.getByRole("heading", { name }).closest("article") as HTMLElement;
const roomButton = (name: string) => within(roomCard(name)).getAllByRole("button").at(-1) as HTMLButtonElement;

describe("VoiceView", () => {
  it("without live voice in the community every room reads Media unavailable and the banner says why", () => {
    const state = communityState((s) => {
      s.voice.mediaStatus = "unavailable";
      s.voice.connection = "disconnected";
      s.voice.roomId = null;
      s.voice.mediaError = "Encrypted voice is not configured on this host";
    });
    render(<VoiceView state={state} gateway={gatewayDouble().gateway} />);
    expect(screen.getByText("Room presence is available; encrypted audio is not enabled on this host.")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("Encrypted voice is not configured on this host");
    for (const name of ["The Lounge", "In Game", "Quiet Build"]) {
      expect(roomButton(name).textContent).toBe("Media unavailable");
      expect(roomButton(name).disabled).toBe(true);
    }
    expect(screen.getByRole("button", { name: "Copy test report" }).closest("fieldset")!.disabled).toBe(true);
  });

  it("a listen-only call informs without an alarm and offers no Mute; a failed join alarms", () => {
    const listenOnly = "No microphone found — you can listen; choose a device in Settings to talk";
    const view = render(
      <VoiceView state={communityState((s) => (s.voice.mediaError = listenOnly))} gateway={gatewayDouble().gateway} />,
    );
    expect(screen.getByRole("status").textContent).toBe(listenOnly);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByRole("button", { name: /^(Mute|Unmute)/ })).toBeNull();
    expect(screen.getByRole("button", { name: "Deafen" })).toBeTruthy();
    view.unmount();

    const failed = communityState((s) => {
      s.voice.mediaStatus = "failed";
      s.voice.mediaError = "The voice server could not be reached. Check your connection and join again.";
    });
    render(<VoiceView state={failed} gateway={gatewayDouble().gateway} />);
    expect(screen.getByRole("alert").textContent).toContain("could not be reached");
  });

  it.each([
    [true, "This Town has no voice rooms yet. Create one with New voice room."],
    [false, "This Town has no voice rooms yet."],
  ])("a Town without voice rooms says so under its heading (may manage rooms: %s)", (manage, line) => {
    const state = communityState((s) => {
      s.town.voiceRooms = [];
      s.voice.roomId = null;
      s.role = manage ? "host" : "friend";
      s.currentPermissions = [];
    });
    render(<VoiceView state={state} gateway={gatewayDouble().gateway} />);
    expect(screen.getByText(line)).toBeTruthy();
  });

  it("a full Town offers Voice is full elsewhere and always Leave room in the joined room", () => {
    const state = communityState((s) => {
      s.town.voiceLimit = s.town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
    });
    const { gateway, calls } = gatewayDouble();
    render(<VoiceView state={state} gateway={gateway} />);
    expect(screen.getByText("voice is currently full")).toBeTruthy();
    expect(roomButton("Quiet Build")).toMatchObject({ textContent: "Voice is full", disabled: true });
    expect(roomButton("The Lounge")).toMatchObject({ textContent: "Leave room", disabled: false });
    fireEvent.click(roomButton("The Lounge"));
    expect(calls).toEqual([["leaveVoice"]]);
  });

  it.each([
    ["connecting", "connecting", "Connecting…", true, "connecting securely"],
    ["connected", "connected", "Join room", false, "end-to-end encrypted"],
  ])("while media is %s other rooms read %j", (_case, status, label, disabled, capacity) => {
    const state = communityState((s) => {
      s.voice.mediaStatus = status as GatewayState["voice"]["mediaStatus"];
    });
    render(<VoiceView state={state} gateway={gatewayDouble().gateway} />);
    expect(roomButton("Quiet Build")).toMatchObject({ textContent: label, disabled });
    expect(screen.getByText(capacity)).toBeTruthy();
  });

  it("shows sliders for the others but not for the user; 140 % is marked boosted; moving one sets the volume", () => {
    const state = communityState((s) => {
      s.town.voiceRooms[0].participants[0].volume = 1.4;
    });
    const { gateway, calls } = gatewayDouble();
    render(<VoiceView state={state} gateway={gateway} />);
    const lounge = within(roomCard("The Lounge"));
    expect(lounge.getByText(/ · You$/)).toBeTruthy();
    const sliders = lounge.getAllByRole("slider");
    expect(sliders.map((slider) => slider.getAttribute("aria-label"))).toEqual(["Wick volume", "Tamber volume"]);
    expect(sliders[0].closest("label")!.className).toBe("participant-volume boosted");
    expect(sliders[0].getAttribute("aria-valuetext")).toBe("140%");
    fireEvent.change(sliders[1], { target: { value: "80" } });
    expect(calls).toEqual([["setParticipantVolume", "tamber", 0.8]]);
  });

  it("in the demo: its own banner, latencies instead of sliders, and rooms open to join", () => {
    const state = createPrototypeState(0);
    state.town.voiceRooms[0].participants[1].connectionQuality = "unknown";
    const { gateway, calls } = gatewayDouble();
    render(<VoiceView state={state} gateway={gateway} />);
    expect(screen.getByText("Offline demo · No microphone is accessed.")).toBeTruthy();
    expect(screen.queryAllByRole("slider")).toEqual([]);
    expect(within(roomCard("The Lounge")).getByText("Speaking")).toBeTruthy();
    expect(within(roomCard("The Lounge")).getByText("42 ms")).toBeTruthy();
    expect(within(roomCard("In Game")).getByText("Muted")).toBeTruthy();
    expect(within(roomCard("Quiet Build")).getByText("Claim a quiet corner")).toBeTruthy();
    fireEvent.click(roomButton("Quiet Build"));
    expect(calls).toEqual([["joinVoice", "quiet"]]);
  });

  it("the room dialog needs two characters after trimming, sends the name as typed and shows a failure", async () => {
    const { gateway, calls } = gatewayDouble({
      createVoiceRoom: () => Promise.reject(new Error("A room with that name already exists")),
    });
    render(<VoiceView state={communityState()} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: "New voice room" }));
    const dialog = within(screen.getByRole("dialog"));
    const input = dialog.getByLabelText("ROOM NAME") as HTMLInputElement;
    expect(input.maxLength).toBe(32);
    const submit = dialog.getByRole("button", { name: "Open voice room" }) as HTMLButtonElement;
    fireEvent.change(input, { target: { value: "  a " } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(input, { target: { value: " Den " } });
    expect(submit.disabled).toBe(false);
    await act(async () => {
      fireEvent.submit(input.form!);
    });
    expect(calls).toEqual([["createVoiceRoom", " Den "]]);
    expect(dialog.getByRole("alert").textContent).toBe("A room with that name already exists");
  });

  it("renaming starts from the room's name and closes on success", async () => {
    const { gateway, calls } = gatewayDouble();
    render(<VoiceView state={communityState()} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: "Rename Quiet Build" }));
    const input = within(screen.getByRole("dialog")).getByLabelText("ROOM NAME") as HTMLInputElement;
    expect(input.value).toBe("Quiet Build");
    fireEvent.change(input, { target: { value: "Quiet Corner" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Save room name" }));
    });
    expect(calls).toEqual([["renameVoiceRoom", "quiet", "Quiet Corner"]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("the microphone test buttons follow the test; quality and processing keep the other choice", () => {
    const state = communityState((s) => {
      s.voice.microphoneTestActive = true;
      s.voice.microphoneListenback = true;
      s.voice.microphoneTestLevel = 0.426;
      s.voice.dspProfile = "music";
    });
    const { gateway, calls } = gatewayDouble();
    const { container } = render(<VoiceView state={state} gateway={gateway} />);
    expect(screen.getByText("LIVE INPUT LEVEL")).toBeTruthy();
    expect((container.querySelector(".mic-meter-track i") as HTMLElement).style.width).toBe("43%");
    fireEvent.click(screen.getByRole("button", { name: "Stop listenback" }));
    fireEvent.click(screen.getByRole("button", { name: /HiFi/ }));
    fireEvent.change(screen.getByLabelText("Voice processing"), { target: { value: "conversation" } });
    expect(calls).toEqual([
      ["stopMicrophoneTest"],
      ["setVoiceQuality", "hifi", "music"],
      ["setVoiceQuality", "clear", "conversation"],
    ]);
  });
});

describe("buildMediaEvidenceReport", () => {
  it("before any call: no diagnostics keys, an idle stream, nothing that names a person or device", () => {
    const state = communityState((s) => {
      s.voice.connection = "disconnected";
      s.voice.mediaStatus = "ready";
      delete s.voice.diagnostics;
      s.voice.inputDevices = [{ id: "usb-mic-1", label: "Corin's USB microphone" }];
    });
    const text = mediaEvidenceText(state, "2026-06-10T18:00:00.000Z");
    const report = JSON.parse(text);
    expect(report.voice).not.toHaveProperty("diagnostics");
    expect(report.stream).toEqual({
      status: "idle",
      local: false,
      encrypted: false,
      hasAudio: false,
      viewerQuality: "balanced",
      securityBlocked: false,
    });
    expect(report.context).toEqual({ experience: "community", capital: false, uiScale: 1 });
    expect(text).not.toMatch(/corin|usb-mic|Corin/i);
    expect(text.split("\n")[1]).toBe('  "schema": "quillora.media-evidence.v1",');
  });

  it("copies the measured figures", () => {
    const diagnostics = { bitrateKbps: 48, roundTripMs: 12, jitterMs: 3, packetLossPercent: 0.5, codec: "opus" };
    const state = communityState((s) => {
      s.voice.diagnostics = diagnostics;
    });
    expect(buildMediaEvidenceReport(state, "t").voice.diagnostics).toEqual(diagnostics);
  });
});
