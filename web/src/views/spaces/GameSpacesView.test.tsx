import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CampaignTable, CanaryEvidence, GameSpace, SessionMemory, TableSession } from "../../community/records";
import { newScene, newToken } from "../../community/records";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import type { GatewayState } from "../../gateway";
import GameSpacesView, { CampaignTableView } from "./GameSpacesView";
import { spaceSentences } from "./rules";
import { PUBLISH_QUESTION, SessionMemoryPanel, evidencePayload, evidenceForm } from "./SessionMemoryPanel";
import { TableCommandBar } from "./TableLogPanel";
import { TabletopCanvas } from "./tabletop/TabletopCanvas";

configure({ asyncUtilTimeout: 5000 });
afterEach(cleanup);

function space(id: string, extra: Partial<GameSpace> = {}): GameSpace {
  return {
    id,
    townId: "",
    voiceRoomId: "quiet",
    voiceRoomName: "Quiet Build",
    kind: "campaign",
    name: `Table ${id}`,
    description: "",
    gameSystem: "",
    state: "quiet",
    currentScene: "",
    seatLimit: 8,
    memberCount: 1,
    unreadCount: 0,
    externalVttLabel: "",
    externalVttUrl: "",
    active: true,
    archivedAt: null,
    createdAt: "2026-06-01T00:00:00Z",
    updatedAt: "2026-06-01T00:00:00Z",
    ...extra,
  };
}

function session(id: string, state: string, startsAt: string): TableSession {
  return {
    id,
    eventId: `e-${id}`,
    title: `Night ${id}`,
    description: "",
    startsAt,
    durationMinutes: 180,
    state,
    startedAt: null,
    wrappedAt: state === "wrapped" ? startsAt : null,
    recapId: null,
    going: ["corin"],
    maybe: [],
  };
}

function table(state: GatewayState, id = "a", extra: Partial<CampaignTable> = {}): CampaignTable {
  return {
    tabletopEnabled: false,
    space: space(id, { townId: state.town.id }),
    permissions: ["write_log", "manage_space", "publish_to_town"],
    members: [],
    resources: [],
    sessions: [],
    log: { items: [], hasMore: false, nextBefore: null },
    readAt: null,
    featureEnabled: true,
    ...extra,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

describe("Game Spaces page", () => {
  it("in the Capital both ways to open a table are disabled", async () => {
    const state = createPrototypeState();
    state.town.isCapital = true;
    render(<GameSpacesView state={state} gateway={fakeViewGateway({ listGameSpaces: async () => [] })} />);
    expect((await screen.findByRole("button", { name: /Open the first Table/ })).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("button", { name: "Open a Campaign Table" }).hasAttribute("disabled")).toBe(true);
  });

  it("the table opened on arrival is read: no count on its shelf card or Log tab; other tables keep theirs", async () => {
    const state = createPrototypeState();
    const gateway = fakeViewGateway({
      listGameSpaces: async () => [
        space("a", { townId: state.town.id, unreadCount: 3 }),
        space("b", { townId: state.town.id, unreadCount: 2 }),
      ],
      getCampaignTable: async (id: string) =>
        table(state, id, { space: space(id, { townId: state.town.id, unreadCount: 3 }) }),
      setGameSpaceRead: async () => undefined,
    });
    render(<GameSpacesView state={state} gateway={gateway} />);
    await screen.findByRole("tab", { name: "Log" });
    expect(screen.getByRole("button", { name: /Table a/ }).querySelector(".space-unread")).toBeNull();
    expect(screen.getByRole("button", { name: /Table b/ }).querySelector(".space-unread")?.textContent).toBe("2");
    expect(gateway.mock("setGameSpaceRead").mock.calls.map(([id]) => id)).toEqual(["a"]);
  });

  it("a click on another table while the first still loads shows the one clicked", async () => {
    const state = createPrototypeState();
    const first = deferred<CampaignTable>();
    const gateway = fakeViewGateway({
      listGameSpaces: async () => [space("a", { townId: state.town.id }), space("b", { townId: state.town.id })],
      getCampaignTable: (id: string) => (id === "a" ? first.promise : Promise.resolve(table(state, "b"))),
      setGameSpaceRead: async () => undefined,
    });
    render(<GameSpacesView state={state} gateway={gateway} />);
    fireEvent.click(await screen.findByRole("button", { name: /Table b/ }));
    expect(await screen.findByRole("heading", { name: "Table b" })).toBeTruthy();
    await act(async () => first.resolve(table(state, "a")));
    expect(screen.queryByRole("heading", { name: "Table a" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Table b" })).toBeTruthy();
  });

  it("a table without a voice room only says so", async () => {
    const state = createPrototypeState();
    const notice = vi.fn();
    const gateway = fakeViewGateway();
    const archived = table(state, "a", {
      space: space("a", { townId: state.town.id, voiceRoomId: "", voiceRoomName: "" }),
    });
    render(
      <CampaignTableView
        table={archived}
        state={state}
        gateway={gateway}
        tab="log"
        setTab={() => {}}
        notice={notice}
        refresh={() => {}}
        onSchedule={() => {}}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Take a seat" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith("This archived Table no longer owns a voice room"));
    expect(gateway.calls()).toEqual([]);
  });
});

describe("the log composer", () => {
  it("rolls a case-insensitive /roll, refuses an unlisted command and keeps its text", async () => {
    const state = createPrototypeState();
    const notice = vi.fn();
    const refresh = vi.fn();
    const gateway = fakeViewGateway();
    render(
      <TableCommandBar
        table={table(state)}
        gateway={gateway}
        canWrite
        canGm={false}
        notice={notice}
        refresh={refresh}
      />,
    );
    const box = screen.getByLabelText("Table log entry") as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: "/dance wildly" } });
    fireEvent.click(screen.getByRole("button", { name: "Save to log" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith(spaceSentences.unknownCommand));
    expect(box.value).toBe("/dance wildly");
    expect(gateway.calls()).toEqual([]);
    fireEvent.change(box, { target: { value: "/ROLL 2d6+1" } });
    fireEvent.click(screen.getByRole("button", { name: "Save to log" }));
    await waitFor(() => expect(box.value).toBe(""));
    expect(gateway.mock("rollGameSpaceDice")).toHaveBeenCalledWith("a", "2d6+1", "public");
    expect(refresh).toHaveBeenCalled();
  });
});

describe("campaign memory", () => {
  const memory = (sessionId: string, extra: Partial<SessionMemory> = {}): SessionMemory => ({
    id: `m-${sessionId}`,
    sessionId,
    recapId: "",
    body: `Memory of ${sessionId}`,
    selectedLogEntries: [],
    candidateLogEntries: [
      {
        id: "pub",
        sessionId,
        authorId: "corin",
        authorName: "Corin",
        kind: "message",
        visibility: "public",
        body: "We open the door.",
        payload: {},
        editedAt: null,
        deletedAt: null,
        createdAt: "",
      },
      {
        id: "gm",
        sessionId,
        authorId: "corin",
        authorName: "Corin",
        kind: "message",
        visibility: "gm",
        body: "Secret map",
        payload: {},
        editedAt: null,
        deletedAt: null,
        createdAt: "",
      },
      {
        id: "gone",
        sessionId,
        authorId: "corin",
        authorName: "Corin",
        kind: "message",
        visibility: "public",
        body: "Deleted line",
        payload: {},
        editedAt: null,
        deletedAt: "2026-06-01T00:00:00Z",
        createdAt: "",
      },
    ],
    selectedResources: [],
    selectedAttachments: [{ id: "att-1" } as SessionMemory["selectedAttachments"][number]],
    selectedMedia: [],
    dateOptions: [{ id: "d1", startsAt: "2026-06-17T18:00:00Z", label: "Wed", position: 0, votes: 1, myVote: false }],
    revision: 3,
    editedBy: "",
    publishedPostId: null,
    publishedAt: null,
    createdAt: "",
    updatedAt: "",
    ...extra,
  });

  it("opens only wrapped sessions, drops a late answer, saves with the revision and unchanged attachments", async () => {
    const state = createPrototypeState();
    const slow = deferred<SessionMemory>();
    const gateway = fakeViewGateway({
      loadGameSpaceSessionMemory: (_space: string, id: string) =>
        id === "old" ? slow.promise : Promise.resolve(memory(id)),
      updateGameSpaceSessionMemory: async (_space: string, id: string) => memory(id, { revision: 4 }),
    });
    const sessions = [
      session("old", "wrapped", "2026-05-01T18:00:00Z"),
      session("new", "wrapped", "2026-06-01T18:00:00Z"),
      session("next", "planned", "2026-07-01T18:00:00Z"),
    ];
    const notice = vi.fn();
    render(
      <SessionMemoryPanel
        table={table(state, "a", { sessions })}
        state={state}
        gateway={gateway}
        canManage
        canPublish
        notice={notice}
        refresh={() => {}}
        confirm={() => false}
      />,
    );
    expect(screen.getByRole("button", { name: /Night next/ }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: /Night old/ }));
    fireEvent.click(screen.getByRole("button", { name: /Night new/ }));
    const text = (await screen.findByLabelText("What should the party remember?")) as HTMLTextAreaElement;
    expect(text.value).toBe("Memory of new");
    await act(async () => slow.resolve(memory("old")));
    expect(text.value).toBe("Memory of new");
    expect(screen.getByText("1 vote", { exact: false })).toBeTruthy();
    // Only public, undeleted moments are offered; a second click unchooses.
    expect(screen.queryByText("Secret map")).toBeNull();
    expect(screen.queryByText("Deleted line")).toBeNull();
    const moment = screen.getByRole("button", { name: /We open the door/ });
    fireEvent.click(moment);
    fireEvent.click(moment);
    fireEvent.click(moment);
    fireEvent.change(text, { target: { value: "We found the stair." } });
    fireEvent.click(screen.getByRole("button", { name: "Save private draft" }));
    await waitFor(() => expect(notice).toHaveBeenCalledWith("Private session memory saved"));
    expect(gateway.mock("updateGameSpaceSessionMemory")).toHaveBeenCalledWith("a", "new", {
      body: "We found the stair.",
      selectedLogEntryIds: ["pub"],
      selectedResourceIds: [],
      selectedAttachmentIds: ["att-1"],
      selectedMediaAssetIds: [],
      expectedRevision: 3,
    });
    // Declining the confirmation publishes nothing.
    fireEvent.click(screen.getByRole("button", { name: "Publish to Town Journal" }));
    expect(gateway.calls()).not.toContain("publishGameSpaceSessionMemory");
    expect(PUBLISH_QUESTION).toContain("Town Journal");
  });

  it("evidence starts from the earlier record, keeps hidden counters and leaves an empty join time out", () => {
    const earlier = {
      sessionId: "s",
      joinLatencyMs: 900,
      crashes: 1,
      roomSwitchFailures: 0,
      reconnectFailures: 2,
      permissionDenials: 5,
      unsafeLinkRejections: 1,
      abandonedCreations: 3,
      notes: "ok",
    } as CanaryEvidence;
    const table: [string, CanaryEvidence | undefined, Partial<ReturnType<typeof evidenceForm>>, object, boolean][] = [
      [
        "a new record",
        undefined,
        { joinLatency: "1200" },
        { joinLatencyMs: 1200, permissionDenials: 0, unsafeLinkRejections: 0, abandonedCreations: 0, crashes: 0 },
        true,
      ],
      [
        "an earlier record",
        earlier,
        {},
        {
          joinLatencyMs: 900,
          permissionDenials: 5,
          unsafeLinkRejections: 1,
          abandonedCreations: 3,
          crashes: 1,
          reconnectFailures: 2,
          notes: "ok",
        },
        true,
      ],
      ["an emptied join time", earlier, { joinLatency: "" }, { permissionDenials: 5 }, false],
    ];
    for (const [, existing, edits, expected, hasLatency] of table) {
      const payload = evidencePayload("s", { ...evidenceForm(existing), ...edits }, existing);
      expect(payload).toMatchObject({ sessionId: "s", ...expected });
      expect("joinLatencyMs" in payload).toBe(hasLatency);
    }
  });
});

describe("the canvas for a seated player", () => {
  it("covered tokens are neither focusable nor named", () => {
    const scene = newScene("s", "Keep");
    scene.tokens = [
      { ...newToken("a", "Ash"), x: 150, y: 150 },
      { ...newToken("b", "Bo"), x: 600, y: 600 },
    ];
    scene.marks = [{ id: "f", kind: "fog", x: 100, y: 100, width: 100, height: 100 }];
    const props = {
      scene,
      gateway: fakeViewGateway(),
      townId: "t",
      spaceId: "s",
      userId: "u",
      editable: true,
      tool: "select" as const,
      selected: null,
      onSelect: () => {},
      apply: async () => true,
      initiativeNames: [],
    };
    const { unmount } = render(<TabletopCanvas {...props} gm={false} />);
    const tokens = () => [...document.querySelectorAll(".tt-token")];
    expect(tokens()).toHaveLength(2);
    expect(
      tokens()
        .filter((node) => node.getAttribute("tabindex") === "0")
        .map((node) => node.getAttribute("aria-label")),
    ).toEqual(["Bo"]);
    expect(screen.queryByRole("button", { name: /Ash/ })).toBeNull();
    unmount();
    render(<TabletopCanvas {...props} gm />);
    expect(screen.getAllByRole("button", { name: /Ash|Bo/ })).toHaveLength(2);
  });
});
