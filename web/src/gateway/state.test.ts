import { describe, expect, it } from "vitest";
import { cloneState } from "./state";

describe("cloneState", () => {
  const when = new Date("2026-12-17T20:00:00Z");
  it.each([
    ["nested records and lists", { town: { id: "t1", feed: [{ id: "p1", tags: ["a"] }], voice: null } }],
    ["keys whose value is undefined", { a: undefined, b: [undefined, 1] }],
    ["dates and maps inside plain records", { at: when, seen: new Map([["p1", when]]) }],
    ["a file inside a list", { files: [new File(["x"], "a.txt", { type: "text/plain" })] }],
  ])("copies %s as structuredClone does, sharing nothing with the original", (_name, value) => {
    const copy = cloneState(value);
    expect(copy).toEqual(structuredClone(value));
    const shared: string[] = [];
    const walk = (a: unknown, b: unknown, path: string) => {
      if (typeof a !== "object" || a === null) return;
      if (a === b) shared.push(path);
      for (const key of Object.keys(a)) walk((a as never)[key], (b as never)[key], `${path}.${key}`);
    };
    walk(copy, value, "$");
    expect(shared).toEqual([]);
  });

  it("keeps a key named __proto__ read from JSON as a key, and refuses what cannot be copied", () => {
    const copy = cloneState(JSON.parse('{"profile":{"__proto__":{"admin":true}}}')) as { profile: object };
    expect(Object.getPrototypeOf(copy.profile)).toBe(Object.prototype);
    expect(Object.keys(copy.profile)).toEqual(["__proto__"]);
    expect(() => cloneState({ run: () => undefined })).toThrow();
  });
});
