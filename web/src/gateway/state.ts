// The whole client state shared by both gateways. One plain, serialisable object: every change replaces
// it with a deep copy, and every listener gets a deep copy of its own.

import type {
  AccountSession,
  AppNotification,
  AuditEvent,
  City,
  ClientCapabilities,
  GameStream,
  Highway,
  ModerationReport,
  Town,
  TownBan,
  TownSummary,
} from "../community/records";
import type { MediaDevice, ScreenShareState, VoiceDiagnostics } from "../voice/types";

import type { ViewId } from "./views";

export type { ViewId } from "./views";

export type CommunityConnection = "connected" | "reconnecting" | "offline" | "local";

export type { MediaDevice, ScreenShareState, VoiceDiagnostics } from "../voice/types";
export { SCREEN_SHARE_DEFAULTS } from "../voice/types";

export interface VoiceState {
  roomId: string | null;
  townId: string | null;
  townName: string;
  roomName: string;
  connection: "disconnected" | "connecting" | "connected" | "reconnecting";
  mediaStatus: "ready" | "connecting" | "connected" | "reconnecting" | "failed" | "unavailable";
  mediaError: string;
  encrypted: boolean;
  muted: boolean;
  deafened: boolean;
  pushToTalk: boolean;
  inputDevice: string;
  outputDevice: string;
  inputDevices: MediaDevice[];
  outputDevices: MediaDevice[];
  qualityProfile: "clear" | "hifi" | "studio" | string;
  dspProfile: "conversation" | "music" | string;
  inputSensitivity: "soft" | "balanced" | "strong" | string;
  eventSoundsEnabled: boolean;
  eventSoundsVolume: number;
  participantVolumes: Record<string, number>;
  diagnostics?: VoiceDiagnostics;
  microphoneTestActive: boolean;
  microphoneTestLevel: number;
  microphoneListenback: boolean;
  screenShare: ScreenShareState;
  streams: GameStream[];
  selectedStreamId: string | null;
  audibleStreamId: string | null;
  streamViewerOpen: boolean;
  streamViewerLayout: "focus" | "grid" | string;
}

/** One check of the demo's staged mod change. */
export interface ChangeStep {
  id: string;
  label: string;
  detail: string;
  state: "pending" | "running" | "passed" | "failed" | string;
}

/** The demo's staged mod change: its mods, the scenario it runs, its stage and progress, and its five checks. */
export interface StagedModChange {
  id: string;
  title: string;
  modIds: string[];
  scenario: string;
  /** "idle", the running check's id, "rollback" or "complete". */
  stage: string;
  progress: number;
  checks: ChangeStep[];
  outcome?: string;
}

export interface GatewayState {
  version: number;
  experienceMode: "community" | "prototype";
  communityConnection: CommunityConnection;
  emailDeliveryAvailable: boolean;
  clientCapabilities: ClientCapabilities;
  onboardingComplete: boolean;
  role: "host" | "friend";
  currentPermissions: string[];
  currentProfileId: string;
  currentView: ViewId | string;
  town: Town;
  townDirectory: TownSummary[];
  townCache: Record<string, Town>;
  highways: Highway[];
  cities: City[];
  voice: VoiceState;
  changeScenario: string;
  /** The demo's staged mod change; null in community use. */
  activeChange: StagedModChange | null;
  notifications: AppNotification[];
  accountSessions: AccountSession[];
  moderationReports: ModerationReport[];
  townBans: TownBan[];
  auditEvents: AuditEvent[];
  blockedProfileIds: string[];
  directUnreadCount: number;
  sessionPage?: Record<string, unknown>;
  inviteModalOpen: boolean;
  demoMoment: string;
  uiScale: number;
  uiDensity: "comfortable" | "compact" | string;
  sidebarPreference: "auto" | "expanded" | "compact" | string;
  notificationsEnabled: boolean;
  runAtStartup: boolean;
}

/** The per-device preferences: five top-level fields and ten inside `voice`. */
export interface LocalPreferences {
  uiScale: number;
  uiDensity: string;
  sidebarPreference: string;
  notificationsEnabled: boolean;
  runAtStartup: boolean;
  voice: Pick<
    VoiceState,
    | "pushToTalk"
    | "inputDevice"
    | "outputDevice"
    | "qualityProfile"
    | "dspProfile"
    | "inputSensitivity"
    | "eventSoundsEnabled"
    | "eventSoundsVolume"
    | "participantVolumes"
    | "streamViewerLayout"
  >;
}

/** Defaults used when a stored record lacks a preference; the seed starts from them too (but for its device names). */
export const LOCAL_PREFERENCE_DEFAULTS: LocalPreferences = {
  uiScale: 1,
  uiDensity: "comfortable",
  sidebarPreference: "auto",
  notificationsEnabled: true,
  runAtStartup: true,
  voice: {
    pushToTalk: false,
    inputDevice: "default",
    outputDevice: "default",
    qualityProfile: "clear",
    dspProfile: "conversation",
    inputSensitivity: "balanced",
    eventSoundsEnabled: true,
    eventSoundsVolume: 0.45,
    participantVolumes: {},
    streamViewerLayout: "focus",
  },
};

export type GatewayListener = (state: GatewayState) => void;

/**
 * A deep copy of a plain state (or any part of it). Plain objects and arrays are copied by hand, some ten
 * times faster than `structuredClone` in Chromium 102; anything else (a file, a date, a map) goes through
 * `structuredClone`, which also refuses what cannot be copied.
 */
export function cloneState<T>(value: T): T {
  return copyPlain(value) as T;
}

function copyPlain(value: unknown): unknown {
  if (value === null || (typeof value !== "object" && typeof value !== "function" && typeof value !== "symbol"))
    return value;
  if (Array.isArray(value)) return value.map(copyPlain);
  const prototype = Object.getPrototypeOf(value) as unknown;
  if (typeof value !== "object" || (prototype !== Object.prototype && prototype !== null))
    return structuredClone(value);
  const copy: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    const field = copyPlain((value as Record<string, unknown>)[key]);
    // A key "__proto__" read from JSON stays a key of the copy.
    if (key === "__proto__")
      Object.defineProperty(copy, key, { value: field, enumerable: true, writable: true, configurable: true });
    else copy[key] = field;
  }
  return copy;
}

/**
 * `next`, with every part that equals the same part of `previous` taken from `previous`: what did not change
 * keeps its identity from one snapshot to the next, so the parts of the page drawn from it can be skipped.
 * Neither argument is changed.
 */
export function shareUnchanged<T>(previous: T, next: T): T {
  return share(previous, next) as T;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value) as unknown;
  return prototype === Object.prototype || prototype === null;
}

// A copy is made only from the first part that differs: an unchanged subtree costs a walk, not a copy.
function share(previous: unknown, next: unknown): unknown {
  if (Object.is(previous, next)) return previous;
  if (Array.isArray(previous) && Array.isArray(next)) {
    let items: unknown[] | null = next.length === previous.length ? null : [];
    for (let index = 0; index < next.length; index++) {
      const item = share(previous[index], next[index]);
      if (items === null && item !== previous[index]) items = previous.slice(0, index);
      if (items !== null) items.push(item);
    }
    return items ?? previous;
  }
  if (!isRecord(previous) || !isRecord(next)) return next;
  const keys = Object.keys(next);
  let record: Record<string, unknown> | null = keys.length === Object.keys(previous).length ? null : {};
  for (let index = 0; index < keys.length; index++) {
    const key = keys[index];
    const own = Object.prototype.hasOwnProperty.call(previous, key);
    const field = own ? share(previous[key], next[key]) : next[key];
    if (record === null && (!own || field !== previous[key])) {
      record = {};
      for (const earlier of keys.slice(0, index)) setField(record, earlier, previous[earlier]);
    }
    if (record !== null) setField(record, key, field);
  }
  return record ?? previous;
}

// A key "__proto__" stays a key of the record.
function setField(record: Record<string, unknown>, key: string, value: unknown): void {
  if (key === "__proto__")
    Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });
  else record[key] = value;
}
