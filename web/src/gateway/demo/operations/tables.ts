// Campaign tables and game spaces: sessions, tabletop, logs, resources, initiative, canary runs, memory.
// Tables, logs, sessions and memories live in memory; only the Town's table summaries, the recaps of
// wrapped sessions and the posts of published memories are committed.

import type {
  CampaignTable,
  CanaryEvidence,
  CanaryRun,
  GameSpace,
  InitiativeTracker,
  Profile,
  SessionMemory,
  TableLogEntry,
  TableLogPage,
  TableMember,
  TableResource,
  TableSession,
  TabletopAsset,
  TabletopBoard,
  TabletopOperation,
} from "../../../community/records";
import type {
  CampaignTableInput,
  CampaignTableChanges,
  InitiativeEntryInput,
  SessionMemoryChanges,
  TableLogInput,
  TableMemberChanges,
  TableResourceInput,
  TableSessionInput,
  TablesGateway,
} from "../../interface";
import { cloneState } from "../../state";
import { type DemoContext } from "../core";
import { demoPost } from "../../local/seed";
import type { FamilyTable } from "../../install";

export const tableSentences = {
  tableNotFound: "Campaign Table not found",
  sessionNotFound: "Table session not found",
  roomTaken: "That voice room already belongs to a Game Space",
  roomUnavailable: "Choose an available voice room",
  roomNotFound: "Voice room not found",
  noSeats: "This Table has no open seats",
  memberNotFound: "Town member not found",
  memoryNotReady: "Session memory is not ready",
  memoryStale: "Someone else updated this memory. Reload before saving again.",
  dateUnavailable: "That date is unavailable",
  recapEmpty: "Write the recap before publishing it",
  privateMaterial: "Remove private Table material before publishing",
  canaryFirst: "Start the four-session canary first",
  wrappedOnly: "Only a wrapped session can count",
  roll: "Use a roll such as 1d20, 2d6+3, or 4d8-2",
  sceneTitle: "Scene needs a title",
  choices: "Use 2–12 choices separated by |",
  reminder: "Reminder needs a useful note",
  initiativeFirst: "Start initiative first",
  initiativeEmpty: "Initiative has no entries",
  sessionStart: "Choose when the session starts",
} as const;

/** The table permissions of a table's creator in the demo (never tested by the demo itself). */
export const DEMO_TABLE_PERMISSIONS = [
  "manage_space",
  "manage_sessions",
  "manage_party",
  "write_log",
  "manage_handouts",
  "manage_rolls",
  "manage_initiative",
  "invite_guests",
  "publish_to_town",
] as const;

const NARRATOR = { authorId: "virorevadav", authorName: "Virorevadav" } as const;
const LOG_PAGE = 50;
const CANARY_TARGET = 4;
const WEEK_MS = 7 * 24 * 60 * 60_000;
const DICE = /^(\d{1,2})[dD](\d{1,4})([+-]\d+)?$/;

// ---- the family's own helpers ----------------------------------------------------------------------------------
/** The table of that id in the current Town, else undefined. */
function findTable(gw: DemoContext, spaceId: string): CampaignTable | undefined {
  const table = gw.memory.tables.get(spaceId);
  return table && table.space.townId === gw.state.town.id ? table : undefined;
}

function requireTable(gw: DemoContext, spaceId: string): CampaignTable {
  const table = findTable(gw, spaceId);
  if (!table) throw new Error(tableSentences.tableNotFound);
  return table;
}

function requireSession(
  gw: DemoContext,
  spaceId: string,
  sessionId: string,
): { table: CampaignTable; session: TableSession } {
  const table = findTable(gw, spaceId);
  const session = table?.sessions.find((entry) => entry.id === sessionId);
  if (!table || !session) throw new Error(tableSentences.sessionNotFound);
  return { table, session };
}

function myProfile(gw: DemoContext): Profile | undefined {
  return gw.state.town.profiles.find((profile) => profile.id === gw.state.currentProfileId);
}

function liveSessionId(_gw: DemoContext, table: CampaignTable): string | null {
  return table.sessions.find((session) => session.state === "live")?.id ?? null;
}

function tableMember(gw: DemoContext, profile: Profile, role: string): TableMember {
  return {
    id: gw.demoId("space-member"),
    userId: profile.id,
    displayName: profile.displayName,
    handle: profile.handle,
    accent: profile.accent,
    role,
    characterName: "",
    characterSummary: "",
    joinedAt: gw.iso(),
  };
}

/** A log entry by the table's narrator, put first in the log. */
function narrate(
  gw: DemoContext,
  table: CampaignTable,
  entry: Pick<TableLogEntry, "kind" | "body" | "payload" | "sessionId"> & { visibility?: string },
): TableLogEntry {
  const logged: TableLogEntry = {
    id: gw.demoId("space-log"),
    ...NARRATOR,
    visibility: "public",
    editedAt: null,
    deletedAt: null,
    createdAt: gw.iso(),
    ...entry,
  };
  table.log.items.unshift(logged);
  return logged;
}

/** Keeps the table's `nextSession` copy in step with the session it names. */
function touchSession(_gw: DemoContext, table: CampaignTable, session: TableSession): void {
  if (table.space.nextSession?.id === session.id) table.space.nextSession = cloneState(session);
}

function requireMemory(
  gw: DemoContext,
  spaceId: string,
  sessionId: string,
): { table: CampaignTable; memory: SessionMemory } {
  const table = findTable(gw, spaceId);
  const memory = gw.memory.sessionMemories.get(sessionId);
  if (!table || !memory || !table.sessions.some((session) => session.id === sessionId)) {
    throw new Error(tableSentences.memoryNotReady);
  }
  return { table, memory };
}

function renumberInitiative(_gw: DemoContext, tracker: InitiativeTracker): void {
  tracker.entries.forEach((entry, position) => {
    entry.position = position;
    entry.current = position === tracker.currentPosition;
  });
}

function tableScope(gw: DemoContext, townId: string, spaceId: string): string {
  return `${gw.state.currentProfileId}:${townId}:${spaceId}`;
}

/** The family as the demo installs it. */
export const tablesOperations = {
  async listGameSpaces(gw: DemoContext, includeArchived = false): Promise<GameSpace[]> {
    const townId = gw.state.town.id;
    return [...gw.memory.tables.values()]
      .filter((table) => table.space.townId === townId && (includeArchived || table.space.active))
      .map((table) => cloneState(table.space));
  },
  async getCampaignTable(gw: DemoContext, spaceId: string): Promise<CampaignTable> {
    return cloneState(requireTable(gw, spaceId));
  },
  async createCampaignTable(gw: DemoContext, input: CampaignTableInput): Promise<CampaignTable> {
    const town = gw.state.town;
    const taken = [...gw.memory.tables.values()].some(
      (table) => table.space.townId === town.id && table.space.active && table.space.voiceRoomId === input.voiceRoomId,
    );
    if (taken) throw new Error(tableSentences.roomTaken);
    const room = town.voiceRooms.find((entry) => entry.id === input.voiceRoomId);
    const me = myProfile(gw);
    if (!room || !me) throw new Error(tableSentences.roomUnavailable);
    const now = gw.iso();
    const name = (input.name ?? "").trim();
    const space: GameSpace = {
      id: gw.demoId("space"),
      townId: town.id,
      voiceRoomId: room.id,
      voiceRoomName: room.name,
      kind: "campaign",
      name,
      description: input.description ?? "",
      gameSystem: input.gameSystem ?? "",
      state: "quiet",
      currentScene: "",
      seatLimit: input.seatLimit ?? 8,
      memberCount: 1,
      unreadCount: 1,
      externalVttLabel: (input.externalVttLabel ?? "").trim(),
      externalVttUrl: (input.externalVttUrl ?? "").trim(),
      active: true,
      archivedAt: null,
      createdAt: now,
      updatedAt: now,
    };
    const table: CampaignTable = {
      tabletopEnabled: true,
      space,
      permissions: [...DEMO_TABLE_PERMISSIONS],
      members: [tableMember(gw, me, "gm")],
      resources: [],
      sessions: [],
      log: { items: [], hasMore: false, nextBefore: null },
      readAt: null,
      featureEnabled: true,
    };
    narrate(gw, table, { sessionId: null, kind: "system", body: `${me.displayName} opened ${name}.`, payload: {} });
    gw.memory.tables.set(space.id, table);
    await gw.commit((draft) => {
      draft.town.gameSpaces = [...draft.town.gameSpaces.filter((entry) => entry.id !== space.id), cloneState(space)];
    });
    return cloneState(table);
  },
  async updateCampaignTable(gw: DemoContext, spaceId: string, changes: CampaignTableChanges): Promise<CampaignTable> {
    const table = requireTable(gw, spaceId);
    const space = table.space;
    for (const key of [
      "name",
      "description",
      "gameSystem",
      "currentScene",
      "externalVttLabel",
      "externalVttUrl",
    ] as const) {
      const value = changes[key];
      if (value !== undefined) space[key] = String(value).trim();
    }
    if (changes.state !== undefined) space.state = changes.state;
    if (changes.seatLimit !== undefined) space.seatLimit = changes.seatLimit;
    if (changes.voiceRoomId !== undefined) {
      const room = gw.state.town.voiceRooms.find((entry) => entry.id === changes.voiceRoomId);
      if (!room) throw new Error(tableSentences.roomNotFound);
      space.voiceRoomId = room.id;
      space.voiceRoomName = room.name;
    }
    space.updatedAt = gw.iso();
    await gw.commit((draft) => {
      draft.town.gameSpaces = draft.town.gameSpaces.map((entry) => (entry.id === space.id ? cloneState(space) : entry));
    });
    return cloneState(table);
  },
  async archiveGameSpace(gw: DemoContext, spaceId: string): Promise<void> {
    const table = findTable(gw, spaceId);
    if (!table) return;
    Object.assign(table.space, {
      active: false,
      state: "wrapped",
      voiceRoomId: "",
      voiceRoomName: "",
      archivedAt: gw.iso(),
    });
    await gw.commit((draft) => {
      draft.town.gameSpaces = draft.town.gameSpaces.filter((entry) => entry.id !== spaceId);
    });
  },
  async joinGameSpace(gw: DemoContext, spaceId: string): Promise<TableMember[]> {
    const table = requireTable(gw, spaceId);
    const me = gw.state.currentProfileId;
    if (table.members.some((member) => member.userId === me)) return cloneState(table.members);
    if (table.members.length >= table.space.seatLimit) throw new Error(tableSentences.noSeats);
    const profile = myProfile(gw);
    if (!profile) throw new Error(tableSentences.memberNotFound);
    table.members.push(tableMember(gw, profile, "player"));
    table.space.memberCount = table.members.length;
    return cloneState(table.members);
  },
  async updateGameSpaceMember(
    gw: DemoContext,
    spaceId: string,
    userId: string,
    changes: TableMemberChanges,
  ): Promise<TableMember[]> {
    const table = requireTable(gw, spaceId);
    let member = table.members.find((entry) => entry.userId === userId);
    if (!member) {
      const profile = gw.state.town.profiles.find((entry) => entry.id === userId);
      if (!profile) throw new Error(tableSentences.memberNotFound);
      member = tableMember(gw, profile, "player");
      table.members.push(member);
    }
    if (changes.role !== undefined) member.role = changes.role;
    member.characterName = (changes.characterName ?? "").trim();
    member.characterSummary = (changes.characterSummary ?? "").trim();
    table.space.memberCount = table.members.length;
    return cloneState(table.members);
  },
  async loadGameSpaceLog(gw: DemoContext, spaceId: string, before?: string): Promise<TableLogPage> {
    const table = await gw.getCampaignTable(spaceId);
    const older = table.log.items.filter((entry) => before === undefined || entry.createdAt < before);
    const items = older.slice(0, LOG_PAGE);
    return {
      items,
      hasMore: older.length > LOG_PAGE,
      nextBefore: items.length >= LOG_PAGE ? items[LOG_PAGE - 1].createdAt : null,
    };
  },
  async postGameSpaceLog(gw: DemoContext, spaceId: string, input: TableLogInput): Promise<TableLogEntry> {
    const table = findTable(gw, spaceId);
    const me = myProfile(gw);
    if (!table || !me) throw new Error(tableSentences.tableNotFound);
    const entry: TableLogEntry = {
      id: gw.demoId("space-log"),
      sessionId: liveSessionId(gw, table),
      authorId: me.id,
      authorName: me.displayName,
      kind: input.kind ?? "message",
      visibility: input.visibility ?? "public",
      body: (input.body ?? "").trim(),
      payload: {},
      editedAt: null,
      deletedAt: null,
      createdAt: gw.iso(),
    };
    table.log.items.unshift(entry);
    // The demo's only author is the user, and nobody's own entries are unread for them.
    table.space.updatedAt = entry.createdAt;
    return cloneState(entry);
  },
  async setGameSpaceRead(gw: DemoContext, spaceId: string, readAt: string): Promise<void> {
    const table = findTable(gw, spaceId);
    if (!table) return;
    table.readAt = readAt;
    table.space.unreadCount = 0;
  },
  async addGameSpaceResource(gw: DemoContext, spaceId: string, input: TableResourceInput): Promise<TableResource> {
    const table = requireTable(gw, spaceId);
    const resource: TableResource = {
      id: gw.demoId("space-resource"),
      kind: input.kind,
      label: (input.label ?? "").trim(),
      url: (input.url ?? "").trim(),
      body: (input.body ?? "").trim(),
      visibility: input.visibility ?? "public",
      position: table.resources.length,
      createdAt: gw.iso(),
    };
    table.resources.push(resource);
    return cloneState(resource);
  },
  async deleteGameSpaceResource(gw: DemoContext, spaceId: string, resourceId: string): Promise<void> {
    const table = findTable(gw, spaceId);
    if (table) table.resources = table.resources.filter((resource) => resource.id !== resourceId);
  },
  async createGameSpaceSession(gw: DemoContext, spaceId: string, input: TableSessionInput): Promise<TableSession> {
    const table = requireTable(gw, spaceId);
    // Wrapping dates the next sessions from this start: a start that is no time would break it later.
    if (Number.isNaN(Date.parse(input.startsAt))) throw new Error(tableSentences.sessionStart);
    const session: TableSession = {
      id: gw.demoId("space-session"),
      eventId: gw.demoId("event"),
      title: (input.title ?? "").trim(),
      description: (input.description ?? "").trim(),
      startsAt: input.startsAt,
      durationMinutes: input.durationMinutes ?? 180,
      state: "planned",
      startedAt: null,
      wrappedAt: null,
      recapId: null,
      going: [gw.state.currentProfileId],
      maybe: [],
    };
    table.sessions.unshift(session);
    table.space.nextSession = cloneState(session);
    table.space.state = "planning";
    return cloneState(session);
  },
  async rsvpGameSpaceSession(
    gw: DemoContext,
    spaceId: string,
    sessionId: string,
    response: "going" | "maybe" | string,
  ): Promise<TableSession> {
    const { table, session } = requireSession(gw, spaceId, sessionId);
    const me = gw.state.currentProfileId;
    session.going = session.going.filter((id) => id !== me);
    session.maybe = session.maybe.filter((id) => id !== me);
    if (response === "going") session.going.push(me);
    else if (response === "maybe") session.maybe.push(me);
    touchSession(gw, table, session);
    return cloneState(session);
  },
  async startGameSpaceSession(gw: DemoContext, spaceId: string, sessionId: string): Promise<TableSession> {
    const { table, session } = requireSession(gw, spaceId, sessionId);
    session.state = "live";
    session.startedAt = gw.iso();
    table.space.state = "live";
    table.space.nextSession = cloneState(session);
    narrate(gw, table, {
      sessionId: session.id,
      kind: "session",
      body: `${session.title} is live.`,
      payload: { sessionId: session.id, eventId: session.eventId },
    });
    return cloneState(session);
  },
  async wrapGameSpaceSession(
    gw: DemoContext,
    spaceId: string,
    sessionId: string,
    highlight = "The party wrapped up together.",
  ): Promise<TableSession> {
    const { table, session } = requireSession(gw, spaceId, sessionId);
    const wrapMs = gw.now();
    const wrappedAt = gw.iso();
    const recapId = gw.demoId("recap");
    session.state = "wrapped";
    session.wrappedAt = wrappedAt;
    session.recapId = recapId;
    table.space.state = "wrapped";
    delete table.space.nextSession;
    const startedAt = session.startedAt ?? session.startsAt;
    const recap = {
      id: recapId,
      eventId: session.eventId,
      title: session.title,
      startedAt,
      endedAt: wrappedAt,
      participantIds: [...session.going],
      durationMinutes: Math.max(1, Math.round((wrapMs - Date.parse(startedAt)) / 60_000)),
      worldSaved: true,
      highlight,
      createdAt: wrappedAt,
    };
    const memoryId = gw.demoId("memory");
    narrate(gw, table, {
      sessionId: session.id,
      kind: "session",
      body: `${session.title} wrapped. A private recap draft is ready in History.`,
      payload: { recapId, memoryId },
    });
    const planned = Date.parse(session.startsAt);
    const memory: SessionMemory = {
      id: memoryId,
      sessionId: session.id,
      recapId,
      body: highlight,
      selectedLogEntries: [],
      candidateLogEntries: cloneState(table.log.items.filter((entry) => entry.sessionId === session.id)),
      selectedResources: [],
      selectedAttachments: [],
      selectedMedia: [],
      dateOptions: [1, 2, 3].map((weeks, position) => {
        const startsAt = new Date(planned + weeks * WEEK_MS);
        return {
          id: gw.demoId("date-option"),
          startsAt: startsAt.toISOString(),
          label: startsAt.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" }),
          position,
          votes: 0,
          myVote: false,
        };
      }),
      revision: 1,
      editedBy: gw.state.currentProfileId,
      publishedPostId: null,
      publishedAt: null,
      createdAt: wrappedAt,
      updatedAt: wrappedAt,
    };
    gw.memory.sessionMemories.set(session.id, memory);
    await gw.commit((draft) => {
      draft.town.recaps = [recap, ...draft.town.recaps.filter((entry) => entry.id !== recapId)];
    });
    return cloneState(session);
  },
  async loadGameSpaceSessionMemory(gw: DemoContext, spaceId: string, sessionId: string): Promise<SessionMemory> {
    return cloneState(requireMemory(gw, spaceId, sessionId).memory);
  },
  async updateGameSpaceSessionMemory(
    gw: DemoContext,
    spaceId: string,
    sessionId: string,
    changes: SessionMemoryChanges,
  ): Promise<SessionMemory> {
    const { table, memory } = requireMemory(gw, spaceId, sessionId);
    if (changes.expectedRevision !== memory.revision) throw new Error(tableSentences.memoryStale);
    const pick = <T extends { id: string }>(pool: T[], ids: string[] | undefined, current: T[]): T[] =>
      ids === undefined
        ? current
        : ids
            .map((id) => pool.find((entry) => entry.id === id))
            .filter((entry): entry is T => entry !== undefined)
            .map((entry) => cloneState(entry));
    if (changes.body !== undefined) memory.body = changes.body.trim();
    memory.selectedLogEntries = pick(
      memory.candidateLogEntries,
      changes.selectedLogEntryIds,
      memory.selectedLogEntries,
    );
    memory.selectedResources = pick(table.resources, changes.selectedResourceIds, memory.selectedResources);
    memory.selectedAttachments = pick(
      memory.selectedAttachments,
      changes.selectedAttachmentIds,
      memory.selectedAttachments,
    );
    memory.selectedMedia = pick(memory.selectedMedia, changes.selectedMediaAssetIds, memory.selectedMedia);
    memory.revision += 1;
    memory.editedBy = gw.state.currentProfileId;
    memory.updatedAt = gw.iso();
    const highlight = memory.body.slice(0, 300);
    await gw.commit((draft) => {
      const recap = draft.town.recaps.find((entry) => entry.id === memory.recapId);
      if (recap && highlight) recap.highlight = highlight;
    });
    return cloneState(memory);
  },
  async voteGameSpaceSessionDate(
    gw: DemoContext,
    spaceId: string,
    sessionId: string,
    optionId: string,
  ): Promise<SessionMemory> {
    const { memory } = requireMemory(gw, spaceId, sessionId);
    if (!memory.dateOptions.some((option) => option.id === optionId)) throw new Error(tableSentences.dateUnavailable);
    for (const option of memory.dateOptions) {
      if (option.myVote) option.votes = Math.max(0, option.votes - 1);
      option.myVote = option.id === optionId;
      if (option.myVote) option.votes += 1;
    }
    return cloneState(memory);
  },
  async publishGameSpaceSessionMemory(gw: DemoContext, spaceId: string, sessionId: string): Promise<SessionMemory> {
    const { table, memory } = requireMemory(gw, spaceId, sessionId);
    const session = table.sessions.find((entry) => entry.id === sessionId)!;
    if (memory.publishedPostId) return cloneState(memory);
    const body = memory.body.trim();
    if (!body) throw new Error(tableSentences.recapEmpty);
    const material = [...memory.selectedLogEntries, ...memory.selectedResources];
    if (material.some((entry) => entry.visibility !== "public")) throw new Error(tableSentences.privateMaterial);
    const post = demoPost({
      id: gw.demoId("post"),
      authorId: gw.state.currentProfileId,
      body: memory.body,
      kind: "recap",
      recapId: memory.recapId,
      eventId: session.eventId,
      sourceGameSpaceId: table.space.id,
      createdAt: gw.iso(),
    });
    // Marked before the commit, so a publish retried after a failed save does not post twice.
    memory.publishedPostId = post.id;
    memory.publishedAt = post.createdAt;
    narrate(gw, table, {
      sessionId: session.id,
      kind: "memory",
      body: `${session.title} was published to the Town from ${table.space.name}.`,
      payload: { postId: post.id, recapId: memory.recapId },
    });
    await gw.commit((draft) => {
      draft.town.feed.unshift(post);
    });
    return cloneState(memory);
  },
  async startGameSpaceCanary(gw: DemoContext, spaceId: string): Promise<CanaryRun> {
    const table = requireTable(gw, spaceId);
    table.canary ??= {
      id: gw.demoId("canary"),
      spaceId,
      targetSessions: CANARY_TARGET,
      status: "active",
      createdAt: gw.iso(),
      completedAt: null,
      sessions: [],
    };
    return cloneState(table.canary);
  },
  async recordGameSpaceCanarySession(
    gw: DemoContext,
    spaceId: string,
    evidence: Partial<CanaryEvidence> & { sessionId: string },
  ): Promise<CanaryRun> {
    const table = requireTable(gw, spaceId);
    const run = table.canary;
    if (!run) throw new Error(tableSentences.canaryFirst);
    const session = table.sessions.find((entry) => entry.id === evidence.sessionId);
    if (!session || session.state !== "wrapped") throw new Error(tableSentences.wrappedOnly);
    const earlier = run.sessions.find((entry) => entry.sessionId === evidence.sessionId);
    const entry: CanaryEvidence = {
      roomSwitchFailures: 0,
      reconnectFailures: 0,
      externalChatNeeded: false,
      externalDiceBotNeeded: false,
      externalInitiativeNeeded: false,
      contextUnderMinute: false,
      permissionDenials: 0,
      unsafeLinkRejections: 0,
      crashes: 0,
      abandonedCreations: 0,
      notes: "",
      ...cloneState(evidence),
      id: earlier?.id ?? gw.demoId("canary-session"),
      recordedBy: gw.state.currentProfileId,
      recordedAt: gw.iso(),
    };
    run.sessions = [...run.sessions.filter((existing) => existing.sessionId !== evidence.sessionId), entry].sort(
      (a, b) => (a.recordedAt < b.recordedAt ? -1 : a.recordedAt > b.recordedAt ? 1 : 0),
    );
    if (run.sessions.length >= run.targetSessions && run.status !== "completed") {
      run.status = "completed";
      run.completedAt = gw.iso();
    }
    return cloneState(run);
  },
  async rollGameSpaceDice(
    gw: DemoContext,
    spaceId: string,
    expression: string,
    visibility = "public",
    label = "",
  ): Promise<TableLogEntry> {
    const trimmed = (expression ?? "").trim();
    const match = DICE.exec(trimmed);
    const count = match ? Number(match[1]) : 0;
    const sides = match ? Number(match[2]) : 0;
    // The pattern lets "0d6" and "1d0" through; a roll needs at least one die of at least one side.
    if (!match || count < 1 || sides < 1) throw new Error(tableSentences.roll);
    const modifier = match[3] ? Number(match[3]) : 0;
    const results = Array.from({ length: count }, () => Math.floor(gw.random() * sides) + 1);
    const total = results.reduce((sum, die) => sum + die, modifier);
    const named = (label ?? "").trim();
    const posted = await gw.postGameSpaceLog(spaceId, {
      body: `${named ? `${named}: ` : ""}${expression} → ${total}`,
      kind: "message",
      visibility,
    });
    const entry: TableLogEntry = {
      ...posted,
      kind: "roll",
      payload: { expression: trimmed, results, modifier, total },
    };
    requireTable(gw, spaceId).log.items[0] = entry;
    return cloneState(entry);
  },
  async runGameSpaceCommand(
    gw: DemoContext,
    spaceId: string,
    command: string,
    argument = "",
    visibility = "public",
  ): Promise<TableLogEntry> {
    const table = requireTable(gw, spaceId);
    const note = (argument ?? "").trim();
    const extra: Record<string, unknown> = {};
    let kind = "system";
    let body: string;
    switch (command) {
      case "scene":
        if (!note) throw new Error(tableSentences.sceneTitle);
        table.space.currentScene = note;
        table.space.state = "gathering";
        kind = "scene";
        body = `Scene: ${note}`;
        break;
      case "choose": {
        const choices = (argument ?? "")
          .split("|")
          .map((part) => part.trim())
          .filter(Boolean);
        if (choices.length < 2 || choices.length > 12) throw new Error(tableSentences.choices);
        const selected = choices[Math.min(choices.length - 1, Math.floor(gw.random() * choices.length))];
        Object.assign(extra, { choices, selected });
        kind = "decision";
        body = `Virorevadav chose: ${selected}`;
        break;
      }
      case "coin": {
        const side = gw.random() < 0.5 ? "Heads" : "Tails";
        extra.selected = side;
        body = `Coin: ${side}`;
        break;
      }
      case "remind":
        if (!note) throw new Error(tableSentences.reminder);
        body = `Reminder: ${note}`;
        break;
      default:
        if (command === "recap") kind = "decision";
        body = `Recap note: ${note || "Capture the important decisions and what happens next."}`;
    }
    const entry = narrate(gw, table, {
      sessionId: liveSessionId(gw, table),
      kind,
      visibility,
      body,
      payload: { command, argument, ...extra },
    });
    table.space.updatedAt = entry.createdAt;
    return cloneState(entry);
  },
  async startGameSpaceInitiative(gw: DemoContext, spaceId: string, label: string): Promise<InitiativeTracker> {
    const table = requireTable(gw, spaceId);
    table.initiative = {
      id: gw.demoId("initiative"),
      label: (label ?? "").trim(),
      roundNumber: 1,
      currentPosition: 0,
      active: true,
      entries: [],
    };
    table.space.state = "live";
    return cloneState(table.initiative);
  },
  async addGameSpaceInitiativeEntry(
    gw: DemoContext,
    spaceId: string,
    input: InitiativeEntryInput,
  ): Promise<InitiativeTracker> {
    const tracker = requireTable(gw, spaceId).initiative;
    if (!tracker) throw new Error(tableSentences.initiativeFirst);
    tracker.entries.push({
      id: gw.demoId("initiative-entry"),
      ownerUserId: input.ownerUserId,
      name: (input.name ?? "").trim(),
      score: input.score,
      position: 0,
      hidden: input.hidden ?? false,
      current: false,
    });
    // A stable sort: equal scores keep their order. The turn stays a position, so an entry sorted in
    // above it hands the turn to another entry.
    tracker.entries = tracker.entries
      .map((entry, index) => ({ entry, index }))
      .sort((a, b) => b.entry.score - a.entry.score || a.index - b.index)
      .map(({ entry }) => entry);
    renumberInitiative(gw, tracker);
    return cloneState(tracker);
  },
  async advanceGameSpaceInitiative(gw: DemoContext, spaceId: string): Promise<InitiativeTracker> {
    const tracker = requireTable(gw, spaceId).initiative;
    if (!tracker || tracker.entries.length === 0) throw new Error(tableSentences.initiativeEmpty);
    tracker.currentPosition += 1;
    if (tracker.currentPosition >= tracker.entries.length) {
      tracker.currentPosition = 0;
      tracker.roundNumber += 1;
    }
    renumberInitiative(gw, tracker);
    return cloneState(tracker);
  },
  // ---- the tabletop: one board per persona, Town and table ----------------------------------------------
  getTabletop(gw: DemoContext, townId: string, spaceId: string): Promise<TabletopBoard> {
    return gw.tabletop.get(tableScope(gw, townId, spaceId));
  },
  changeTabletop(
    gw: DemoContext,
    townId: string,
    spaceId: string,
    operation: TabletopOperation,
  ): Promise<TabletopBoard> {
    return gw.tabletop.change(tableScope(gw, townId, spaceId), operation);
  },
  uploadTabletopImage(gw: DemoContext, townId: string, spaceId: string, file: File): Promise<TabletopAsset> {
    return gw.tabletop.upload(tableScope(gw, townId, spaceId), file);
  },
  loadTabletopImage(gw: DemoContext, townId: string, spaceId: string, assetId: string): Promise<Blob> {
    return gw.tabletop.image(tableScope(gw, townId, spaceId), assetId);
  },
  listTabletopImages(gw: DemoContext, townId: string, spaceId: string): Promise<TabletopAsset[]> {
    return gw.tabletop.assets(tableScope(gw, townId, spaceId));
  },
  removeTabletopImage(gw: DemoContext, townId: string, spaceId: string, assetId: string): Promise<void> {
    return gw.tabletop.remove(tableScope(gw, townId, spaceId), assetId);
  },
  exportTabletop(gw: DemoContext, townId: string, spaceId: string): Promise<Blob> {
    return gw.tabletop.export(tableScope(gw, townId, spaceId));
  },
} satisfies FamilyTable<TablesGateway, DemoContext>;
