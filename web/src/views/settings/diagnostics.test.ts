import { describe, expect, it } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import type { GatewayState } from "../../gateway";
import { diagnosticsBundle, diagnosticsFileName } from "./diagnostics";

describe("diagnosticsBundle", () => {
  it("carries counts and connection metadata, never a token, an e-mail address or a post body", () => {
    const state = createPrototypeState() as GatewayState & Record<string, unknown>;
    const secretPost = "Secret plan: meet at the north gate at 9";
    state.town.feed[0].body = secretPost;
    state.town.profiles[0].bio = "reach me at corin@example.com";
    // Whatever else a state may carry, the bundle is built field by field.
    state.session = { token: "tok_live_abcdef123456", user: { email: "corin@example.com" } };
    state.voice.diagnostics = { bitrateKbps: 96, remoteAddress: "203.0.113.7" };
    const json = JSON.stringify(diagnosticsBundle(state, Date.parse("2025-01-02T03:04:05.678Z")), null, 2);
    for (const secret of ["tok_live_abcdef123456", "corin@example.com", secretPost, "203.0.113.7", "Corin"]) {
      expect(json).not.toContain(secret);
    }
    const bundle = JSON.parse(json);
    expect(bundle).toMatchObject({
      schema: 1,
      createdAt: "2025-01-02T03:04:05.678Z",
      app: { experienceMode: "prototype", currentView: "tonight", role: "host", uiScale: 1 },
      town: { members: state.town.memberships.length, posts: state.town.feed.length, rooms: 3 },
      voice: { roomJoined: false, connection: "disconnected", mediaTransport: "prototype" },
      privacy: {
        includesAccessToken: false,
        includesEmail: false,
        includesPostBodies: false,
        includesIpAddress: false,
      },
    });
    state.experienceMode = "community";
    expect(diagnosticsBundle(state).voice.mediaTransport).toBe("not-connected");
  });

  it.each([
    ["2025-01-02T03:04:05.678Z", "quillora-diagnostics-2025-01-02T03-04-05-678Z.json"],
    ["2026-12-31T23:59:59.000Z", "quillora-diagnostics-2026-12-31T23-59-59-000Z.json"],
  ])("names the file for %s", (createdAt, name) => {
    expect(diagnosticsFileName(createdAt)).toBe(name);
  });
});
