import { describe, expect, it } from "vitest";
import { cloneState, shareUnchanged } from "./state";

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

describe("shareUnchanged", () => {
  interface Snapshot {
    currentView: string;
    town: { id: string; feed: Array<{ id: string }> };
    voice: { connection: string; streams: string[] };
  }
  const before = (): Snapshot => ({
    currentView: "tonight",
    town: { id: "t1", feed: [{ id: "p1" }, { id: "p2" }] },
    voice: { connection: "disconnected", streams: [] },
  });
  const cases: Array<[string, (s: Snapshot) => void, string[]]> = [
    ["only the view changes", (s) => void (s.currentView = "feed"), ["town", "voice"]],
    ["a post changes", (s) => void (s.town.feed[1].id = "p3"), ["voice"]],
    ["a list grows", (s) => void s.voice.streams.push("s1"), ["town"]],
    ["nothing changes", () => undefined, ["town", "voice"]],
  ];
  it.each(cases)("when %s, keeps the parts that did not change", (_name, change, kept) => {
    const previous = before();
    const next = before();
    change(next);
    const expected = structuredClone(next);
    const shared = shareUnchanged(previous, next);
    expect(shared).toEqual(expected);
    expect(next).toEqual(expected);
    expect(previous).toEqual(before());
    expect((["town", "voice"] as const).filter((key) => shared[key] === previous[key])).toEqual(kept);
    if (kept.length === 2 && shared.currentView === previous.currentView) expect(shared).toBe(previous);
  });

  it("inside a changed list or record keeps every unchanged item and field, and a key __proto__ as a key", () => {
    const previous = JSON.parse(
      '{"feed":[{"id":"p1"},{"id":"p2"},{"id":"p3"}],"town":{"a":{"x":1},"b":{"x":2},"__proto__":{"admin":false}}}',
    );
    const next = JSON.parse(
      '{"feed":[{"id":"p1"},{"id":"p2b"},{"id":"p3"}],"town":{"a":{"x":1},"b":{"x":3},"__proto__":{"admin":false}}}',
    );
    const expected = structuredClone(next);
    const shared = shareUnchanged(previous, next);
    expect(shared).toEqual(expected);
    expect(shared.feed).not.toBe(previous.feed);
    expect(shared.feed.map((post: object, index: number) => post === previous.feed[index])).toEqual([
      true,
      false,
      true,
    ]);
    expect(shared.town.a).toBe(previous.town.a);
    expect(shared.town.b).toEqual({ x: 3 });
    expect(Object.getPrototypeOf(shared.town)).toBe(Object.prototype);
    expect(Object.keys(shared.town)).toEqual(["a", "b", "__proto__"]);
    expect(Object.getOwnPropertyDescriptor(shared.town, "__proto__")?.value).toBe(
      Object.getOwnPropertyDescriptor(previous.town, "__proto__")?.value,
    );
  });

  it("gives a record that lost a field anew", () => {
    const previous = { town: { id: "t1", inviteCode: "A" } } as { town: { id: string; inviteCode?: string } };
    const shared = shareUnchanged(previous, { town: { id: "t1" } });
    expect(shared.town).not.toBe(previous.town);
    expect(shared.town).toEqual({ id: "t1" });
  });
});
