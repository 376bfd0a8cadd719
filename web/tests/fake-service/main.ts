// The fake community service as a program, for pointing a build at it and signing in by hand:
//
//   npm run fake-service -- --port 8787 --media-port 8788 [--hostile large|wrong-types|nested-types|truncated]
//
// Prints the address it listens on (loopback only) and a fixture account to sign in with. Besides the
// service's own paths it answers control paths under "/__fake/" (send an envelope, close the sockets,
// change a Town, put another member into a voice room, read the room server's log) for end-to-end tests;
// see world.ts. With --media-port, voice rooms get their media from a loopback room server started beside
// it (port 0: any), and a stream nobody publishes shows a moving test picture once somebody watches it.

import type { LoopbackRoomServer } from "../media-server/server";
import { HOSTILE_VARIANTS, makeHostile, type HostileVariant } from "./hostile";
import { nativeTestStreams } from "./testStream";
import { ACCOUNTS, createFakeCommunity } from "./world";

function portArgument(argv: string[], name: string): number | null {
  const index = argv.indexOf(name);
  const text = index >= 0 ? argv[index + 1] : argv.find((arg) => arg.startsWith(`${name}=`))?.slice(name.length + 1);
  if (text === undefined) return null;
  const port = Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`fake-service: ${name} needs a number from 0 to 65535, not "${text}"`);
    process.exit(2);
  }
  return port;
}

const argv = process.argv.slice(2);
const mediaPort = portArgument(argv, "--media-port");
// The room server (and its WebRTC stack) is loaded only when voice media is asked for.
let media: LoopbackRoomServer | undefined;
let testStreams: Awaited<ReturnType<typeof nativeTestStreams>> | undefined;
if (mediaPort !== null) {
  media = new (await import("../media-server/server")).LoopbackRoomServer();
  testStreams = await nativeTestStreams();
}
const { service, world } = createFakeCommunity({ control: true, media, testStreams });
const hostileIndex = argv.indexOf("--hostile");
if (hostileIndex >= 0) {
  const variant = argv[hostileIndex + 1] as HostileVariant;
  if (!HOSTILE_VARIANTS.includes(variant)) {
    console.error(`fake-service: --hostile needs one of ${HOSTILE_VARIANTS.join(", ")}`);
    process.exit(2);
  }
  makeHostile(world, variant);
}
try {
  const mediaOrigin = media ? await media.start(mediaPort ?? 0) : null;
  const origin = await service.start(portArgument(argv, "--port") ?? 0);
  console.log(`Fake community service listening on ${origin}`);
  if (mediaOrigin) console.log(`Voice rooms' media on ${mediaOrigin}`);
  console.log(`Sign in as ${ACCOUNTS.owner.email} with the password ${ACCOUNTS.owner.password}`);
} catch (error) {
  console.error(`fake-service: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}

const stop = () => void Promise.all([service.stop(), testStreams?.close(), media?.stop()]).then(() => process.exit(0));
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
