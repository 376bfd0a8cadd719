// @vitest-environment node
import { parseAst } from "vite";
import { describe, expect, it } from "vitest";
import { withoutQuietLogs } from "../../vite.media-sdk";

const strip = (code: string) => withoutQuietLogs(code, (text) => parseAst(text));

describe("the media SDK's quiet log calls", () => {
  it.each<[string, string, string]>([
    ["a logger field's debug call", 'this.log.debug("joined", { sid: this.sid });\nrun();', ";\nrun();"],
    ["a module logger's info call", 'log.info("region");\nrun();', ";\nrun();"],
    ["the worker's warn call", 'workerLogger.warn("no key");\nrun();', ";\nrun();"],
    ["the ICE logger's trace call", 'this.iceLog.trace("candidate");\nrun();', ";\nrun();"],
    ["an optional call", 'this.log?.debug("maybe");\nrun();', ";\nrun();"],
    ["a call over several lines (the lines stay)", 'log.debug(\n  "long",\n  { a: 1 },\n);\nrun();', ";\n\n\n\nrun();"],
  ])("leaves out %s", (_name, code, expected) => {
    expect(strip(code)).toBe(expected);
  });

  it.each<[string, string]>([
    ["an error call", 'this.log.error("failed", { error });'],
    ["the console", 'console.warn("unsupported");'],
    ["another object's debug method", 'channel.debug("x");'],
    ["a call whose arguments change state", 'log.debug("count", { n: count++ });'],
    ["a call that awaits", 'async function f() { log.debug("stats", await pc.getStats()); }'],
    ["a logger call used as a value", 'const done = log.debug("x");'],
  ])("keeps %s", (_name, code) => {
    expect(strip(code)).toBe(code);
  });

  it("keeps a branch whole when its only statement is a log call", () => {
    const code =
      'let seen = [];\nif (ready) log.debug("ready"); else seen.push("late");\nfor (const x of xs) log.info(x);\nseen;';
    const out = strip(code);
    expect(() => parseAst(out)).not.toThrow();
    const run = new Function("ready", "xs", "log", out.replace(/seen;$/, "return seen;"));
    const log = { debug: () => seen.push("logged"), info: () => seen.push("logged") };
    const seen: string[] = [];
    expect(run(false, ["a"], log)).toEqual(["late"]);
    expect(run(true, ["a"], log)).toEqual([]);
    expect(seen).toEqual([]);
  });
});
