import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPrototypeState } from "../gateway/local/seed";
import { fakeViewGateway, type FakeViewGateway } from "../gateway/fakeViewGateway";
import { shareUnchanged, type GatewayState } from "../gateway";
import { voiceStripStatus } from "./layout";
import { townCrest } from "./navigation";
import { SESSIONS_DELAY_MS, SESSIONS_INTERVAL_MS, ShellFrame } from "./ShellFrame";

// Counted: the presence panel and the voice strip each read it once per drawing.
vi.mock("./layout", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./layout")>();
  return { ...actual, voiceStripStatus: vi.fn(actual.voiceStripStatus) };
});

// Counted: each rail destination's icon once per drawing of its button, the crest once per drawing of the
// Town switch.
const railDrawn = vi.hoisted(() => [] as string[]);
vi.mock("./navigation", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./navigation")>();
  const icons = new Map<string, import("./navigation").Destination["icon"]>();
  const counted = (entry: import("./navigation").Destination) => {
    if (!icons.has(entry.id)) {
      const Icon = entry.icon;
      const Drawn = ((props: object) => {
        railDrawn.push(entry.id);
        return <Icon {...props} />;
      }) as unknown as import("./navigation").Destination["icon"];
      icons.set(entry.id, Drawn);
    }
    return { ...entry, icon: icons.get(entry.id)! };
  };
  return {
    ...actual,
    destinationsFor: (isCapital: boolean) => actual.destinationsFor(isCapital).map(counted),
    townCrest: vi.fn(actual.townCrest),
  };
});

const services = {
  signOut: vi.fn(async () => {}),
  readSession: () => null,
  reload: vi.fn(),
  registerPushDevice: vi.fn(async () => false),
};

function demo(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const state = createPrototypeState();
  state.onboardingComplete = true;
  change(state);
  return state;
}

function mount(state: GatewayState, gateway: FakeViewGateway = fakeViewGateway(), notice = vi.fn()) {
  const view = render(
    <ShellFrame state={state} gateway={gateway} notice={notice} services={services}>
      <p>page</p>
    </ShellFrame>,
  );
  const rerender = (next: GatewayState) =>
    view.rerender(
      <ShellFrame state={next} gateway={gateway} notice={notice} services={services}>
        <p>page</p>
      </ShellFrame>,
    );
  return { ...view, gateway, notice, rerender };
}

beforeEach(() => {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1440 });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

const railButton = (name: string) =>
  within(screen.getByRole("navigation", { name: "Town destinations" })).getByRole("button", { name });

describe("navigation", () => {
  it("asks the gateway to navigate and reports a failure through notice", async () => {
    const gateway = fakeViewGateway({
      navigate: async (view: string) => {
        if (view === "roads") throw new Error("Roads are closed");
        if (view === "events") throw {};
      },
    });
    const { notice } = mount(demo(), gateway);
    await act(async () => void fireEvent.click(railButton("Feed")));
    expect(gateway.mock("navigate")).toHaveBeenCalledWith("feed");
    await act(async () => void fireEvent.click(railButton("Roads")));
    await act(async () => void fireEvent.click(railButton("Events")));
    expect(notice.mock.calls).toEqual([["Roads are closed"], ["This action needs attention"]]);
  });

  it("opens the Watch overlay when something is live, else the empty Watch sheet, without navigating", async () => {
    const { gateway, rerender } = mount(demo());
    await act(async () => void fireEvent.click(railButton("Watch")));
    expect(screen.getByText("No streams right now")).toBeTruthy();
    expect(gateway.mock("openStreamViewer")).not.toHaveBeenCalled();
    expect(gateway.mock("navigate")).not.toHaveBeenCalled();
    rerender(
      demo(
        (draft) =>
          void draft.town.liveStreams.push({
            leaseId: "l1",
            townId: draft.town.id,
            townName: "",
            roomId: "lounge",
            roomName: "",
            publisherId: "wick",
            publisherName: "Wick",
            expiresAt: new Date(Date.now() + 60_000).toISOString(),
            audience: "town",
          }),
      ),
    );
    await act(async () => void fireEvent.click(railButton("Watch")));
    expect(gateway.mock("openStreamViewer")).toHaveBeenCalledWith();
    expect(screen.queryByText("No streams right now")).toBeNull();
  });

  it("travels one trip at a time and shows the fallback sentence when travel fails without one", async () => {
    let finish: (value: boolean) => void = () => {};
    const gateway = fakeViewGateway({ switchTown: () => new Promise<boolean>((resolve) => (finish = resolve)) });
    mount(demo(), gateway);
    const capital = railButton("Capital");
    await act(async () => void fireEvent.click(capital));
    await act(async () => void fireEvent.click(capital));
    expect(gateway.mock("switchTown")).toHaveBeenCalledTimes(1);
    expect((capital as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish(false));
    expect((capital as HTMLButtonElement).disabled).toBe(false);

    gateway.mock("switchTown").mockImplementationOnce(() => Promise.reject(new Error()));
    await act(async () => void fireEvent.click(capital));
    expect(screen.getByRole("alert").textContent).toBe("Travel is unavailable. Your voice has not been moved.");
    expect((capital as HTMLButtonElement).disabled).toBe(false);
  });

  it("opens Find a place on Ctrl+K or Meta+K unless a dialog is open, and always cancels the key", async () => {
    mount(demo());
    const press = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent("keydown", { ...init, cancelable: true, bubbles: true });
      act(() => void window.dispatchEvent(event));
      return event.defaultPrevented;
    };
    const blocker = document.createElement("div");
    blocker.setAttribute("aria-modal", "true");
    document.body.appendChild(blocker);
    expect(press({ key: "k", ctrlKey: true })).toBe(true);
    expect(screen.queryByRole("textbox", { name: "Search destinations and Towns" })).toBeNull();
    blocker.remove();
    expect(press({ key: "K", metaKey: true })).toBe(true);
    expect(screen.getByRole("textbox", { name: "Search destinations and Towns" })).toBeTruthy();
    expect(press({ key: "k" })).toBe(false);
  });

  it("finds destinations and Towns from one search", async () => {
    mount(demo());
    fireEvent.click(screen.getByRole("button", { name: "Find a place" }));
    const search = screen.getByRole("textbox", { name: "Search destinations and Towns" });
    fireEvent.change(search, { target: { value: "ev" } });
    const results = () =>
      Array.from(document.querySelectorAll(".sw-travel-results button span")).map((node) => node.textContent);
    expect(results()).toEqual(["Events"]);
    fireEvent.change(search, { target: { value: "" } });
    expect(results()).toEqual([
      "Tonight",
      "Voice",
      "Feed",
      "Watch",
      "Game Spaces",
      "Events",
      "Chats",
      "Roads",
      "Server",
      "Sunday Survivors",
      "Quillora",
    ]);
    expect(
      (screen.getByRole("button", { name: /Sunday Survivors\s*You are here/ }) as HTMLButtonElement).disabled,
    ).toBe(true);
    fireEvent.change(search, { target: { value: "capital" } });
    expect(results()).toEqual(["Quillora"]);
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByText("No matching places.")).toBeTruthy();
  });
});

describe("Find a place from the keyboard", () => {
  const search = () => screen.getByRole("textbox", { name: "Search destinations and Towns" }) as HTMLInputElement;
  const key = (target: Element, name: string) => act(() => void fireEvent.keyDown(target, { key: name }));

  it("moves with the arrows, opens with Enter, and opens empty again", async () => {
    const { gateway } = mount(demo());
    fireEvent.click(screen.getByRole("button", { name: "Find a place" }));
    fireEvent.change(search(), { target: { value: "e" } });
    key(search(), "ArrowDown");
    expect(document.activeElement?.textContent).toBe("VoiceSunday Survivors");
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement?.textContent).toBe("FeedSunday Survivors");
    key(document.activeElement!, "ArrowUp");
    key(document.activeElement!, "ArrowUp");
    expect(document.activeElement).toBe(search());
    await act(async () => void fireEvent.keyDown(search(), { key: "Enter" }));
    expect(gateway.mock("navigate")).toHaveBeenCalledWith("voice");
    fireEvent.click(screen.getByRole("button", { name: "Find a place" }));
    expect(search().value).toBe("");
  });

  it("finds the home Town's views from the Capital and goes there after the trip", async () => {
    const gateway = fakeViewGateway({ switchTown: async () => true });
    const state = demo();
    const capital = state.townDirectory.find((town) => town.isCapital)!;
    const home = state.townDirectory.find((town) => !town.isCapital)!;
    state.town = { ...state.town, id: capital.id, name: capital.name, isCapital: true };
    mount(state, gateway);
    fireEvent.click(screen.getByRole("button", { name: "Find a place" }));
    fireEvent.change(search(), { target: { value: "feed" } });
    const entry = screen.getByRole("button", { name: new RegExp(`Feed\\s*${home.name}`) });
    await act(async () => void fireEvent.click(entry));
    expect(gateway.mock("switchTown")).toHaveBeenCalledWith(home.id);
    expect(gateway.mock("navigate")).toHaveBeenCalledWith("feed");
  });
});

describe("the shell frame", () => {
  it("reloads connected sessions 180 ms after the last request, every minute, and stops when it goes away", async () => {
    vi.useFakeTimers();
    const gateway = fakeViewGateway({ loadSessions: async () => ({}) });
    const { unmount } = mount(demo(), gateway);
    const loads = gateway.mock("loadSessions");
    await act(async () => void vi.advanceTimersByTime(SESSIONS_DELAY_MS));
    expect(loads).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 5; i++) {
      window.dispatchEvent(new Event("quillora:sessions-changed"));
      vi.advanceTimersByTime(20);
    }
    await act(async () => void vi.advanceTimersByTime(SESSIONS_DELAY_MS - 21));
    expect(loads).toHaveBeenCalledTimes(1);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(loads).toHaveBeenCalledTimes(2);
    await act(async () => void vi.advanceTimersByTime(SESSIONS_INTERVAL_MS + SESSIONS_DELAY_MS));
    expect(loads).toHaveBeenCalledTimes(3);
    unmount();
    window.dispatchEvent(new Event("quillora:sessions-changed"));
    await act(async () => void vi.advanceTimersByTime(SESSIONS_INTERVAL_MS * 2));
    expect(loads).toHaveBeenCalledTimes(3);
  });

  it("answers every voice-switch question once: a second question refuses the first, going away refuses the last", async () => {
    const { unmount } = mount(demo());
    const ask = (roomName: string, stopsBroadcast = false) => {
      const answer = vi.fn();
      const event = new CustomEvent("quillora:confirm-voice-switch", {
        cancelable: true,
        detail: { roomName, stopsBroadcast, resolve: answer },
      });
      act(() => void window.dispatchEvent(event));
      expect(event.defaultPrevented).toBe(true);
      return answer;
    };
    const first = ask("Town · Lounge");
    const second = ask("Town · Den", true);
    expect(first.mock.calls).toEqual([[false]]);
    expect(
      screen.getByText("This will stop your current broadcast. Your viewers will be disconnected from it."),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Switch room and stop broadcast" }));
    expect(second.mock.calls).toEqual([[true]]);
    const third = ask("Town · Quiet");
    fireEvent.click(screen.getByRole("button", { name: "Stay here" }));
    fireEvent.click(document.body);
    expect(third.mock.calls).toEqual([[false]]);
    const last = ask("Town · Lounge");
    unmount();
    expect(last.mock.calls).toEqual([[false]]);
  });

  it("makes everything behind the Watch overlay inert while it is open", () => {
    const { rerender, container } = mount(demo());
    const children = () =>
      Array.from(
        container.querySelectorAll(
          ".switchboard-shell > .sw-chrome, .switchboard-shell > nav, .switchboard-shell > main, .sw-presence-slot, .switchboard-shell > footer",
        ),
      );
    expect(children()).toHaveLength(5);
    rerender(demo((draft) => void (draft.voice.streamViewerOpen = true)));
    expect(children().every((node) => node.hasAttribute("inert"))).toBe(true);
    rerender(demo());
    expect(children().some((node) => node.hasAttribute("inert"))).toBe(false);
  });

  it("returns to the scroll offset a place had when it was left", () => {
    const { rerender, container } = mount(demo());
    const page = container.querySelector(".sw-page-scroll") as HTMLElement;
    page.scrollTop = 240;
    fireEvent.scroll(page);
    rerender(demo((draft) => void (draft.currentView = "feed")));
    expect(page.scrollTop).toBe(0);
    page.scrollTop = 30;
    fireEvent.scroll(page);
    rerender(demo());
    expect(page.scrollTop).toBe(240);
  });

  it("moves the page only when the new place's offset differs from where the page is", () => {
    const { rerender, container } = mount(demo());
    const page = container.querySelector(".sw-page-scroll") as HTMLElement;
    let offset = 0;
    const writes: number[] = [];
    Object.defineProperty(page, "scrollTop", {
      configurable: true,
      get: () => offset,
      set: (value: number) => void writes.push((offset = value)),
    });
    const scrollBy = (value: number) => {
      offset = value;
      fireEvent.scroll(page);
    };
    const at = (view: string) => demo((draft) => void (draft.currentView = view));
    rerender(at("feed"));
    scrollBy(30);
    rerender(at("tonight"));
    rerender(at("events"));
    rerender(at("feed"));
    expect(writes).toEqual([0, 30]);
  });

  it("goes back to the top before the new place's content is in the page, to an offset after it", () => {
    const gateway = fakeViewGateway();
    const at = (view: string) => demo((draft) => void (draft.currentView = view));
    const frame = (state: GatewayState) => (
      <ShellFrame state={state} gateway={gateway} notice={vi.fn()} services={services}>
        <p>{String(state.currentView)} page</p>
      </ShellFrame>
    );
    const { rerender, container } = render(frame(at("feed")));
    const page = container.querySelector(".sw-page-scroll") as HTMLElement;
    let offset = 0;
    const writes: Array<[number, string]> = [];
    Object.defineProperty(page, "scrollTop", {
      configurable: true,
      get: () => offset,
      set: (value: number) => void writes.push([(offset = value), page.textContent ?? ""]),
    });
    offset = 30;
    fireEvent.scroll(page);
    rerender(frame(at("events")));
    rerender(frame(at("feed")));
    expect(writes).toEqual([
      [0, "feed page"],
      [30, "feed page"],
    ]);
  });

  it("draws the presence panel and the voice strip again only when something they show changed", () => {
    const first = demo();
    const { rerender } = mount(first);
    const drawn = vi.mocked(voiceStripStatus);
    const next = (from: GatewayState, change: (draft: GatewayState) => void) => {
      const draft = structuredClone(from);
      change(draft);
      return shareUnchanged(from, draft);
    };
    drawn.mockClear();
    const onFeed = next(first, (draft) => void (draft.currentView = "feed"));
    rerender(onFeed);
    expect(screen.getByText("Voice not connected")).toBeTruthy();
    expect(drawn).not.toHaveBeenCalled();
    rerender(next(onFeed, (draft) => void (draft.voice.connection = "connecting")));
    expect(drawn).toHaveBeenCalledTimes(2);
    expect(screen.queryByText("Voice not connected")).toBeNull();
  });

  it("a view switch draws again only the rail destinations whose state changed, not the Town switch", () => {
    const first = demo();
    const { rerender } = mount(first);
    const crest = vi.mocked(townCrest);
    railDrawn.length = 0;
    crest.mockClear();
    const onFeed = shareUnchanged(first, { ...first, currentView: "feed" });
    rerender(onFeed);
    expect(railDrawn.sort()).toEqual(["feed", "tonight"]);
    expect(railButton("Feed").getAttribute("aria-current")).toBe("page");
    expect(railButton("Tonight").getAttribute("aria-current")).toBeNull();
    expect(crest).not.toHaveBeenCalled();
    railDrawn.length = 0;
    rerender(shareUnchanged(onFeed, { ...onFeed, directUnreadCount: 4 }));
    expect(railDrawn).toEqual(["messages"]);
  });

  it("keeps the sign-in-again alert until the reload and signs out first", async () => {
    mount(demo());
    act(() => void window.dispatchEvent(new Event("quillora:reauth-required")));
    expect(screen.getByText("Your session expired. Drafts are preserved on this PC.")).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Sign in again" })));
    expect(services.signOut).toHaveBeenCalled();
    expect(services.reload).toHaveBeenCalled();
  });

  it("shows the offline banner in a signed-in session and says how a retry went", async () => {
    const gateway = fakeViewGateway({ retryCommunityConnection: async () => false });
    const { notice, rerender } = mount(
      demo((draft) => {
        draft.experienceMode = "community";
        draft.communityConnection = "offline";
      }),
      gateway,
    );
    expect(screen.getByText("Community offline")).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(notice).toHaveBeenCalledWith("Community is still unreachable");
    rerender(
      demo((draft) => {
        draft.experienceMode = "community";
        draft.communityConnection = "reconnecting";
      }),
    );
    expect((screen.getByRole("button", { name: "Retry" }) as HTMLButtonElement).disabled).toBe(true);
    rerender(demo());
    expect(screen.queryByText("Community offline")).toBeNull();
  });

  it("toggles the prototype controls with Ctrl+Shift+D", () => {
    mount(demo());
    const press = () =>
      act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "D", ctrlKey: true, shiftKey: true })));
    press();
    expect(screen.getByRole("dialog", { name: "Prototype controls" })).toBeTruthy();
    press();
    expect(screen.queryByRole("dialog", { name: "Prototype controls" })).toBeNull();
  });
});
