// Voice rooms and their participants.

import { type Wire, fields, mapList, requiredList, text } from "./wire";

export interface VoiceParticipant {
  profileId: string;
  muted: boolean;
  deafened: boolean;
  speaking: boolean;
  latencyMs: number;
  volume: number;
  connectionQuality: string;
}

export interface VoiceParticipantContext {
  /** The same profile's participant entry in the state before the refresh. */
  previous?: VoiceParticipant;
  /** The user's stored volume for that profile. */
  storedVolume?: number;
}

export function mapVoiceParticipant(wire: Wire, context: VoiceParticipantContext = {}): VoiceParticipant {
  return {
    profileId: text(wire.user_id),
    ...fields(wire, ["muted", "deafened"] as const),
    speaking: false,
    latencyMs: context.previous?.latencyMs ?? 0,
    volume: context.storedVolume ?? context.previous?.volume ?? 1,
    connectionQuality: context.previous?.connectionQuality ?? "unknown",
  };
}

export interface VoiceRoom {
  id: string;
  name: string;
  kind: string;
  participants: VoiceParticipant[];
}

export interface VoiceRoomContext {
  previousParticipants?: Map<string, VoiceParticipant>;
  volumes?: Record<string, number>;
}

export function mapVoiceRoom(wire: Wire, context: VoiceRoomContext = {}): VoiceRoom {
  return {
    ...fields(wire, ["id", "name", "kind"] as const),
    participants: mapList(requiredList(wire, "participants"), (entry) => {
      const volume = typeof entry.user_id === "string" ? context.volumes?.[entry.user_id] : undefined;
      return mapVoiceParticipant(entry, {
        previous: typeof entry.user_id === "string" ? context.previousParticipants?.get(entry.user_id) : undefined,
        storedVolume: typeof volume === "number" ? volume : undefined,
      });
    }),
  };
}

/** The media credentials for one room or one stream (POST .../media-session). */
export interface MediaSessionGrant {
  url: string;
  token: string;
  e2eeKey: string;
  roomName: string;
  participantIdentity: string;
  expiresAt: string;
}

export function mapMediaSessionGrant(wire: Wire): MediaSessionGrant {
  return fields(wire, ["url", "token", "e2eeKey", "roomName", "participantIdentity", "expiresAt"] as const);
}
