// The stream viewer's choice of stream, shared by both gateways: each works on a draft of the state it owns.

import type { GameStream, LiveStreamBeacon } from "../community/records";
import type { GatewayState } from "./state";

/** A `GameStream` for a Town's live stream beacon, muted and at the balanced quality. */
export function streamFromBeacon(
  state: Pick<GatewayState, "town" | "currentProfileId">,
  beacon: LiveStreamBeacon,
  now: string,
): GameStream {
  const town = state.town;
  return {
    id: beacon.leaseId,
    leaseId: beacon.leaseId,
    townId: beacon.townId,
    townName: beacon.townName,
    roomId: beacon.roomId,
    roomName: beacon.roomName || town.voiceRooms.find((room) => room.id === beacon.roomId)?.name || "Voice room",
    publisherId: beacon.publisherId,
    publisherProfileId: beacon.publisherId,
    publisherName:
      beacon.publisherName ||
      town.profiles.find((profile) => profile.id === beacon.publisherId)?.displayName ||
      "Town member",
    startedAt: now,
    audience: beacon.audience,
    publisherMode: "legacy_web",
    compositionMode: "screen",
    cameraIncluded: false,
    microphoneIncluded: false,
    outputWidth: 1280,
    outputHeight: 720,
    outputFps: 30,
    status: "live",
    local: beacon.publisherId === state.currentProfileId,
    hasAudio: true,
    encrypted: true,
    audioVolume: 1,
    audioMuted: true,
    quality: "balanced",
    error: "",
  };
}

/**
 * The stream the viewer opens on (a draft the caller owns): the asked id, else the selected one, else the first
 * stream. A listed stream whose lease is still live comes back from "failed" or "idle"; a stream not listed yet
 * is made from its beacon and appended. Undefined when there is neither.
 */
export function selectViewerStream(
  state: GatewayState,
  streamId: string | undefined,
  now: string,
): GameStream | undefined {
  const voice = state.voice;
  const wanted = streamId ?? voice.selectedStreamId ?? voice.streams[0]?.id;
  const beacons = state.town.liveStreams ?? [];
  const stream = wanted === undefined ? undefined : voice.streams.find((entry) => entry.id === wanted);
  if (stream) {
    if (
      beacons.some((beacon) => beacon.leaseId === stream.leaseId) &&
      (stream.status === "failed" || stream.status === "idle")
    ) {
      stream.status = "live";
      stream.error = "";
    }
    return stream;
  }
  const beacon = wanted === undefined ? beacons[0] : beacons.find((entry) => entry.leaseId === wanted);
  if (!beacon) return undefined;
  const made = streamFromBeacon(state, beacon, now);
  voice.streams.push(made);
  return made;
}
