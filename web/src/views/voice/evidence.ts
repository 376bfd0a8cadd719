// The closed-test evidence report: transport and delivery figures only, never a person, device, address
// or media.
import type { GatewayState } from "../../gateway";

export interface MediaEvidenceReport {
  schema: "quillora.media-evidence.v1";
  generatedAt: string;
  context: { experience: string; capital: boolean; uiScale: number };
  voice: {
    connection: string;
    mediaStatus: string;
    encrypted: boolean;
    qualityProfile: string;
    dspProfile: string;
    sensitivity: string;
    diagnostics?: Record<string, unknown>;
  };
  stream: {
    status: string;
    local: boolean;
    encrypted: boolean;
    hasAudio: boolean;
    viewerQuality: string;
    senderProfile?: unknown;
    diagnostics?: Record<string, unknown>;
    securityBlocked: boolean;
  };
  privacy: {
    containsMedia: false;
    containsUserIds: false;
    containsDeviceNames: false;
    containsNetworkAddresses: false;
  };
}

type EvidenceState = Pick<GatewayState, "experienceMode" | "uiScale" | "voice"> & {
  town: Pick<GatewayState["town"], "isCapital">;
};

const copyOf = (value: unknown) =>
  value && typeof value === "object" ? { ...(value as Record<string, unknown>) } : undefined;

export function buildMediaEvidenceReport(
  state: EvidenceState,
  generatedAt = new Date().toISOString(),
): MediaEvidenceReport {
  const voice = state.voice;
  const share = voice.screenShare;
  return {
    schema: "quillora.media-evidence.v1",
    generatedAt,
    context: { experience: state.experienceMode, capital: state.town.isCapital, uiScale: state.uiScale },
    voice: {
      connection: voice.connection,
      mediaStatus: voice.mediaStatus,
      encrypted: voice.encrypted === true,
      qualityProfile: voice.qualityProfile,
      dspProfile: voice.dspProfile,
      sensitivity: voice.inputSensitivity,
      diagnostics: copyOf(voice.diagnostics),
    },
    stream: {
      status: share?.status ?? "idle",
      local: share?.local ?? false,
      encrypted: share?.encrypted ?? false,
      hasAudio: share?.hasAudio ?? false,
      viewerQuality: share?.quality ?? "balanced",
      senderProfile: share?.senderProfile,
      diagnostics: copyOf(share?.diagnostics),
      securityBlocked: share?.securityBlocked ?? false,
    },
    privacy: {
      containsMedia: false,
      containsUserIds: false,
      containsDeviceNames: false,
      containsNetworkAddresses: false,
    },
  };
}

/** The report as copied: two-space JSON; absent keys are left out. */
export function mediaEvidenceText(state: EvidenceState, generatedAt?: string): string {
  return JSON.stringify(buildMediaEvidenceReport(state, generatedAt), null, 2);
}
