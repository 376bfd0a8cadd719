import { describe, expect, it } from "vitest";
import type { SteamAccountStatus } from "../../../steam/steamClient";
import { accountText, sharingDetail, START_STATUS, statusNotice } from "./rules";

const identity = {
  steamId: "76561198000000001",
  personaName: "Corin",
  profileUrl: "",
  avatarUrl: "",
  visibilityState: 3,
  profileRefreshedAt: null,
  linkedAt: "2029-12-01T00:00:00Z",
};
const linked: SteamAccountStatus = { ...START_STATUS, linked: true, profileRefreshAvailable: true, identity };
const now = Date.parse("2030-01-01T00:00:00Z");

describe("the account panel's text", () => {
  it.each([
    ["while the status is read", START_STATUS, true, false, "Checking Steam profile…", /linked-account status/],
    ["while a link waits", START_STATUS, false, true, "Waiting for Steam verification", /2:05 remaining\.$/],
    ["a linked persona", linked, false, false, "Corin", /^Public profile · verified SteamID 76561198000000001$/],
    [
      "a linked identity without public details",
      { ...linked, profileRefreshAvailable: false, identity: { ...identity, personaName: "" } },
      false,
      false,
      "Steam identity verified",
      /^Public profile details are not enabled on this host · verified SteamID/,
    ],
    [
      "linked with no identity",
      { ...START_STATUS, linked: true },
      false,
      false,
      "Steam profile linked",
      /has not exposed/,
    ],
    ["not linked", START_STATUS, false, false, "No Steam profile linked", /never grants Quillora access/],
    [
      "the service's own message",
      { ...START_STATUS, availability: "error", message: "Steam is down" },
      false,
      false,
      "No Steam profile linked",
      /^Steam is down$/,
    ],
  ] as const)("%s", (_, status, loading, waiting, title, detail) => {
    const [shownTitle, shownDetail] = accountText({
      status: status as SteamAccountStatus,
      loading,
      waiting,
      pendingExpiry: "2030-01-01T00:02:05Z",
      now,
    });
    expect(shownTitle).toBe(title);
    expect(shownDetail).toMatch(detail);
  });

  it.each([
    ["available", null],
    ["requires_account", "Quillora sign-in required"],
    ["unavailable", "Host update needed for Steam linking"],
    ["error", "Steam account status unavailable"],
  ] as const)("an %s status gives the notice %s", (availability, title) => {
    const notice = statusNotice({ ...START_STATUS, availability }, false);
    expect(notice?.title ?? null).toBe(title);
    expect(notice?.kind ?? null).toBe(title === null ? null : availability === "error" ? "error" : "private");
    expect(statusNotice({ ...START_STATUS, availability }, true)).toBeNull();
  });
});

describe("the sharing line", () => {
  const consent = { enabled: false, loading: false, availability: "available" as const, error: "", unsaved: false };
  it.each([
    ["loading", { ...consent, loading: true }, true, null, /^Checking this membership/],
    ["a link is needed first", consent, true, null, /^Link a verified Steam profile/],
    ["sharing a running game", { ...consent, enabled: true }, false, "Portal 2", /^Portal 2 is the one matched game/],
    ["sharing, nothing running", { ...consent, enabled: true }, false, null, /only while it is running/],
    [
      "an unsaved turn-off",
      { ...consent, error: "Offline.", unsaved: true },
      false,
      null,
      /^Offline\. Sharing stopped on this PC/,
    ],
    ["a refused change", { ...consent, error: "Offline." }, false, null, /^Offline\. Sharing remains off\.$/],
    ["an older host", { ...consent, availability: "unavailable" as const }, false, null, /^This older host/],
    ["off", consent, false, null, /^Off by default for every Town/],
  ])("%s", (_, state, needsLink, playing, line) => {
    expect(sharingDetail(state, needsLink, playing)).toMatch(line);
  });
});
