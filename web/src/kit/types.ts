// The slices of the gateway's records and operations that the kit reads. They are structural, so the
// gateway's own `GatewayState` and gateway objects fit them as they are.

export type SceneMoment = "quiet" | "gathering" | "live" | "warning" | "recap" | "neutral";

export type PresenceStatus = "online" | "offline" | "away" | "playing";

export interface KitProfile {
  avatarUrl?: string | null;
  initials: string;
  accent: string;
  status: PresenceStatus | string;
}

export interface KitTownAppearance {
  scene: SceneMoment;
  heroAttachmentId?: string | null;
  focalX?: number;
  focalY?: number;
  overlay?: number;
  blur?: number;
}

export interface KitSceneState {
  town?: { id: string; appearance?: KitTownAppearance | null } | null;
}

export interface KitAttachmentGateway {
  getFeedAttachment(attachmentId: string): Promise<Blob>;
}

export interface KitVoiceState {
  voice: { muted: boolean; deafened: boolean };
}

export interface KitVoiceGateway {
  setMuted(muted: boolean): Promise<unknown> | unknown;
  setDeafened(deafened: boolean): Promise<unknown> | unknown;
}
