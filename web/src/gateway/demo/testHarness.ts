// Test helpers for the demo gateway: the in-memory store, a settable clock, a seeded random source,
// recorded waits that tests release by hand, and fakes of the Steam hand-off and clipboard.
import { vi } from "vitest";
import type { SteamJoinTarget, SteamLaunchResult } from "../../steam/join";
import { PrototypeGateway, type PrototypeGatewayOptions } from "./gateway";
import { MemoryStore } from "../local/memoryStore";

export const NOW = Date.parse("2026-06-10T18:00:00.000Z");

/** A repeatable random source (mulberry32), so that ids made in one millisecond still differ. */
export function seededRandom(seed = 1): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface HarnessOptions {
  record?: unknown;
  /** Waits resolve only when the test calls `release`; otherwise at once (still recorded). */
  holdWaits?: boolean;
  random?: () => number;
  /** Onboarded as the host persona unless false. */
  onboard?: boolean;
  options?: Partial<PrototypeGatewayOptions>;
}

export async function demoHarness(harness: HarnessOptions = {}) {
  const store = new MemoryStore();
  if (harness.record !== undefined) store.record = harness.record;
  let clock = NOW;
  const waits: number[] = [];
  const held: Array<() => void> = [];
  const copied: string[] = [];
  const steam = {
    launchSteamGame: vi.fn(async (appId: number): Promise<SteamLaunchResult> => ({
      appId,
      strategy: "launch",
      handoffRequested: true,
    })),
    joinSteamTarget: vi.fn(async (target: SteamJoinTarget): Promise<SteamLaunchResult> => ({
      appId: target.appId,
      strategy: target.connectStrategy,
      handoffRequested: true,
    })),
  };
  const gateway = new PrototypeGateway({
    persistence: store,
    now: () => clock,
    random: harness.random ?? seededRandom(),
    uuid: (() => {
      let n = 0;
      return () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`;
    })(),
    delay: (ms) => {
      waits.push(ms);
      if (!harness.holdWaits) return Promise.resolve();
      return new Promise<void>((resolve) => held.push(resolve));
    },
    steam,
    clipboard: { writeText: async (text) => void copied.push(text) },
    readImageSize: async () => ({ width: 640, height: 480 }),
    confirmVoiceSwitch: async () => true,
    ...harness.options,
  });
  await gateway.load();
  if (harness.onboard !== false) await gateway.completeOnboarding("", "");
  return {
    gateway,
    store,
    waits,
    copied,
    steam,
    state: () => gateway.load(),
    tick: (ms: number) => void (clock += ms),
    /** Lets every held wait go on, and the work after them run. */
    release: async () => {
      while (held.length) {
        held.shift()!();
        await flush();
      }
    },
  };
}

/** Lets pending promise work (commits, saves, listeners) run to its next wait. */
export function flush(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
