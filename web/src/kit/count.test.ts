import { describe, expect, it } from "vitest";
import { countOf } from "./count";

describe("countOf", () => {
  it.each([
    [0, "reply", "replies", "0 replies"],
    [1, "reply", "replies", "1 reply"],
    [2, "reply", "replies", "2 replies"],
    [1, "room", undefined, "1 room"],
    [100000, "member", undefined, "100,000 members"],
  ])("%i %s", (n, one, many, expected) => {
    expect(countOf(n, one, many)).toBe(expected);
  });
});
