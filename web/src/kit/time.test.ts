import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatDateTime, localDateText, relativeTime } from "./time";

const NOW = Date.parse("2026-03-14T18:00:00.000Z");
const at = (offsetMs: number) => new Date(NOW + offsetMs).toISOString();
const SEC = 1000;
const MIN = 60 * SEC;
const HOUR = 60 * MIN;

describe("relativeTime under a frozen clock", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["30 s ahead", 30 * SEC, "now"],
    ["30 s behind", -30 * SEC, "now"],
    ["31 s ahead", 31 * SEC, "in 1m"],
    ["31 s behind", -31 * SEC, "1m ago"],
    ["59.5 min ahead", 59.5 * MIN, "in 59m"],
    ["59.5 min behind", -59.5 * MIN, "59m ago"],
    ["59.6 min ahead", 59.6 * MIN, "in 1h"],
    ["90 min ahead", 90 * MIN, "in 2h"],
    ["90 min behind", -90 * MIN, "2h ago"],
    ["1439 min ahead", 1439 * MIN, "in 24h"],
    ["1440 min ahead", 1440 * MIN, "in 1d"],
    ["36 h behind", -36 * HOUR, "2d ago"],
    ["36 h ahead", 36 * HOUR, "in 2d"],
    ["exactly now", 0, "now"],
  ])("%s -> %s", (_label, offset, expected) => {
    expect(relativeTime(at(offset))).toBe(expected);
    // The same answer with the clock handed in.
    expect(relativeTime(at(offset), NOW)).toBe(expected);
  });
});

describe("formatDateTime", () => {
  it("uses the en-US form with short weekday and month and a two-digit minute", () => {
    expect(formatDateTime("2026-03-14T18:05:00.000Z")).toMatch(
      /^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), Mar 1[45], \d{1,2}:05\s?(AM|PM)$/,
    );
  });
});

describe("localDateText", () => {
  const when = new Date("2026-12-17T20:05:00Z");
  it.each<[string, (date: Date) => string, Intl.DateTimeFormatOptions]>([
    [
      "a short date",
      (d) => d.toLocaleDateString(undefined, { month: "short", day: "numeric" }),
      { month: "short", day: "numeric" },
    ],
    ["a weekday", (d) => d.toLocaleDateString(undefined, { weekday: "long" }), { weekday: "long" }],
    ["a date style", (d) => d.toLocaleDateString(undefined, { dateStyle: "medium" }), { dateStyle: "medium" }],
    [
      "a time",
      (d) => d.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" }),
      { hour: "numeric", minute: "2-digit" },
    ],
    [
      "a date and time",
      (d) => d.toLocaleString(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" }),
      { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" },
    ],
  ])("writes %s as the engine's own call does, again from its kept formatter", (_name, engine, options) => {
    expect(localDateText(when, options)).toBe(engine(when));
    const later = new Date("2027-02-03T07:30:00Z");
    expect(localDateText(later, { ...options })).toBe(engine(later));
  });

  it("writes an invalid date as the engine does instead of throwing", () => {
    const invalid = new Date("not a date");
    expect(localDateText(invalid, { month: "short", day: "numeric" })).toBe(
      invalid.toLocaleDateString(undefined, { month: "short", day: "numeric" }),
    );
  });
});

describe("a time that cannot be read", () => {
  it.each(["", "soon", "2026-13-45T99:00:00Z"])("%j gives no relative or fixed text, and never throws", (iso) => {
    expect(relativeTime(iso)).toBe("");
    expect(formatDateTime(iso)).toBe("");
  });
});
