// The demo gateway's core: the state, its listeners and the one way to change it (`commit`), the clock,
// the random source and what the demo keeps in memory only. Each operation family under `operations/` is
// a table of functions of `DemoContext` (this core with every family's operations); `gateway.ts` installs
// the tables.

import { confirmVoiceSwitch } from "../../community/api";
import { hasPermission } from "../../community/permissions";
import type {
  AuditEvent,
  CampaignTable,
  CrossroadsEvent,
  DirectMessage,
  FeedPost,
  FileAttachment,
  GameOperation,
  HighwayInvite,
  SessionMemory,
  Town,
  TownEvent,
} from "../../community/records";
import { joinSteamTarget, launchSteamGame, type SteamJoinTarget, type SteamLaunchResult } from "../../steam/join";
import {
  SCREEN_SHARE_DEFAULTS,
  cloneState,
  type GatewayListener,
  type GatewayState,
  type ScreenShareState,
  type ViewId,
  type VoiceState,
} from "../state";
import { roleViewRule } from "../viewRules";
import type { GatewayOperations } from "../families";
import {
  completePrototypeRecord,
  createPreferencesStore,
  withoutPageLocalUrls,
  type PrototypeStore,
} from "../local/persistence";
import { FRIEND_PERSONA, HOST_PERSONA, createPrototypeState, demoId as makeDemoId, demoPost } from "../local/seed";
import { dataUrlToFile, keepFiles, readKeptRecord, type KeptRecord } from "../local/keep";
import { LocalTabletopStore, type ImageSizeReader } from "./tabletop";

const STORE_KEEP_DELAY_MS = 120;

export const demoSentences = {
  avatar: "Choose an image up to 5 MB",
  chatUnavailable: "Private chat is unavailable for this member",
  conversationNotFound: "Conversation not found",
  emptyMessage: "Write a message or attach an image",
  chatImage: "Choose a PNG, JPEG, WebP, or GIF up to 8 MB",
  chatImageNotFound: "Chat image not found",
  openTableGone: "Open Table is no longer available",
  ownerRequired: "Owner permission required",
  accountSecurity: "Sign in to a Quillora community to manage account security.",
} as const;

export interface StoredAttachment {
  metadata: FileAttachment;
  file: File;
}

/** The Steam hand-off the demo's `joinGame` uses (the page's Steam client by default). */
export interface DemoSteam {
  launchSteamGame(appId: number): Promise<SteamLaunchResult>;
  joinSteamTarget(target: SteamJoinTarget): Promise<SteamLaunchResult>;
}

export interface DemoClipboard {
  writeText(text: string): Promise<void>;
}

export interface PrototypeGatewayOptions {
  persistence?: PrototypeStore;
  /** Clock in milliseconds since the epoch. */
  now?: () => number;
  random?: () => number;
  /** Random UUIDs (tabletop images). */
  uuid?: () => string;
  /** The simulated waits of the demo (joining voice, restarts, the mod-change checks). */
  delay?: (ms: number) => Promise<void>;
  steam?: DemoSteam;
  /** Null: no clipboard. Left out, the page's clipboard when it has one. */
  clipboard?: DemoClipboard | null;
  readImageSize?: ImageSizeReader;
  /** Asks before moving a connected user to another voice room; left out, the page's confirmation. */
  confirmVoiceSwitch?: (roomName: string, stopsBroadcast: boolean) => Promise<boolean>;
}

function pageClipboard(): DemoClipboard | null {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  return clipboard ? { writeText: (text) => clipboard.writeText(text) } : null;
}

/** The view a persona may stay on: a friend leaves "mods", "timeline" and, without member tools, "members". */
export function demoViewRule(state: Pick<GatewayState, "role" | "currentPermissions">, view: string): string {
  return roleViewRule(view, state.role !== "friend", state.currentPermissions);
}

export function membershipPermissions(town: Town, profileId: string): string[] {
  return [...(town.memberships.find((membership) => membership.profileId === profileId)?.effectivePermissions ?? [])];
}

/** The demo as its operations see it: the core, and every family's operations (installed on the gateway). */
export type DemoContext = DemoCore & GatewayOperations;

export class DemoCore {
  readonly persistence: PrototypeStore;
  readonly now: () => number;
  readonly random: () => number;
  readonly delay: (ms: number) => Promise<void>;
  readonly steam: DemoSteam;
  readonly clipboard: DemoClipboard | null;
  readonly confirmVoiceSwitch: (roomName: string, stopsBroadcast: boolean) => Promise<boolean>;
  // The seed record is made on first use: a load replaces it, so the page's first load (and the sign-in
  // screen drawn before it) does not pay for it twice.
  #state: GatewayState | null = null;
  get state(): GatewayState {
    return (this.#state ??= createPrototypeState(this.now()));
  }
  set state(next: GatewayState) {
    this.#state = next;
  }
  readonly listeners = new Set<GatewayListener>();
  loaded = false;
  loading: Promise<void> | null = null;

  // Direct messages, kept beside the state record (`keep.ts`); not cleared by a reset.
  readonly direct = {
    attachments: new Map<string, StoredAttachment>(),
    pairs: new Map<string, [string, string]>(),
    messages: [] as DirectMessage[],
    reads: new Map<string, string>(),
  };

  // Campaign tables, feed attachments and Road invitations, kept beside the state record (`keep.ts`);
  // entries carry their own Town and are not cleared by a reset or a Town switch.
  readonly memory = {
    attachments: new Map<string, StoredAttachment>(),
    tables: new Map<string, CampaignTable>(),
    sessionMemories: new Map<string, SessionMemory>(),
    highwayInvites: new Map<string, HighwayInvite>(),
    // What a stored event cannot hold: series, destination, capacity, reminders, audiences, check-ins.
    eventDetails: new Map<string, Partial<CrossroadsEvent>>(),
  };
  readonly tabletop: LocalTabletopStore;
  private keepTimer: ReturnType<typeof setTimeout> | null = null;
  private keptText = "";

  constructor(options: PrototypeGatewayOptions = {}) {
    this.persistence = options.persistence ?? createPreferencesStore();
    this.now = options.now ?? (() => Date.now());
    this.random = options.random ?? Math.random;
    this.delay = options.delay ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
    this.steam = options.steam ?? { launchSteamGame, joinSteamTarget };
    this.clipboard = options.clipboard === undefined ? pageClipboard() : options.clipboard;
    this.confirmVoiceSwitch = options.confirmVoiceSwitch ?? confirmVoiceSwitch;
    this.tabletop = new LocalTabletopStore({ uuid: options.uuid, readImageSize: options.readImageSize });
    this.direct.pairs.set("direct-corin-wick", [HOST_PERSONA, FRIEND_PERSONA]);
    this.direct.messages.push({
      id: "direct-message-welcome",
      conversationId: "direct-corin-wick",
      senderId: FRIEND_PERSONA,
      body: "Want me to save you a spot in voice tonight?",
      attachments: [],
      createdAt: new Date(this.now() - 14 * 60_000).toISOString(),
    });
  }

  async load(): Promise<GatewayState> {
    if (!this.loaded) {
      this.loading ??= (async () => {
        try {
          const stored = await this.persistence.load();
          this.state = completePrototypeRecord(stored, createPrototypeState(this.now()));
          await this.restoreKept();
          this.loaded = true;
        } finally {
          this.loading = null;
        }
      })();
      await this.loading;
    }
    return cloneState(this.state);
  }

  subscribe(listener: GatewayListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  async navigate(view: ViewId | string): Promise<void> {
    await this.commit((draft) => {
      draft.currentView = demoViewRule(draft, view);
    });
  }

  /** Saves what the demo keeps beside its record, 120 ms after the last operation. */
  keepSoon(): void {
    if (!this.persistence.saveKept) return;
    if (this.keepTimer !== null) clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => {
      this.keepTimer = null;
      void this.saveKept().catch(() => undefined);
    }, STORE_KEEP_DELAY_MS);
  }

  private async keptRecord(): Promise<KeptRecord> {
    const images = this.tabletop.snapshotImages();
    const files = await keepFiles([
      ...[...this.direct.attachments.values(), ...this.memory.attachments.values()].map(({ metadata, file }) => ({
        id: metadata.id,
        file,
        name: metadata.fileName,
        createdAt: metadata.createdAt,
      })),
      ...images.map((image) => ({
        id: image.asset.id,
        file: image.blob,
        name: image.asset.id,
        createdAt: image.createdAt,
      })),
    ]);
    const metadata = (map: Map<string, StoredAttachment>) =>
      [...map].map(([id, entry]) => [id, entry.metadata] as [string, unknown]);
    return {
      version: 1,
      maps: {
        directAttachments: metadata(this.direct.attachments),
        directPairs: [...this.direct.pairs],
        directReads: [...this.direct.reads],
        attachments: metadata(this.memory.attachments),
        tables: [...this.memory.tables],
        sessionMemories: [...this.memory.sessionMemories],
        highwayInvites: [...this.memory.highwayInvites],
        eventDetails: [...this.memory.eventDetails],
        boards: this.tabletop.snapshotBoards(),
        images: images.map((image) => [
          image.asset.id,
          { asset: image.asset, scope: image.scope, createdAt: image.createdAt },
        ]),
      },
      lists: { directMessages: this.direct.messages },
      files,
    };
  }

  /** Saves what is kept now instead of after the delay. */
  async flushKept(): Promise<void> {
    if (this.keepTimer !== null) clearTimeout(this.keepTimer);
    this.keepTimer = null;
    await this.saveKept();
  }

  private async saveKept(): Promise<void> {
    const record = await this.keptRecord();
    const text = JSON.stringify(record);
    if (text === this.keptText) return;
    await this.persistence.saveKept?.(record);
    this.keptText = text;
  }

  /** Takes back what was kept; a table the record does not hold is not shown. */
  private async restoreKept(): Promise<void> {
    const record = readKeptRecord(
      this.persistence.loadKept ? await this.persistence.loadKept().catch(() => null) : null,
    );
    if (record) {
      const files = new Map(record.files.map((kept) => [kept.id, dataUrlToFile(kept)]));
      const refill = <T>(map: Map<string, T>, entries: Array<[string, unknown]> | undefined) => {
        if (!entries) return;
        map.clear();
        for (const [id, value] of entries) map.set(id, value as T);
      };
      const attachments = (map: Map<string, StoredAttachment>, entries: Array<[string, unknown]> | undefined) => {
        map.clear();
        for (const [id, value] of entries ?? []) {
          const file = files.get(id);
          if (file) map.set(id, { metadata: value as FileAttachment, file });
        }
      };
      attachments(this.direct.attachments, record.maps.directAttachments);
      attachments(this.memory.attachments, record.maps.attachments);
      refill(this.direct.pairs, record.maps.directPairs);
      refill(this.direct.reads, record.maps.directReads);
      refill(this.memory.tables, record.maps.tables);
      refill(this.memory.sessionMemories, record.maps.sessionMemories);
      refill(this.memory.highwayInvites, record.maps.highwayInvites);
      refill(this.memory.eventDetails, record.maps.eventDetails);
      if (record.lists.directMessages)
        this.direct.messages.splice(0, Infinity, ...(record.lists.directMessages as DirectMessage[]));
      this.tabletop.restore(
        (record.maps.boards ?? []) as Array<[string, never]>,
        (record.maps.images ?? []).flatMap(([id, value]) => {
          const file = files.get(id);
          return file ? [{ ...(value as { asset: never; scope: string; createdAt: string }), blob: file }] : [];
        }),
      );
      this.keptText = JSON.stringify(await this.keptRecord());
    }
    const tables = this.memory.tables;
    const present = (town: Town) => {
      town.gameSpaces = town.gameSpaces.filter((space) => tables.has(space.id));
    };
    present(this.state.town);
    for (const town of Object.values(this.state.townCache ?? {})) present(town);
  }

  emit(): void {
    for (const listener of [...this.listeners]) listener(cloneState(this.state));
  }

  /** Copy, change, replace, wait for the save, then tell every listener. A failed save tells nobody. */
  async commit(recipe: (draft: GatewayState) => void): Promise<void> {
    const draft = cloneState(this.state);
    recipe(draft);
    this.state = draft;
    // The state is replaced, never changed in place, so the store may read the draft itself.
    await this.persistence.save(withoutPageLocalUrls(draft));
    this.emit();
  }

  iso(offsetMs = 0): string {
    return new Date(this.now() + offsetMs).toISOString();
  }

  demoId(prefix: string): string {
    return makeDemoId(prefix, this.now(), this.random);
  }

  can(permission: string): boolean {
    return hasPermission(this.state, permission);
  }

  isHost(): boolean {
    return this.state.role === "host";
  }

  /** The server operations a friend may not run fail with the owner sentence. */
  requireOwner(): void {
    if (!this.isHost()) throw new Error(demoSentences.ownerRequired);
  }

  /** A game operation that has already succeeded. */
  succeededOperation(action: string): GameOperation {
    const now = this.iso();
    return {
      id: this.demoId("operation"),
      action,
      state: "succeeded",
      progress: 100,
      result: {},
      errorCode: null,
      errorDetail: null,
      createdAt: now,
      updatedAt: now,
      completedAt: now,
    };
  }

  /** An audit event by the user, for the caller to put first in `auditEvents`. */
  auditEvent(action: string, targetId: string, detail: unknown): AuditEvent {
    return {
      id: this.demoId("audit"),
      actorId: this.state.currentProfileId,
      action,
      targetId,
      detail,
      createdAt: this.iso(),
    };
  }

  /** The metadata of the listed attachments this page still holds. */
  heldAttachments(attachmentIds: string[] | undefined): FileAttachment[] {
    return (attachmentIds ?? [])
      .map((id) => this.memory.attachments.get(id)?.metadata)
      .filter((metadata): metadata is FileAttachment => metadata !== undefined)
      .map((metadata) => cloneState(metadata));
  }

  /** A post by the user, made now, under the given fields. */
  newPost(fields: Partial<FeedPost> & Pick<FeedPost, "body" | "kind">): FeedPost {
    return demoPost({
      id: this.demoId("post"),
      authorId: this.state.currentProfileId,
      createdAt: this.iso(),
      ...fields,
    });
  }

  /** A scheduled, upcoming event hosted by the user, going alone (120 minutes unless given). */
  newTownEvent(fields: Pick<TownEvent, "title" | "startsAt" | "description"> & Partial<TownEvent>): TownEvent {
    const me = this.state.currentProfileId;
    return {
      id: fields.id ?? this.demoId("event"),
      durationMinutes: 120,
      hostId: me,
      creatorId: me,
      going: [me],
      maybe: [],
      kind: "scheduled",
      status: "upcoming",
      endedAt: null,
      ...fields,
    };
  }

  /** A new event by the user and the post that announces it. */
  newEventWithPost(title: string, startsAt: string, description: string): { event: TownEvent; post: FeedPost } {
    const event = this.newTownEvent({ title, startsAt, description });
    return { event, post: this.newPost({ body: `New event: ${title}`, kind: "event", eventId: event.id }) };
  }

  /** Copies text to the clipboard; a missing or failing clipboard is ignored. */
  async copyText(text: string): Promise<void> {
    if (!text || !this.clipboard) return;
    try {
      await this.clipboard.writeText(text);
    } catch {
      // Not copied: the join goes on, as with no clipboard at all.
    }
  }

  /** The user leaves every room of the active voice Town (a draft the caller owns). */
  leaveRooms(draft: GatewayState, profileId: string = draft.currentProfileId): void {
    for (const room of activeVoiceTown(draft)?.voiceRooms ?? []) {
      room.participants = room.participants.filter((entry) => entry.profileId !== profileId);
    }
  }
}

/** The Town whose rooms hold the user's voice presence. */
export function activeVoiceTown(state: GatewayState): Town | undefined {
  const voiceTownId = state.voice.townId;
  if (!voiceTownId || voiceTownId === state.town.id) return state.town;
  return state.townCache[voiceTownId];
}

/** The idle screen share, keeping the previous volume and mute, with the quality given. */
export function idleScreenShare(previous: Partial<ScreenShareState> | undefined, quality: string): ScreenShareState {
  return {
    ...SCREEN_SHARE_DEFAULTS,
    audioVolume: previous?.audioVolume ?? SCREEN_SHARE_DEFAULTS.audioVolume,
    audioMuted: previous?.audioMuted ?? SCREEN_SHARE_DEFAULTS.audioMuted,
    quality,
  };
}

/**
 * Ends this device's streams (a draft the caller owns): they leave `streams`, and the selection and the
 * audible stream follow. A local stream left listed would keep streaming priority on, across restarts.
 */
export function dropLocalStreams(voice: VoiceState): void {
  voice.streams = voice.streams.filter((stream) => !stream.local);
  const listed = (id: string | null) => id !== null && voice.streams.some((stream) => stream.id === id);
  if (!listed(voice.selectedStreamId)) voice.selectedStreamId = null;
  if (!listed(voice.audibleStreamId)) voice.audibleStreamId = null;
  if (voice.streams.length === 0) voice.streamViewerOpen = false;
}
