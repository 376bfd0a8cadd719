import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import type { ConnectedSession, GatewayState } from "../../gateway";
import { playtest } from "./playtest";
import { TonightView } from "./TonightView";

vi.mock("../../platform/desktop", () => ({
  openExternalUrl: vi.fn(async () => true),
  sendNativeNotification: vi.fn(),
  setLaunchAtLogin: vi.fn(),
}));

afterEach(cleanup);

function demo(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const state = createPrototypeState();
  change(state);
  return state;
}

const gateway = () => fakeViewGateway({ getFeedAttachment: () => Promise.reject(new Error("not stored")) });

function liveSession(id: string, title: string): ConnectedSession {
  const now = Date.now();
  return {
    id,
    town_id: "town-sunday-survivors",
    town_name: "Sunday Survivors",
    host_name: "Wick",
    title,
    kind: "rally",
    phase: "live",
    starts_at: new Date(now - 600_000).toISOString(),
    ends_at: new Date(now + 3_600_000).toISOString(),
    destination_kind: null,
    destination_label: null,
    voice_room_id: null,
    voice_room_name: null,
    going: 2,
    checked_in: 0,
    waitlisted: 0,
    seats_available: null,
    my_response: null,
    feed_post_id: null,
    can_manage: false,
    recap_available: false,
    recap_published: false,
  };
}

describe("TonightView", () => {
  it("features the first open plan without the sessions feature, and never a plan with it", async () => {
    const view = render(<TonightView state={demo()} gateway={gateway()} notice={() => {}} />);
    await act(async () => {});
    expect(screen.getByRole("button", { name: "View this plan" })).toBeTruthy();
    expect(screen.getByText("Quiet build hour")).toBeTruthy();
    view.rerender(
      <TonightView
        state={demo(
          (draft) =>
            void (draft.sessionPage = {
              server_now: new Date().toISOString(),
              connected_sessions: true,
              items: [liveSession("s1", "Cave run"), liveSession("s2", "Rail trip")],
            }),
        )}
        gateway={gateway()}
        notice={() => {}}
      />,
    );
    expect(screen.queryByRole("button", { name: "View this plan" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Cave run" })).toBeTruthy();
    expect(screen.getByText("Rail trip")).toBeTruthy();
  });

  it("shows the playtest panel only in its own Town", async () => {
    const notice = vi.fn();
    const view = render(<TonightView state={demo()} gateway={gateway()} notice={notice} />);
    expect(screen.queryByText(`${playtest.gameTitle} playtest`)).toBeNull();
    view.rerender(
      <TonightView
        state={demo((draft) => void (draft.town.id = playtest.townId))}
        gateway={gateway()}
        notice={notice}
      />,
    );
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: `Join ${playtest.gameTitle}` })));
    expect(notice).toHaveBeenCalledWith(
      `Opening ${playtest.communityName}’s private ${playtest.shortTitle} launcher. Tester approval is required.`,
    );
  });

  it("shows why a rally could not start in the rally sheet", async () => {
    const failing = fakeViewGateway({
      getFeedAttachment: () => Promise.reject(new Error("not stored")),
      createRally: () => Promise.reject(new Error("This part of the Quillora demo is not available yet.")),
    });
    render(<TonightView state={demo()} gateway={failing} notice={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Start a rally" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Start now" })));
    expect(screen.getByRole("alert").textContent).toBe("This part of the Quillora demo is not available yet.");
  });
});
