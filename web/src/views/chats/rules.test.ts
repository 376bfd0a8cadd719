import { describe, expect, it } from "vitest";
import { chatCount, enterSends, isNarrow, pickImages, safeDirectImage } from "./rules";

const file = (name: string, type: string, size = 10) => {
  const made = new File(["x"], name, { type });
  Object.defineProperty(made, "size", { value: size });
  return made;
};

describe("picking images", () => {
  it.each([
    ["PDF and PNG", [file("a.pdf", "application/pdf"), file("b.png", "image/png")], 0, ["b.png"]],
    ["PDF alone", [file("a.pdf", "application/pdf")], 0, "Choose a PNG, JPEG, WebP, or GIF image"],
    ["a pick at four", [file("b.png", "image/png")], 4, "Choose a PNG, JPEG, WebP, or GIF image"],
    ["an SVG", [file("x.svg", "image/svg+xml")], 0, "Choose a PNG, JPEG, WebP, or GIF image"],
    [
      "three with a 9 MB second",
      [file("1.png", "image/png"), file("2.jpg", "image/jpeg", 9_000_000), file("3.gif", "image/gif")],
      0,
      "2.jpg is larger than the 8 MB private-chat limit",
    ],
    [
      "five with one attached",
      ["1", "2", "3", "4", "5"].map((n) => file(`${n}.webp`, "image/webp")),
      1,
      ["1.webp", "2.webp", "3.webp"],
    ],
    ["exactly 8 MiB", [file("edge.png", "image/png", 8_388_608)], 0, ["edge.png"]],
  ])("%s", (_case, files, attached, expected) => {
    const result = pickImages(files, attached);
    if (typeof expected === "string") expect(result).toEqual({ error: expected });
    else expect("files" in result ? result.files.map((f) => f.name) : result).toEqual(expected);
  });
});

describe("keys", () => {
  it.each([
    [false, false, false, true],
    [false, true, false, false],
    [false, false, true, false],
    [true, false, false, false],
    [true, true, false, false],
  ])("narrow %s, Shift %s, composing %s → sends %s", (narrow, shiftKey, isComposing, sends) => {
    expect(enterSends({ key: "Enter", shiftKey, isComposing }, narrow)).toBe(sends);
  });

  it("follows the width divided by the interface scale", () => {
    expect(isNarrow(759, 1)).toBe(true);
    expect(isNarrow(760, undefined)).toBe(false);
    expect(isNarrow(1000, 1.5)).toBe(true);
  });
});

describe("a peer's attachment", () => {
  it.each([
    ["image/png", "image/png", "image/png"],
    ["image/jpeg", "", "image/jpeg"],
    ["image/gif", "image/webp", "image/gif"],
    ["text/html", "text/html", null],
    ["image/svg+xml", "image/svg+xml", null],
    ["image/png", "text/html", null],
    ["application/octet-stream", "image/png", null],
  ])("declared %s, blob %s → %s", async (declared, actual, shownAs) => {
    const blob = new Blob(["<script>alert(1)</script>"], { type: actual });
    const safe = safeDirectImage(blob, declared);
    expect(safe?.type ?? null).toBe(shownAs);
    if (safe) expect(await safe.text()).toBe(await blob.text());
  });
});

it("counts chats", () => {
  expect([0, 1, 2].map(chatCount)).toEqual(["No chats", "1 chat", "2 chats"]);
});
