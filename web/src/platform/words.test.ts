import { describe, expect, it } from "vitest";
import { platformWords, platformWordsFor } from "./words";

describe("platform words", () => {
  it("a Windows build keeps its words; this Linux build names no Windows facility", () => {
    expect(platformWordsFor("Windows")).toEqual({
      desktopApp: "Quillora on Windows",
      passkeyNote: "Windows Hello",
      passkeyCopy:
        "Use Windows Hello or a security key. Your private credential never leaves the authenticator; Quillora stores only the public key.",
      passkeyUnsupported: "Passkeys require a secure browser with Windows Hello or another authenticator.",
    });
    expect(platformWords).toBe(platformWordsFor("Linux"));
    expect(platformWords.desktopApp).toBe("Quillora on Linux");
    for (const text of Object.values(platformWords)) expect(text).not.toMatch(/windows/i);
  });
});
