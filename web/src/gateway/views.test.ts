import { describe, expect, it } from "vitest";
import { arrivalView, isCapitalView } from "./views";

describe("the list of views", () => {
  it.each([
    // arriving in the Capital?, the view before, the view after
    [true, "feed", "capital-home"],
    [true, "capital-live", "capital-home"],
    [false, "capital-home", "tonight"],
    [false, "capital-directory", "tonight"],
    [false, "feed", "feed"],
    [false, "settings", "settings"],
    [false, "capital-anything", "capital-anything"],
  ])("arriving in the Capital %s on %s opens %s", (capital, before, after) => {
    expect(arrivalView(capital, before)).toBe(after);
  });

  it("knows which views belong to the Capital", () => {
    const ids = ["capital-home", "capital-live", "capital-directory", "feed", "tonight", "constructor"];
    expect(ids.filter(isCapitalView)).toEqual(["capital-home", "capital-live", "capital-directory"]);
  });
});
