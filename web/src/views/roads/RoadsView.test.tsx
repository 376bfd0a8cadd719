import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { City, CrossroadsEvent, Highway, RoadsOverview, VisitorPlace } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import RoadsView from "./RoadsView";
import {
  calendarOrder,
  charterReady,
  cityLine,
  highwayActions,
  pendingBand,
  placeLine,
  proposalInput,
  proposalReady,
  shelfEdges,
  visitorPolicy,
  type ProposalForm,
} from "./rules";

configure({ asyncUtilTimeout: 5000 });

const clipboard = vi.hoisted(() => ({ accept: true, copied: [] as string[] }));
vi.mock("../../platform/clipboard", () => ({
  copyText: async (text: string) => {
    if (clipboard.accept) clipboard.copied.push(text);
    return clipboard.accept;
  },
}));

const HERE = "town-here";
const road = (changes: Partial<Highway> = {}): Highway => ({
  id: "road-1",
  townA: { id: HERE, name: "Here", accent: "#fff" },
  townB: { id: "town-river", name: "Riverside", accent: "#abc" },
  state: "active",
  proposedByTownId: HERE,
  approvalRound: 1,
  approvalTownIds: [HERE],
  policies: [],
  activatedAt: null,
  pausedAt: null,
  revokedAt: null,
  createdAt: "",
  updatedAt: "",
  ...changes,
});
const place = (changes: Partial<VisitorPlace> = {}): VisitorPlace => ({
  highwayId: "road-1",
  townId: "town-river",
  townName: "Riverside",
  accent: "#abc",
  allowDirectory: false,
  allowedRoomIds: [],
  allowedGameIds: [],
  allowStreams: false,
  ...changes,
});
const city = (council: City["council"]): City => ({
  id: "city-1",
  name: "Riverlands",
  state: "active",
  tier: "city",
  charter: { version: 1, body: "", ratificationDeadline: "", ratifiedAt: null },
  towns: [
    { town: { id: "town-river", name: "Riverside", accent: "" }, state: "active", ratifiedAt: null, joinedAt: null },
  ],
  council,
  offices: [],
  graphRepairDeadline: null,
  provisionalUntil: null,
  createdAt: "",
  updatedAt: "",
});
const overview = (changes: Partial<RoadsOverview> = {}): RoadsOverview => ({
  routes: [],
  nearbyNow: [],
  sharedEvents: [],
  places: [],
  cities: [],
  pendingActions: [],
  ...changes,
});

describe("road rules", () => {
  it.each<[Partial<VisitorPlace>, string]>([
    [{}, "Calendar and shared posts"],
    [{ allowedRoomIds: ["a", "b"] }, "2 rooms"],
    [{ allowStreams: true, allowedGameIds: ["g"] }, "streams · 1 game"],
    [{ allowedRoomIds: ["a"], allowStreams: true, allowedGameIds: ["g", "h"] }, "1 room · streams · 2 games"],
  ])("place %j reads %s", (changes, line) => {
    expect(placeLine(place(changes))).toBe(line);
  });

  it.each<[string, Array<[string, string]>, string[]]>([
    [
      "out of order",
      [
        ["c", "2026-03-03T18:00:00Z"],
        ["a", "2026-03-01T18:00:00Z"],
        ["b", "2026-03-02T09:00:00Z"],
      ],
      ["a", "b", "c"],
    ],
    [
      "same start",
      [
        ["x", "2026-03-01T18:00:00Z"],
        ["y", "2026-03-01T18:00:00Z"],
      ],
      ["x", "y"],
    ],
    [
      "across a year",
      [
        ["new", "2027-01-02T10:00:00Z"],
        ["old", "2026-12-31T23:00:00Z"],
      ],
      ["old", "new"],
    ],
  ])("orders the shared calendar by date: %s", (_name, events, order) => {
    const list = events.map(([id, startsAt]) => ({ id, startsAt }) as CrossroadsEvent);
    expect(calendarOrder(list).map((event) => event.id)).toEqual(order);
  });

  it.each<[string, string, string[], string]>([
    ["forming", "forming", ["active", "active"], "2 Towns"],
    ["city", "active", ["active"], "1 Town · active"],
    ["city", "provisional", ["active", "candidate", "active", "active"], "3 Towns · provisional"],
    ["forming", "forming", ["candidate"], "0 Towns"],
  ])("a %s City in state %s with Towns %j reads %s", (tier, state, towns, line) => {
    const entries = towns.map((entry) => ({ state: entry }) as City["towns"][number]);
    expect(cityLine({ tier, state, towns: entries })).toBe(line);
  });

  it.each([
    ["fits", 0, 600, 600, { before: false, after: false }],
    ["a pixel of rounding", 1, 650, 652, { before: false, after: false }],
    ["at the start", 0, 650, 980, { before: false, after: true }],
    ["in the middle", 200, 650, 1300, { before: true, after: true }],
    ["at the end", 330, 650, 980, { before: true, after: false }],
  ])("a shelf %s hides cards before or after: scroll %i", (_name, left, width, content, edges) => {
    expect(shelfEdges(left, width, content)).toEqual(edges);
  });

  it("counts pending Road actions in the singular and plural", () => {
    expect(pendingBand([])).toBeNull();
    expect(pendingBand(undefined)).toBeNull();
    expect(pendingBand([{ kind: "highway", title: "Highway approval" }])).toEqual({
      count: "1 Road action waiting",
      titles: "Highway approval",
    });
    expect(pendingBand([{ kind: "highway" }, { kind: "city", title: "Ratify" }])?.count).toBe("2 Road actions waiting");
  });

  it("starts a Road without a policy at shared posts and events only, and edits the existing one otherwise", () => {
    expect(visitorPolicy(road(), HERE)).toEqual({
      allowSharedPosts: true,
      allowEvents: true,
      allowVoice: false,
      allowStreams: false,
      allowGames: false,
      allowDirectory: false,
      voiceRoomIds: [],
      gameInstanceIds: [],
    });
    const stored = {
      destinationTownId: HERE,
      allowSharedPosts: false,
      allowEvents: false,
      allowVoice: true,
      allowStreams: true,
      allowGames: true,
      allowDirectory: true,
      voiceRoomIds: ["den"],
      gameInstanceIds: ["srv"],
      updatedAt: "t",
    };
    const other = { ...stored, destinationTownId: "town-river", allowVoice: false };
    const { destinationTownId: _d, updatedAt: _u, ...expected } = stored;
    expect(visitorPolicy(road({ policies: [other, stored] }), HERE)).toEqual(expected);
  });

  it.each<[Partial<Highway>, object]>([
    [
      { state: "proposed", approvalTownIds: ["town-river"] },
      { approve: true, pause: false, reopen: false, revoke: true },
    ],
    [
      { state: "proposed", approvalTownIds: [HERE] },
      { approve: false, pause: false, reopen: false, revoke: true },
    ],
    [{ state: "active" }, { approve: false, pause: true, reopen: false, revoke: true }],
    [{ state: "paused" }, { approve: false, pause: false, reopen: true, revoke: true }],
    [{ state: "revoked" }, { approve: false, pause: false, reopen: false, revoke: false }],
  ])("a Road %j offers %j", (changes, expected) => {
    expect(highwayActions(road(changes), HERE)).toEqual(expected);
  });

  it.each([
    ["River", "x".repeat(20), true],
    ["  Ri  ", "x".repeat(20), false],
    ["River", ` ${"x".repeat(19)} `, false],
  ])("charter %j with %j opens: %s", (name, charter, ready) => {
    expect(charterReady(name, charter)).toBe(ready);
  });

  it("opens proposals only when complete, and an office falls back to the first seated council Town", () => {
    const form = (changes: Partial<ProposalForm>): ProposalForm => ({
      kind: "routine",
      title: "Road repair",
      body: " Fix it ",
      subjectTownId: "",
      office: "speaker",
      holderTownId: "",
      ...changes,
    });
    const empty = city([{ townId: "town-a", representativeUserId: "" }]);
    const seated = city([
      { townId: "town-a", representativeUserId: "" },
      { townId: "town-b", representativeUserId: "u-b" },
      { townId: "town-c", representativeUserId: "u-c" },
    ]);
    expect(proposalReady(form({ title: " ab " }), seated)).toBe(false);
    expect(proposalReady(form({ kind: "admission" }), seated)).toBe(false);
    expect(proposalReady(form({ kind: "forced_removal", subjectTownId: "town-river" }), seated)).toBe(true);
    expect(proposalReady(form({ kind: "office" }), empty)).toBe(false);
    expect(proposalInput(form({ kind: "office", office: "archivist" }), seated)).toEqual({
      kind: "office",
      title: "Road repair",
      body: "Fix it",
      votingHours: 168,
      payload: { office: "archivist", holder_town_id: "town-b", holder_user_id: "u-b" },
    });
    expect(proposalInput(form({ kind: "office", holderTownId: "town-c" }), seated).payload).toMatchObject({
      holder_town_id: "town-c",
      holder_user_id: "u-c",
    });
    expect(proposalInput(form({ kind: "admission", subjectTownId: "town-river" }), seated)).toMatchObject({
      subjectTownId: "town-river",
    });
    expect("subjectTownId" in proposalInput(form({ subjectTownId: "town-river" }), seated)).toBe(false);
  });
});

let state: GatewayState;
beforeEach(() => {
  state = createPrototypeState();
  state.town.id = HERE;
  clipboard.accept = true;
  clipboard.copied = [];
});
afterEach(cleanup);

describe("the Roads overview", () => {
  it("the governance drawer takes focus, keeps Tab inside and gives focus back to its opener on Escape", async () => {
    state.highways = [road()];
    const gateway = fakeViewGateway({ loadRoadsOverview: async () => overview(), listHighwayInvites: async () => [] });
    render(<RoadsView state={state} gateway={gateway} notice={() => {}} />);
    const opener = await screen.findByRole("button", { name: "Governance" });
    opener.focus();
    fireEvent.click(opener);
    const drawer = screen.getByRole("dialog", { name: "Road and City governance" });
    await waitFor(() =>
      expect(document.activeElement).toBe(within(drawer).getByRole("button", { name: "Close governance" })),
    );
    const controls = Array.from(
      drawer.querySelectorAll<HTMLElement>("button:not([disabled]), input:not([disabled]), select:not([disabled])"),
    );
    const last = controls[controls.length - 1];
    last.focus();
    fireEvent.keyDown(window, { key: "Tab" });
    expect(document.activeElement).toBe(controls[0]);
    fireEvent.keyDown(window, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Road and City governance" })).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("drops an overview that answers after a Town switch", async () => {
    const answers: Array<(value: RoadsOverview) => void> = [];
    const gateway = fakeViewGateway({
      loadRoadsOverview: () => new Promise<RoadsOverview>((resolve) => answers.push(resolve)),
      listHighwayInvites: async () => [],
    });
    const view = render(<RoadsView state={state} gateway={gateway} notice={() => {}} />);
    await waitFor(() => expect(answers).toHaveLength(1));
    view.rerender(
      <RoadsView state={{ ...state, town: { ...state.town, id: "town-next" } }} gateway={gateway} notice={() => {}} />,
    );
    await waitFor(() => expect(answers).toHaveLength(2));
    await act(async () => answers[1](overview({ places: [place({ townName: "New Town place" })] })));
    await act(async () => answers[0](overview({ places: [place({ townName: "Old Town place" })] })));
    expect(screen.getByText("New Town place")).toBeTruthy();
    expect(screen.queryByText("Old Town place")).toBeNull();
  });

  it("saves a shared game as exactly the Town's server, and a failed action says so and frees the buttons", async () => {
    state.highways = [road()];
    const notice = vi.fn();
    let fail = true;
    const gateway = fakeViewGateway({
      loadRoadsOverview: async () => overview(),
      listHighwayInvites: async () => [],
      updateHighwayPolicy: async () => road(),
      setHighwayState: async () => {
        if (fail) throw new Error("");
        return road({ state: "paused" });
      },
    });
    render(<RoadsView state={state} gateway={gateway} notice={notice} />);
    fireEvent.click(await screen.findByRole("button", { name: "Governance" }));
    const drawer = screen.getByRole("dialog", { name: "Road and City governance" });
    fireEvent.click(within(drawer).getByRole("button", { name: "Pause" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith("The Road could not be changed"));
    await waitFor(() =>
      expect((within(drawer).getByRole("button", { name: "Pause" }) as HTMLButtonElement).disabled).toBe(false),
    );
    fail = false;
    fireEvent.click(within(drawer).getByRole("button", { name: "Manage Highway to Riverside" }));
    fireEvent.click(within(drawer).getByLabelText("Shared game"));
    fireEvent.click(within(drawer).getByLabelText(state.town.server.name));
    fireEvent.click(within(drawer).getByRole("button", { name: "Save access" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith("Highway visitor policy saved"));
    expect(gateway.mock("updateHighwayPolicy").mock.calls[0]).toEqual([
      "road-1",
      HERE,
      {
        allowSharedPosts: true,
        allowEvents: true,
        allowVoice: false,
        allowStreams: false,
        allowGames: true,
        allowDirectory: false,
        voiceRoomIds: [],
        gameInstanceIds: [state.town.server.id],
      },
    ]);
  });

  it.each([
    [true, "Private Road invitation copied"],
    [false, "The Road invitation link could not be copied to the clipboard"],
  ])("inviting a Town with a clipboard that accepts: %s", async (accept, expected) => {
    clipboard.accept = accept;
    const notice = vi.fn();
    const gateway = fakeViewGateway({
      loadRoadsOverview: async () => overview(),
      listHighwayInvites: async () => [],
      createHighwayInvite: async () => ({
        id: "i",
        sourceTownId: HERE,
        sourceTownName: "Here",
        tokenPrefix: "i",
        expiresAt: "2030-01-01T00:00:00Z",
        inviteUrl: "quillora://roads/invite/i",
      }),
    });
    render(<RoadsView state={state} gateway={gateway} notice={notice} />);
    fireEvent.click(await screen.findByRole("button", { name: "Invite a Town" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith(expected));
    expect(gateway.mock("createHighwayInvite")).toHaveBeenCalledWith(168);
  });

  it("joins a visitor room even when the visit fails", async () => {
    const notice = vi.fn();
    const gateway = fakeViewGateway({
      loadRoadsOverview: async () =>
        overview({
          nearbyNow: [
            {
              townId: "town-river",
              townName: "Riverside",
              roomId: "den",
              roomName: "Den",
              memberIds: ["a"],
              streamIds: [],
            },
          ],
        }),
      listHighwayInvites: async () => [],
      loadVisitorPlace: async () => {
        throw new Error("");
      },
    });
    render(<RoadsView state={state} gateway={gateway} notice={notice} />);
    expect((await screen.findByText(/1 here · no stream/)).textContent).toBe("1 here · no stream");
    fireEvent.click(screen.getByRole("button", { name: "Join" }));
    await waitFor(() =>
      expect(gateway.mock("joinRoadVoice")).toHaveBeenCalledWith("town-river", "Riverside", "den", "Den"),
    );
    expect(notice).toHaveBeenCalledWith("That visitor lobby is unavailable");
  });
});
