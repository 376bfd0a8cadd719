import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { GameServer } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import ModsView from "./ModsView";
import ServerView from "./ServerView";
import TimelineView, { RESTORE_UNVALIDATED, timelineLocks } from "./TimelineView";

configure({ asyncUtilTimeout: 5000 });

let clipboard: string;
beforeEach(() => {
  clipboard = "";
  vi.stubGlobal("navigator", {
    ...navigator,
    clipboard: {
      writeText: async (text: string) => void (clipboard = text),
      readText: async () => clipboard,
    },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function stateWith(server: Partial<GameServer> = {}, role: "host" | "friend" = "host"): GatewayState {
  const state = createPrototypeState();
  state.role = role;
  Object.assign(state.town.server, server);
  return state;
}

const schema = { difficulty: { label: "Difficulty", kind: "choice", choices: [1, 2, 3], default: 2 } };

describe("the server view", () => {
  it("a friend sees the summary and no tabs, console or target card", () => {
    render(<ServerView state={stateWith({}, "friend")} gateway={fakeViewGateway()} notice={() => {}} />);
    expect(screen.getByText("READY FOR THE TOWN")).toBeTruthy();
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(screen.queryByText("Trusted Steam target")).toBeNull();
    expect(screen.queryByRole("tab", { name: "Console" })).toBeNull();
  });

  it("declining the settings confirmation queues nothing and shows no notice", async () => {
    const gateway = fakeViewGateway({
      planGameSettings: async (values: Record<string, unknown>) => ({
        values,
        impact: "restart",
        snapshotRequired: true,
        estimatedDowntimeSeconds: 60,
      }),
    });
    const notice = vi.fn();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(
      <ServerView state={stateWith({ settingsSchema: schema, playersOnline: 0 })} gateway={gateway} notice={notice} />,
    );
    fireEvent.click(screen.getByRole("tab", { name: "Settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Review and publish" }));
    await waitFor(() =>
      expect(confirm).toHaveBeenCalledWith("Create a snapshot and restart? Estimated downtime 60 seconds."),
    );
    expect(gateway.calls()).toEqual(["planGameSettings"]);
    expect(notice).not.toHaveBeenCalled();
  });

  it("resets the world only for the Town name typed exactly", async () => {
    const gateway = fakeViewGateway();
    const state = stateWith({ playersOnline: 0 });
    render(<ServerView state={state} gateway={gateway} notice={() => {}} />);
    fireEvent.click(screen.getByRole("tab", { name: "Settings" }));
    const field = screen.getByLabelText(/to reset this world/);
    const reset = screen.getByRole("button", { name: "Reset world…" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: state.town.name.toLowerCase() } });
    expect(reset.disabled).toBe(true);
    fireEvent.click(reset);
    fireEvent.change(field, { target: { value: state.town.name } });
    expect(reset.disabled).toBe(false);
    fireEvent.click(reset);
    await waitFor(() =>
      expect(gateway.mock("resetGameWorld")).toHaveBeenCalledWith(state.town.name, expect.any(Object)),
    );
    expect(gateway.calls()).toEqual(["resetGameWorld"]);
  });

  it("a console command with a leading / is disruptive: it respects the player lock and asks first", async () => {
    const gateway = fakeViewGateway();
    const notice = vi.fn();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const { rerender } = render(
      <ServerView state={stateWith({ playersOnline: 1 })} gateway={gateway} notice={notice} />,
    );
    fireEvent.click(screen.getByRole("tab", { name: "Console" }));
    const input = screen.getByLabelText("Game command — never a shell command");
    fireEvent.change(input, { target: { value: "/kick x" } });
    expect(
      screen.getAllByText("1 connected player is protected. Try again when the server is empty.").length,
    ).toBeGreaterThan(0);
    fireEvent.submit(input.closest("form")!);
    expect(notice).toHaveBeenCalledWith("1 connected player is protected. Try again when the server is empty.");
    expect(confirm).not.toHaveBeenCalled();

    rerender(<ServerView state={stateWith({ playersOnline: 0 })} gateway={gateway} notice={notice} />);
    fireEvent.submit(screen.getByLabelText("Game command — never a shell command").closest("form")!);
    expect(confirm).toHaveBeenCalledWith("Send destructive game command “/kick x”?");
    expect(gateway.calls()).toEqual([]);
    confirm.mockReturnValue(true);
    fireEvent.submit(screen.getByLabelText("Game command — never a shell command").closest("form")!);
    await waitFor(() => expect(gateway.mock("sendGameConsole")).toHaveBeenCalledWith("/kick x", true));
  });

  it("clears the copied password after 60 s only while the clipboard still holds it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const gateway = fakeViewGateway({ revealGamePassword: async () => "s3cret" });
    render(<ServerView state={stateWith({}, "friend")} gateway={gateway} notice={() => {}} />);
    const copy = screen.getAllByRole("button", { name: "Copy password" })[0];
    fireEvent.click(copy);
    await waitFor(() => expect(clipboard).toBe("s3cret"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(clipboard).toBe("");

    fireEvent.click(copy);
    await waitFor(() => expect(clipboard).toBe("s3cret"));
    clipboard = "something else";
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(clipboard).toBe("something else");
  });

  it("the endpoint's copy icon says whether the copy worked", async () => {
    const notice = vi.fn();
    const state = stateWith({ address: "10.0.0.2:27015" });
    render(<ServerView state={state} gateway={fakeViewGateway()} notice={notice} />);
    const copy = screen.getByRole("button", { name: "Copy server endpoint" });
    fireEvent.click(copy);
    await waitFor(() => expect(notice).toHaveBeenLastCalledWith("Server endpoint copied"));
    expect(clipboard).toBe("10.0.0.2:27015");
    vi.stubGlobal("navigator", {
      ...navigator,
      clipboard: { writeText: async () => Promise.reject(new DOMException("Write permission denied.")) },
    });
    fireEvent.click(copy);
    await waitFor(() => expect(notice).toHaveBeenLastCalledWith("The server endpoint could not be copied"));
  });

  it("the owner's target card shows the 7 Days to Die adapter and saves steam_connect", async () => {
    const gateway = fakeViewGateway();
    const state = stateWith({ integration: "unconfigured", game: "minecraft", address: "", steamTarget: undefined });
    render(<ServerView state={state} gateway={gateway} notice={() => {}} />);
    fireEvent.change(screen.getByLabelText("Game name"), { target: { value: "Cinder Hollow" } });
    fireEvent.change(screen.getByLabelText("Steam AppID"), { target: { value: "251570" } });
    fireEvent.change(screen.getByLabelText(/^Server host/), { target: { value: "10.0.0.2" } });
    fireEvent.change(screen.getByLabelText(/^Port/), { target: { value: "26900" } });
    expect(screen.getByText("Verified 7 Days to Die launch")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Publish target" }));
    await waitFor(() =>
      expect(gateway.mock("setSteamGameTarget")).toHaveBeenCalledWith({
        gameName: "Cinder Hollow",
        appId: 251570,
        host: "10.0.0.2",
        port: 26900,
        adapter: "steam_connect",
      }),
    );
  });
});

describe("the Time Machine", () => {
  const now = Date.parse("2030-01-01T00:00:00Z");
  const base = { integration: "demo" as const, playersOnline: 0, restoreValidated: true };
  it.each([
    ["not validated, idle", { restoreValidated: false }, undefined, RESTORE_UNVALIDATED],
    [
      "not validated, host lock",
      { restoreValidated: false, operationLockReason: "Node busy" },
      undefined,
      RESTORE_UNVALIDATED,
    ],
    [
      "validated, one player",
      { playersOnline: 1 },
      undefined,
      "1 connected player is protected. Try again when the server is empty.",
    ],
    ["validated, host lock", { operationLockReason: "Node busy" }, undefined, "Node busy"],
    [
      "validated, running operation",
      { activeOperation: { action: "restore", state: "running" } },
      "Restore is running. Wait for it to finish.",
      "Restore is running. Wait for it to finish.",
    ],
    ["validated, idle", {}, undefined, undefined],
  ])("%s", (_name, change, create, restore) => {
    expect(timelineLocks({ ...base, ...change } as never, now)).toEqual({ create, restore });
  });

  it("opens the restore dialog only when unlocked and shows a restore failure in it", async () => {
    const gateway = fakeViewGateway({
      restoreSnapshot: async () => Promise.reject(new Error("Owner permission required")),
    });
    const locked = stateWith({ playersOnline: 1 });
    const { rerender } = render(<TimelineView state={locked} gateway={gateway} notice={() => {}} />);
    const restore = () => screen.getAllByRole("button", { name: /Restore this moment/ })[0] as HTMLButtonElement;
    expect(restore().disabled).toBe(true);
    expect((screen.getByRole("button", { name: /Create restore point/ }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(restore());
    expect(screen.queryByRole("dialog")).toBeNull();

    rerender(<TimelineView state={stateWith({ playersOnline: 0 })} gateway={gateway} notice={() => {}} />);
    fireEvent.click(restore());
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: /Create safety copy and restore/ }));
    expect(await within(dialog).findByText("Owner permission required")).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});

describe("mods", () => {
  it("a 7 Days to Die server offers no mod control", () => {
    render(<ModsView state={stateWith()} gateway={fakeViewGateway()} />);
    expect(screen.getByText("7DTD CLOSED BETA · INTENTIONALLY LOCKED")).toBeTruthy();
    expect(screen.queryByText(/Review \d+ updates/)).toBeNull();
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual(["Open Game Server"]);
  });

  it("the staged change cannot close while running; Done dismisses it", async () => {
    const state = stateWith({ templateSlug: "minecraft" });
    const step = (state_: string) => ({ id: `c-${state_}`, label: state_, detail: "", state: state_ });
    state.activeChange = {
      id: "ch",
      title: "t",
      modIds: [],
      scenario: "ok",
      stage: "sandbox",
      progress: 40,
      checks: [step("running")],
    };
    const gateway = fakeViewGateway();
    const { rerender } = render(<ModsView state={state} gateway={gateway} />);
    fireEvent.keyDown(document, { key: "Escape" });
    expect((screen.getByRole("button", { name: "Running checks" }) as HTMLButtonElement).disabled).toBe(true);
    expect(gateway.calls()).toEqual([]);
    rerender(
      <ModsView
        state={{
          ...state,
          activeChange: { ...state.activeChange, stage: "complete", progress: 100, checks: [step("passed")] },
        }}
        gateway={gateway}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(gateway.calls()).toEqual(["dismissModChange"]);
  });

  it("no selection reads Review 0 updates, disabled", () => {
    const state = stateWith({ templateSlug: "minecraft" });
    state.town.mods = state.town.mods.map((mod) => ({
      ...mod,
      status: mod.status === "update" ? "current" : mod.status,
    }));
    render(<ModsView state={state} gateway={fakeViewGateway()} />);
    expect((screen.getByRole("button", { name: "Review 0 updates" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("after a finished update nothing stale stays selected", () => {
    const state = stateWith({ templateSlug: "minecraft" });
    const gateway = fakeViewGateway();
    const { rerender } = render(<ModsView state={state} gateway={gateway} />);
    expect(screen.getByRole("button", { name: /^Review [1-9]\d* updates?$/ })).toBeTruthy();
    const updated = structuredClone(state);
    updated.town.mods = updated.town.mods.map((mod) => ({
      ...mod,
      status: mod.status === "update" ? "current" : mod.status,
    }));
    rerender(<ModsView state={updated} gateway={gateway} />);
    const review = screen.getByRole("button", { name: "Review 0 updates" }) as HTMLButtonElement;
    expect(review.disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Selected" })).toBeNull();
  });
});
