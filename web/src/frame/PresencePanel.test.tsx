import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { createPrototypeState } from "../gateway/local/seed";
import { fakeViewGateway } from "../gateway/fakeViewGateway";
import type { GatewayState } from "../gateway";
import { activeInviteLine, InvitePanel } from "./InvitePanel";
import { PresencePanel } from "./PresencePanel";

afterEach(cleanup);

function demo(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const state = createPrototypeState();
  change(state);
  return state;
}

describe("PresencePanel", () => {
  it("joins the bound table first, then voice, and drops the result after a Town change", async () => {
    const steps: Array<() => void> = [];
    const gateway = fakeViewGateway({
      joinGameSpace: () => new Promise<void>((resolve) => steps.push(resolve)),
      joinVoice: () => Promise.reject(new Error("Voice refused")),
    });
    const withTable = (draft: GatewayState) =>
      void draft.town.gameSpaces.push({
        id: "space-1",
        name: "Night Table",
        voiceRoomId: "quiet",
        active: true,
        state: "idle",
        gameSystem: "",
      } as never);
    const view = render(<PresencePanel state={demo(withTable)} gateway={gateway} notice={() => {}} />);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Join Quiet Build" })));
    expect(screen.getByRole("button", { name: "Joining… Quiet Build" })).toBeTruthy();
    await act(async () => steps.shift()?.());
    expect(gateway.calls()).toEqual(["joinGameSpace", "joinVoice"]);
    expect(screen.getByRole("alert").textContent).toBe("Voice refused");

    // The same join again, but the panel's Town changes while the table join runs.
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Join Quiet Build" })));
    view.rerender(
      <PresencePanel
        state={demo((draft) => {
          withTable(draft);
          draft.town.id = "other-town";
        })}
        gateway={gateway}
        notice={() => {}}
      />,
    );
    await act(async () => steps.shift()?.());
    expect(gateway.calls()).toEqual(["joinGameSpace", "joinVoice", "joinGameSpace"]);
  });

  it("mutes a person for me and restores the volume they had", async () => {
    const gateway = fakeViewGateway();
    const state = demo((draft) => void (draft.voice.participantVolumes = { tamber: 0.6 }));
    const view = render(<PresencePanel state={state} gateway={gateway} notice={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "The Lounge, 2 in voice" }));
    fireEvent.click(screen.getByRole("button", { name: /Tamber/ }));
    fireEvent.click(screen.getByRole("button", { name: "Mute for me" }));
    view.rerender(
      <PresencePanel
        state={demo((draft) => void (draft.voice.participantVolumes = { tamber: 0 }))}
        gateway={gateway}
        notice={() => {}}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Unmute for me" }));
    expect(gateway.mock("setParticipantVolume").mock.calls).toEqual([
      ["tamber", 0],
      ["tamber", 0.6],
    ]);
  });

  it("offers the user's own row no volume controls", () => {
    render(<PresencePanel state={demo()} gateway={fakeViewGateway()} notice={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /Corin Ashdown · You/ }));
    expect(screen.getByText("@corinash")).toBeTruthy();
    expect(screen.queryByRole("slider")).toBeNull();
    expect(screen.queryByRole("button", { name: "Message" })).toBeNull();
  });
});

describe("invites", () => {
  const NOW = Date.parse("2026-03-01T20:00:00Z");
  const invite = (fields: Partial<{ revoked: boolean; uses: number; maxUses: number; expiresAt: string }>) => ({
    id: Math.random().toString(36),
    createdAt: "2026-03-01T00:00:00Z",
    revoked: false,
    uses: 0,
    maxUses: 1,
    expiresAt: "2026-03-02T00:00:00Z",
    ...fields,
  });

  it.each([
    [[], "0 active invites"],
    [[invite({})], "1 active invite"],
    [[invite({}), invite({ maxUses: 8, uses: 7 })], "2 active invites"],
    [
      [invite({ revoked: true }), invite({ uses: 1 }), invite({ expiresAt: "2026-03-01T19:59:00Z" }), invite({})],
      "1 active invite",
    ],
  ])("%#: %s", (invites, line) => {
    expect(activeInviteLine(invites, NOW)).toBe(line);
  });

  it("shows a failed creation in the panel and lets the user try again", async () => {
    const gateway = fakeViewGateway({ createInvite: () => Promise.reject(new Error("Invite limit reached")) });
    render(<InvitePanel state={demo()} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: /Test group/ }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Create private invite" })));
    expect(gateway.mock("createInvite")).toHaveBeenCalledWith({ expiresHours: 168, maxUses: 8 });
    expect(screen.getByRole("alert").textContent).toBe("Invite limit reached");
    expect((screen.getByRole("button", { name: "Create private invite" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("closing the panel asks the gateway to close it", () => {
    const gateway = fakeViewGateway();
    render(<InvitePanel state={demo()} gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(gateway.mock("openInviteModal")).toHaveBeenCalledWith(false);
  });
});
