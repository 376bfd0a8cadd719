import { describe, expect, it } from "vitest";
import { capitalTown, homeTown } from "./places";

const town = (id: string, role: string, isCapital = false) => ({ id, role, isCapital });

describe("the home Town", () => {
  it.each([
    [
      "an owned Town after a membership",
      [town("capital", "member", true), town("a", "member"), town("b", "owner")],
      "b",
    ],
    [
      "the first Town when none is owned",
      [town("capital", "member", true), town("a", "member"), town("c", "member")],
      "a",
    ],
    ["never the Capital, even when owned", [town("capital", "owner", true), town("a", "member")], "a"],
    ["nothing with only the Capital", [town("capital", "owner", true)], undefined],
  ])("%s", (_, directory, expected) => {
    const state = { townDirectory: directory } as unknown as Parameters<typeof homeTown>[0];
    expect(homeTown(state)?.id).toBe(expected);
    expect(capitalTown(state)?.id).toBe("capital");
  });
});
