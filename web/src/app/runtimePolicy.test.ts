import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../platform/fakeHost";
import { hasLocalStream, installRuntimePolicy, rejectionNotice, runtimePolicy, toastKind } from "./runtimePolicy";

describe("runtimePolicy", () => {
  const connections = ["disconnected", "connecting", "connected", "reconnecting"] as const;
  // hidden, busy with streams, Steam sharing → lowMemory, suspended (when not in a call)
  const rows: Array<[boolean, boolean, boolean, boolean, boolean]> = [
    [false, false, false, true, false],
    [false, false, true, true, false],
    [false, true, false, false, false],
    [true, false, false, true, true],
    [true, false, true, true, false],
    [true, true, false, false, false],
    [true, true, true, false, false],
  ];
  for (const connection of connections) {
    it.each(rows)(`${connection}: hidden %s, streams %s, sharing %s`, (hidden, streams, sharing, low, suspended) => {
      const inCall = connection !== "disconnected";
      expect(runtimePolicy(hidden, connection, sharing, streams)).toEqual(
        inCall ? { lowMemory: false, suspended: false } : { lowMemory: low, suspended },
      );
    });
  }

  it("treats a missing connection as no call and busy-with-streams as false by default", () => {
    expect(runtimePolicy(true, undefined, false)).toEqual({ lowMemory: true, suspended: true });
  });

  it("counts only local streams that are starting, live or paused", () => {
    expect(hasLocalStream({ local: true, status: "paused" })).toBe(true);
    expect(hasLocalStream({ local: false, status: "live" }, [{ local: true, status: "idle" }])).toBe(false);
    expect(hasLocalStream(null, [{ local: true, status: "starting" }])).toBe(true);
  });
});

describe("applying the policy", () => {
  afterEach(() => {
    window.__QUILLORA__ = undefined;
    document.body.className = "";
  });

  it("sends the three commands at once and again on the runtime events; the teardown ends streaming", () => {
    const host = installFakeHost();
    const teardown = installRuntimePolicy({
      connection: "disconnected",
      steamSharing: false,
      busyWithStreams: false,
      localStream: false,
    });
    const names = () => host.calls.map((c) => `${c.name} ${JSON.stringify(c.args)}`);
    expect(names()).toHaveLength(3);
    expect(host.calls.map((c) => c.name)).toEqual([
      "set_memory_usage_mode",
      "set_webview_suspended",
      "set_streaming_runtime",
    ]);

    host.calls.length = 0;
    window.dispatchEvent(new Event("quillora:runtime-hidden"));
    expect(names()).toEqual([
      'set_memory_usage_mode {"low":true}',
      'set_webview_suspended {"suspended":true}',
      'set_streaming_runtime {"active":false}',
    ]);
    expect(document.body.classList.contains("quillora-background")).toBe(true);

    host.calls.length = 0;
    window.dispatchEvent(new Event("quillora:runtime-shown"));
    expect(names()[1]).toBe('set_webview_suspended {"suspended":false}');
    expect(document.body.classList.contains("quillora-background")).toBe(false);

    host.calls.length = 0;
    teardown();
    expect(names()).toEqual(['set_streaming_runtime {"active":false}']);
    window.dispatchEvent(new Event("quillora:runtime-hidden"));
    expect(host.calls).toHaveLength(1);
  });

  it("keeps a streaming page at normal memory, unsuspended, with streaming priority", () => {
    const host = installFakeHost();
    const teardown = installRuntimePolicy({
      connection: "disconnected",
      steamSharing: false,
      busyWithStreams: true,
      localStream: true,
    });
    host.calls.length = 0;
    window.dispatchEvent(new Event("quillora:runtime-hidden"));
    expect(host.calls.map((c) => c.args)).toEqual([{ low: false }, { suspended: false }, { active: true }]);
    teardown();
  });

  it("writes a failed command to the console and goes on", async () => {
    const host = installFakeHost();
    host.answers.set("set_webview_suspended", () => {
      throw new Error("gone");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const teardown = installRuntimePolicy({
      connection: "connected",
      steamSharing: false,
      busyWithStreams: false,
      localStream: false,
    });
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith("Quillora could not suspend the hidden webview", expect.any(Error)),
    );
    teardown();
    warn.mockRestore();
  });
});

describe("toastKind", () => {
  it.each<[string, string]>([
    ["Quillora could not save that", "error"],
    ["Session EXPIRED", "error"],
    ["Voice disconnected", "success"],
    ["Steam account linked", "success"],
    ["Saved, but the upload failed", "error"],
    ["You can't do that", "error"],
    ["You can’t do that", "info"],
    ["Welcome back", "info"],
    ["Email address verified", "success"],
    ["Display name required", "error"],
    ["That notification is no longer available to this account.", "info"],
    ["This invitation is no longer active", "error"],
  ])("%s → %s", (message, kind) => {
    expect(toastKind(message)).toBe(kind);
  });
});

describe("rejectionNotice", () => {
  it.each<[unknown, string | null]>([
    [new Error("Community host did not respond."), "Community host did not respond."],
    [new Error("Steam request failed (500)"), "Steam request failed (500)"],
    ["Quillora could not open that", "Quillora could not open that"],
    [new TypeError("Failed to fetch"), null],
    [new Error("quillora lower case"), null],
    [undefined, null],
    [null, null],
    [new Error(""), null],
  ])("%s", (reason, expected) => {
    expect(rejectionNotice(reason)).toBe(expected);
  });
});
