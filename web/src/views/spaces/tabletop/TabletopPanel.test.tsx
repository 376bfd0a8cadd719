import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { CommunityRequestError } from "../../../community/errors";
import { emptyBoard, newScene, newToken, type CampaignTable, type TabletopBoard } from "../../../community/records";
import { fakeViewGateway } from "../../../gateway/fakeViewGateway";
import { TabletopPanel } from "./TabletopPanel";

configure({ asyncUtilTimeout: 5000 });
afterEach(cleanup);

const table = (members: string[] = []) =>
  ({
    tabletopEnabled: true,
    space: { id: "space", name: "Ember Keep" },
    permissions: [],
    members: members.map((userId) => ({
      id: `m-${userId}`,
      userId,
      displayName: userId,
      role: "player",
      characterName: "",
    })),
    resources: [],
    sessions: [],
    log: { items: [], hasMore: false, nextBefore: null },
    readAt: null,
    featureEnabled: true,
  }) as unknown as CampaignTable;

describe("tabletop panel", () => {
  it.each([
    ["not seated: offered a seat, which reloads the board", [], true],
    ["seated: only the alert", ["me"], false],
  ])("a refused board load, %s", async (_case, members, offered) => {
    let refused = true;
    const gateway = fakeViewGateway({
      getTabletop: async () => {
        if (refused) throw new CommunityRequestError("Take a seat first", "permission", 403);
        return { ...emptyBoard(), canManage: false };
      },
      joinGameSpace: async () => {
        refused = false;
        return [];
      },
    });
    render(<TabletopPanel gateway={gateway} townId="town" table={table(members)} userId="me" demo={false} />);
    expect((await screen.findByRole("alert")).textContent).toContain("Take a seat first");
    const seat = screen.queryByRole("button", { name: "Take a seat" });
    expect(!!seat).toBe(offered);
    if (!seat) return;
    fireEvent.click(seat);
    await screen.findByText("The GM is preparing the board.");
    expect(gateway.calls()).toEqual(["getTabletop", "joinGameSpace", "getTabletop"]);
  });

  it("cannot add an 81st token or create a 13th scene", async () => {
    const full = newScene("s0", "Full");
    full.tokens = Array.from({ length: 80 }, (_, i) => newToken(`t${i}`, `T${i}`));
    const board: TabletopBoard = {
      ...emptyBoard(),
      revision: 92,
      scenes: [full, ...Array.from({ length: 11 }, (_, i) => newScene(`s${i + 1}`, `S${i + 1}`))],
    };
    const gateway = fakeViewGateway({ getTabletop: async () => board });
    render(<TabletopPanel gateway={gateway} townId="town" table={table(["me"])} userId="me" demo={false} />);
    await screen.findByText("Saved · revision 92");
    expect(screen.getByRole("button", { name: "Token" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Scenes & tools" }));
    fireEvent.change(screen.getByLabelText("New scene name"), { target: { value: "One more" } });
    expect(screen.getByRole("button", { name: "Create scene" }).hasAttribute("disabled")).toBe(true);
    await waitFor(() => expect(gateway.calls().filter((call) => call !== "getTabletop")).toEqual([]));
  });

  it("creates a scene from the empty board's button", async () => {
    const gateway = fakeViewGateway({
      getTabletop: async () => ({ ...emptyBoard(), canManage: true }),
      changeTabletop: async (_town: string, _space: string, _revision: number, changes: unknown) => ({
        ...emptyBoard(),
        canManage: true,
        revision: 1,
        changes,
      }),
    });
    render(<TabletopPanel gateway={gateway} townId="town" table={table(["me"])} userId="me" demo={false} />);
    fireEvent.click(await screen.findByRole("button", { name: "Create your first scene" }));
    await waitFor(() => expect(gateway.calls()).toContain("changeTabletop"));
    expect(JSON.stringify(gateway.mock("changeTabletop").mock.calls[0])).toContain('"create_scene"');
  });
});
