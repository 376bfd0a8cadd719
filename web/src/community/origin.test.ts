import { afterEach, describe, expect, it, vi } from "vitest";
import { CommunityApi } from "./api";
import { signIn } from "./session";
import { TEST_COMMUNITY_ORIGIN_KEY, communityApiBase, setCommunityOriginForTests } from "../config";

afterEach(() => {
  setCommunityOriginForTests(null);
  vi.unstubAllGlobals();
});

describe("community origin", () => {
  it.each([
    ["https://svc.example/", "https://svc.example/api/v1/community"],
    ["http://127.0.0.1:4010", "http://127.0.0.1:4010/api/v1/community"],
    ["http://localhost:4010/", "http://localhost:4010/api/v1/community"],
  ])("%s gives %s", (origin, base) => {
    setCommunityOriginForTests(origin);
    expect(communityApiBase()).toBe(base);
  });

  it.each(["http://svc.example", "ws://svc.example", "not a url"])("refuses %s", (origin) => {
    setCommunityOriginForTests(origin);
    expect(() => communityApiBase()).toThrow(/Community address/);
  });

  it("a page built without test hooks ignores a stored test origin", () => {
    localStorage.setItem(TEST_COMMUNITY_ORIGIN_KEY, "http://127.0.0.1:1");
    expect(communityApiBase()).not.toContain("127.0.0.1:1");
    localStorage.removeItem(TEST_COMMUNITY_ORIGIN_KEY);
  });

  it("the built-in origin is usable", () => {
    expect(communityApiBase()).toMatch(/^https:\/\/.+\/api\/v1\/community$/);
  });

  it("sends no token to an insecure origin", async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal("fetch", fetchSpy);
    setCommunityOriginForTests("http://svc.example");
    const api = new CommunityApi({
      token: "secret",
      expiresAt: "",
      user: { id: "", email: "", handle: "", displayName: "", accent: "" },
    });
    await expect(api.request("/towns")).rejects.toThrow(/insecure Community address/);
    await expect(signIn("a@b.c", "pw")).rejects.toThrow(/insecure Community address/);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
