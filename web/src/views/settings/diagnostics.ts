// The privacy-safe diagnostic bundle: connection and count metadata only, never tokens, e-mail,
// addresses or post text.
import type { GatewayState } from "../../gateway";

export interface DiagnosticsBundle {
  schema: 1;
  createdAt: string;
  app: {
    experienceMode: string;
    communityConnection: string;
    currentView: string;
    role: string;
    uiScale: number;
    sidebarPreference: string;
  };
  town: { members: number; posts: number; events: number; rooms: number; serverIntegration: string };
  voice: { roomJoined: boolean; connection: string; mediaTransport: "not-connected" | "prototype" };
  privacy: { includesAccessToken: false; includesEmail: false; includesPostBodies: false; includesIpAddress: false };
}

/** Built field by field from the state: nothing else of the state can slip in. */
export function diagnosticsBundle(state: GatewayState, now: number = Date.now()): DiagnosticsBundle {
  const town = state.town;
  return {
    schema: 1,
    createdAt: new Date(now).toISOString(),
    app: {
      experienceMode: String(state.experienceMode),
      communityConnection: String(state.communityConnection),
      currentView: String(state.currentView),
      role: String(state.role),
      uiScale: Number(state.uiScale),
      sidebarPreference: String(state.sidebarPreference),
    },
    town: {
      members: town.memberships?.length ?? 0,
      posts: town.feed?.length ?? 0,
      events: town.events?.length ?? 0,
      rooms: town.voiceRooms?.length ?? 0,
      serverIntegration: String(town.server?.integration ?? ""),
    },
    voice: {
      roomJoined: Boolean(state.voice.roomId),
      connection: String(state.voice.connection),
      mediaTransport: state.experienceMode === "community" ? "not-connected" : "prototype",
    },
    privacy: { includesAccessToken: false, includesEmail: false, includesPostBodies: false, includesIpAddress: false },
  };
}

export function diagnosticsFileName(createdAt: string): string {
  return `quillora-diagnostics-${createdAt.replace(/[:.]/g, "-")}.json`;
}

/** The object URL is released a moment later: releasing it at once can cancel the download. */
export const REVOKE_DELAY_MS = 1000;

export function downloadDiagnostics(state: GatewayState, now: number = Date.now()): void {
  const bundle = diagnosticsBundle(state, now);
  const blob = new Blob([JSON.stringify(bundle, null, 2)], { type: "application/json" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = diagnosticsFileName(bundle.createdAt);
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS);
}
