// What both gateways promise the views and the app root, run against the signed-in gateway on the fake
// service and against the offline demo.
import { describe, expect, it } from "vitest";
import { MemoryStore, signedInGateway, useFakeService } from "../../../tests/gateway/harness";
import { confirmVoiceSwitch } from "../../community/api";
import { PrototypeGateway } from "../demo";
import { installedFamilies } from "../install";
import type { Gateway } from "../interface";
import type { GatewayState } from "../state";
import { CommunityGateway } from "./gateway";
import { connectedSessionOperations } from "./operations/rallies";
import { serverActionOperations } from "./operations/server";

/** A member of the current Town: its owner, a member without member tools, or someone without a Town yet. */
type Persona = "owner" | "friend" | "new";

interface SharedGateway extends Gateway {
  setUiScale(scale: number): Promise<void>;
}

interface Subject {
  gateway: SharedGateway;
  store: MemoryStore;
  state: GatewayState;
}

useFakeService();

const subjects: Array<[string, (persona: Persona) => Promise<Subject>]> = [
  [
    "community gateway",
    async (persona) => {
      const account = persona === "owner" ? "owner" : persona === "friend" ? "friend" : "newcomer";
      const { gateway, store } = signedInGateway(account, { hidden: true });
      return { gateway: gateway as unknown as SharedGateway, store, state: await gateway.load() };
    },
  ],
  [
    "offline demo",
    async (persona) => {
      const store = new MemoryStore();
      const gateway = new PrototypeGateway({ persistence: store });
      await gateway.load();
      if (persona !== "new") await gateway.completeOnboarding("Corin", "Sunday Survivors");
      if (persona === "friend") await gateway.switchRole("friend");
      return { gateway: gateway as unknown as SharedGateway, store, state: await gateway.load() };
    },
  ],
];

describe.each(subjects)("%s", (_name, make) => {
  it("hands out copies: load, and every listener its own; listeners are not called on subscribing", async () => {
    const { gateway, state } = await make("owner");
    state.town.name = "changed by the caller";
    expect((await gateway.load()).town.name).not.toBe("changed by the caller");
    const first: GatewayState[] = [];
    const second: GatewayState[] = [];
    const stop = gateway.subscribe((next) => {
      next.uiScale = 99;
      first.push(next);
    });
    gateway.subscribe((next) => second.push(next));
    expect(first).toHaveLength(0);
    await gateway.setUiScale(1.15);
    expect(first).toHaveLength(1);
    expect(second[0].uiScale).toBe(1.15);
    expect((await gateway.load()).uiScale).toBe(1.15);
    stop();
    await gateway.setUiScale(1);
    expect(first).toHaveLength(1);
    expect(second).toHaveLength(2);
  });

  it("a preference change is stored as a whole version-1 record carrying it", async () => {
    const { gateway, store } = await make("friend");
    await gateway.setUiScale(1.3);
    expect(store.record).toMatchObject({ version: 1, uiScale: 1.3 });
  });

  it.each([
    ["mods", "tonight"],
    ["timeline", "tonight"],
    ["members", "tonight"],
    ["feed", "feed"],
    ["settings", "settings"],
  ])("navigate(%s) by a member without member tools shows %s", async (view, expected) => {
    const { gateway } = await make("friend");
    await gateway.navigate(view);
    expect((await gateway.load()).currentView).toBe(expected);
  });

  it("the owner may open the member area", async () => {
    const { gateway } = await make("owner");
    await gateway.navigate("members");
    expect((await gateway.load()).currentView).toBe("members");
  });

  it("boolean operations answer false on failure instead of rejecting", async () => {
    const { gateway, state } = await make("owner");
    expect(await gateway.switchTown("no-such-town")).toBe(false);
    expect(await gateway.acceptInvite("NO-SUCH-CODE")).toBe(false);
    expect(await gateway.switchTown(state.town.id)).toBe(true);
  });

  it("completeOnboarding ends onboarding", async () => {
    const { gateway, state } = await make("new");
    expect(state.onboardingComplete).toBe(false);
    await gateway.completeOnboarding("", "Moss Harbour");
    const after = await gateway.load();
    expect(after.onboardingComplete).toBe(true);
    expect(after.town.name).toBe("Moss Harbour");
  });

  it("setScenario records the scenario", async () => {
    const { gateway } = await make("owner");
    await gateway.setScenario("dependency");
    expect((await gateway.load()).changeScenario).toBe("dependency");
  });
});

describe("both gateways", () => {
  it("install the same operations, family by family (what only the signed-in gateway offers aside)", () => {
    const communityOnly = new Set([...Object.keys(connectedSessionOperations), ...Object.keys(serverActionOperations)]);
    const byFamily = (prototype: object, leaveOut = new Set<string>()) =>
      Object.fromEntries(
        [...installedFamilies(prototype)].map(([family, names]) => [
          family,
          names.filter((name) => !leaveOut.has(name)).sort(),
        ]),
      );
    const demo = byFamily(PrototypeGateway.prototype);
    expect(Object.values(demo).every((names) => names.length > 0)).toBe(true);
    expect(byFamily(CommunityGateway.prototype, communityOnly)).toEqual(demo);
    expect(communityOnly.size).toBeGreaterThan(0);
    for (const name of communityOnly) expect(name in PrototypeGateway.prototype, name).toBe(false);
  });

  it("confirmVoiceSwitch answers false at once when no dialog takes the request", async () => {
    expect(await confirmVoiceSwitch("Ember Hollow · Lounge", false)).toBe(false);
  });
});
