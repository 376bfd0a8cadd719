import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { unreadableAnswer } from "../community/errors";
import { AppRoot, TOAST_MS, UPDATE_BLOCKED_REASON } from "./AppRoot";
import type { AppDependencies, AppGateway, AppState, ShellViewProps } from "./contracts";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";
import { fakeGateway, fakeSession } from "./fakeSession";
import type { LinkContext } from "./nativeBridge";

function baseState(overrides: Partial<AppState> = {}): AppState {
  return {
    experienceMode: "community",
    onboardingComplete: true,
    role: "friend",
    town: { name: "Night Owls", accent: "#ff8800", server: { state: "running" } },
    notifications: [],
    notificationsEnabled: true,
    voice: { connection: "disconnected", screenShare: null, streams: [], streamViewerOpen: false },
    ...overrides,
  };
}

let lastNotice: ((message: string) => void) | null = null;

function deps(overrides: Partial<AppDependencies> = {}): AppDependencies {
  return {
    session: fakeSession(),
    createCommunityGateway: vi.fn(() => fakeGateway()),
    createDemoGateway: vi.fn(() => fakeGateway()),
    useSteamActivityPublisher: () => ({ enabled: false }),
    ShellFrame: ({ children }: ShellViewProps & { children?: ReactNode }) => <div data-testid="shell">{children}</div>,
    ViewRouter: ({ notice }: ShellViewProps) => {
      lastNotice = notice;
      return <p>router</p>;
    },
    WatchOverlay: () => null,
    ...overrides,
  };
}

const links: LinkContext = {
  session: fakeSession(),
  reload: () => {},
  steamLinkPending: () => false,
  passkeyHandoffWaiting: () => false,
};

function renderRoot(gateway: AppGateway, d = deps()) {
  return render(<AppRoot gateway={gateway} deps={d} reload={vi.fn()} links={links} />);
}

let host: FakeHost | null = null;

afterEach(() => {
  cleanup();
  host?.remove();
  host = null;
  vi.useRealTimers();
  document.body.className = "";
});

describe("screens", () => {
  it("shows the sign-in screen first when sign-in is needed", async () => {
    renderRoot(fakeGateway(baseState()), deps({ session: fakeSession({ needsSignIn: () => true }) }));
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Come back to Town." })).toBeTruthy();
    expect(screen.queryByTestId("shell")).toBeNull();
  });

  it("goes from loading to the load error, and retries", async () => {
    const gateway = fakeGateway();
    let fail!: (error: unknown) => void;
    gateway.load = vi.fn(() => new Promise<AppState>((_resolve, reject) => (fail = reject)));
    renderRoot(gateway);
    expect(screen.getByText("Opening your Town…")).toBeTruthy();
    await act(async () => fail(new Error("Community host did not respond.")));
    expect(screen.getByText("Your Town is safe. This portal could not reconnect.")).toBeTruthy();
    expect(screen.getByText("Community host did not respond.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(gateway.load).toHaveBeenCalledTimes(2);
    await act(async () => fail("not an error"));
    expect(screen.getByText("Quillora could not load this Town")).toBeTruthy();
    // An answer that arrived but could not be read is not an unreachable host.
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => fail(unreadableAnswer(200)));
    expect(screen.getByText("COMMUNITY ANSWER UNREADABLE")).toBeTruthy();
    expect(screen.queryByText("COMMUNITY HOST UNREACHABLE")).toBeNull();
    expect(screen.getByText("Quillora could not read the community service's answer.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => fail(new Error("Community host did not respond.")));
    expect(screen.getByText("COMMUNITY HOST UNREACHABLE")).toBeTruthy();
  });

  it("shows onboarding for the community and the demo, then the main screen", async () => {
    const community = fakeGateway(baseState({ onboardingComplete: false }));
    renderRoot(community);
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Find your people" })).toBeTruthy();
    cleanup();

    const demo = fakeGateway(baseState({ experienceMode: "prototype", onboardingComplete: false }));
    renderRoot(demo);
    await act(async () => {});
    expect(screen.getByText("Rent the server.")).toBeTruthy();
    await act(async () => demo.publish(baseState({ experienceMode: "prototype" })));
    expect(screen.getByTestId("shell").textContent).toBe("router");
    expect(screen.getByText("Night Owls")).toBeTruthy();
  });
});

describe("snapshots", () => {
  it("hands the shell each new snapshot with the parts that did not change kept from the last one", async () => {
    const seen: AppState[] = [];
    const gateway = fakeGateway(baseState());
    renderRoot(
      gateway,
      deps({
        ShellFrame: ({ state }: ShellViewProps) => {
          seen.push(state);
          return null;
        },
      }),
    );
    await act(async () => {});
    await act(async () => gateway.publish(baseState({ currentView: "feed" })));
    await act(async () => gateway.publish(baseState({ currentView: "feed", role: "host" })));
    const [first, second, third] = seen.slice(-3);
    expect([second.currentView, third.role]).toEqual(["feed", "host"]);
    expect([second.town === first.town, second.voice === first.voice, third.town === first.town]).toEqual([
      true,
      true,
      true,
    ]);
  });
});

describe("title bar", () => {
  it("shows WEB BETA and no window controls in a plain browser", async () => {
    renderRoot(fakeGateway(baseState()));
    await act(async () => {});
    expect(screen.getByText("WEB BETA")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Close Quillora to tray" })).toBeNull();
    expect(document.querySelector(".window-chrome")?.getAttribute("data-native")).toBe("false");
    expect(document.querySelector(".desktop-frame")?.getAttribute("data-native")).toBe("false");
  });

  it.each([
    [{ name: "Night Owls" }, "Night Owls"],
    [{ name: "Quillora", isCapital: true }, "Quillora Capital"],
  ])("names the Town %j as %s beside the product name", async (town, shown) => {
    renderRoot(fakeGateway(baseState({ town: { ...town, server: { state: "running" } } })));
    await act(async () => {});
    expect(document.querySelector(".window-town")?.textContent).toBe(shown);
  });

  it("closes to tray with the policy's suspend flag, and blocks updates during a call", async () => {
    host = installFakeHost();
    const gateway = fakeGateway(baseState());
    renderRoot(gateway);
    await act(async () => {});
    // The frame carries the native mark too: the style sheet keys the 44 px title-bar row on it.
    expect(document.querySelector(".desktop-frame")?.getAttribute("data-native")).toBe("true");
    const hidden = vi.fn();
    window.addEventListener("quillora:runtime-hidden", hidden);

    fireEvent.click(screen.getByRole("button", { name: "Close Quillora to tray" }));
    expect(hidden).toHaveBeenCalledTimes(1);
    expect(document.body.classList.contains("quillora-background")).toBe(true);
    expect(host.calls.filter((c) => c.name === "hide_to_tray").at(-1)?.args).toEqual({ suspend: true });

    await act(async () => gateway.publish(baseState({ voice: { connection: "reconnecting" } })));
    fireEvent.click(screen.getByRole("button", { name: "Close Quillora to tray" }));
    expect(host.calls.filter((c) => c.name === "hide_to_tray").at(-1)?.args).toEqual({ suspend: false });
    window.removeEventListener("quillora:runtime-hidden", hidden);

    fireEvent.click(screen.getByRole("button", { name: "Minimize Quillora" }));
    fireEvent.doubleClick(screen.getByText("Night Owls"));
    const names = host.calls.map((c) => c.name);
    expect(names).toContain("plugin:window|minimize");
    expect(names).toContain("plugin:window|toggle_maximize");
    expect(UPDATE_BLOCKED_REASON).toMatch(/^Leave your call/);
  });

  it("the close button says what closing does on this desktop, asking the host again when the window comes back", async () => {
    host = installFakeHost();
    let tray = false;
    host.answers.set("tray_available", () => tray);
    renderRoot(fakeGateway(baseState()));
    await act(async () => {});
    const close = screen.getByRole("button", { name: "Close Quillora (minimizes it: this desktop has no tray)" });
    expect(close.getAttribute("title")).toBe("Minimize (this desktop has no tray)");
    tray = true;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(screen.getByRole("button", { name: "Close Quillora to tray" }).getAttribute("title")).toBe("Close to tray");
    tray = false;
    await act(async () => void fireEvent.pointerEnter(screen.getByRole("button", { name: "Close Quillora to tray" })));
    expect(screen.getByRole("button", { name: /no tray/ })).toBe(close);
  });

  it("re-sets the policy up when the call state changes, ending streaming first", async () => {
    host = installFakeHost();
    const gateway = fakeGateway(baseState());
    renderRoot(gateway);
    await act(async () => {});
    host.calls.length = 0;
    await act(async () => gateway.publish(baseState({ voice: { connection: "connecting" } })));
    const policy = host.calls.filter((c) => c.name.startsWith("set_"));
    expect(policy.map((c) => `${c.name} ${JSON.stringify(c.args)}`)).toEqual([
      'set_streaming_runtime {"active":false}',
      'set_memory_usage_mode {"low":false}',
      'set_webview_suspended {"suspended":false}',
      'set_streaming_runtime {"active":false}',
    ]);
  });
});

describe("toasts", () => {
  it("lasts 3.2 s from the first of two equal notices and can be dismissed", async () => {
    vi.useFakeTimers();
    renderRoot(fakeGateway(baseState()));
    await act(async () => {});
    act(() => lastNotice?.("Steam account linked"));
    expect(screen.getByRole("status").className).toBe("toast toast-success");
    act(() => void vi.advanceTimersByTime(2000));
    act(() => lastNotice?.("Steam account linked"));
    act(() => void vi.advanceTimersByTime(TOAST_MS - 2000));
    expect(document.querySelector(".toast")).toBeNull();

    act(() => lastNotice?.("Quillora could not save that"));
    expect(screen.getByRole("alert").className).toBe("toast toast-error");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(document.querySelector(".toast")).toBeNull();
  });

  it("turns account notices and matching unhandled rejections into toasts", async () => {
    renderRoot(fakeGateway(baseState()));
    await act(async () => {});
    act(
      () => void window.dispatchEvent(new CustomEvent("quillora:account-notice", { detail: "Email address verified" })),
    );
    expect(screen.getByText("Email address verified")).toBeTruthy();

    const rejection = (reason: unknown) => {
      const event = new Event("unhandledrejection", { cancelable: true }) as Event & { reason: unknown };
      event.reason = reason;
      act(() => void window.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(rejection(new Error("Steam request failed (502)"))).toBe(true);
    expect(screen.getByText("Steam request failed (502)")).toBeTruthy();
    expect(rejection(new TypeError("Failed to fetch"))).toBe(false);
    expect(screen.queryByText("Failed to fetch")).toBeNull();
  });
});

describe("native notifications", () => {
  it("seeds on the first state, then announces new entries by the rules", async () => {
    host = installFakeHost();
    host.answers.set("plugin:notification|is_permission_granted", () => true);
    const first = baseState({ notifications: [{ id: "n1", title: "Old", body: "seen" }] });
    const gateway = fakeGateway(first);
    renderRoot(gateway);
    await act(async () => {});
    const notified = () =>
      host!.calls
        .filter((c) => c.name === "plugin:notification|notify")
        .map((c) => (c.args.options as { title: string }).title);
    expect(notified()).toEqual([]);

    const entries = [
      { id: "n1", title: "Old", body: "" },
      { id: "n2", title: "New", body: "" },
      { id: "n3", title: "Host only", body: "", hostOnly: true },
    ];
    await act(async () => gateway.publish(baseState({ notifications: entries })));
    expect(notified()).toEqual(["New"]);

    // Seen while off: never announced later.
    const off = [...entries, { id: "n4", title: "Quiet", body: "" }];
    await act(async () => gateway.publish(baseState({ notifications: off, notificationsEnabled: false })));
    const hostView = [...off, { id: "n5", title: "For hosts", body: "", hostOnly: true }];
    await act(async () => gateway.publish(baseState({ notifications: hostView, role: "host" })));
    expect(notified()).toEqual(["New", "For hosts"]);
  });
});
