import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { createPrototypeState } from "../gateway/local/seed";
import { fakeViewGateway } from "../gateway/fakeViewGateway";
import type { GatewayState } from "../gateway";
import { SERVER_BOUNDARY, STUDIO_BOUNDARY, ViewRouter, viewRoute } from "./ViewRouter";

afterEach(cleanup);

type Subject = { role: "host" | "friend"; permissions: string[]; servers: boolean };
const host: Subject = { role: "host", permissions: [], servers: true };
const friend: Subject = { role: "friend", permissions: [], servers: true };
const moderator: Subject = { role: "friend", permissions: ["review_reports"], servers: true };
const gamekeeper: Subject = { role: "friend", permissions: ["manage_game", "manage_backups"], servers: true };
const phoneHost: Subject = { role: "host", permissions: [], servers: false };

function routeState({ role, permissions, servers }: Subject) {
  const state = createPrototypeState();
  return {
    role,
    currentPermissions: permissions,
    clientCapabilities: { ...state.clientCapabilities, canManageServers: servers },
  };
}

function summary(subject: Subject, id: string): string {
  const route = viewRoute(routeState(subject), id);
  if (route.kind === "view") return route.notice ? "view+notice" : "view";
  if (route.kind === "boundary") return route.boundary === STUDIO_BOUNDARY ? "studio boundary" : "server boundary";
  return "nothing";
}

describe("viewRoute", () => {
  it.each<[string, Subject, string]>([
    ["tonight", friend, "view+notice"],
    ["feed", friend, "view"],
    ["voice", friend, "view"],
    ["messages", friend, "view"],
    ["spaces", friend, "view+notice"],
    ["events", friend, "view+notice"],
    ["roads", friend, "view+notice"],
    ["settings", friend, "view+notice"],
    ["capital-home", friend, "view"],
    ["capital-live", friend, "view"],
    ["capital-directory", friend, "view"],
    ["studio", host, "studio boundary"],
    ["studio", phoneHost, "studio boundary"],
    ["server", friend, "view+notice"],
    ["server", phoneHost, "server boundary"],
    ["mods", host, "view"],
    ["mods", gamekeeper, "nothing"],
    ["mods", phoneHost, "nothing"],
    ["timeline", host, "view+notice"],
    ["timeline", gamekeeper, "nothing"],
    ["timeline", phoneHost, "nothing"],
    ["members", host, "view"],
    ["members", moderator, "view"],
    ["members", gamekeeper, "nothing"],
    ["members", friend, "nothing"],
    ["watch", host, "nothing"],
    ["more", host, "nothing"],
    ["anything else", host, "nothing"],
    ["constructor", host, "nothing"],
  ])("%s for %o shows %s", (id, subject, expected) => {
    expect(summary(subject, id)).toBe(expected);
  });
});

function demoState(change: (draft: GatewayState) => void): GatewayState {
  const state = createPrototypeState();
  change(state);
  return state;
}

describe("ViewRouter", () => {
  it("shows the boundary with a way back to Tonight", async () => {
    const gateway = fakeViewGateway();
    render(
      <ViewRouter
        state={demoState((draft) => void (draft.currentView = "studio"))}
        gateway={gateway}
        notice={() => {}}
      />,
    );
    expect(screen.getByText(STUDIO_BOUNDARY.title)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to Tonight" }));
    expect(gateway.mock("navigate")).toHaveBeenCalledWith("tonight");
    cleanup();
    render(
      <ViewRouter
        state={demoState((draft) => {
          draft.currentView = "server";
          draft.clientCapabilities.canManageServers = false;
        })}
        gateway={gateway}
        notice={() => {}}
      />,
    );
    expect(screen.getByText(SERVER_BOUNDARY.title)).toBeTruthy();
  });

  it("says it is opening a lazy view, then shows that view", async () => {
    render(
      <ViewRouter
        state={demoState((draft) => void (draft.currentView = "spaces"))}
        gateway={fakeViewGateway({ listGameSpaces: async () => [] })}
        notice={() => {}}
      />,
    );
    expect(screen.getByRole("status").textContent).toBe("Opening this part of your Town…");
    // The view's module loads on first use; a loaded machine can take a while.
    expect(await screen.findByText("A place at the table.", {}, { timeout: 15_000 })).toBeTruthy();
  });

  it("shows Tonight at once", async () => {
    render(<ViewRouter state={demoState(() => {})} gateway={fakeViewGateway()} notice={() => {}} />);
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Tonight" })).toBeTruthy();
  });
});
