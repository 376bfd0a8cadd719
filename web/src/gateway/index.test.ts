import { afterEach, describe, expect, it, vi } from "vitest";
import { SESSION_KEY, type CommunitySession } from "../community/session";
import { CommunityGateway } from "./community/gateway";
import { PrototypeGateway } from "./demo";
import { createGateway, type Gateway } from "./index";

afterEach(() => localStorage.clear());

describe("createGateway", () => {
  it("makes the offline demo without a stored session", async () => {
    expect(await createGateway()).toBeInstanceOf(PrototypeGateway);
  });

  it("hands a stored session to the signed-in gateway", async () => {
    localStorage.setItem(
      SESSION_KEY,
      JSON.stringify({ token: "t", expiresAt: "2099-01-01T00:00:00Z", user: { id: "u" } }),
    );
    const made = (await createGateway()) as unknown as CommunityGateway;
    expect(made).toBeInstanceOf(CommunityGateway);
    expect(made.session.token).toBe("t");
    const community = {} as Gateway;
    const factory = vi.fn(() => community);
    expect(await createGateway({ communityGateway: factory })).toBe(community);
    expect(factory).toHaveBeenCalledWith(expect.objectContaining({ token: "t" }));
  });

  it("makes the community gateway for a given session, else the given demo gateway", async () => {
    const session = { token: "t0k", expiresAt: "2999-01-01T00:00:00Z", user: { id: "u1" } } as CommunitySession;
    const community = {} as Gateway;
    const demo = {} as Gateway;
    const signedIn = { communityGateway: vi.fn(() => community), demoGateway: vi.fn(() => demo) };
    await createGateway({ session, ...signedIn });
    expect(signedIn.communityGateway).toHaveBeenCalledWith(session);
    const signedOut = { communityGateway: vi.fn(() => community), demoGateway: vi.fn(() => demo) };
    await createGateway({ session: null, ...signedOut });
    expect(signedOut.demoGateway).toHaveBeenCalled();
    expect(signedOut.communityGateway).not.toHaveBeenCalled();
  });
});
