import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../../../platform/fakeHost";
import { jsonResponse, signInForTest } from "../../../steam/testing";
import { formatGameSize, formatLinkCountdown, gameInitials } from "./format";
import { SteamLibraryList } from "./SteamLibraryList";
import { PENDING_STEAM_LINK_KEY, SteamSettingsCard } from "./SteamSettingsCard";

configure({ asyncUtilTimeout: 5000 });

let host: FakeHost | null = null;
beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => jsonResponse(200, { linked: false })),
  );
});
afterEach(() => {
  cleanup();
  host?.remove();
  host = null;
  localStorage.clear();
  sessionStorage.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const game = (appId: number, name: string, fullyInstalled = true) => ({
  appId,
  name,
  sizeOnDiskBytes: 2 * 1024 ** 3,
  lastUpdatedEpochSeconds: null,
  fullyInstalled,
});
const inventory = (games = [game(440, "Team Fortress 2")]) => ({
  supported: true,
  installationDetected: true,
  games,
  warnings: [],
});

describe("formatters", () => {
  it.each([
    [0, "size unavailable"],
    [-5, "size unavailable"],
    [1, "1 MB"],
    [300 * 1024 ** 2, "300 MB"],
    [1.25 * 1024 ** 3, "1.3 GB"],
    [12.6 * 1024 ** 3, "13 GB"],
  ])("size %d is %s", (bytes, text) => expect(formatGameSize(bytes)).toBe(text));

  it("initials and countdown", () => {
    expect([gameInitials("team fortress two"), gameInitials("  "), gameInitials("Ärger")]).toEqual(["TF", "ST", "Ä"]);
    const now = Date.parse("2030-01-01T00:00:00Z");
    expect(formatLinkCountdown("2030-01-01T00:02:05Z", now)).toBe("2:05");
    expect(formatLinkCountdown("2029-12-31T23:59:00Z", now)).toBe("0:00");
    expect(formatLinkCountdown("soon", now)).toBe("A few minutes");
  });
});

describe("the library list", () => {
  const nine = ["Zeta", "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Eta", "Theta", "Iota"].map((name, index) =>
    game(100 + index, name),
  );

  it("shows 8 of 9 with the Town game first, offers all 9, and searches names and AppIDs", () => {
    render(
      <SteamLibraryList
        inventory={inventory(nine)}
        loading={false}
        error=""
        notice={() => {}}
        limit={8}
        target={{ appId: 100, connectStrategy: "steam_connect", address: "192.0.2.1:27015", serverName: "Town" }}
        onRetry={() => {}}
      />,
    );
    const names = () =>
      screen.queryAllByRole("listitem").map((item) => item.querySelector("strong")?.firstChild?.textContent);
    expect(names()).toEqual(["Zeta", "Alpha", "Beta", "Delta", "Epsilon", "Eta", "Gamma", "Iota"]);
    expect(screen.getByRole("button", { name: /Join Town/ })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show all 9 installed games" }));
    expect(names()).toHaveLength(9);
    fireEvent.change(screen.getByLabelText("Find a local game or AppID"), { target: { value: "108" } });
    expect(names()).toEqual(["Iota"]);
    expect(screen.getByText("1 of 9")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Find a local game or AppID"), { target: { value: "nothing" } });
    expect(screen.getByText("No local match")).toBeTruthy();
  });

  it("Play launches through the host; the manual form refuses a bad host or port", async () => {
    host = installFakeHost();
    host.answers.set("launch_steam_app", () => ({ appId: 440, strategy: "launch", handoffRequested: true }));
    host.answers.set("connect_steam_game", () => ({ appId: 440, strategy: "source", handoffRequested: true }));
    const notice = vi.fn();
    render(
      <SteamLibraryList
        inventory={inventory([game(440, "Team Fortress 2"), game(570, "Dota 2", false)])}
        loading={false}
        error=""
        notice={notice}
        limit={8}
        onRetry={() => {}}
      />,
    );
    expect((screen.getAllByRole("button", { name: /Play/ })[0] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: /Play/ })[1]);
    await waitFor(() => expect(notice).toHaveBeenCalledWith("Launch request sent to Steam for Team Fortress 2"));
    expect(host.calls).toEqual([{ name: "launch_steam_app", args: { appId: 440 } }]);

    fireEvent.click(screen.getByRole("button", { name: /Advanced manual connection/ }));
    const handoff = () => screen.getByRole("button", { name: /Request handoff/ }) as HTMLButtonElement;
    const hostField = screen.getByLabelText("SERVER HOST");
    const portField = screen.getByLabelText("PORT");
    for (const [h, p, enabled] of [
      ["a b", "27015", false],
      ["play.example.net", "0", false],
      ["play.example.net", "27015", true],
    ] as const) {
      fireEvent.change(hostField, { target: { value: h } });
      fireEvent.change(portField, { target: { value: p } });
      expect(handoff().disabled).toBe(!enabled);
    }
    fireEvent.change(screen.getByLabelText("ADAPTER"), { target: { value: "source" } });
    fireEvent.click(handoff());
    await waitFor(() => expect(notice).toHaveBeenCalledWith("Steam handoff requested for Team Fortress 2"));
    expect(host.calls[1].args).toEqual({
      request: { appId: 440, host: "play.example.net", port: 27015, strategy: "source" },
    });
  });
});

describe("the settings card", () => {
  it.each([
    ["already past", () => new Date(Date.now() - 1000).toISOString(), true],
    ["unreadable", () => "tomorrow-ish", true],
    ["still running", () => new Date(Date.now() + 120_000).toISOString(), false],
  ])("a pending link %s at mount", async (_name, expiry, expired) => {
    sessionStorage.setItem(PENDING_STEAM_LINK_KEY, expiry());
    signInForTest();
    render(<SteamSettingsCard townId="t1" townName="Ember" notice={() => {}} />);
    await waitFor(() => expect(screen.queryByText("Checking Steam profile…")).toBeNull());
    expect(!!screen.queryByText("Steam verification expired")).toBe(expired);
    expect(sessionStorage.getItem(PENDING_STEAM_LINK_KEY) === null).toBe(expired);
    if (!expired) expect(await screen.findByText("Waiting for Steam verification")).toBeTruthy();
  });

  it("a pending link expires on the ticker, and focus re-reads the status", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    signInForTest();
    sessionStorage.setItem(PENDING_STEAM_LINK_KEY, new Date(Date.now() + 3000).toISOString());
    const fetchMock = vi.mocked(fetch);
    render(<SteamSettingsCard townId="t1" townName="Ember" notice={() => {}} />);
    await screen.findByText("Waiting for Steam verification");
    const before = fetchMock.mock.calls.length;
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(fetchMock.mock.calls.length).toBe(before + 1));
    await act(async () => void (await vi.advanceTimersByTimeAsync(4000)));
    expect(screen.getByText("Steam verification expired")).toBeTruthy();
    expect(sessionStorage.getItem(PENDING_STEAM_LINK_KEY)).toBeNull();
  });

  it("links through the opener, counts down, follows the linked event, and unlinks only when confirmed", async () => {
    signInForTest();
    host = installFakeHost();
    host.answers.set("get_steam_local_inventory", () => inventory());
    let linked = false;
    const fetchMock = vi.mocked(fetch);
    fetchMock.mockImplementation(async (url, init) => {
      const path = new URL(String(url)).pathname.replace("/api/v1/community/account/steam", "");
      if (path === "/link")
        return jsonResponse(200, {
          url: "https://steamcommunity.com/openid/login?x=1",
          expires_at: new Date(Date.now() + 125_000).toISOString(),
        });
      if (init?.method === "DELETE") return new Response(null, { status: 204 });
      return jsonResponse(
        200,
        linked
          ? { linked: true, identity: { steam_id: "7656", persona_name: "Wick Ashford", visibility_state: 3 } }
          : { linked: false },
      );
    });
    const notice = vi.fn();
    render(<SteamSettingsCard townId="t1" townName="Ember" activityMode="community" notice={notice} />);
    await waitFor(() =>
      expect((screen.getByRole("button", { name: "Link Steam" }) as HTMLButtonElement).disabled).toBe(false),
    );
    fireEvent.click(screen.getByRole("button", { name: "Link Steam" }));
    await screen.findByText("Waiting for Steam verification");
    expect(host.calls.find((call) => call.name === "plugin:opener|open_url")?.args).toEqual({
      url: "https://steamcommunity.com/openid/login?x=1",
    });
    expect(JSON.parse(String(fetchMock.mock.calls.find(([url]) => String(url).endsWith("/link"))?.[1]?.body))).toEqual({
      return_url: "quillora://steam-linked",
    });
    expect(sessionStorage.getItem(PENDING_STEAM_LINK_KEY)).not.toBeNull();
    expect(
      screen.getByText(/Complete the open Steam browser window, then return here\. 2:0\d remaining\./),
    ).toBeTruthy();
    expect(notice).toHaveBeenCalledWith("Finish linking in the Steam browser window");

    linked = true;
    act(() => void window.dispatchEvent(new CustomEvent("quillora:steam-linked", { detail: "success" })));
    await screen.findByText("Wick Ashford");
    expect(screen.getByText("Steam identity verified")).toBeTruthy();
    expect(sessionStorage.getItem(PENDING_STEAM_LINK_KEY)).toBeNull();

    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    fireEvent.click(screen.getByRole("button", { name: "Unlink" }));
    expect(confirm).toHaveBeenCalledWith(
      "Unlink this Steam profile from Quillora? Your local games will remain available.",
    );
    expect(fetchMock.mock.calls.some(([, init]) => init?.method === "DELETE")).toBe(false);
    confirm.mockReturnValue(true);
    linked = false;
    fireEvent.click(screen.getByRole("button", { name: "Unlink" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith("Steam profile unlinked"));
    expect(await screen.findByText("No Steam profile linked")).toBeTruthy();
  });

  it.each([
    ["browser preview, off", null, "local", false, true],
    ["Steam installed, demo", inventory(), "local", false, false],
    ["Steam installed, signed in, not linked", inventory(), "community", false, true],
    ["no Steam, on: turning off stays possible", { ...inventory(), installationDetected: false }, "local", true, false],
  ] as const)("the switch: %s", async (_name, inv, mode, on, disabled) => {
    if (inv) {
      host = installFakeHost();
      host.answers.set("get_steam_local_inventory", () => inv);
    }
    if (mode === "community") {
      signInForTest();
      vi.mocked(fetch).mockImplementation(async (url) =>
        String(url).includes("activity-consent")
          ? jsonResponse(200, { enabled: on })
          : jsonResponse(200, { linked: false }),
      );
    } else if (on) localStorage.setItem("quillora.steam.activity-sharing.v2.t1", "true");
    render(<SteamSettingsCard townId="t1" townName="Ember" activityMode={mode} notice={() => {}} />);
    const toggle = screen.getByRole("switch", { name: "Share Steam playing activity in Ember" }) as HTMLButtonElement;
    await waitFor(() => expect(screen.queryByText("Checking Steam profile…")).toBeNull());
    await waitFor(() => expect(toggle.disabled).toBe(disabled));
    expect(toggle.getAttribute("aria-checked")).toBe(String(on));
  });
});
