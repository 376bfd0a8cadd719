import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { City, CityProposal } from "../../community/records";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { useCityProposals } from "./useCityProposals";

afterEach(cleanup);

const city = { id: "city-1", council: [], towns: [] } as unknown as City;
const proposal = (id: string, state = "open"): CityProposal =>
  ({ id, state, title: id, tally: { yes: 0, no: 0, abstain: 0 } }) as unknown as CityProposal;

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

describe("a City's council proposals", () => {
  it("keeps the newest opening's list when an earlier opening answers late", async () => {
    const first = deferred<CityProposal[]>();
    const second = deferred<CityProposal[]>();
    const answers = [first.promise, second.promise];
    const gateway = fakeViewGateway({ listCityProposals: () => answers.shift()! });
    const notice = vi.fn();
    const { result, rerender } = renderHook(({ open }) => useCityProposals(city, gateway, notice, vi.fn(), open), {
      initialProps: { open: true },
    });
    rerender({ open: false });
    rerender({ open: true });
    await act(async () => second.resolve([proposal("fresh")]));
    await act(async () => first.resolve([proposal("stale")]));
    expect(result.current.proposals.map((entry) => entry.id)).toEqual(["fresh"]);
    expect(result.current.loading).toBe(false);
  });

  it("puts a vote's and a resolution's answer in place of the proposal, and a failure says so", async () => {
    const refresh = vi.fn(async () => undefined);
    const gateway = fakeViewGateway({
      listCityProposals: async () => [proposal("a"), proposal("b")],
      voteCityProposal: async () => proposal("b", "open"),
      resolveCityProposal: async () => proposal("a", "passed"),
    });
    const notice = vi.fn();
    const { result } = renderHook(() => useCityProposals(city, gateway, notice, refresh, true));
    await act(async () => {});
    await act(() => result.current.resolve(result.current.proposals[0]));
    expect(result.current.proposals.map((entry) => `${entry.id}:${entry.state}`)).toEqual(["a:passed", "b:open"]);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(notice).toHaveBeenLastCalledWith("Proposal passed");

    gateway.mock("voteCityProposal").mockRejectedValueOnce({});
    await act(() => result.current.vote(result.current.proposals[1], "yes"));
    expect(notice).toHaveBeenLastCalledWith("Your vote could not be recorded");
  });

  it("opens a proposal first in the list and empties only the title and text", async () => {
    const gateway = fakeViewGateway({
      listCityProposals: async () => [proposal("old")],
      createCityProposal: async () => proposal("new"),
    });
    const { result } = renderHook(() => useCityProposals(city, gateway, vi.fn(), vi.fn(), true));
    await act(async () => {});
    act(() => {
      result.current.setProposing(true);
      result.current.setForm({ ...result.current.form, kind: "charter", title: "Amend", body: "Text" });
    });
    await act(() => result.current.propose());
    expect(result.current.proposals.map((entry) => entry.id)).toEqual(["new", "old"]);
    expect(result.current.proposing).toBe(false);
    expect(result.current.form).toMatchObject({ kind: "charter", title: "", body: "" });
  });
});
