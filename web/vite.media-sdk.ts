import { fileURLToPath } from "node:url";
import type { Alias, Plugin } from "vite";

// How the page builds the media SDK: from the TypeScript source the package ships rather than its prebuilt
// bundle, so the build leaves out what the page never calls and what its engines (Chromium 102 and newer)
// never need. The release page and the voice test page share these settings.

const modules = fileURLToPath(new URL("./node_modules/", import.meta.url));
const sdkSource = `${modules}livekit-client/src/`;

const NO_CHROMIUM_SHIM = "\0quillora-no-chromium-shim";
const WORKER_PROTOBUF = "\0quillora-worker-protobuf";

export const mediaSdkAliases: Alias[] = [
  { find: /^livekit-client$/, replacement: `${sdkSource}index.ts` },
  { find: /^livekit-client\/e2ee-worker$/, replacement: `${sdkSource}e2ee/worker/e2ee.worker.ts` },
];

// What the SDK's browser shims would install on Chromium.
const CHROMIUM_SHIMS = [
  "shimPeerConnection",
  "shimGetUserMedia",
  "shimMediaStream",
  "shimOnTrack",
  "shimAddTrackRemoveTrack",
  "shimGetSendersWithDtmf",
  "shimSenderReceiverGetStats",
  "fixNegotiationNeeded",
];

/** The SDK's browser shims keep their paths for other engines; the Chromium path is left out. On Chromium 102
 *  and newer each Chromium shim is a no-op for the calls the SDK makes (unified plan, native track events,
 *  native getUserMedia, no oversized data messages), and without it the shims skip Chromium as a whole. */
function withoutChromiumShims(): Plugin {
  return {
    name: "quillora-media-sdk-without-chromium-shims",
    enforce: "pre",
    resolveId(source, importer) {
      return source === "./chrome/chrome_shim" && importer?.endsWith("/webrtc-adapter/src/js/adapter_factory.js")
        ? NO_CHROMIUM_SHIM
        : null;
    },
    load(id) {
      if (id !== NO_CHROMIUM_SHIM) return null;
      return CHROMIUM_SHIMS.map((name) => `export const ${name} = undefined;`).join("\n");
    },
  };
}

type Node = { type: string; start: number; end: number; [key: string]: unknown };

const QUIET_LEVELS = new Set(["trace", "debug", "info", "warn"]);
const LOGGER = /^(?:log|iceLog|workerLogger|livekitLogger)$/;

function propertyName(node: Node | undefined): string | undefined {
  if (!node) return undefined;
  if (node.type === "Identifier") return node.name as string;
  if (node.type === "MemberExpression" && !node.computed) return propertyName(node.property as Node);
  if (node.type === "ThisExpression") return "this";
  return undefined;
}

/** `log.debug(…)`, `this.log.warn(…)`, `workerLogger.info(…)` and the like: a call of one of the SDK's
 *  loggers below the error level. */
function isQuietLogCall(node: Node): boolean {
  const call = node.type === "ChainExpression" ? (node.expression as Node) : node;
  if (call.type !== "CallExpression") return false;
  const callee = call.callee as Node;
  if (callee.type !== "MemberExpression" || callee.computed) return false;
  if (!QUIET_LEVELS.has(propertyName(callee.property as Node) ?? "")) return false;
  return LOGGER.test(propertyName(callee.object as Node) ?? "");
}

/** Whether evaluating `node` could change state (its calls are taken for the loggers' context getters). */
function changesState(node: unknown): boolean {
  if (!node || typeof node !== "object") return false;
  if (Array.isArray(node)) return node.some(changesState);
  const type = (node as Node).type;
  if (type === "AssignmentExpression" || type === "UpdateExpression" || type === "AwaitExpression") return true;
  if (type === "YieldExpression" || type === "FunctionExpression" || type === "ArrowFunctionExpression") return true;
  return Object.entries(node).some(([key, value]) => key !== "type" && changesState(value));
}

function quietLogStatements(ast: unknown): Array<[number, number]> {
  const found: Array<[number, number]> = [];
  const visit = (node: unknown) => {
    if (!node || typeof node !== "object") return;
    if (Array.isArray(node)) return node.forEach(visit);
    const item = node as Node;
    if (item.type === "ExpressionStatement" && isQuietLogCall(item.expression as Node)) {
      if (!changesState((item.expression as Node).arguments ?? (item.expression as Node).expression)) {
        found.push([item.start, item.end]);
        return;
      }
    }
    for (const [key, value] of Object.entries(item)) if (key !== "type") visit(value);
  };
  visit(ast);
  return found;
}

/** The page sets the SDK's log level to "error" before it makes a room, so the SDK's trace, debug, info and
 *  warn calls never print: the build leaves them out, with their texts. Error calls stay. */
export function withoutQuietLogs(code: string, parse: (code: string) => unknown): string {
  const ranges = quietLogStatements(parse(code));
  if (ranges.length === 0) return code;
  let out = "";
  let at = 0;
  for (const [start, end] of ranges) {
    // An empty statement keeps `if (x) log.debug(…); else …` whole; the line breaks keep the lines.
    out += code.slice(at, start) + ";" + code.slice(start, end).replace(/[^\n]/g, "");
    at = end;
  }
  return out + code.slice(at);
}

function quietLogsLeftOut(): Plugin {
  return {
    name: "quillora-media-sdk-quiet-logs",
    enforce: "post",
    apply: "build",
    transform(code, id) {
      if (!id.startsWith(sdkSource)) return null;
      const out = withoutQuietLogs(code, (text) => this.parse(text));
      return out === code ? null : { code: out, map: null };
    },
  };
}

/** The encryption worker uses a few of the protocol's enums and none of its messages: it gets the enums
 *  without the protobuf runtime. A message used there fails with a plain error instead of working wrongly. */
function workerProtobuf(): Plugin {
  return {
    name: "quillora-media-sdk-worker-protobuf",
    enforce: "pre",
    resolveId(source) {
      return source === "@bufbuild/protobuf" ? WORKER_PROTOBUF : null;
    },
    load(id) {
      if (id !== WORKER_PROTOBUF) return null;
      return `import { makeEnum, getEnumType } from "${modules}@bufbuild/protobuf/dist/esm/private/enum.js";
function missing(name) {
  return class { constructor() { throw new Error(name + " is not part of the encryption worker"); } };
}
export const proto3 = {
  makeEnum,
  getEnumType,
  makeMessageType: (typeName) => missing(typeName),
};
export const Message = missing("Message");
export const Timestamp = missing("Timestamp");
export const Duration = missing("Duration");
export const Struct = missing("Struct");
export const Any = missing("Any");
export const protoInt64 = {};
`;
    },
  };
}

/** The plug-ins of the page's build and of its encryption worker's. */
export function mediaSdkPlugins(): Plugin[] {
  return [withoutChromiumShims(), quietLogsLeftOut()];
}

export function mediaSdkWorkerPlugins(): Plugin[] {
  return [withoutChromiumShims(), quietLogsLeftOut(), workerProtobuf()];
}
