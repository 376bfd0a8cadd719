import { describe, expect, it, vi } from "vitest";
import type { BootSteps } from "./app/boot";

const seen = vi.hoisted(() => ({ steps: null as BootSteps | null, order: [] as string[] }));

vi.mock("./app/boot", () => ({
  boot: (_doc: Document, steps: BootSteps) => {
    seen.steps = steps;
  },
}));
vi.mock("./app/deviceRestore", () => ({
  restoreNativeDeviceSession: async () => (seen.order.push("restored"), false),
}));
vi.mock("./app/pageGateway", () => {
  seen.order.push("gateway module loaded");
  return { pageGateway: async () => (seen.order.push("gateway made"), {}) };
});
vi.mock("./app/App", () => ({ default: () => null }));

describe("the entry's boot steps", () => {
  it("fetch the gateway's module at once but make the gateway only after the restore", async () => {
    await import("./main");
    await vi.dynamicImportSettled();
    expect(seen.order).toEqual(["gateway module loaded"]);
    await seen.steps!.restore();
    expect(seen.order).toEqual(["gateway module loaded", "restored"]);
    const app = await seen.steps!.loadApp();
    await vi.dynamicImportSettled();
    expect(seen.order).toEqual(["gateway module loaded", "restored", "gateway made"]);
    expect(typeof app.default).toBe("function");
  });
});
