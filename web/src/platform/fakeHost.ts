// A stand-in for the desktop host's page bridge, for tests: records invocations, answers from a table,
// and lets a test emit host events.
import type { QuilloraHostBridge } from "./host";

export interface FakeHost {
  calls: Array<{ name: string; args: Record<string, unknown> }>;
  answers: Map<string, (args: Record<string, unknown>) => unknown>;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  remove(): void;
}

export function installFakeHost(): FakeHost {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const fake: FakeHost = {
    calls: [],
    answers: new Map(),
    emit(event, payload) {
      for (const listener of [...(listeners.get(event) ?? [])]) listener(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    remove() {
      delete window.__QUILLORA__;
    },
  };
  const bridge: QuilloraHostBridge = {
    host: "quillora-desktop",
    invoke<T>(name: string, args: Record<string, unknown> = {}) {
      fake.calls.push({ name, args });
      const answer = fake.answers.get(name);
      try {
        return Promise.resolve(answer ? answer(args) : null) as Promise<T>;
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen<T>(event: string, handler: (payload: T) => void) {
      const set = listeners.get(event) ?? new Set();
      const wrapped = handler as (payload: unknown) => void;
      set.add(wrapped);
      listeners.set(event, set);
      return () => set.delete(wrapped);
    },
  };
  window.__QUILLORA__ = bridge;
  return fake;
}
