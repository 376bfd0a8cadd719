// The Town: its summary, appearance, invitations and the whole Town record.

import type { Recap, TownEvent } from "./events";
import type { FeedPost } from "./feed";
import type { Membership, Profile, TownRole } from "./members";
import type { GameServer, WorldSnapshot } from "./server";
import type { LiveStreamBeacon } from "./streams";
import type { GameSpace } from "./tables";
import type { VoiceRoom } from "./voice";
import { type Wire, fields, num, setPresent, text } from "./wire";

export interface TownSummary {
  id: string;
  name: string;
  tagline: string;
  accent: string;
  role: string;
  isCapital: boolean;
  memberLimit: number;
  voiceLimit: number;
}

export function mapTownSummary(wire: Wire): TownSummary {
  return fields(wire, ["id", "name", "tagline", "accent", "role", "isCapital", "memberLimit", "voiceLimit"] as const);
}

export interface TownAppearance {
  scene: string;
  heroAttachmentId?: string;
  focalX: number;
  focalY: number;
  overlay: number;
  blur: number;
}

/** The Town's appearance from its wire entry; `baseScene` is the local base Town's scene. */
export function mapTownAppearance(wire: Wire, baseScene?: string): TownAppearance {
  const appearance: TownAppearance = {
    scene: text(wire.hero_scene) ?? baseScene ?? "neutral",
    focalX: num(wire.hero_focal_x) ?? 50,
    focalY: num(wire.hero_focal_y) ?? 50,
    overlay: num(wire.hero_overlay) ?? 70,
    blur: num(wire.hero_blur) ?? 0,
  };
  setPresent(appearance, "heroAttachmentId", wire.hero_attachment_id);
  return appearance;
}

export interface TownInvite {
  id: string;
  expiresAt: string;
  maxUses: number;
  uses: number;
  revoked: boolean;
  createdAt: string;
}

export function mapTownInvite(wire: Wire): TownInvite {
  return fields(wire, ["id", "expiresAt", "maxUses", "uses", "revoked", "createdAt"] as const);
}

/** The offline demo's mod records (the signed-in state keeps this list empty). */
export interface TownMod {
  id: string;
  name: string;
  icon: string;
  installedVersion: string;
  availableVersion?: string;
  gameVersion: string;
  status: string;
  dependencies: string[];
  downloads: string;
  loader: string;
  description: string;
}

/** The offline demo's activity lines (the signed-in state keeps this list empty). */
export interface TownActivity {
  id: string;
  icon: string;
  text: string;
  createdAt: string;
}

export interface Town {
  id: string;
  name: string;
  tagline: string;
  accent: string;
  isCapital: boolean;
  appearance: TownAppearance;
  inviteCode: string;
  invites: TownInvite[];
  memberLimit: number;
  voiceLimit: number;
  server: GameServer;
  roles: TownRole[];
  profiles: Profile[];
  memberships: Membership[];
  feed: FeedPost[];
  events: TownEvent[];
  voiceRooms: VoiceRoom[];
  gameSpaces: GameSpace[];
  liveStreams: LiveStreamBeacon[];
  recaps: Recap[];
  mods: TownMod[];
  snapshots: WorldSnapshot[];
  activity: TownActivity[];
}
