// @vitest-environment node
// Guards on the media SDK's own source, as the page's build reads it: they fail with what moved there.
import { fileURLToPath } from "node:url";
import { build, type Rollup } from "vite";
import { describe, expect, it } from "vitest";
import { mediaSdkAliases, mediaSdkWorkerPlugins } from "../../vite.media-sdk";

const sdkSource = fileURLToPath(new URL("../../node_modules/livekit-client/src/", import.meta.url));
// A module among the SDK's own (the build's log rules apply to those only), next to the encryption worker.
const GUARD = `${sdkSource}quillora-guard.ts`;
const GUARD_CODE = `import "./e2ee/worker/e2ee.worker";
const log = { debug: (...args: unknown[]) => console.log(...args), error: (...args: unknown[]) => console.log(...args) };
let count = 0;
log.debug("guard: changes state", { n: count++ });
log.debug("guard: left out", { n: count });
log.error("guard: an error", { n: count });
export const counted = () => count;
`;

async function builtWorker(): Promise<string> {
  const out = (await build({
    configFile: false,
    logLevel: "silent",
    resolve: { alias: mediaSdkAliases },
    plugins: [
      {
        name: "guard-module",
        enforce: "pre",
        resolveId: (id) => (id === GUARD ? GUARD : null),
        load: (id) => (id === GUARD ? GUARD_CODE : null),
      },
      ...mediaSdkWorkerPlugins(),
    ],
    build: { write: false, minify: false, lib: { entry: GUARD, formats: ["es"], fileName: "worker" } },
  })) as Rollup.RollupOutput[];
  return out[0].output.map((chunk) => (chunk.type === "chunk" ? chunk.code : "")).join("\n");
}

describe("the media SDK's encryption worker as the page builds it", () => {
  it("uses no protobuf message, keeps log calls that change state and leaves out the quiet ones", async () => {
    const code = await builtWorker();
    const messages = [...code.matchAll(/makeMessageType\(\s*"([^"]+)"/g)].map((m) => m[1]);
    expect(
      messages,
      `The SDK's encryption worker now uses protobuf messages (${messages.join(", ")}): the build gives the worker ` +
        "stubs that throw for them (workerProtobuf in vite.media-sdk.ts); give it the protobuf runtime again.",
    ).toEqual([]);
    expect(code, "A log call whose arguments change state was left out of the build.").toContain(
      "guard: changes state",
    );
    expect(code).toContain("guard: an error");
    expect(code).not.toContain("guard: left out");
    expect(
      code.includes("setting new participant on cryptor"),
      "The worker's quiet log calls are built in again: the SDK's loggers are no longer named as vite.media-sdk.ts " +
        "expects (log, iceLog, workerLogger, livekitLogger), or the worker's logging moved.",
    ).toBe(false);
  }, 60000);
});
