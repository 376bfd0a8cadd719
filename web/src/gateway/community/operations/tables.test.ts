// Campaign tables and the tabletop against the fake service.
import { describe, expect, it } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow, type RowContext } from "../../../../tests/gateway/operationTable";
import { CommunityRequestError } from "../../../community/errors";
import type { TableLogEntry, TableSession } from "../../../community/records";

const T = TOWNS.ember;
const S = "space-ember-table";
const open = (sentence: string) => ({ fails: `Open a Town before ${sentence}` });
const skips = { answers: undefined };
const townChanged = { fails: "Town changed. Reopen this Table." };
const uuid = expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
const base = (seg: (fixture: string) => string) => `/towns/${T}/game-spaces/${seg(S)}`;

let sessionId = "";
const scheduled = async ({ gw }: RowContext) => {
  sessionId = (
    await gw.createGameSpaceSession(S, { title: "Session one", description: "", startsAt: "2026-06-12T18:00:00.000Z" })
  ).id;
};
const sessionBase = (seg: (fixture: string) => string) => `${base(seg)}/sessions/${seg(sessionId)}`;
const createScene = {
  kind: "create_scene" as const,
  sceneId: "scene-1",
  value: { name: "Crypt" },
  nonce: "nonce-1",
  expectedRevision: 0,
};

const rows: OperationRow[] = [
  {
    name: "listGameSpaces with archived tables",
    call: (gw) => gw.listGameSpaces(true),
    request: { method: "GET", path: () => `/towns/${T}/game-spaces`, query: "?include_archived=true" },
    noTown: { answers: [] },
    after: "none",
    check: (spaces) => expect(spaces).toMatchObject([{ id: S, name: "Ashfall campaign" }]),
  },
  {
    name: "getCampaignTable",
    call: (gw, id) => gw.getCampaignTable(id(S)),
    request: { method: "GET", path: base },
    noTown: open("opening a Campaign Table"),
    after: "none",
    check: (table) => expect(table).toMatchObject({ tabletopEnabled: true, space: { id: S } }),
  },
  {
    name: "createCampaignTable with only a name and a voice room",
    call: (gw) => gw.createCampaignTable({ name: "Crypt crawl", voiceRoomId: "room-ember-game" }),
    request: {
      method: "POST",
      path: () => `/towns/${T}/game-spaces`,
      body: {
        name: "Crypt crawl",
        voice_room_id: "room-ember-game",
        kind: "campaign",
        description: "",
        game_system: "",
        seat_limit: 8,
        external_vtt_label: "",
        external_vtt_url: "",
      },
    },
    noTown: open("creating a Campaign Table"),
    after: "none",
    check: (table) => expect(table).toMatchObject({ space: { name: "Crypt crawl", seatLimit: 8 } }),
  },
  {
    name: "updateCampaignTable with only a state",
    call: (gw, id) => gw.updateCampaignTable(id(S), { state: "paused" }),
    request: { method: "PATCH", path: base, body: { state: "paused" } },
    noTown: open("changing a Campaign Table"),
    after: "none",
  },
  {
    name: "archiveGameSpace",
    call: (gw, id) => gw.archiveGameSpace(id(S)),
    request: { method: "POST", path: (seg) => `${base(seg)}/archive` },
    noTown: skips,
    after: "none",
  },
  {
    name: "joinGameSpace",
    call: (gw, id) => gw.joinGameSpace(id(S)),
    request: { method: "POST", path: (seg) => `${base(seg)}/members/me` },
    noTown: open("taking a seat"),
    after: "none",
    check: (members) => expect(members).toMatchObject([{ userId: "u-owner", role: "player" }]),
  },
  {
    name: "updateGameSpaceMember sends the member's id in the body too",
    setup: async ({ gw }) => void (await gw.joinGameSpace(S)),
    call: (gw, id) =>
      gw.updateGameSpaceMember(id(S), id("u-owner"), { role: "gm", characterName: "Ilsa", characterSummary: "Cleric" }),
    request: {
      method: "PUT",
      path: (seg) => `${base(seg)}/members/${seg("u-owner")}`,
      body: { user_id: "u-owner", role: "gm", character_name: "Ilsa", character_summary: "Cleric" },
    },
    noTown: open("changing a Table member"),
    after: "none",
    check: (members) => expect(members).toMatchObject([{ role: "gm", characterName: "Ilsa" }]),
  },
  {
    name: "loadGameSpaceLog",
    call: (gw, id) => gw.loadGameSpaceLog(id(S)),
    request: { method: "GET", path: (seg) => `${base(seg)}/log`, query: "?limit=50" },
    noTown: open("loading its Table log"),
    after: "none",
  },
  {
    name: "postGameSpaceLog with the defaults",
    call: (gw, id) => gw.postGameSpaceLog(id(S), { body: "The door creaks" }),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/log`,
      body: { body: "The door creaks", kind: "message", visibility: "public", client_nonce: uuid },
    },
    noTown: open("writing to its Table log"),
    after: "none",
  },
  {
    name: "setGameSpaceRead",
    call: (gw, id) => gw.setGameSpaceRead(id(S), "2026-06-10T18:00:00.000Z"),
    request: { method: "PUT", path: (seg) => `${base(seg)}/read`, body: { read_at: "2026-06-10T18:00:00.000Z" } },
    noTown: skips,
    after: "none",
  },
  {
    name: "addGameSpaceResource with the defaults",
    call: (gw, id) => gw.addGameSpaceResource(id(S), { kind: "note", label: "Map key" }),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/resources`,
      body: { kind: "note", label: "Map key", url: "", body: "", visibility: "public" },
    },
    noTown: open("adding a handout"),
    after: "none",
  },
  {
    name: "deleteGameSpaceResource",
    call: (gw, id) => gw.deleteGameSpaceResource(id(S), id("resource-1")),
    request: { method: "DELETE", path: (seg) => `${base(seg)}/resources/${seg("resource-1")}` },
    noTown: skips,
    after: "none",
  },
  {
    name: "rollGameSpaceDice answers the entry under log_entry",
    call: (gw, id) => gw.rollGameSpaceDice(id(S), "1d20+2"),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/rolls`,
      body: { expression: "1d20+2", label: "", visibility: "public", idempotency_key: uuid },
    },
    noTown: open("rolling at its Table"),
    after: "none",
    check: (entry) => expect(entry).toMatchObject({ kind: "roll", body: "1d20+2" }),
  },
  {
    name: "runGameSpaceCommand",
    call: (gw, id) => gw.runGameSpaceCommand(id(S), "coin"),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/virorevadav/commands`,
      body: { command: "coin", argument: "", visibility: "public", idempotency_key: uuid },
    },
    noTown: open("using Virorevadav"),
    after: "none",
  },
  {
    name: "createGameSpaceSession with the default length",
    call: (gw, id) =>
      gw.createGameSpaceSession(id(S), { title: "Session one", description: "", startsAt: "2026-06-12T18:00:00.000Z" }),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/sessions`,
      body: { title: "Session one", description: "", starts_at: "2026-06-12T18:00:00.000Z", duration_minutes: 180 },
    },
    noTown: open("scheduling its Table"),
    after: "none",
  },
  {
    name: "rsvpGameSpaceSession",
    setup: scheduled,
    call: (gw, id) => gw.rsvpGameSpaceSession(id(S), id(sessionId), "going"),
    request: { method: "PUT", path: (seg) => `${sessionBase(seg)}/rsvp`, body: { response: "going" } },
    noTown: open("responding"),
    after: "none",
    check: (session) => expect((session as TableSession).going).toEqual(["u-owner"]),
  },
  {
    name: "startGameSpaceSession",
    setup: scheduled,
    call: (gw, id) => gw.startGameSpaceSession(id(S), id(sessionId)),
    request: { method: "POST", path: (seg) => `${sessionBase(seg)}/start` },
    noTown: open("starting a session"),
    after: "none",
  },
  {
    name: "wrapGameSpaceSession with the default highlight",
    setup: scheduled,
    call: (gw, id) => gw.wrapGameSpaceSession(id(S), id(sessionId)),
    request: {
      method: "POST",
      path: (seg) => `${sessionBase(seg)}/wrap`,
      body: { highlight: "The party wrapped up together." },
    },
    noTown: open("wrapping a session"),
    after: "none",
  },
  {
    name: "loadGameSpaceSessionMemory",
    setup: scheduled,
    call: (gw, id) => gw.loadGameSpaceSessionMemory(id(S), id(sessionId)),
    request: { method: "GET", path: (seg) => `${sessionBase(seg)}/memory` },
    noTown: open("loading session memory"),
    after: "none",
  },
  {
    name: "updateGameSpaceSessionMemory with the default lists",
    setup: scheduled,
    call: (gw, id) =>
      gw.updateGameSpaceSessionMemory(id(S), id(sessionId), {
        body: "We won",
        selectedLogEntryIds: ["log-1"],
        selectedResourceIds: [],
        expectedRevision: 1,
      }),
    request: {
      method: "PUT",
      path: (seg) => `${sessionBase(seg)}/memory`,
      body: {
        body: "We won",
        selected_log_entry_ids: ["log-1"],
        selected_resource_ids: [],
        selected_attachment_ids: [],
        selected_media_asset_ids: [],
        expected_revision: 1,
      },
    },
    noTown: open("changing session memory"),
    after: "none",
    check: (memory) => expect(memory).toMatchObject({ body: "We won", revision: 2 }),
  },
  {
    name: "voteGameSpaceSessionDate",
    setup: scheduled,
    call: (gw, id) => gw.voteGameSpaceSessionDate(id(S), id(sessionId), "date-1"),
    request: { method: "PUT", path: (seg) => `${sessionBase(seg)}/memory/date-vote`, body: { option_id: "date-1" } },
    noTown: open("voting on a session date"),
    after: "none",
  },
  {
    name: "publishGameSpaceSessionMemory refreshes the feed",
    setup: scheduled,
    call: (gw, id) => gw.publishGameSpaceSessionMemory(id(S), id(sessionId)),
    request: { method: "POST", path: (seg) => `${sessionBase(seg)}/memory/publish` },
    noTown: open("publishing session memory"),
    after: "refresh",
    check: (memory, state) =>
      expect(state.town.feed[0].id).toBe((memory as { publishedPostId: string }).publishedPostId),
  },
  {
    name: "startGameSpaceCanary",
    call: (gw, id) => gw.startGameSpaceCanary(id(S)),
    request: { method: "POST", path: (seg) => `${base(seg)}/canary` },
    noTown: open("starting its canary"),
    after: "none",
  },
  {
    name: "recordGameSpaceCanarySession",
    call: (gw, id) =>
      gw.recordGameSpaceCanarySession(id(S), {
        sessionId: "session-1",
        joinLatencyMs: 900,
        roomSwitchFailures: 0,
        reconnectFailures: 1,
        externalChatNeeded: false,
        externalDiceBotNeeded: false,
        externalInitiativeNeeded: true,
        contextUnderMinute: true,
        permissionDenials: 0,
        unsafeLinkRejections: 0,
        crashes: 0,
        abandonedCreations: 0,
        notes: "",
      }),
    request: {
      method: "PUT",
      path: (seg) => `${base(seg)}/canary/session`,
      body: {
        session_id: "session-1",
        join_latency_ms: 900,
        room_switch_failures: 0,
        reconnect_failures: 1,
        external_chat_needed: false,
        external_dice_bot_needed: false,
        external_initiative_needed: true,
        context_under_minute: true,
        permission_denials: 0,
        unsafe_link_rejections: 0,
        crashes: 0,
        abandoned_creations: 0,
        notes: "",
      },
    },
    noTown: open("recording canary evidence"),
    after: "none",
  },
  {
    name: "startGameSpaceInitiative",
    call: (gw, id) => gw.startGameSpaceInitiative(id(S), "Ambush"),
    request: { method: "POST", path: (seg) => `${base(seg)}/initiative`, body: { label: "Ambush" } },
    noTown: open("starting initiative"),
    after: "none",
  },
  {
    name: "addGameSpaceInitiativeEntry, shown by default",
    call: (gw, id) => gw.addGameSpaceInitiativeEntry(id(S), { name: "Ghoul", score: 14, ownerUserId: "u-owner" }),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/initiative/entries`,
      body: { name: "Ghoul", score: 14, owner_user_id: "u-owner", hidden: false },
    },
    noTown: open("changing initiative"),
    after: "none",
  },
  {
    name: "advanceGameSpaceInitiative",
    call: (gw, id) => gw.advanceGameSpaceInitiative(id(S)),
    request: { method: "POST", path: (seg) => `${base(seg)}/initiative/advance` },
    noTown: open("advancing initiative"),
    after: "none",
  },
  {
    name: "getTabletop",
    call: (gw, id) => gw.getTabletop(T, id(S)),
    request: { method: "GET", path: (seg) => `${base(seg)}/tabletop` },
    noTown: townChanged,
    after: "none",
    check: (board) =>
      expect(board).toEqual({ revision: 0, activeSceneId: null, scenes: [], canManage: true, readOnly: false }),
  },
  {
    name: "changeTabletop posts the operation unchanged",
    call: (gw, id) => gw.changeTabletop(T, id(S), createScene),
    request: { method: "POST", path: (seg) => `${base(seg)}/tabletop/operations`, body: createScene },
    noTown: townChanged,
    after: "none",
    check: (board) => expect(board).toMatchObject({ revision: 1, scenes: [{ id: "scene-1", name: "Crypt" }] }),
  },
  {
    name: "uploadTabletopImage",
    call: (gw, id) => gw.uploadTabletopImage(T, id(S), new File(["png"], "map.png", { type: "image/png" })),
    request: {
      method: "POST",
      path: (seg) => `${base(seg)}/tabletop/assets`,
      headers: { "content-type": expect.stringContaining("multipart/form-data") },
    },
    noTown: townChanged,
    after: "none",
    check: (image) => expect(image).toMatchObject({ width: 64, height: 64, sizeBytes: 3 }),
  },
  {
    name: "listTabletopImages",
    call: (gw, id) => gw.listTabletopImages(T, id(S)),
    request: { method: "GET", path: (seg) => `${base(seg)}/tabletop/assets` },
    noTown: townChanged,
    after: "none",
  },
  {
    name: "loadTabletopImage",
    call: (gw, id) => gw.loadTabletopImage(T, id(S), id("image-1")),
    request: { method: "GET", path: (seg) => `${base(seg)}/tabletop/assets/${seg("image-1")}` },
    noTown: townChanged,
    after: "none",
  },
  {
    name: "removeTabletopImage",
    call: (gw, id) => gw.removeTabletopImage(T, id(S), id("image-1")),
    request: { method: "DELETE", path: (seg) => `${base(seg)}/tabletop/assets/${seg("image-1")}` },
    noTown: townChanged,
    after: "none",
  },
  {
    name: "exportTabletop",
    call: (gw, id) => gw.exportTabletop(T, id(S)),
    request: { method: "GET", path: (seg) => `${base(seg)}/tabletop/export` },
    noTown: townChanged,
    after: "none",
    check: async (blob) => expect(JSON.parse(await (blob as Blob).text())).toHaveProperty("board"),
  },
];

describe("campaign table operations", () => {
  runOperationTable(rows);
});

describe("campaign table details", () => {
  const fake = useFakeService();

  it("another Town's tabletop, or a Town id holding a slash, sends nothing", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.log.length = 0;
    for (const town of [TOWNS.lantern, `${T}/../${TOWNS.lantern}`]) {
      await expect(gateway.getTabletop(town, S)).rejects.toThrow("Town changed. Reopen this Table.");
      await expect(gateway.changeTabletop(town, S, createScene)).rejects.toThrow("Town changed. Reopen this Table.");
    }
    expect(fake.service.log).toEqual([]);
  });

  it("a stale board change keeps the service's 409", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    await gateway.changeTabletop(T, S, createScene);
    const error = await gateway.changeTabletop(T, S, { ...createScene, nonce: "nonce-2" }).catch((reason) => reason);
    expect(error).toBeInstanceOf(CommunityRequestError);
    expect(error).toMatchObject({ status: 409, kind: "validation", message: "Board changed. Review and retry." });
  });

  it("two log lines of the same text carry different nonces", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.log.length = 0;
    const entries: TableLogEntry[] = [
      await gateway.postGameSpaceLog(S, { body: "Hi" }),
      await gateway.postGameSpaceLog(S, { body: "Hi" }),
    ];
    const nonces = fake.service.log
      .filter((entry) => entry.method === "POST")
      .map((entry) => (entry.body as { client_nonce: string }).client_nonce);
    expect(nonces[0]).not.toBe(nonces[1]);
    expect(entries).toHaveLength(2);
  });
});
