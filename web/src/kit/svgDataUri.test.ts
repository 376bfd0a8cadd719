import { describe, expect, it } from "vitest";
import { svgDataUri } from "./svgDataUri";

describe("svgDataUri", () => {
  it("keeps the drawing readable back, escaping only what a URI or an attribute cannot carry", () => {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg"><title>Town's “mark” & more</title>\n<path fill="url(#a)" d="M0 0h10%"/></svg>`;
    const uri = svgDataUri(svg);
    expect(uri.startsWith("data:image/svg+xml,")).toBe(true);
    expect(uri).not.toMatch(/["'<>&#\n]/);
    expect(decodeURIComponent(uri.slice("data:image/svg+xml,".length))).toBe(svg.replace(/\s+/g, " "));
  });
});
