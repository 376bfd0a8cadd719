// The demo gateway's core: the state, its listeners and the one way to change it (`commit`), the clock,
// the random source and what the demo keeps in memory only. Each operation family under `operations/`
// is a class extending `DemoCore` with methods only (no fields of its own); `gateway.ts` copies their
// methods onto `PrototypeGateway`.

import { roleViewRule } from "../viewRules";
import type { DirectMessage, FileAttachment, Town } from "../../community/records";
import { cloneState, type GatewayListener, type GatewayState, type ViewId } from "../state";
import { completePrototypeRecord, createPreferencesStore, withoutPageLocalUrls, type PrototypeStore } from "./persistence";
import { FRIEND_PERSONA, HOST_PERSONA, createPrototypeState, demoId as makeDemoId } from "./seed";

export const demoSentences = {
  avatar: "Choose an image up to 5 MB",
  chatUnavailable: "Private chat is unavailable for this member",
  conversationNotFound: "Conversation not found",
  emptyMessage: "Write a message or attach an image",
  chatImage: "Choose a PNG, JPEG, WebP, or GIF up to 8 MB",
  chatImageNotFound: "Chat image not found",
  openTableGone: "Open Table is no longer available",
  notYetInDemo: "This part of the Quillora demo is not available yet.",
} as const;

export interface StoredAttachment {
  metadata: FileAttachment;
  file: File;
}

export interface PrototypeGatewayOptions {
  persistence?: PrototypeStore;
  /** Clock in milliseconds since the epoch. */
  now?: () => number;
  random?: () => number;
}

/** The view a persona may stay on: a friend leaves "mods", "timeline" and, without member tools, "members". */
export function demoViewRule(state: Pick<GatewayState, "role" | "currentPermissions">, view: string): string {
  return roleViewRule(view, state.role !== "friend", state.currentPermissions);
}

/** The Town whose rooms hold the user's voice presence. */
export function activeVoiceTown(state: GatewayState): Town | undefined {
  const voiceTownId = state.voice.townId;
  if (!voiceTownId || voiceTownId === state.town.id) return state.town;
  return state.townCache[voiceTownId];
}

/** The user leaves the demo's call: out of every room, no room named, the own stream idle. */
export function leaveCall(draft: GatewayState): void {
  for (const room of activeVoiceTown(draft)?.voiceRooms ?? []) {
    room.participants = room.participants.filter((entry) => entry.profileId !== draft.currentProfileId);
  }
  const share = draft.voice.screenShare;
  Object.assign(draft.voice, { roomId: null, townId: null, townName: "", roomName: "", connection: "disconnected" });
  draft.voice.screenShare = {
    status: "idle",
    publisherId: null,
    local: false,
    hasAudio: false,
    encrypted: false,
    audioVolume: share?.audioVolume ?? 1,
    audioMuted: share?.audioMuted ?? false,
    quality: share?.quality ?? "balanced",
  };
}

export function membershipPermissions(town: Town, profileId: string): string[] {
  return [...(town.memberships.find((membership) => membership.profileId === profileId)?.effectivePermissions ?? [])];
}

export class DemoCore {
  protected readonly persistence: PrototypeStore;
  protected readonly now: () => number;
  protected readonly random: () => number;
  protected state: GatewayState;
  protected readonly listeners = new Set<GatewayListener>();
  protected loaded = false;
  protected loading: Promise<void> | null = null;

  // Direct messages, in memory only, for the page's lifetime; not cleared by a reset.
  protected readonly direct = {
    attachments: new Map<string, StoredAttachment>(),
    pairs: new Map<string, [string, string]>(),
    messages: [] as DirectMessage[],
    reads: new Map<string, string>(),
  };

  constructor(options: PrototypeGatewayOptions = {}) {
    this.persistence = options.persistence ?? createPreferencesStore();
    this.now = options.now ?? (() => Date.now());
    this.random = options.random ?? Math.random;
    this.state = createPrototypeState(this.now());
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

  protected emit(): void {
    for (const listener of [...this.listeners]) listener(cloneState(this.state));
  }

  /** Copy, change, replace, wait for the save, then tell every listener. A failed save tells nobody. */
  protected async commit(recipe: (draft: GatewayState) => void): Promise<void> {
    const draft = cloneState(this.state);
    recipe(draft);
    this.state = draft;
    await this.persistence.save(withoutPageLocalUrls(cloneState(draft)));
    this.emit();
  }

  protected iso(offsetMs = 0): string {
    return new Date(this.now() + offsetMs).toISOString();
  }

  protected demoId(prefix: string): string {
    return makeDemoId(prefix, this.now(), this.random);
  }
}
