import { afterEach, describe, expect, it, vi } from "vitest";
import { classifyDeepLink, parseAccountToken, parseInviteLink, splitQuilloraUrl } from "./deepLinks";

const H32 = "a".repeat(32);

const classify = classifyDeepLink;

const TABLE: Array<[string, unknown]> = [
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
  ["quillora://events/t1/../e1", null],
  ["quillora://events/t1/./e1", { target: { view: "events", townId: "t1", entityId: "e1" } }],
  ["quillora://u:pw@roads", null],
  ["quillora://:@roads", { target: { view: "roads" } }],
  ["quillora://roads:80", null],
  ["quillora://roads:/", { target: { view: "roads" } }],
  ["quillora://ro ads", null],
  ["  quillora://voice\n", { target: { view: "voice" } }],
  [`quillora://passkey-complete?#handoff=${H32}`, null],
  ["quillora://steam-linked?steam_link=error#", null],
];

// The page's engine (Chromium 102) splits non-special URLs differently: no host, and "//host/..." in the path.
class EngineUrl {
  protocol: string;
  username = "";
  password = "";
  host = "";
  hostname = "";
  pathname: string;
  search: string;
  hash: string;
  constructor(text: string) {
    const match = /^([a-z][a-z0-9+.-]*:)([^?#]*)(\?[^#]*)?(#.*)?$/i.exec(text);
    if (!match) throw new TypeError("Invalid URL");
    this.protocol = match[1].toLowerCase();
    this.pathname = match[2];
    this.search = match[3] && match[3] !== "?" ? match[3] : "";
    this.hash = match[4] && match[4] !== "#" ? match[4] : "";
  }
}

describe("deep-link parsers", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each(TABLE)("%s", (link, expected) => {
    expect(classify(link)).toEqual(expected);
  });

  it("give the same answers on an engine whose URL parser gives quillora links no host", () => {
    vi.stubGlobal("URL", EngineUrl);
    for (const [link, expected] of TABLE) expect([link, classify(link)]).toEqual([link, expected]);
  });

  it("split links as the standard URL parser does", () => {
    const StandardUrl = globalThis.URL;
    for (const link of [
      "quillora://events/t1/e1",
      "QUILLORA://Events/a%20b/c d/",
      "quillora://events/a/b/../../c/%2e%2E/d/.",
      "quillora://roads/..",
      "quillora://u@voice/x",
      "quillora://u:p@voice",
      "quillora://:p@voice",
      "quillora://@voice",
      "quillora://a@b@voice/x",
      "quillora://voice:8080/x",
      "quillora://voice:0080",
      "quillora://voice:/",
      "quillora://voice:99999/x",
      "quillora://voice:x1/x",
      "quillora://vo ice/x",
      "quillora://vo<ice",
      "quillora://u@/x",
      "quillora://passkey-complete?#handoff=abc",
      "quillora://passkey-complete/#handoff=abc&flow=x",
      "quillora://steam-linked?steam_link=success&x=1#",
      "quillora://steam-linked/?a=1?b=2#c#d",
      "\t quillora://feed/t\n1/p1 \u0001",
      "quillora://",
      "quillora:///roads",
      "quillora:roads",
      "https://events/t1/e1",
    ]) {
      let standard: URL | null;
      try {
        standard = new StandardUrl(link);
        if (standard.protocol !== "quillora:" || !link.includes("//")) standard = null;
      } catch {
        standard = null;
      }
      const ours = splitQuilloraUrl(link);
      if (!standard) {
        expect([link, ours]).toEqual([link, null]);
        continue;
      }
      expect(ours, link).not.toBeNull();
      expect([link, ours!.host, ours!.credentials]).toEqual([
        link,
        standard.host,
        standard.username !== "" || standard.password !== "",
      ]);
      expect([link, ours!.query !== null && ours!.query !== "" ? "?" + ours!.query : ""]).toEqual([
        link,
        standard.search,
      ]);
      expect([link, ours!.fragment !== null && ours!.fragment !== "" ? "#" + ours!.fragment : ""]).toEqual([
        link,
        standard.hash,
      ]);
      // What the forms read of the path: whether it is plain, and its non-empty segments.
      const path = (text: string) => [
        text === "" || text === "/",
        text
          .split("/")
          .filter((segment) => segment !== "")
          .map((segment) => decodeURIComponent(segment)),
      ];
      expect([link, path(ours!.pathname)]).toEqual([link, path(standard.pathname)]);
    }
  });

  it("fails on a malformed escape in the pattern forms", () => {
    expect(() => parseAccountToken("quillora://reset/%E0%A4%A")).toThrow(URIError);
    expect(() => parseInviteLink("quillora://invite/%zz")).toThrow(URIError);
  });
});
