// Test harness for the gateways: an in-memory preference store, a page whose visibility a test sets,
// sessions of the fake service's fixture accounts, and a signed-in gateway wired to real loopback sockets.

import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import WebSocket from "ws";
import type { CommunitySession } from "../../src/community/api";
import { createPrototypeState } from "../../src/gateway/local/seed";
import {
  CommunityGateway,
  type CommunityGatewayOptions,
  type PageVisibility,
} from "../../src/gateway/community/gateway";
import type { RealtimeSocketConstructor } from "../../src/gateway/community/socket";
import { setCommunityOriginForTests } from "../../src/config";
import { ACCOUNTS, FIXED_TOKENS } from "../fake-service/fixtures";
import { CommunityWorld, createFakeCommunity } from "../fake-service/world";
import { FakeSocket } from "./fakeSocket";
import { MemoryStore } from "../../src/gateway/local/memoryStore";

export { MemoryStore };

/** `ws` throws an error event nobody listens to (a socket closed while connecting); a page's socket does not. */
class LoopbackSocket extends WebSocket {
  constructor(url: string) {
    super(url);
    this.on("error", () => undefined);
  }
}

export class TestPage implements PageVisibility {
  private listeners: Array<() => void> = [];
  constructor(private isHidden = false) {}
  hidden() {
    return this.isHidden;
  }
  onChange(listener: () => void) {
    this.listeners.push(listener);
  }
  set(hidden: boolean) {
    this.isHidden = hidden;
    for (const listener of this.listeners) listener();
  }
}

const PROFILES: Record<keyof typeof ACCOUNTS, { handle: string; displayName: string; accent: string }> = {
  owner: { handle: "corin", displayName: "Corin Vale", accent: "#40c4c8" },
  moderator: { handle: "tamber", displayName: "Tamber Reed", accent: "#e0a458" },
  friend: { handle: "wick", displayName: "Wick Ashford", accent: "#8fb8de" },
  newcomer: { handle: "oki", displayName: "Oki Lark", accent: "#c792ea" },
};

/** The stored session of a fixture account, as the session module keeps it. */
export function fixtureSession(account: keyof typeof ACCOUNTS): CommunitySession {
  return {
    token: FIXED_TOKENS[account],
    expiresAt: "2099-01-01T00:00:00.000Z",
    user: { id: ACCOUNTS[account].id, email: ACCOUNTS[account].email, ...PROFILES[account] },
  };
}

const liveGateways: CommunityGateway[] = [];

/**
 * Runs the suite against one fake service on loopback: a fresh fixture world, request log and set of
 * scripted answers for every test; the test's gateways are disconnected after it.
 */
export function useFakeService() {
  const { service } = createFakeCommunity();
  const context = { service, world: null as unknown as CommunityWorld };
  beforeAll(async () => setCommunityOriginForTests(await service.start()));
  afterAll(async () => {
    setCommunityOriginForTests(null);
    await service.stop();
  });
  beforeEach(() => {
    // The gateway's tests count its own requests and script the realtime socket themselves.
    context.world = new CommunityWorld(service, { announceWrites: false });
    service.log.length = 0;
    service.clearScripts();
  });
  afterEach(() => {
    for (const gateway of liveGateways.splice(0)) gateway.disconnectSocket();
    service.dropSockets();
    localStorage.clear();
  });
  return context;
}

export interface GatewayHarness {
  gateway: CommunityGateway;
  store: MemoryStore;
  page: TestPage;
  reloads: number;
}

/** A page session's storage of its own, so a call one test leaves joined does not reach the next test. */
export function memoryCallMemory() {
  const kept = new Map<string, string>();
  return {
    kept,
    getItem: (key: string) => kept.get(key) ?? null,
    setItem: (key: string, value: string) => void kept.set(key, value),
    removeItem: (key: string) => void kept.delete(key),
  };
}

/** A signed-in gateway for a fixture account, talking to the fake service over real HTTP and WebSocket. */
export function signedInGateway(
  account: keyof typeof ACCOUNTS,
  options: CommunityGatewayOptions & { hidden?: boolean } = {},
): GatewayHarness {
  const store = (options.preferences as MemoryStore | undefined) ?? new MemoryStore();
  const page = (options.page as TestPage | undefined) ?? new TestPage(options.hidden ?? false);
  const harness = { store, page, reloads: 0 } as GatewayHarness;
  harness.gateway = new CommunityGateway(fixtureSession(account), {
    WebSocket: LoopbackSocket as unknown as RealtimeSocketConstructor,
    reload: () => harness.reloads++,
    callMemory: memoryCallMemory(),
    ...options,
    preferences: store,
    page,
  });
  liveGateways.push(harness.gateway);
  return harness;
}

/** Waits until `check` passes (real time), for effects of real sockets. */
export async function eventually(check: () => void, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      check();
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 15));
    }
  }
}

/**
 * A signed-in gateway with a state already in place (a Town "t1" built from the demo seed), scripted
 * sockets, and passes that only count themselves (or run `pass` when given).
 */
export function unitGateway(options: { hidden?: boolean; pass?: (gateway: CommunityGateway) => Promise<void> } = {}) {
  FakeSocket.reset();
  const page = new TestPage(options.hidden ?? false);
  const store = new MemoryStore();
  const harness = { reloads: 0 };
  const gateway = new CommunityGateway(fixtureSession("owner"), {
    WebSocket: FakeSocket,
    page,
    preferences: store,
    reload: () => harness.reloads++,
    callMemory: memoryCallMemory(),
  });
  const state = createPrototypeState(Date.parse("2026-06-10T18:00:00.000Z"));
  state.experienceMode = "community";
  state.communityConnection = "connected";
  state.onboardingComplete = true;
  state.town.id = "t1";
  state.townDirectory = [
    {
      id: "t1",
      name: "Town one",
      tagline: "",
      accent: "#fff",
      role: "owner",
      isCapital: false,
      memberLimit: 50,
      voiceLimit: 20,
    },
    {
      id: "t2",
      name: "Town two",
      tagline: "",
      accent: "#fff",
      role: "member",
      isCapital: false,
      memberLimit: 50,
      voiceLimit: 20,
    },
    {
      id: "cap",
      name: "The Capital",
      tagline: "",
      accent: "#fff",
      role: "member",
      isCapital: true,
      memberLimit: 0,
      voiceLimit: 0,
    },
  ];
  gateway.state = state;
  gateway.townId = "t1";
  let passes = 0;
  vi.spyOn(gateway, "refreshSnapshot").mockImplementation(async () => {
    passes++;
    await options.pass?.(gateway);
  });
  return {
    gateway,
    page,
    store,
    get passes() {
      return passes;
    },
    get reloads() {
      return harness.reloads;
    },
  };
}
