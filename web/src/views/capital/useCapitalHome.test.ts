import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { OpenTable, OpenTableJoinResult } from "../../community/records";
import { createPrototypeState } from "../../gateway/local/seed";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { useCapitalHome } from "./useCapitalHome";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const table = { event: { id: "e-1" } } as unknown as OpenTable;
const joined = (action: OpenTableJoinResult["action"]): OpenTableJoinResult =>
  ({ eventId: "e-1", outcome: "joined", action }) as OpenTableJoinResult;
const voice = (confirm: boolean) =>
  joined({ kind: "voice_room", destinationId: "room-9", label: "Plaza", requiresVoiceConfirmation: confirm });

describe("joining a Capital table", () => {
  it.each([
    ["a voice room without confirmation", voice(false), true, ["joinVoice:room-9"]],
    ["a voice room the user confirms", voice(true), true, ["joinVoice:room-9"]],
    ["a voice room the user declines", voice(true), false, []],
    [
      "a stream",
      joined({ kind: "stream", destinationId: "s-1", label: "", requiresVoiceConfirmation: false }),
      true,
      ["openStreamViewer:s-1"],
    ],
    [
      "a campaign table",
      joined({ kind: "campaign_table", destinationId: "t", label: "", requiresVoiceConfirmation: false }),
      true,
      ["navigate:spaces"],
    ],
    ["nothing to open", joined(undefined), true, []],
  ])("to %s goes there, says the seat is reserved and reloads", async (_name, answer, accept, moves) => {
    vi.spyOn(window, "confirm").mockReturnValue(accept);
    const gateway = fakeViewGateway({ joinCapitalOpenTable: async () => answer });
    const { result } = renderHook(() => useCapitalHome(createPrototypeState(), gateway));
    await act(async () => undefined);
    const loads = gateway.mock("loadCapitalOverview").mock.calls.length;
    await act(() => result.current.joinTable(table));
    const went = ["joinVoice", "openStreamViewer", "navigate"].flatMap((name) =>
      gateway.mock(name).mock.calls.map((args) => `${name}:${String(args[0])}`),
    );
    expect(went).toEqual(moves);
    expect(result.current.message).toBe("Seat reserved. You’re in.");
    expect(gateway.mock("loadCapitalOverview").mock.calls.length).toBe(loads + 1);
  });

  it("says a table that went away in its notice", async () => {
    const gateway = fakeViewGateway({ joinCapitalOpenTable: async () => Promise.reject({}) });
    const { result } = renderHook(() => useCapitalHome(createPrototypeState(), gateway));
    await act(() => result.current.joinTable(table));
    expect(result.current.message).toBe("That table is no longer available");
  });
});
