// Live stream beacons and the streams the page shows or sends.

import { type Wire, bool, fields, num, text } from "./wire";

export interface LiveStreamBeacon {
  leaseId: string;
  townId: string;
  townName: string;
  roomId: string;
  roomName: string;
  publisherId: string;
  publisherName: string;
  expiresAt: string;
  audience: "town" | "capital" | string;
}

export function mapLiveStreamBeacon(wire: Wire): LiveStreamBeacon {
  return {
    ...fields(wire, ["leaseId", "townId", "townName", "roomId", "roomName", "expiresAt", "audience"] as const),
    publisherId: text(wire.holder_user_id),
    publisherName: text(wire.holder_display_name, "name"),
  };
}

export type StreamStatus = "idle" | "starting" | "live" | "paused" | "failed";

/** What the page keeps of a stream it shows or sends, besides its status. */
export interface StreamPlayback {
  local: boolean;
  hasAudio: boolean;
  encrypted: boolean;
  audioVolume: number;
  audioMuted: boolean;
  quality: string;
  senderProfile?: unknown;
  diagnostics?: unknown;
}

export interface GameStream extends StreamPlayback {
  id: string;
  leaseId: string;
  townId: string;
  townName: string;
  roomId: string;
  roomName: string;
  publisherId: string;
  publisherProfileId: string;
  publisherName: string;
  startedAt: string;
  audience: string;
  publisherMode: "legacy_web" | "native_studio" | string;
  compositionMode: string;
  cameraIncluded: boolean;
  microphoneIncluded: boolean;
  outputWidth: number;
  outputHeight: number;
  outputFps: number;
  status: StreamStatus | string;
  error: string;
}

export interface GameStreamContext {
  /** The entry with the same lease id before the refresh. */
  previous?: GameStream;
  /** The user's own screen share, when its publisher id is this stream's. */
  screenShare?: { publisherId: string | null; status: string; hasAudio: boolean; encrypted: boolean };
  currentUserId: string;
  voiceRooms?: Array<{ id: string; name: string }>;
  profiles?: Array<{ id: string; displayName: string }>;
  now: string;
}

/** A `GameStream` from a beacon's wire entry and the state before the refresh. */
export function mapGameStream(source: Wire, context: GameStreamContext): GameStream {
  const wire: Wire = {
    ...Object.fromEntries(
      [
        "lease_id",
        "town_id",
        "room_id",
        "holder_user_id",
        "participant_identity",
        "audience",
        "publisher_mode",
        "composition_mode",
      ].map((key) => [key, text(source[key])]),
    ),
    town_name: text(source.town_name, "townName"),
    room_name: text(source.room_name, "roomName"),
    holder_display_name: text(source.holder_display_name, "name"),
    camera_included: bool(source.camera_included),
    microphone_included: bool(source.microphone_included),
    output_width: num(source.output_width),
    output_height: num(source.output_height),
    output_fps: num(source.output_fps),
  };
  const publisherId = wire.participant_identity ?? wire.holder_user_id;
  const own = context.screenShare && context.screenShare.publisherId === publisherId ? context.screenShare : undefined;
  const previous = context.previous;
  const roomName = wire.room_name || context.voiceRooms?.find((room) => room.id === wire.room_id)?.name || "Voice room";
  const publisherName =
    wire.holder_display_name ||
    context.profiles?.find((profile) => profile.id === wire.holder_user_id)?.displayName ||
    "Town member";
  const priorStatus = own ? own.status : previous?.status;
  const stream: GameStream = {
    id: wire.lease_id,
    leaseId: wire.lease_id,
    townId: wire.town_id,
    townName: wire.town_name,
    roomId: wire.room_id,
    roomName,
    publisherId,
    publisherProfileId: wire.holder_user_id,
    publisherName,
    startedAt: previous?.startedAt ?? context.now,
    audience: wire.audience,
    publisherMode: wire.publisher_mode ?? "legacy_web",
    compositionMode: wire.composition_mode ?? "screen",
    cameraIncluded: wire.camera_included ?? false,
    microphoneIncluded: wire.microphone_included ?? false,
    outputWidth: wire.output_width ?? 1280,
    outputHeight: wire.output_height ?? 720,
    outputFps: wire.output_fps ?? 30,
    status: priorStatus === "paused" ? "paused" : "live",
    local: wire.holder_user_id === context.currentUserId,
    hasAudio: own ? own.hasAudio : (previous?.hasAudio ?? true),
    encrypted: own ? own.encrypted : (previous?.encrypted ?? true),
    audioVolume: previous?.audioVolume ?? 1,
    audioMuted: previous?.audioMuted ?? true,
    quality: previous?.quality ?? "balanced",
    error: previous?.error ?? "",
  };
  if (previous?.senderProfile !== undefined) stream.senderProfile = previous.senderProfile;
  if (previous?.diagnostics !== undefined) stream.diagnostics = previous.diagnostics;
  return stream;
}
