// Where the demo's record (and the device's preferences inside it) is kept: the key-value store file
// "quillora.prototype.json" in the desktop shell, local storage in a browser. Both under one key.

import { allTownPermissions } from "../../community/permissions";
import type { Membership, Town } from "../../community/records";
import { loadStore, storeDelete, storeGet, storeSet } from "../../platform/commands";
import { isDesktopShell } from "../../platform/host";
import { cloneState, type GatewayState, type VoiceState } from "../state";
import { KEPT_STATE_KEY, type KeptRecord } from "./keep";
import { createPrototypeState } from "./seed";

export const PROTOTYPE_STATE_KEY = "quillora.prototype.state.v1";
export const PROTOTYPE_STORE_FILE = "quillora.prototype.json";
export const STORE_SAVE_DELAY_MS = 120;

export interface PrototypeStore {
  load(): Promise<unknown | null>;
  save(record: GatewayState): Promise<void>;
  clear(): Promise<void>;
  /** What the demo keeps beside the record (tables, boards, messages, pictures); optional for a store. */
  loadKept?(): Promise<unknown | null>;
  saveKept?(record: KeptRecord): Promise<void>;
}

/** A page-local object URL dies with the page: never keep one in the stored record. */
export function withoutPageLocalUrls(record: GatewayState): GatewayState {
  const towns = (state: GatewayState) => [state.town, ...Object.values(state.townCache ?? {})];
  const pageLocal = (profile: { avatarUrl?: string }) =>
    typeof profile.avatarUrl === "string" && profile.avatarUrl.startsWith("blob:");
  if (!towns(record).some((town) => town?.profiles?.some(pageLocal))) return record;
  const copy = cloneState(record);
  for (const town of towns(copy))
    for (const profile of town?.profiles ?? []) if (pageLocal(profile)) delete profile.avatarUrl;
  return copy;
}

const REMOVED = Symbol("removed");

/**
 * The record in the desktop shell's key-value store file. The host keeps the values in memory and writes
 * the file 120 ms after the last change. Writes reach the host one at a time, in the order asked for; a
 * key's value still waiting for its turn is replaced by a later one, and both callers get that write's
 * answer.
 */
export class StoreFilePersistence implements PrototypeStore {
  private readonly opening: Promise<number>;
  private queue: Promise<unknown> = Promise.resolve();
  private readonly waiting = new Map<string, { value: unknown; done: Promise<void> }>();

  constructor() {
    // Opened once; a failure sticks until the page is reloaded.
    this.opening = loadStore(PROTOTYPE_STORE_FILE, { autoSave: STORE_SAVE_DELAY_MS });
    this.opening.catch(() => undefined);
  }

  load(): Promise<unknown | null> {
    return this.read(PROTOTYPE_STATE_KEY);
  }

  save(record: GatewayState): Promise<void> {
    return this.write(PROTOTYPE_STATE_KEY, withoutPageLocalUrls(record));
  }

  clear(): Promise<void> {
    return this.write(PROTOTYPE_STATE_KEY, REMOVED);
  }

  loadKept(): Promise<unknown | null> {
    return this.read(KEPT_STATE_KEY);
  }

  saveKept(record: KeptRecord): Promise<void> {
    return this.write(KEPT_STATE_KEY, record);
  }

  /** Answers after the writes asked for before it. */
  private async read(key: string): Promise<unknown | null> {
    await this.queue;
    const rid = await this.opening;
    const answer = await storeGet(rid, key);
    return answer && answer.exists ? answer.value : null;
  }

  private write(key: string, value: unknown): Promise<void> {
    const waiting = this.waiting.get(key);
    if (waiting) {
      waiting.value = value;
      return waiting.done;
    }
    const entry = { value, done: Promise.resolve() };
    this.waiting.set(key, entry);
    entry.done = this.queue.then(async () => {
      this.waiting.delete(key);
      const rid = await this.opening;
      await (entry.value === REMOVED ? storeDelete(rid, key) : storeSet(rid, key, entry.value));
    });
    this.queue = entry.done.catch(() => undefined);
    return entry.done;
  }
}

/** The record in the browser's local storage. */
export class BrowserStatePersistence implements PrototypeStore {
  async load(): Promise<unknown | null> {
    try {
      const text = localStorage.getItem(PROTOTYPE_STATE_KEY);
      return text === null ? null : (JSON.parse(text) as unknown);
    } catch {
      return null;
    }
  }

  async save(record: GatewayState): Promise<void> {
    localStorage.setItem(PROTOTYPE_STATE_KEY, JSON.stringify(withoutPageLocalUrls(record)));
  }

  async clear(): Promise<void> {
    localStorage.removeItem(PROTOTYPE_STATE_KEY);
  }

  async loadKept(): Promise<unknown | null> {
    try {
      const text = localStorage.getItem(KEPT_STATE_KEY);
      return text === null ? null : (JSON.parse(text) as unknown);
    } catch {
      return null;
    }
  }

  async saveKept(record: KeptRecord): Promise<void> {
    try {
      localStorage.setItem(KEPT_STATE_KEY, JSON.stringify(record));
    } catch {
      // Local storage is full: keep everything but the pictures.
      localStorage.setItem(KEPT_STATE_KEY, JSON.stringify({ ...record, files: [] }));
    }
  }
}

export function createPreferencesStore(): PrototypeStore {
  return isDesktopShell() ? new StoreFilePersistence() : new BrowserStatePersistence();
}

// ---- taking over a stored record -----------------------------------------------------------------------

type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const lacks = (value: unknown) => value === undefined || value === null;
const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** A version-1 record whose core parts are missing cannot be used; the demo then starts from the seed. */
function hasCoreParts(record: Loose): boolean {
  const town = record.town;
  return (
    isObject(town) &&
    Array.isArray(town.memberships) &&
    Array.isArray(town.feed) &&
    Array.isArray(town.events) &&
    isObject(town.server) &&
    isObject(record.voice)
  );
}

function fill<T extends Loose>(target: T, key: keyof T & string, value: unknown): void {
  if (lacks(target[key])) (target as Loose)[key] = value;
}

function completeVoice(seed: VoiceState, stored: Loose): VoiceState {
  const voice: Loose = { ...structuredClone(seed), ...stored };
  voice.screenShare = {
    ...structuredClone(seed.screenShare),
    ...(isObject(stored.screenShare) ? stored.screenShare : {}),
  };
  const share = voice.screenShare as Loose;
  fill(share, "encrypted", false);
  fill(share, "audioVolume", 1);
  fill(share, "audioMuted", false);
  fill(voice, "streams", structuredClone(seed.streams));
  fill(voice, "selectedStreamId", null);
  fill(voice, "audibleStreamId", null);
  fill(voice, "streamViewerOpen", false);
  fill(voice, "streamViewerLayout", "focus");
  fill(voice, "eventSoundsEnabled", true);
  fill(voice, "eventSoundsVolume", 0.45);
  fill(voice, "participantVolumes", {});
  return voice as VoiceState;
}

/**
 * Turns a stored record into the demo's state: a record that is not a version-1 object (or lacks its
 * core parts) gives the fresh seed; otherwise the record, completed from the seed's defaults. In both
 * cases the current ordinary Town's voice limit follows its server's player slots (at most 32).
 */
export function completePrototypeRecord(stored: unknown, seed: GatewayState = createPrototypeState()): GatewayState {
  let state: GatewayState;
  if (!isObject(stored) || stored.version !== 1 || !hasCoreParts(stored)) {
    state = seed;
  } else {
    const record: Loose = structuredClone(stored);
    fill(record, "experienceMode", "prototype");
    fill(record, "communityConnection", "local");
    fill(record, "uiScale", 1);
    fill(record, "uiDensity", "comfortable");
    fill(record, "sidebarPreference", "auto");
    fill(record, "demoMoment", "gathering");
    for (const key of [
      "emailDeliveryAvailable",
      "notifications",
      "accountSessions",
      "moderationReports",
      "townBans",
      "auditEvents",
      "blockedProfileIds",
      "directUnreadCount",
      "townDirectory",
      "townCache",
      "highways",
      "cities",
    ] as const) {
      fill(record, key, structuredClone(seed[key]));
    }
    fill(record, "currentPermissions", record.role === "host" ? [...allTownPermissions] : []);

    const town = record.town as Loose;
    fill(town, "appearance", structuredClone(seed.town.appearance));
    fill(town, "roles", structuredClone(seed.town.roles));
    fill(town, "isCapital", false);
    fill(town, "invites", []);
    fill(town, "recaps", []);
    fill(town, "liveStreams", []);
    fill(town.server, "integration", "demo");
    for (const post of town.feed as Loose[]) fill(post, "attachments", []);
    for (const event of town.events as Loose[]) {
      fill(event, "kind", "scheduled");
      fill(event, "status", "upcoming");
      fill(event, "creatorId", event.hostId);
    }
    for (const membership of town.memberships as Loose[]) {
      const seeded: Membership | undefined = seed.town.memberships.find(
        (entry) => entry.profileId === membership.profileId,
      );
      fill(membership, "roles", seeded ? structuredClone(seeded.roles) : []);
      fill(membership, "effectivePermissions", seeded ? [...seeded.effectivePermissions] : []);
      fill(membership, "highestRolePosition", seeded ? seeded.highestRolePosition : 0);
      fill(membership, "manageableByRequester", seeded ? seeded.manageableByRequester : false);
    }
    record.voice = completeVoice(seed.voice, record.voice);
    state = record as GatewayState;
  }

  const current = state.town;
  if (!current.isCapital && current.server && current.server.maxPlayers > 0) {
    current.voiceLimit = Math.min(32, current.server.maxPlayers);
  }
  // An object URL from an earlier page is dead; such a record may predate the rule that drops them.
  const dropDeadUrls = (town: Town | undefined) => {
    for (const profile of town?.profiles ?? []) {
      if (typeof profile.avatarUrl === "string" && profile.avatarUrl.startsWith("blob:")) delete profile.avatarUrl;
    }
  };
  dropDeadUrls(state.town);
  for (const town of Object.values(state.townCache ?? {})) dropDeadUrls(town);
  return state;
}
