// What the signed-in gateway's parts (refresh.ts, socket.ts, conventions.ts, operations/*) work with: the
// gateway's fields, made here, and the methods the gateway defines. They import this, never the gateway.

import { CommunityApi, detectPlatform, type CommunitySession } from "../../community/api";
import { RealtimeTracker } from "../../community/realtime";
import { isDesktopShell } from "../../platform/host";
import { studioCommands, type StudioCommands } from "../../platform/commands";
import type { CommunityOnlyOperations, GatewayOperations } from "../interface";
import { createPreferencesStore, type PrototypeStore } from "../local/persistence";
import type { GatewayListener, GatewayState, ViewId } from "../state";
import {
  pageStreamViewer,
  pageVoiceMedia,
  type ScreenShareLease,
  type StreamViewerEngine,
  type StreamViewerFactory,
  type VoiceMediaEngine,
  type VoiceMediaFactory,
  type VoiceMediaUpdate,
} from "./media";

export interface RealtimeSocket {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  send(text: string): void;
  close(code?: number, reason?: string): void;
}

export type RealtimeSocketConstructor = new (url: string) => RealtimeSocket;

/** Whether the page is shown, and a way to hear when that changes. */
export interface PageVisibility {
  hidden(): boolean;
  onChange(listener: () => void): void;
}

export const documentVisibility: PageVisibility = {
  hidden: () => typeof document !== "undefined" && document.visibilityState === "hidden",
  onChange: (listener) => {
    if (typeof document !== "undefined") document.addEventListener("visibilitychange", listener);
  },
};

export interface CommunityGatewayOptions {
  preferences?: PrototypeStore;
  voiceMedia?: VoiceMediaFactory;
  streamViewerMedia?: StreamViewerFactory;
  page?: PageVisibility;
  /** The realtime socket's constructor; the page's `WebSocket` by default. */
  WebSocket?: RealtimeSocketConstructor;
  /** Where the in-page events ("quillora:…") are raised; the window by default. */
  events?: EventTarget;
  /** Clock in milliseconds since the epoch (the local base's seed times). */
  now?: () => number;
  /** Reloads the page (after `resetPrototype` removed the session). */
  reload?: () => void;
  /** The host's Studio commands. */
  studio?: StudioCommands;
  /** Where the room of the call in progress is kept for the page's session; the page's session storage by default. */
  callMemory?: CallMemory;
}

/** Keeps one text across a restart of the page (its renderer ended, or it was reloaded). */
export type CallMemory = Pick<Storage, "getItem" | "setItem" | "removeItem">;

/** Session storage that may refuse: then nothing is kept, and after a restart the call's heartbeat lapses instead. */
function withSessionStorage<T>(work: (storage: Storage) => T, refused: T): T {
  try {
    return work(window.sessionStorage);
  } catch {
    return refused;
  }
}

const sessionCallMemory: CallMemory = {
  getItem: (key) => withSessionStorage((storage) => storage.getItem(key), null),
  setItem: (key, value) => withSessionStorage((storage) => storage.setItem(key, value), undefined),
  removeItem: (key) => withSessionStorage((storage) => storage.removeItem(key), undefined),
};

// eslint-disable-next-line @typescript-eslint/no-unsafe-declaration-merging
export interface CommunityContext extends GatewayOperations, CommunityOnlyOperations {}

// eslint-disable-next-line @typescript-eslint/no-unsafe-declaration-merging
export abstract class CommunityContext {
  readonly session: CommunitySession;
  readonly api: CommunityApi;
  readonly preferences: PrototypeStore;
  readonly voiceMedia: VoiceMediaEngine;
  readonly streamViewerMedia: StreamViewerEngine;
  readonly page: PageVisibility;
  readonly events: EventTarget;
  readonly WebSocketImpl: RealtimeSocketConstructor;
  readonly now: () => number;
  readonly studio: StudioCommands;
  readonly callMemory: CallMemory;
  protected readonly reload: () => void;

  readonly streamVideoTargets = new Map<string, HTMLVideoElement>();
  readonly streamViewerConnections = new Map<string, Promise<void>>();
  readonly streamViewerDisconnectTimers = new Map<string, ReturnType<typeof setTimeout>>();
  streamViewerOpenIntent = false;
  streamViewerLayoutIntent: string | null = null;

  readonly listeners = new Set<GatewayListener>();
  state: GatewayState | null = null;
  refreshFlight: Promise<void> | null = null;
  refreshAgain = false;
  contextEpoch = 0;
  sessionLoadSequence = 0;
  onboardingTownId: string | null = null;
  voiceSwitchSequence = 0;
  voiceSwitchFlight: Promise<unknown> = Promise.resolve();
  townId: string | null = null;
  voiceTownId: string | null = null;
  voiceRoomId: string | null = null;
  voiceTownName = "";
  voiceRoomName = "";
  socket: RealtimeSocket | null = null;
  /** Counts the sockets made; a reconnect timer only fires when no other socket was made meanwhile. */
  socketsMade = 0;
  readonly realtimeTracker = new RealtimeTracker();
  readonly deniedRealtimeTowns = new Set<string>();
  reauthRequired = false;
  refreshTimer: ReturnType<typeof setTimeout> | null = null;
  reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  /** The folded reload of the events list that "event." messages ask for. */
  eventsReloadTimer: ReturnType<typeof setTimeout> | null = null;
  screenShareLease: ScreenShareLease | null = null;
  screenShareLeaseRenewTimer: ReturnType<typeof setTimeout> | null = null;
  screenShareLeaseExpiryTimer: ReturnType<typeof setTimeout> | null = null;
  screenShareLeaseOperation = 0;
  screenShareStartPromise: Promise<unknown> | null = null;
  screenShareStartCancellation = 0;
  suppressCancelledScreenShareUpdates = false;
  lastInviteToken = "";
  liveVoiceEnabled = false;
  readonly nativeMobileVoice: boolean;
  nativeVoiceConnected = false;
  backgroundSuspended: boolean;
  pendingBackgroundRefresh = false;
  pendingRecovery: { townId: string; epoch: number } | null = null;

  constructor(session: CommunitySession, options: CommunityGatewayOptions = {}) {
    this.session = session;
    this.api = new CommunityApi(session);
    this.preferences = options.preferences ?? createPreferencesStore();
    this.page = options.page ?? documentVisibility;
    this.events = options.events ?? window;
    this.WebSocketImpl = options.WebSocket ?? (globalThis.WebSocket as unknown as RealtimeSocketConstructor);
    this.now = options.now ?? (() => Date.now());
    this.reload = options.reload ?? (() => window.location.reload());
    this.studio = options.studio ?? studioCommands;
    this.callMemory = options.callMemory ?? sessionCallMemory;
    this.nativeMobileVoice = detectPlatform() === "android" && isDesktopShell();
    this.backgroundSuspended = this.page.hidden();
    this.voiceMedia = (options.voiceMedia ?? pageVoiceMedia)({
      onUpdate: (update) => this.onVoiceUpdate(update),
      onHeartbeat: () => this.onVoiceHeartbeat(),
      onLocalScreenShareEnded: () => void this.releaseScreenShareLease(),
    });
    this.streamViewerMedia = (options.streamViewerMedia ?? pageStreamViewer)({
      onError: (streamId, message) => this.setStreamPlayback(streamId, { status: "failed", error: message }),
      onDiagnostics: (streamId, diagnostics) => this.setStreamPlayback(streamId, { status: "live", diagnostics }),
    });
    this.page.onChange(() => this.onVisibilityChange());
  }

  // ---- what the gateway defines ---------------------------------------------------------------------------

  abstract load(): Promise<GatewayState>;
  abstract navigate(view: ViewId | string): Promise<void>;
  abstract resetPrototype(): Promise<void>;
  /** Changes a deep copy of the state and makes it the state; nothing happens before the first state. */
  abstract mutate(change: (draft: GatewayState) => void): void;
  /** Hands every listener, in subscription order, a deep copy of its own. */
  abstract emit(): void;
  /** The single flight of snapshot passes. */
  abstract refresh(): Promise<void>;
  abstract connectSocket(): void;
  abstract scheduleRealtimeRefresh(): void;
  abstract disconnectSocket(): void;
  /** A fresh seed with the stored preferences laid over it. */
  abstract loadLocalBase(): Promise<GatewayState>;
  abstract persistLocalPreferences(): Promise<void>;
  abstract voiceConnected(): boolean;
  /** Raises an in-page event ("quillora:…"). */
  abstract raise(name: string, detail?: unknown): void;
  abstract onVoiceUpdate(update: VoiceMediaUpdate): void;
  abstract onVoiceHeartbeat(): Promise<void>;
  /** Gives back the held game-stream lease, if any; never fails. */
  abstract releaseScreenShareLease(): Promise<void>;
  /** Stops a game-stream start that is still in flight; answers whether there was one. */
  abstract cancelPendingScreenShareStart(): Promise<boolean>;
  abstract clearStreamViewerDisconnectTimers(): void;
  /** The page is hidden with no call: realtime work waits until it is shown. */
  abstract waitsInBackground(): boolean;
  protected abstract setStreamPlayback(
    streamId: string,
    change: { status: string; error?: string; diagnostics?: unknown },
  ): void;
  protected abstract onVisibilityChange(): void;
}
