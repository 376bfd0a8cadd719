// The signed-in gateway's campaign tables: seats, the table log with dice and Virorevadav, handouts,
// sessions and their memory, the canary run, initiative, and the shared tabletop board.

import { apiPath } from "../../../community/api";
import { randomUuid } from "../../../kit/uuid";
import {
  type CanaryEvidence,
  mapCampaignTable,
  mapCanaryRun,
  mapGameSpace,
  mapInitiativeTracker,
  mapSessionMemory,
  mapTableLogEntry,
  mapTableLogPage,
  mapTableMember,
  mapTableResource,
  mapTableSession,
  type TabletopBoard,
  type TabletopAsset,
  type TabletopOperation,
  type Wire,
} from "../../../community/records";
import type {
  CampaignTableChanges,
  CampaignTableInput,
  InitiativeEntryInput,
  SessionMemoryChanges,
  TableLogInput,
  TableMemberChanges,
  TableResourceInput,
  TableSessionInput,
  UploadOptions,
  TablesGateway,
} from "../../interface";
import { currentTown, form, query, refuse, send, townChange, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

export const TABLE_LOG_PAGE = 50;
export const DEFAULT_SEAT_LIMIT = 8;
export const DEFAULT_SESSION_MINUTES = 180;
export const DEFAULT_WRAP_HIGHLIGHT = "The party wrapped up together.";
export const TABLE_TOWN_CHANGED = "Town changed. Reopen this Table.";

/** The current Town's tables; an empty list without a Town or on any failure but authentication. */
export async function listGameSpaces(gw: CommunityContext, includeArchived = false) {
  const town = gw.townId;
  if (town === null) return [];
  const path =
    apiPath`/towns/${town}/game-spaces` + query([["include_archived", includeArchived ? "true" : undefined]]);
  const answer = await gw.api.optionalRequest<Wire[]>(path, []);
  return (answer ?? []).map(mapGameSpace);
}

const spacePath = (town: string, spaceId: string) => apiPath`/towns/${town}/game-spaces/${spaceId}`;

/** The table's path in the current Town, or the operation's refusal without one. */
function table(gw: CommunityContext, spaceId: string, sentence: string): string {
  return spacePath(currentTown(gw, sentence), spaceId);
}

const sessionPath = (gw: CommunityContext, spaceId: string, sessionId: string, sentence: string) =>
  `${table(gw, spaceId, sentence)}${apiPath`/sessions/${sessionId}`}`;

// ---- tables, seats, log and handouts ------------------------------------------------------------------------------

export async function getCampaignTable(gw: CommunityContext, spaceId: string) {
  return mapCampaignTable(
    await send<Wire>(gw, "GET", table(gw, spaceId, "Open a Town before opening a Campaign Table")),
  );
}

export async function createCampaignTable(gw: CommunityContext, input: CampaignTableInput) {
  const town = currentTown(gw, "Open a Town before creating a Campaign Table");
  const answer = await send<Wire>(gw, "POST", apiPath`/towns/${town}/game-spaces`, {
    name: input.name,
    voice_room_id: input.voiceRoomId,
    kind: "campaign",
    description: input.description ?? "",
    game_system: input.gameSystem ?? "",
    seat_limit: input.seatLimit ?? DEFAULT_SEAT_LIMIT,
    external_vtt_label: input.externalVttLabel ?? "",
    external_vtt_url: input.externalVttUrl ?? "",
  });
  return mapCampaignTable(answer);
}

/** Sends only the changes given. */
export async function updateCampaignTable(gw: CommunityContext, spaceId: string, changes: CampaignTableChanges) {
  const path = table(gw, spaceId, "Open a Town before changing a Campaign Table");
  const answer = await send<Wire>(gw, "PATCH", path, {
    name: changes.name,
    voice_room_id: changes.voiceRoomId,
    description: changes.description,
    game_system: changes.gameSystem,
    seat_limit: changes.seatLimit,
    external_vtt_label: changes.externalVttLabel,
    external_vtt_url: changes.externalVttUrl,
    state: changes.state,
    current_scene: changes.currentScene,
  });
  return mapCampaignTable(answer);
}

export async function archiveGameSpace(gw: CommunityContext, spaceId: string): Promise<void> {
  return townChange(gw, "POST", (town) => `${spacePath(town, spaceId)}/archive`, undefined, "none");
}

export async function joinGameSpace(gw: CommunityContext, spaceId: string) {
  const answer = await send<Wire[]>(gw, "POST", `${table(gw, spaceId, "Open a Town before taking a seat")}/members/me`);
  return answer.map(mapTableMember);
}

/** The member's id travels in the body as well as in the path. */
export async function updateGameSpaceMember(
  gw: CommunityContext,
  spaceId: string,
  userId: string,
  changes: TableMemberChanges,
) {
  const path = `${table(gw, spaceId, "Open a Town before changing a Table member")}${apiPath`/members/${userId}`}`;
  const answer = await send<Wire[]>(gw, "PUT", path, {
    user_id: userId,
    role: changes.role,
    character_name: changes.characterName,
    character_summary: changes.characterSummary,
  });
  return answer.map(mapTableMember);
}

export async function loadGameSpaceLog(gw: CommunityContext, spaceId: string, before?: string) {
  const path = `${table(gw, spaceId, "Open a Town before loading its Table log")}/log`;
  return mapTableLogPage(
    await send<Wire>(
      gw,
      "GET",
      path +
        query([
          ["limit", String(TABLE_LOG_PAGE)],
          ["before", before],
        ]),
    ),
  );
}

/** A log entry with a new `client_nonce` on every call. */
export async function postGameSpaceLog(gw: CommunityContext, spaceId: string, entry: TableLogInput) {
  const path = `${table(gw, spaceId, "Open a Town before writing to its Table log")}/log`;
  const answer = await send<Wire>(gw, "POST", path, {
    body: entry.body,
    kind: entry.kind ?? "message",
    visibility: entry.visibility ?? "public",
    client_nonce: randomUuid(),
  });
  return mapTableLogEntry(answer);
}

export async function setGameSpaceRead(gw: CommunityContext, spaceId: string, readAt: string): Promise<void> {
  return townChange(gw, "PUT", (town) => `${spacePath(town, spaceId)}/read`, { read_at: readAt }, "none");
}

export async function addGameSpaceResource(gw: CommunityContext, spaceId: string, resource: TableResourceInput) {
  const path = `${table(gw, spaceId, "Open a Town before adding a handout")}/resources`;
  const answer = await send<Wire>(gw, "POST", path, {
    kind: resource.kind,
    label: resource.label,
    url: resource.url ?? "",
    body: resource.body ?? "",
    visibility: resource.visibility ?? "public",
  });
  return mapTableResource(answer);
}

export async function deleteGameSpaceResource(
  gw: CommunityContext,
  spaceId: string,
  resourceId: string,
): Promise<void> {
  return townChange(
    gw,
    "DELETE",
    (town) => `${spacePath(town, spaceId)}${apiPath`/resources/${resourceId}`}`,
    undefined,
    "none",
  );
}

/** A roll with a new bare UUID as its key; the service answers the roll's log entry under `log_entry`. */
export async function rollGameSpaceDice(
  gw: CommunityContext,
  spaceId: string,
  expression: string,
  visibility = "public",
  label = "",
) {
  const path = `${table(gw, spaceId, "Open a Town before rolling at its Table")}/rolls`;
  const answer = await send<Wire>(gw, "POST", path, { expression, label, visibility, idempotency_key: randomUuid() });
  return mapTableLogEntry(answer.log_entry);
}

export async function runGameSpaceCommand(
  gw: CommunityContext,
  spaceId: string,
  command: string,
  argument = "",
  visibility = "public",
) {
  const path = `${table(gw, spaceId, "Open a Town before using Virorevadav")}/virorevadav/commands`;
  const answer = await send<Wire>(gw, "POST", path, { command, argument, visibility, idempotency_key: randomUuid() });
  return mapTableLogEntry(answer);
}

// ---- sessions, memory, canary and initiative ------------------------------------------------------------------------

export async function createGameSpaceSession(gw: CommunityContext, spaceId: string, session: TableSessionInput) {
  const path = `${table(gw, spaceId, "Open a Town before scheduling its Table")}/sessions`;
  const answer = await send<Wire>(gw, "POST", path, {
    title: session.title,
    description: session.description,
    starts_at: session.startsAt,
    duration_minutes: session.durationMinutes ?? DEFAULT_SESSION_MINUTES,
  });
  return mapTableSession(answer);
}

export async function rsvpGameSpaceSession(gw: CommunityContext, spaceId: string, sessionId: string, response: string) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before responding")}/rsvp`;
  return mapTableSession(await send<Wire>(gw, "PUT", path, { response }));
}

export async function startGameSpaceSession(gw: CommunityContext, spaceId: string, sessionId: string) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before starting a session")}/start`;
  return mapTableSession(await send<Wire>(gw, "POST", path));
}

export async function wrapGameSpaceSession(
  gw: CommunityContext,
  spaceId: string,
  sessionId: string,
  highlight = DEFAULT_WRAP_HIGHLIGHT,
) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before wrapping a session")}/wrap`;
  return mapTableSession(await send<Wire>(gw, "POST", path, { highlight }));
}

export async function loadGameSpaceSessionMemory(gw: CommunityContext, spaceId: string, sessionId: string) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before loading session memory")}/memory`;
  return mapSessionMemory(await send<Wire>(gw, "GET", path));
}

export async function updateGameSpaceSessionMemory(
  gw: CommunityContext,
  spaceId: string,
  sessionId: string,
  changes: SessionMemoryChanges,
) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before changing session memory")}/memory`;
  const answer = await send<Wire>(gw, "PUT", path, {
    body: changes.body,
    selected_log_entry_ids: changes.selectedLogEntryIds,
    selected_resource_ids: changes.selectedResourceIds,
    selected_attachment_ids: changes.selectedAttachmentIds ?? [],
    selected_media_asset_ids: changes.selectedMediaAssetIds ?? [],
    expected_revision: changes.expectedRevision,
  });
  return mapSessionMemory(answer);
}

export async function voteGameSpaceSessionDate(
  gw: CommunityContext,
  spaceId: string,
  sessionId: string,
  optionId: string,
) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before voting on a session date")}/memory/date-vote`;
  return mapSessionMemory(await send<Wire>(gw, "PUT", path, { option_id: optionId }));
}

/** The published memory becomes a post of the Town's feed: the snapshot is refreshed before answering. */
export async function publishGameSpaceSessionMemory(gw: CommunityContext, spaceId: string, sessionId: string) {
  const path = `${sessionPath(gw, spaceId, sessionId, "Open a Town before publishing session memory")}/memory/publish`;
  const answer = await send<Wire>(gw, "POST", path);
  await gw.refresh();
  return mapSessionMemory(answer);
}

export async function startGameSpaceCanary(gw: CommunityContext, spaceId: string) {
  return mapCanaryRun(
    await send<Wire>(gw, "POST", `${table(gw, spaceId, "Open a Town before starting its canary")}/canary`),
  );
}

export async function recordGameSpaceCanarySession(
  gw: CommunityContext,
  spaceId: string,
  evidence: Partial<CanaryEvidence> & { sessionId: string },
) {
  const path = `${table(gw, spaceId, "Open a Town before recording canary evidence")}/canary/session`;
  const answer = await send<Wire>(gw, "PUT", path, {
    session_id: evidence.sessionId,
    join_latency_ms: evidence.joinLatencyMs,
    room_switch_failures: evidence.roomSwitchFailures,
    reconnect_failures: evidence.reconnectFailures,
    external_chat_needed: evidence.externalChatNeeded,
    external_dice_bot_needed: evidence.externalDiceBotNeeded,
    external_initiative_needed: evidence.externalInitiativeNeeded,
    context_under_minute: evidence.contextUnderMinute,
    permission_denials: evidence.permissionDenials,
    unsafe_link_rejections: evidence.unsafeLinkRejections,
    crashes: evidence.crashes,
    abandoned_creations: evidence.abandonedCreations,
    notes: evidence.notes,
  });
  return mapCanaryRun(answer);
}

export async function startGameSpaceInitiative(gw: CommunityContext, spaceId: string, label: string) {
  const path = `${table(gw, spaceId, "Open a Town before starting initiative")}/initiative`;
  return mapInitiativeTracker(await send<Wire>(gw, "POST", path, { label }));
}

export async function addGameSpaceInitiativeEntry(gw: CommunityContext, spaceId: string, entry: InitiativeEntryInput) {
  const path = `${table(gw, spaceId, "Open a Town before changing initiative")}/initiative/entries`;
  const answer = await send<Wire>(gw, "POST", path, {
    name: entry.name,
    score: entry.score,
    owner_user_id: entry.ownerUserId,
    hidden: entry.hidden ?? false,
  });
  return mapInitiativeTracker(answer);
}

export async function advanceGameSpaceInitiative(gw: CommunityContext, spaceId: string) {
  const path = `${table(gw, spaceId, "Open a Town before advancing initiative")}/initiative/advance`;
  return mapInitiativeTracker(await send<Wire>(gw, "POST", path));
}

// ---- the tabletop (board records pass through unmapped) --------------------------------------------------------------

/**
 * The board's path, built only for the current Town: a table left open across a Town switch cannot act on
 * the new Town's board.
 */
export function tabletopPath(gw: CommunityContext, townId: string, spaceId: string): string {
  if (gw.townId === null || townId !== gw.townId) refuse(TABLE_TOWN_CHANGED);
  return apiPath`/towns/${townId}/game-spaces/${spaceId}/tabletop`;
}

export async function getTabletop(gw: CommunityContext, townId: string, spaceId: string): Promise<TabletopBoard> {
  return send<TabletopBoard>(gw, "GET", tabletopPath(gw, townId, spaceId));
}

export async function changeTabletop(
  gw: CommunityContext,
  townId: string,
  spaceId: string,
  operation: TabletopOperation,
): Promise<TabletopBoard> {
  return send<TabletopBoard>(gw, "POST", `${tabletopPath(gw, townId, spaceId)}/operations`, operation);
}

/** Always through the progress upload, with or without options. */
export async function uploadTabletopImage(
  gw: CommunityContext,
  townId: string,
  spaceId: string,
  file: File,
  options: UploadOptions = {},
): Promise<TabletopAsset> {
  const path = `${tabletopPath(gw, townId, spaceId)}/assets`;
  return gw.api.upload<TabletopAsset>(path, form([["file", file]]), {
    signal: options.signal,
    onProgress: options.onProgress,
  });
}

export async function listTabletopImages(
  gw: CommunityContext,
  townId: string,
  spaceId: string,
): Promise<TabletopAsset[]> {
  return send<TabletopAsset[]>(gw, "GET", `${tabletopPath(gw, townId, spaceId)}/assets`);
}

export async function loadTabletopImage(
  gw: CommunityContext,
  townId: string,
  spaceId: string,
  assetId: string,
): Promise<Blob> {
  return gw.api.blobRequest(`${tabletopPath(gw, townId, spaceId)}${apiPath`/assets/${assetId}`}`);
}

export async function removeTabletopImage(
  gw: CommunityContext,
  townId: string,
  spaceId: string,
  assetId: string,
): Promise<void> {
  await send(gw, "DELETE", `${tabletopPath(gw, townId, spaceId)}${apiPath`/assets/${assetId}`}`);
}

export async function exportTabletop(gw: CommunityContext, townId: string, spaceId: string): Promise<Blob> {
  return gw.api.blobRequest(`${tabletopPath(gw, townId, spaceId)}/export`);
}

/** The family as the gateway installs it. */
export const tablesOperations = {
  listGameSpaces,
  getCampaignTable,
  createCampaignTable,
  updateCampaignTable,
  archiveGameSpace,
  joinGameSpace,
  updateGameSpaceMember,
  loadGameSpaceLog,
  postGameSpaceLog,
  setGameSpaceRead,
  addGameSpaceResource,
  deleteGameSpaceResource,
  rollGameSpaceDice,
  runGameSpaceCommand,
  createGameSpaceSession,
  rsvpGameSpaceSession,
  startGameSpaceSession,
  wrapGameSpaceSession,
  loadGameSpaceSessionMemory,
  updateGameSpaceSessionMemory,
  voteGameSpaceSessionDate,
  publishGameSpaceSessionMemory,
  startGameSpaceCanary,
  recordGameSpaceCanarySession,
  startGameSpaceInitiative,
  addGameSpaceInitiativeEntry,
  advanceGameSpaceInitiative,
  getTabletop,
  changeTabletop,
  uploadTabletopImage,
  listTabletopImages,
  loadTabletopImage,
  removeTabletopImage,
  exportTabletop,
} satisfies OperationsOf<TablesGateway>;
