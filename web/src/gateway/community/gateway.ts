// The signed-in gateway: holds the whole client state of a signed-in page, keeps it current from the
// community service (refresh.ts, socket.ts) and offers the service's operations to the views.
//
// Its fields (made in context.ts) are plain and readable by the gateway's own parts (refresh, socket,
// operations/*), which see it as its `CommunityContext`; views see only the public operations and deep
// copies of the state. An operation lives in operations/<family>.ts as a function of the context; each
// family's table of them is installed on the class below, typed by the family's contract.

import { apiPath } from "../../community/api";
import { REAUTH_EVENT, shownFailure } from "../../community/errors";
import { clearSession } from "../../community/session";
import type { FamilyName, Gateway } from "../interface";
import { installFamily } from "../install";
import { createPrototypeState } from "../local/seed";
import { applyLocalPreferences, localPreferencesRecord } from "../preferences";
import { SCREEN_SHARE_DEFAULTS, cloneState, type GatewayListener, type GatewayState, type ViewId } from "../state";
import { SERVER_VIEWS, roleViewRule } from "../viewRules";
import { arrivalView } from "../views";
import { communityOperation } from "./conventions";
import { CommunityContext } from "./context";
import { COMMUNITY_FAMILIES } from "./families";
import { applyVoiceUpdate, type VoiceMediaUpdate } from "./media";
import { refreshSnapshot } from "./refresh";
import { endInterruptedCall } from "./operations/voice";
import { connectSocket, disconnectSocket, scheduleRealtimeRefresh } from "./socket";

export class CommunityGateway extends CommunityContext implements Gateway {
  // ---- state ------------------------------------------------------------------------------------------------

  async load(): Promise<GatewayState> {
    if (this.state === null) {
      await this.refresh();
      if (this.state !== null) await endInterruptedCall(this);
    }
    if (this.state === null) throw new Error("Quillora could not open your Town. Please try again.");
    return cloneState(this.state);
  }

  subscribe(listener: GatewayListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Changes a deep copy of the state and makes it the state; nothing happens before the first state. */
  mutate(change: (draft: GatewayState) => void): void {
    if (this.state === null) return;
    const draft = cloneState(this.state);
    change(draft);
    this.state = draft;
    this.emit();
  }

  /** Hands every listener, in subscription order, a deep copy of its own. */
  emit(): void {
    if (this.state === null) return;
    for (const listener of [...this.listeners]) listener(cloneState(this.state));
  }

  /** The single flight of snapshot passes: asking during a pass costs one more pass; a failure ends it. */
  refresh(): Promise<void> {
    if (this.refreshFlight) {
      this.refreshAgain = true;
      return this.refreshFlight;
    }
    const flight = (async () => {
      try {
        do {
          this.refreshAgain = false;
          await this.refreshSnapshot();
        } while (this.refreshAgain);
      } catch (error) {
        throw shownFailure(error);
      } finally {
        this.refreshFlight = null;
      }
    })();
    this.refreshFlight = flight;
    return flight;
  }

  refreshSnapshot(): Promise<void> {
    return refreshSnapshot(this);
  }

  connectSocket(): void {
    connectSocket(this);
  }

  scheduleRealtimeRefresh(): void {
    scheduleRealtimeRefresh(this);
  }

  disconnectSocket(): void {
    disconnectSocket(this);
  }

  /** A fresh seed with the stored preferences laid over it; read anew by every pass. */
  async loadLocalBase(): Promise<GatewayState> {
    const seed = createPrototypeState(this.now());
    const stored = await this.preferences.load();
    return stored === null || stored === undefined ? seed : applyLocalPreferences(seed, stored);
  }

  /** Stores the fifteen preferences as a fresh seed carrying them (the offline demo then starts afresh). */
  async persistLocalPreferences(): Promise<void> {
    if (this.state === null) return;
    await this.preferences.save(localPreferencesRecord(this.state, createPrototypeState(this.now())));
  }

  voiceConnected(): boolean {
    return this.nativeMobileVoice ? this.nativeVoiceConnected : this.voiceMedia.connected;
  }

  /** Raises an in-page event ("quillora:…"). */
  raise(name: string, detail?: unknown): void {
    this.events.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
  }

  // ---- Town, navigation, onboarding, connection ----------------------------------------------------------

  async switchTown(townId: string): Promise<boolean> {
    if (this.state === null || !this.state.townDirectory.some((entry) => entry.id === townId)) return false;
    if (townId === this.townId) return true;
    this.deniedRealtimeTowns.delete(townId);
    this.contextEpoch++;
    this.streamViewerOpenIntent = false;
    this.mutate((draft) => {
      draft.voice.streamViewerOpen = false;
    });
    await this.cancelPendingScreenShareStart();
    await this.streamViewerMedia.disconnectAll();
    this.clearStreamViewerDisconnectTimers();
    this.streamVideoTargets.clear();
    this.disconnectSocket();
    this.townId = townId;
    try {
      await this.refresh();
    } catch {
      this.mutate((draft) => {
        draft.communityConnection = "offline";
      });
      return false;
    }
    this.mutate((draft) => {
      draft.currentView = arrivalView(draft.town.isCapital, String(draft.currentView));
    });
    return this.townId === townId;
  }

  async navigate(view: ViewId | string): Promise<void> {
    this.mutate((draft) => {
      const unconfigured = SERVER_VIEWS.has(view) && draft.town.server?.integration === "unconfigured";
      draft.currentView = unconfigured
        ? "tonight"
        : roleViewRule(view, draft.role !== "friend", draft.currentPermissions);
    });
  }

  /** Creates the user's first Town once (a retry after a failed refresh reuses it) and makes it current. */
  async completeOnboarding(_displayName: string, townName: string): Promise<void> {
    if (this.onboardingTownId === null) {
      const created = await this.api.request<{ id: string }>("/towns", {
        method: "POST",
        body: JSON.stringify({ name: townName }),
      });
      this.onboardingTownId = created.id;
    }
    this.townId = this.onboardingTownId;
    await this.refresh();
    this.onboardingTownId = null;
  }

  async retryCommunityConnection(): Promise<boolean> {
    if (this.reauthRequired) return false;
    this.deniedRealtimeTowns.clear();
    this.mutate((draft) => {
      draft.communityConnection = "reconnecting";
    });
    try {
      await this.refresh();
      this.connectSocket();
      return true;
    } catch {
      this.mutate((draft) => {
        draft.communityConnection = "offline";
      });
      return false;
    }
  }

  /** Signing out of the signed-in page: the stored session goes and the page starts again. */
  async resetPrototype(): Promise<void> {
    clearSession();
    this.reload();
  }

  /** The demo's persona switch; nothing in community use. */
  async switchRole(_role: "host" | "friend"): Promise<void> {}

  async setScenario(scenario: string): Promise<void> {
    this.mutate((draft) => {
      draft.changeScenario = scenario;
    });
  }

  // ---- voice and stream engine hooks ------------------------------------------------------------------------

  onVoiceUpdate(update: VoiceMediaUpdate): void {
    let patch = update;
    if (this.suppressCancelledScreenShareUpdates && patch.screenShare?.status === "failed") {
      const { screenShare: _dropped, ...rest } = patch;
      patch = rest;
    }
    const share = patch.screenShare;
    this.mutate((draft) => {
      const noted = draft.voice.screenShare?.publisherId ?? null;
      applyVoiceUpdate(draft, patch);
      if (share) {
        const publisherId = share.publisherId ?? noted;
        const stream = draft.voice.streams.find((entry) => entry.publisherId === publisherId);
        if (stream) {
          for (const key of [
            "status",
            "hasAudio",
            "encrypted",
            "audioVolume",
            "audioMuted",
            "quality",
            "senderProfile",
            "error",
          ] as const) {
            if (share[key] !== undefined) (stream as unknown as Record<string, unknown>)[key] = share[key];
          }
          if ("diagnostics" in share) {
            if (share.diagnostics === undefined) delete stream.diagnostics;
            else stream.diagnostics = share.diagnostics;
          }
        }
      }
      const status = patch.status;
      if (status === "connecting" || status === "connected" || status === "reconnecting")
        draft.voice.connection = status;
      else if (status === "ready" || status === "unavailable" || status === "failed")
        draft.voice.connection = "disconnected";
    });
    if (patch.status === "ready" || patch.status === "unavailable" || patch.status === "failed") {
      void this.releaseScreenShareLease();
    }
  }

  async onVoiceHeartbeat(): Promise<void> {
    if (!this.voiceTownId) return;
    await this.api.request(apiPath`/towns/${this.voiceTownId}/voice/heartbeat`, { method: "POST" });
  }

  /** Gives back the held game-stream lease, if any; never fails. */
  async releaseScreenShareLease(): Promise<void> {
    const lease = this.screenShareLease;
    this.screenShareLease = null;
    this.screenShareLeaseOperation++;
    for (const timer of [this.screenShareLeaseRenewTimer, this.screenShareLeaseExpiryTimer]) {
      if (timer !== null) clearTimeout(timer);
    }
    this.screenShareLeaseRenewTimer = null;
    this.screenShareLeaseExpiryTimer = null;
    if (!lease) return;
    try {
      await this.api.request(
        apiPath`/towns/${lease.townId}/voice/${lease.roomId}/screen-share-lease/${lease.leaseId}`,
        {
          method: "DELETE",
        },
      );
    } catch {
      // the lease expires on the service by itself
    }
  }

  /** Stops a game-stream start that is still in flight; answers whether there was one. */
  async cancelPendingScreenShareStart(): Promise<boolean> {
    if (this.screenShareStartPromise === null) return false;
    this.screenShareStartCancellation++;
    this.suppressCancelledScreenShareUpdates = true;
    await this.releaseScreenShareLease();
    try {
      await this.voiceMedia.stopScreenShare?.();
    } catch {
      // the capture may already have ended
    }
    this.mutate((draft) => {
      const share = draft.voice.screenShare;
      draft.voice.screenShare = {
        ...SCREEN_SHARE_DEFAULTS,
        audioVolume: share.audioVolume,
        audioMuted: share.audioMuted,
        quality: share.quality,
        senderProfile: share.senderProfile,
        error: "",
      };
    });
    return true;
  }

  clearStreamViewerDisconnectTimers(): void {
    for (const timer of this.streamViewerDisconnectTimers.values()) clearTimeout(timer);
    this.streamViewerDisconnectTimers.clear();
  }

  protected setStreamPlayback(
    streamId: string,
    change: { status: string; error?: string; diagnostics?: unknown },
  ): void {
    if (!this.state?.voice.streams.some((stream) => stream.id === streamId)) return;
    this.mutate((draft) => {
      const stream = draft.voice.streams.find((entry) => entry.id === streamId);
      if (stream) Object.assign(stream, change);
    });
  }

  // ---- page visibility --------------------------------------------------------------------------------------

  /** The page is hidden with no call: realtime work waits until it is shown. */
  waitsInBackground(): boolean {
    return this.page.hidden() && (this.state?.voice.connection ?? "disconnected") === "disconnected";
  }

  protected onVisibilityChange(): void {
    if (this.waitsInBackground()) {
      this.backgroundSuspended = true;
      if (this.refreshTimer !== null) this.pendingBackgroundRefresh = true;
      this.disconnectSocket();
      return;
    }
    this.backgroundSuspended = false;
    if (this.pendingBackgroundRefresh || this.pendingRecovery) {
      this.pendingBackgroundRefresh = false;
      this.refresh().catch(() => {
        this.mutate((draft) => {
          draft.communityConnection = "offline";
        });
      });
    } else {
      this.connectSocket();
    }
  }
}

for (const [family, table] of Object.entries(COMMUNITY_FAMILIES)) {
  installFamily(CommunityGateway.prototype, family as FamilyName, table, communityOperation);
}

export { REAUTH_EVENT };
export { documentVisibility, type CommunityGatewayOptions, type PageVisibility } from "./context";
