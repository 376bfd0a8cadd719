import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../local/memoryStore";
import { createPrototypeState, DEMO_TOWN_ID } from "../local/seed";
import { PrototypeGateway } from "./gateway";

vi.mock("../local/seed", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../local/seed")>();
  return { ...actual, createPrototypeState: vi.fn(actual.createPrototypeState) };
});

const NOW = Date.parse("2026-06-10T18:00:00.000Z");

describe("the demo gateway's seed record", () => {
  it("is made once on the way to the first load, not when the gateway is made", async () => {
    const made = vi.mocked(createPrototypeState);
    made.mockClear();
    const gateway = new PrototypeGateway({ persistence: new MemoryStore(), now: () => NOW });
    expect(made).not.toHaveBeenCalled();
    const state = await gateway.load();
    expect(made).toHaveBeenCalledTimes(1);
    expect(state.town.id).toBe(DEMO_TOWN_ID);
  });

  it("is there for an operation that comes before any load", async () => {
    const store = new MemoryStore();
    const gateway = new PrototypeGateway({ persistence: store, now: () => NOW });
    await gateway.navigate("members");
    expect((store.record as { town: { id: string }; currentView: string }).town.id).toBe(DEMO_TOWN_ID);
    expect((store.record as { currentView: string }).currentView).toBe("members");
  });
});
