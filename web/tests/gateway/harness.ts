// Test harness for the gateways: an in-memory preference store, a page whose visibility a test sets,
// sessions of the fake service's fixture accounts, and a signed-in gateway wired to real loopback sockets.

import WebSocket from "ws";
import type { CommunitySession } from "../../src/community/api";
import type { PrototypeStore } from "../../src/demo/persistence";
import { CommunityGateway, type CommunityGatewayOptions, type PageVisibility } from "../../src/gateway/community/gateway";
import type { RealtimeSocketConstructor } from "../../src/gateway/community/socket";
import type { GatewayState } from "../../src/gateway/state";
import { ACCOUNTS, FIXED_TOKENS } from "../fake-service/fixtures";

/** `ws` throws an error event nobody listens to (a socket closed while connecting); a page's socket does not. */
class LoopbackSocket extends WebSocket {
  constructor(url: string) {
    super(url);
    this.on("error", () => undefined);
  }
}

export class MemoryStore implements PrototypeStore {
  record: unknown = null;
  saves = 0;
  failNextSave: Error | null = null;
  async load() {
    return this.record === null ? null : structuredClone(this.record);
  }
  async save(record: GatewayState) {
    if (this.failNextSave) {
      const error = this.failNextSave;
      this.failNextSave = null;
      throw error;
    }
    this.saves++;
    this.record = structuredClone(record);
  }
  async clear() {
    this.record = null;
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

export interface GatewayHarness {
  gateway: CommunityGateway;
  store: MemoryStore;
  page: TestPage;
  reloads: number;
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
    ...options,
    preferences: store,
    page,
  });
  return harness;
}

/** Waits until `check` passes (real time), for effects of real sockets. */
export async function eventually(check: () => void, timeoutMs = 3000): Promise<void> {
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
