import { describe, expect, it } from "vitest";
import { RealtimeTracker, isEnvelopeId } from "./realtime";

let counter = 0;
const envelope = (revision: unknown, overrides: Record<string, unknown> = {}) => ({
  event: "event.updated",
  data: {},
  contract_version: 2,
  event_id: `evt-${++counter}`,
  scope_type: "town",
  scope_id: "town-1",
  revision,
  ...overrides,
});

describe("RealtimeTracker", () => {
  it("follows a scope's revision sequence: 7, 8, 10, 11, 9", () => {
    const tracker = new RealtimeTracker();
    expect([7, 8, 10, 11, 9].map((revision) => tracker.decide(envelope(revision)))).toEqual([
      "apply",
      "apply",
      "resync",
      "apply",
      "resync",
    ]);
    expect(tracker.revisions.get("town/town-1")).toBe(11);
    expect(tracker.decide(envelope(12))).toBe("apply");
    expect(tracker.decide(envelope(12))).toBe("resync");
  });

  it("drops a repeated id without renewing its scope", () => {
    const tracker = new RealtimeTracker();
    const first = envelope(1, { scope_id: "a" });
    expect(tracker.decide(first)).toBe("apply");
    tracker.decide(envelope(1, { scope_id: "b" }));
    expect(tracker.decide(first)).toBe("drop");
    expect([...tracker.revisions.keys()]).toEqual(["town/a", "town/b"]);
  });

  it.each([
    ["a list", [], "resync"],
    ["a number", 5, "resync"],
    ["a text", "hello", "resync"],
    ["null", null, "resync"],
    ["no envelope key", { event: "presence.changed", data: {} }, "legacy"],
    ["only revision", { event: "x", revision: 3 }, "resync"],
    ["a null envelope key", { event: "x", event_id: null }, "resync"],
    ["contract_version 1", envelope(1, { contract_version: 1 }), "resync"],
    ['contract_version "2"', envelope(1, { contract_version: "2" }), "resync"],
    ["event_id of 129 characters", envelope(1, { event_id: "a".repeat(129) }), "resync"],
    ["event_id of 128 characters", envelope(1, { event_id: "b".repeat(128) }), "apply"],
    ["event_id beginning with _", envelope(1, { event_id: "_x" }), "resync"],
    ["event_id with /", envelope(1, { event_id: "a/b" }), "resync"],
    ["event_id with a space", envelope(1, { event_id: "a b" }), "resync"],
    ["scope_id with /", envelope(1, { scope_id: "t/1" }), "resync"],
    ["unknown scope_type", envelope(1, { scope_type: "guild" }), "resync"],
    ["revision 0", envelope(0), "resync"],
    ["revision -1", envelope(-1), "resync"],
    ["revision 1.5", envelope(1.5), "resync"],
    ["revision 2^53", envelope(9_007_199_254_740_992), "resync"],
    ["revision as text", envelope("3"), "resync"],
    ["revision at the safe maximum", envelope(9_007_199_254_740_991, { scope_id: "max" }), "apply"],
  ])("%s gives %s", (_name, message, verdict) => {
    const tracker = new RealtimeTracker();
    expect(tracker.decide(message)).toBe(verdict);
    if (verdict !== "apply") {
      expect(tracker.eventIds.size).toBe(0);
      expect(tracker.revisions.size).toBe(0);
    }
  });

  it("forgets the oldest id after 4,096 further ids", () => {
    const tracker = new RealtimeTracker();
    const first = envelope(1, { scope_type: "connection", scope_id: "c" });
    tracker.decide(first);
    for (let i = 0; i < 4095; i++) tracker.decide(envelope(1, { scope_id: `s${i % 100}` }));
    expect(tracker.decide(first)).toBe("drop");
    tracker.decide(envelope(1, { scope_id: "one-more" }));
    expect(tracker.eventIds.size).toBe(4096);
    expect(tracker.decide(first)).not.toBe("drop");
  });

  it("forgets the least recently used scope at 257 scopes", () => {
    const tracker = new RealtimeTracker();
    for (let i = 0; i < 256; i++) tracker.decide(envelope(5, { scope_id: `town-${i}` }));
    tracker.decide(envelope(6, { scope_id: "town-0" }));
    tracker.decide(envelope(1, { scope_id: "town-new" }));
    expect(tracker.revisions.size).toBe(256);
    expect(tracker.revisions.has("town/town-0")).toBe(true);
    expect(tracker.revisions.has("town/town-1")).toBe(false);
    expect(tracker.decide(envelope(42, { scope_id: "town-1" }))).toBe("apply");
  });

  it("isEnvelopeId", () => {
    expect(["a", "A0_.:-", "9"].every(isEnvelopeId)).toBe(true);
    expect(["", "-a", "é", 5, null].some(isEnvelopeId)).toBe(false);
  });
});
