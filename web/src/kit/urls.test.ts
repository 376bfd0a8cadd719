import { describe, expect, it } from "vitest";
import { safeImageUrl, safeLinkUrl } from "./urls";

describe("record URLs", () => {
  const origin = "quillora://app";
  it.each([
    ["https://cdn.example.test/a.png", true, true],
    ["http://127.0.0.1:8080/a.png", true, true],
    ["javascript:alert(1)", false, false],
    ["JaVaScRiPt:alert(1)", false, false],
    ["data:text/html,<script>1</script>", false, false],
    ["data:image/svg+xml,<svg onload=alert(1)>", false, false],
    ["data:image/png;base64,iVBORw0KGgo=", false, true],
    ["blob:quillora://app/8f0c", false, true],
    ["blob:https://elsewhere.test/8f0c", false, false],
    ["file:///etc/passwd", false, false],
    ["/profile-avatars/k.gif?v=1", false, true],
    ["//evil.test/a.png", false, false],
    ["", false, false],
  ])("%s → link %s, image %s", (url, link, image) => {
    expect(safeLinkUrl(url) !== null).toBe(link);
    expect(safeImageUrl(url, origin) !== null).toBe(image);
  });
});
