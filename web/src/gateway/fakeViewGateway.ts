// A scripted gateway for view and frame tests: every operation is a `vi.fn` that resolves to nothing
// unless the test gives its own; the signed-in-only operations exist only when given.
import { vi, type Mock } from "vitest";
import type { CommunityOnlyOperations } from "./interface";
import type { ViewGateway } from "./operations";

// Every signed-in-only operation, checked against their declaration: a missing or extra name fails the type check.
const OPTIONAL: ReadonlySet<string> = new Set(
  Object.keys({
    loadSessions: true,
    createSessionRally: true,
    prepareSessionJoin: true,
    commitSessionJoin: true,
    launchSessionGame: true,
    extendSession: true,
    readSessionRecap: true,
    publishSessionRecap: true,
    gameOperation: true,
  } satisfies Record<keyof CommunityOnlyOperations, true>),
);

export type FakeViewGateway = ViewGateway & { mock(name: string): Mock; calls(): string[] };

export function fakeViewGateway(overrides: Record<string, (...args: never[]) => unknown> = {}): FakeViewGateway {
  const fns = new Map<string, Mock>();
  const order: string[] = [];
  const mock = (name: string): Mock => {
    let fn = fns.get(name);
    if (!fn) {
      const impl = overrides[name] as ((...args: unknown[]) => unknown) | undefined;
      fn = vi.fn((...args: unknown[]) => {
        order.push(name);
        return impl ? impl(...args) : Promise.resolve(undefined);
      });
      fns.set(name, fn);
    }
    return fn;
  };
  return new Proxy({} as FakeViewGateway, {
    get(_target, name) {
      if (name === "mock") return mock;
      if (name === "calls") return () => [...order];
      if (typeof name !== "string" || name === "then") return undefined;
      if (OPTIONAL.has(name) && !(name in overrides)) return undefined;
      return mock(name);
    },
    has(_target, name) {
      return typeof name === "string" && (!OPTIONAL.has(name) || name in overrides);
    },
  });
}
