import { describe, expect, it } from "vitest";
import {
  classifyDeepLink,
  parseAccountToken,
  parseInviteLink,
  parseNavigationTarget,
  parsePasskeyCompletion,
  parseSteamLinkResult,
} from "./deepLinks";

const H32 = "a".repeat(32);

const classify = classifyDeepLink;

describe("deep-link parsers", () => {
  it.each<[string, unknown]>([
    [`quillora://passkey-complete#handoff=${H32}&flow=registration`, { passkey: { handoff: H32, flow: "registration" } }],
    [`quillora://passkey-complete/#handoff=${H32}`, { passkey: { handoff: H32, flow: "authentication" } }],
    [`quillora://passkey-complete#handoff=${H32}&flow=`, { passkey: { handoff: H32, flow: "authentication" } }],
    [`quillora://passkey-complete#handoff=${"a".repeat(31)}`, null],
    [`quillora://passkey-complete#handoff=${"a".repeat(129)}`, null],
    [`quillora://passkey-complete?x=1#handoff=${H32}`, null],
    [`quillora://passkey-complete#handoff=${H32}&flow=other`, null],
    [`quillora://passkey-complete#handoff=${H32}&extra=1`, null],
    [`quillora://user:pw@passkey-complete#handoff=${H32}`, null],
    ["quillora://steam-linked?steam_link=success", { steam: "success" }],
    ["QUILLORA://steam-linked/?steam_link=cancelled", { steam: "cancelled" }],
    ["quillora://steam-linked?steam_link=success&x=1", null],
    ["quillora://steam-linked", null],
    ["quillora://steam-linked?steam_link=success#frag", null],
    ["quillora://steam-linked?steam_link=maybe", null],
    ["quillora://reset/tok%20en/more?x=1", { account: { kind: "reset", token: "tok en" } }],
    ["QUILLORA://VERIFY/abc", { account: { kind: "verify", token: "abc" } }],
    ["quillora://reset/", null],
    ["quillora://events/t1/e1/", { target: { view: "events", townId: "t1", entityId: "e1" } }],
    ["quillora://events//t1/e1", { target: { view: "events", townId: "t1", entityId: "e1" } }],
    ["quillora://events/t1", null],
    ["quillora://Events/t/e", null],
    ["quillora://feed/t%2F1/p1", { target: { view: "feed", townId: "t/1", entityId: "p1" } }],
    ["quillora://feed/t1/%E0%A4%A", null],
    ["quillora://messages/c9", { target: { view: "messages", entityId: "c9" } }],
    ["quillora://roads", { target: { view: "roads" } }],
    ["quillora://roads?x=1", null],
    ["quillora://voice", { target: { view: "voice" } }],
    ["quillora://voice/room-7", { target: { view: "voice", entityId: "room-7" } }],
    ["quillora://security", { target: { view: "settings" } }],
    ["QUILLORA://INVITE/abc", { invite: "abc" }],
    ["quillora://invite/abc/def?x=1", { invite: "abc" }],
    ["quillora://invite/a%20b#x", { invite: "a b" }],
    ["quillora://invite/", null],
    ["https://quillora.app/invite/abc", null],
    ["not a link", null],
  ])("%s", (link, expected) => {
    expect(classify(link)).toEqual(expected);
  });

  it("fails on a malformed escape in the pattern forms", () => {
    expect(() => parseAccountToken("quillora://reset/%E0%A4%A")).toThrow(URIError);
    expect(() => parseInviteLink("quillora://invite/%zz")).toThrow(URIError);
  });
});
