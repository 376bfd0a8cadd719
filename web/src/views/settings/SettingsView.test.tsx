import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway, type FakeViewGateway } from "../../gateway/fakeViewGateway";
import type { GatewayState } from "../../gateway";
import { townInitials } from "./rules";
import SettingsView from "./SettingsView";

const host = vi.hoisted(() => ({
  order: [] as string[],
  launchFails: false,
}));

const cues = vi.hoisted(() => ({ played: [] as unknown[][] }));
vi.mock("../../voice/cues", () => ({ playVoiceCue: (...args: unknown[]) => void cues.played.push(args) }));

vi.mock("../../platform/desktop", () => ({
  openExternalUrl: vi.fn(async () => false),
  sendNativeNotification: vi.fn(async () => false),
  setLaunchAtLogin: vi.fn(async (enabled: boolean) => {
    host.order.push(`setLaunchAtLogin ${enabled}`);
    if (host.launchFails) throw "Could not turn on launch at login";
  }),
}));

afterEach(() => {
  cleanup();
  host.order.length = 0;
  host.launchFails = false;
});

function demo(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const state = createPrototypeState();
  change(state);
  return state;
}

// Stored artwork is not downloadable here: the preview keeps the scene mood.
const gatewayWith = (overrides: Record<string, (...args: never[]) => unknown> = {}) =>
  fakeViewGateway({ getFeedAttachment: () => Promise.reject(new Error("not stored")), ...overrides });

function mount(state: GatewayState, gateway: FakeViewGateway = gatewayWith(), notice = vi.fn()) {
  const view = render(<SettingsView state={state} gateway={gateway} notice={notice} />);
  return {
    ...view,
    gateway,
    notice,
    rerender: (next: GatewayState) => view.rerender(<SettingsView state={next} gateway={gateway} notice={notice} />),
  };
}

const field = (label: string) =>
  screen.getByText(label).parentElement!.querySelector("input, textarea") as HTMLInputElement;

describe("the index", () => {
  it.each([
    ["the Town owner", "host"],
    ["a friend", "friend"],
  ] as const)("lists the sections %s sees in the page's order, each link leading to its section", (_, role) => {
    const { container } = mount(demo((draft) => void (draft.role = role)));
    const links = within(screen.getByRole("navigation", { name: "Settings sections" })).getAllByRole("link");
    const sections = [...container.querySelectorAll(".settings-content > section[id]")].map((section) => section.id);
    expect(links.map((link) => link.getAttribute("href"))).toEqual(sections.map((id) => `#${id}`));
    expect(sections.includes("town-identity")).toBe(role === "host");
  });
});

describe("the forms", () => {
  it("keep typing through an equal snapshot and start again from a changed one", () => {
    const { rerender } = mount(demo());
    fireEvent.change(field("DISPLAY NAME"), { target: { value: "Corin the Builder" } });
    fireEvent.change(field("TAGLINE"), { target: { value: "New tagline" } });
    rerender(demo());
    expect(field("DISPLAY NAME").value).toBe("Corin the Builder");
    expect(field("TAGLINE").value).toBe("New tagline");
    rerender(demo((draft) => void (draft.town.profiles[0].displayName = "Corin A.")));
    expect(field("DISPLAY NAME").value).toBe("Corin A.");
    expect(field("TAGLINE").value).toBe("New tagline");
  });

  it("refuses a blank display name and sends the others as typed", async () => {
    const { gateway, notice } = mount(demo());
    fireEvent.change(field("DISPLAY NAME"), { target: { value: "   " } });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save profile" })));
    expect(notice).toHaveBeenLastCalledWith("Add a display name first");
    expect(gateway.mock("updateProfile")).not.toHaveBeenCalled();
    fireEvent.change(field("DISPLAY NAME"), { target: { value: " Corin " } });
    fireEvent.click(screen.getByRole("button", { name: "Choose profile color #c4b5fd" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save profile" })));
    expect(gateway.mock("updateProfile")).toHaveBeenCalledWith(
      expect.objectContaining({ displayName: " Corin ", accent: "#c4b5fd" }),
    );
    expect(notice).toHaveBeenLastCalledWith("Your profile is updated everywhere in Quillora");
  });

  it("shows a friend neither the Town identity section nor its index link", () => {
    mount(demo((draft) => void (draft.role = "friend")));
    expect(screen.queryByText("How your clubhouse feels")).toBeNull();
    expect(screen.queryByRole("link", { name: "Town identity" })).toBeNull();
    expect(screen.getByRole("link", { name: "Steam Link" })).toBeTruthy();
  });

  it.each([
    ["Sunday Survivors", "SS"],
    ["night owls club", "NO"],
    ["   ", "QT"],
    ["", "QT"],
  ])("the logo of %j reads %s", (name, letters) => {
    expect(townInitials(name)).toBe(letters);
  });
});

describe("Town artwork", () => {
  const choose = (file: File) =>
    act(async () => void fireEvent.change(screen.getByLabelText("Choose Town artwork"), { target: { files: [file] } }));
  const image = () => new File(["png"], "hero.png", { type: "image/png" });

  it("refuses a file that is not an image before uploading anything", async () => {
    const { gateway, notice } = mount(demo());
    await choose(new File(["text"], "notes.txt", { type: "text/plain" }));
    expect(notice).toHaveBeenCalledWith("Choose a PNG, JPEG, WebP, or GIF image");
    expect(gateway.calls().filter((name) => name !== "getFeedAttachment")).toEqual([]);
  });

  it("discards the upload when the appearance cannot be saved", async () => {
    const gateway = gatewayWith({
      uploadFeedAttachment: async () => ({ id: "attachment-new" }),
      updateTownAppearance: () => Promise.reject(new Error("Town appearance permission required")),
    });
    const { notice } = mount(demo(), gateway);
    await choose(image());
    expect(gateway.calls().filter((name) => name !== "getFeedAttachment")).toEqual([
      "uploadFeedAttachment",
      "updateTownAppearance",
      "discardFeedAttachment",
    ]);
    expect(gateway.mock("discardFeedAttachment")).toHaveBeenCalledWith("attachment-new");
    expect(notice).toHaveBeenLastCalledWith("Town appearance permission required");
  });

  it("after an upload, choosing built-in art and saving sends no hero and discards both the upload and the earlier artwork", async () => {
    const gateway = gatewayWith({ uploadFeedAttachment: async () => ({ id: "attachment-new" }) });
    const withHero = (id: string) => (draft: GatewayState) =>
      void (draft.town.appearance = { ...draft.town.appearance, heroAttachmentId: id });
    const { rerender, notice } = mount(demo(withHero("attachment-old")), gateway);
    await choose(image());
    expect(gateway.mock("updateTownAppearance")).toHaveBeenLastCalledWith(
      expect.objectContaining({ heroAttachmentId: "attachment-new" }),
    );
    expect(notice).toHaveBeenLastCalledWith("Town artwork is live. Adjust the crop and shade, then save.");
    // The gateway's snapshot now carries the new artwork.
    rerender(demo(withHero("attachment-new")));
    fireEvent.click(screen.getByRole("button", { name: "Quiet" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save identity and artwork" })));
    const saved = gateway.mock("updateTownAppearance").mock.calls.at(-1)?.[0];
    expect(saved).toMatchObject({ scene: "quiet", heroAttachmentId: null });
    expect(
      gateway
        .mock("discardFeedAttachment")
        .mock.calls.map(([id]) => id)
        .sort(),
    ).toEqual(["attachment-new", "attachment-old"]);
    expect(notice).toHaveBeenLastCalledWith("Town identity and artwork saved");
  });
});

describe("run at startup", () => {
  it("changes the system entry before the preference, and leaves the preference when the entry fails", async () => {
    const gateway = gatewayWith({
      setRunAtStartup: async (enabled: boolean) => void host.order.push(`setRunAtStartup ${enabled}`),
    });
    const { notice } = mount(
      demo((draft) => void (draft.runAtStartup = false)),
      gateway,
    );
    await act(async () => void fireEvent.click(screen.getByRole("switch", { name: "Run at startup" })));
    expect(host.order).toEqual(["setLaunchAtLogin true", "setRunAtStartup true"]);
    expect(notice).toHaveBeenLastCalledWith("Quillora will start with Linux");

    host.order.length = 0;
    host.launchFails = true;
    await act(async () => void fireEvent.click(screen.getByRole("switch", { name: "Run at startup" })));
    expect(host.order).toEqual(["setLaunchAtLogin true"]);
    expect(notice).toHaveBeenLastCalledWith("Could not turn on launch at login");
  });

  it("keeps the arrival-sound volume and preview off while the sounds are off", () => {
    mount(demo((draft) => void (draft.voice.eventSoundsEnabled = false)));
    expect((screen.getByRole("slider", { name: "Voice room sound volume" }) as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Preview" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("previews the join cue at the chosen volume on the chosen output", () => {
    cues.played.length = 0;
    mount(
      demo((draft) => {
        draft.voice.eventSoundsEnabled = true;
        draft.voice.eventSoundsVolume = 1.5;
        draft.voice.outputDevice = "headset";
      }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Preview" }));
    expect(cues.played).toEqual([["join", 1.5, "headset"]]);
  });
});
