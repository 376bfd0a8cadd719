import { describe, expect, it } from "vitest";
import { CommunityRequestError } from "../../../community/errors";
import type { TabletopOperation } from "../../../community/records";
import type { GatewayState } from "../../state";
import { CAPITAL_TOWN_ID, DEMO_TOWN_ID } from "../../local/seed";
import { tabletopSentences } from "../tabletop";
import { NOW, demoHarness, seededRandom } from "../testHarness";
import { tableSentences } from "./tables";

const HOUR = 60 * 60_000;
const WEEK = 7 * 24 * HOUR;

async function withTable(options: Parameters<typeof demoHarness>[0] = {}) {
  const harness = await demoHarness(options);
  const table = await harness.gateway.createCampaignTable({
    name: "  Ember Keep  ",
    voiceRoomId: "quiet",
    gameSystem: "5e",
  });
  return { ...harness, spaceId: table.space.id, table };
}

describe("campaign table life cycle", () => {
  it("opens a table: the gm seated, the narrator's first line, the summary stored", async () => {
    const { table, store } = await withTable();
    expect(table.space).toMatchObject({
      name: "Ember Keep",
      voiceRoomName: "Quiet Build",
      state: "quiet",
      seatLimit: 8,
      memberCount: 1,
    });
    expect(table.members).toMatchObject([{ userId: "corin", role: "gm" }]);
    expect(table.log.items).toMatchObject([
      { authorName: "Virorevadav", kind: "system", body: "Corin Ashdown opened Ember Keep." },
    ]);
    expect((store.record as GatewayState).town.gameSpaces.map((space) => space.id)).toEqual([table.space.id]);
  });

  it("the user's own log entries, rolls and commands leave the table's unread count as it was", async () => {
    const { gateway, spaceId } = await withTable();
    await gateway.setGameSpaceRead(spaceId, new Date(NOW).toISOString());
    await gateway.postGameSpaceLog(spaceId, { body: "We open the door." });
    await gateway.rollGameSpaceDice(spaceId, "1d20");
    await gateway.runGameSpaceCommand(spaceId, "coin");
    expect((await gateway.listGameSpaces()).find((space) => space.id === spaceId)?.unreadCount).toBe(0);
  });

  it("wrap, memory and publish: three dates, a stale save refused, private material blocks publishing, one post", async () => {
    const { gateway, spaceId, tick, state } = await withTable();
    const plannedAt = new Date(NOW + 2 * HOUR).toISOString();
    const session = await gateway.createGameSpaceSession(spaceId, { title: "The Sunken Stair", startsAt: plannedAt });
    tick(2 * HOUR);
    await gateway.startGameSpaceSession(spaceId, session.id);
    const secret = await gateway.postGameSpaceLog(spaceId, { body: "The GM's hidden map", visibility: "gm" });
    const spoken = await gateway.postGameSpaceLog(spaceId, { body: "We open the door." });
    tick(90 * 60_000);
    const wrapped = await gateway.wrapGameSpaceSession(spaceId, session.id);
    expect(wrapped.state).toBe("wrapped");

    const recap = (await state()).town.recaps[0];
    expect(recap).toMatchObject({
      id: wrapped.recapId,
      title: "The Sunken Stair",
      durationMinutes: 90,
      highlight: "The party wrapped up together.",
    });

    const memory = await gateway.loadGameSpaceSessionMemory(spaceId, session.id);
    expect(memory.revision).toBe(1);
    expect(memory.dateOptions.map((option) => Date.parse(option.startsAt) - Date.parse(plannedAt))).toEqual([
      WEEK,
      2 * WEEK,
      3 * WEEK,
    ]);
    expect(memory.candidateLogEntries.map((entry) => entry.body)).toEqual([
      "The Sunken Stair wrapped. A private recap draft is ready in History.",
      "We open the door.",
      "The GM's hidden map",
      "The Sunken Stair is live.",
    ]);

    const body = "We found the stair and lived. ".repeat(12);
    await gateway.updateGameSpaceSessionMemory(spaceId, session.id, {
      expectedRevision: 1,
      body,
      selectedLogEntryIds: [secret.id, "unknown"],
    });
    await expect(
      gateway.updateGameSpaceSessionMemory(spaceId, session.id, { expectedRevision: 1, body: "mine" }),
    ).rejects.toThrow(tableSentences.memoryStale);
    expect((await state()).town.recaps[0].highlight).toBe(body.trim().slice(0, 300));

    await expect(gateway.publishGameSpaceSessionMemory(spaceId, session.id)).rejects.toThrow(
      tableSentences.privateMaterial,
    );
    expect(
      (await state()).town.feed.filter((post) => post.kind === "recap" && post.sourceGameSpaceId === spaceId),
    ).toHaveLength(0);

    await gateway.updateGameSpaceSessionMemory(spaceId, session.id, {
      expectedRevision: 2,
      selectedLogEntryIds: [spoken.id],
    });
    const published = await gateway.publishGameSpaceSessionMemory(spaceId, session.id);
    const again = await gateway.publishGameSpaceSessionMemory(spaceId, session.id);
    expect(again).toEqual(published);
    const posts = (await state()).town.feed.filter((post) => post.sourceGameSpaceId === spaceId);
    expect(posts).toMatchObject([
      { id: published.publishedPostId, kind: "recap", recapId: wrapped.recapId, eventId: session.eventId },
    ]);
    expect((await gateway.getCampaignTable(spaceId)).log.items[0].body).toBe(
      "The Sunken Stair was published to the Town from Ember Keep.",
    );
  });

  it("a session that never went live is measured from its planned start, at least one minute", async () => {
    const { gateway, spaceId, state } = await withTable();
    const plannedAt = new Date(NOW + 3 * 24 * HOUR).toISOString();
    const session = await gateway.createGameSpaceSession(spaceId, { title: "Someday", startsAt: plannedAt });
    await gateway.wrapGameSpaceSession(spaceId, session.id, "Postponed");
    expect((await state()).town.recaps[0]).toMatchObject({
      startedAt: plannedAt,
      durationMinutes: 1,
      highlight: "Postponed",
    });
    const memory = await gateway.loadGameSpaceSessionMemory(spaceId, session.id);
    expect(memory.dateOptions.map((option) => option.startsAt)).toEqual(
      [1, 2, 3].map((weeks) => new Date(Date.parse(plannedAt) + weeks * WEEK).toISOString()),
    );
    await expect(gateway.publishGameSpaceSessionMemory(spaceId, "nope")).rejects.toThrow(tableSentences.memoryNotReady);
    await expect(gateway.createGameSpaceSession(spaceId, { title: "When?", startsAt: "soon" })).rejects.toThrow(
      tableSentences.sessionStart,
    );
  });

  it("a voice room serves one active table; archiving frees it; a room the Town lacks is refused", async () => {
    const { gateway, spaceId, state } = await withTable();
    await expect(gateway.createCampaignTable({ name: "Second", voiceRoomId: "quiet" })).rejects.toThrow(
      tableSentences.roomTaken,
    );
    await expect(gateway.createCampaignTable({ name: "Nowhere", voiceRoomId: "attic" })).rejects.toThrow(
      tableSentences.roomUnavailable,
    );
    await gateway.archiveGameSpace(spaceId);
    expect((await state()).town.gameSpaces).toEqual([]);
    await gateway.createCampaignTable({ name: "Second", voiceRoomId: "quiet" });
    expect((await gateway.listGameSpaces()).map((space) => space.name)).toEqual(["Second"]);
    expect((await gateway.listGameSpaces(true)).map((space) => space.name)).toEqual(["Ember Keep", "Second"]);
  });

  it("a table belongs to its Town: from the Capital it is not found and nothing is committed there", async () => {
    const { gateway, spaceId, state } = await withTable();
    const session = await gateway.createGameSpaceSession(spaceId, {
      title: "S",
      startsAt: new Date(NOW).toISOString(),
    });
    await gateway.switchTown(CAPITAL_TOWN_ID);
    await expect(gateway.getCampaignTable(spaceId)).rejects.toThrow(tableSentences.tableNotFound);
    await expect(gateway.wrapGameSpaceSession(spaceId, session.id)).rejects.toThrow(tableSentences.sessionNotFound);
    expect(await gateway.listGameSpaces()).toEqual([]);
    await gateway.switchTown(DEMO_TOWN_ID);
    expect((await state()).town.recaps.every((recap) => recap.title !== "S")).toBe(true);
    expect((await gateway.getCampaignTable(spaceId)).space.id).toBe(spaceId);
  });

  it("seats: a full table refuses a newcomer; the seated creator gets the list unchanged", async () => {
    const { gateway } = await demoHarness();
    const table = await gateway.createCampaignTable({ name: "Duo", voiceRoomId: "lounge", seatLimit: 1 });
    expect(await gateway.joinGameSpace(table.space.id)).toEqual(table.members);
    await gateway.switchRole("friend");
    await expect(gateway.joinGameSpace(table.space.id)).rejects.toThrow(tableSentences.noSeats);
  });

  it("the log pages by 50, newest first, with the 50th entry's time as the cursor", async () => {
    const { gateway, spaceId, tick } = await withTable();
    for (let i = 0; i < 59; i++) {
      tick(1000);
      await gateway.postGameSpaceLog(spaceId, { body: `line ${i}` });
    }
    const page = await gateway.loadGameSpaceLog(spaceId);
    expect(page.items).toHaveLength(50);
    expect(page.items[0].body).toBe("line 58");
    expect(page).toMatchObject({ hasMore: true, nextBefore: page.items[49].createdAt });
    const rest = await gateway.loadGameSpaceLog(spaceId, page.nextBefore!);
    expect(rest.items.map((entry) => entry.body).slice(-1)).toEqual(["Corin Ashdown opened Ember Keep."]);
    expect(rest).toMatchObject({ hasMore: false, nextBefore: null });
    expect(rest.items).toHaveLength(10);
  });

  it("the canary completes at its fourth wrapped session", async () => {
    const { gateway, spaceId, tick } = await withTable();
    await expect(gateway.recordGameSpaceCanarySession(spaceId, { sessionId: "x" })).rejects.toThrow(
      tableSentences.canaryFirst,
    );
    await gateway.startGameSpaceCanary(spaceId);
    const planned = await gateway.createGameSpaceSession(spaceId, {
      title: "Not yet",
      startsAt: new Date(NOW).toISOString(),
    });
    await expect(gateway.recordGameSpaceCanarySession(spaceId, { sessionId: planned.id })).rejects.toThrow(
      tableSentences.wrappedOnly,
    );
    let run;
    let firstId = "";
    for (let i = 0; i < 4; i++) {
      const session = await gateway.createGameSpaceSession(spaceId, {
        title: `S${i}`,
        startsAt: new Date(NOW).toISOString(),
      });
      await gateway.wrapGameSpaceSession(spaceId, session.id);
      tick(1000);
      run = await gateway.recordGameSpaceCanarySession(spaceId, { sessionId: session.id, crashes: i });
      if (i === 0) {
        firstId = run.sessions[0].id;
        run = await gateway.recordGameSpaceCanarySession(spaceId, { sessionId: session.id, crashes: 7 });
      }
      expect(run.status).toBe(i < 3 ? "active" : "completed");
    }
    expect(run!.sessions).toHaveLength(4);
    expect(run!.sessions[0]).toMatchObject({ id: firstId, crashes: 7, recordedBy: "corin" });
  });
});

describe("dice and the narrator's commands", () => {
  it.each([
    ["2d6+3", 2, 3],
    ["3D8-1", 3, -1],
    ["  1d20 ", 1, 0],
  ])("rolls %j", async (expression, count, modifier) => {
    const { gateway, spaceId } = await withTable();
    const entry = await gateway.rollGameSpaceDice(spaceId, expression, "public", "Attack");
    const payload = entry.payload as { results: number[]; modifier: number; total: number };
    expect(entry.kind).toBe("roll");
    expect(payload.results).toHaveLength(count);
    const sides = Number(expression.trim().split(/[dD]/)[1].split(/[+-]/)[0]);
    expect(payload.results.every((die) => Number.isInteger(die) && die >= 1 && die <= sides)).toBe(true);
    expect(payload).toMatchObject({ modifier, total: payload.results.reduce((a, b) => a + b, 0) + modifier });
    // The body keeps the expression as typed.
    expect(entry.body).toBe(`Attack: ${expression} → ${payload.total}`);
    expect((await gateway.getCampaignTable(spaceId)).log.items[0]).toEqual(entry);
  });

  it.each(["1d0", "0d6", "100d6", "d20", "2d6+", "1d20000", "two dice"])("refuses %j", async (expression) => {
    const { gateway, spaceId } = await withTable();
    await expect(gateway.rollGameSpaceDice(spaceId, expression)).rejects.toThrow(tableSentences.roll);
    expect((await gateway.getCampaignTable(spaceId)).log.items).toHaveLength(1);
  });

  it("the edges of each die come up: 0 gives a 1, just under 1 gives the highest side", async () => {
    const values: number[] = [];
    const seeded = seededRandom();
    const { gateway, spaceId } = await withTable({ random: () => values.shift() ?? seeded() });
    values.push(0, 0.9999);
    const entry = await gateway.rollGameSpaceDice(spaceId, "2d6");
    expect((entry.payload as { results: number[] }).results).toEqual([1, 6]);
  });

  it("choose, coin, scene, remind and recap", async () => {
    const { gateway, spaceId } = await withTable();
    const chosen = await gateway.runGameSpaceCommand(spaceId, "choose", "left door | right door");
    expect(["Virorevadav chose: left door", "Virorevadav chose: right door"]).toContain(chosen.body);
    expect(chosen).toMatchObject({
      kind: "decision",
      authorName: "Virorevadav",
      payload: { choices: ["left door", "right door"] },
    });
    await expect(gateway.runGameSpaceCommand(spaceId, "choose", "alone")).rejects.toThrow(tableSentences.choices);
    await expect(
      gateway.runGameSpaceCommand(spaceId, "choose", Array.from({ length: 13 }, (_, i) => `c${i}`).join("|")),
    ).rejects.toThrow(tableSentences.choices);
    expect((await gateway.runGameSpaceCommand(spaceId, "coin")).body).toMatch(/^Coin: (Heads|Tails)$/);
    await expect(gateway.runGameSpaceCommand(spaceId, "scene", "  ")).rejects.toThrow(tableSentences.sceneTitle);
    await gateway.runGameSpaceCommand(spaceId, "scene", " The Drowned Hall ");
    expect((await gateway.getCampaignTable(spaceId)).space).toMatchObject({
      currentScene: "The Drowned Hall",
      state: "gathering",
    });
    await expect(gateway.runGameSpaceCommand(spaceId, "remind", "")).rejects.toThrow(tableSentences.reminder);
    expect(await gateway.runGameSpaceCommand(spaceId, "recap")).toMatchObject({
      kind: "decision",
      body: "Recap note: Capture the important decisions and what happens next.",
    });
    await expect(gateway.runGameSpaceCommand("nope", "coin")).rejects.toThrow(tableSentences.tableNotFound);
  });

  it("initiative sorts by score and keeps the turn as a position", async () => {
    const { gateway, spaceId } = await withTable();
    await expect(
      gateway.addGameSpaceInitiativeEntry(spaceId, { ownerUserId: "corin", name: "A", score: 1 }),
    ).rejects.toThrow(tableSentences.initiativeFirst);
    await gateway.startGameSpaceInitiative(spaceId, " Round ");
    await expect(gateway.advanceGameSpaceInitiative(spaceId)).rejects.toThrow(tableSentences.initiativeEmpty);
    for (const [name, score] of [
      ["Wick", 12],
      ["Oki", 18],
      ["Tamber", 15],
    ] as const) {
      await gateway.addGameSpaceInitiativeEntry(spaceId, { ownerUserId: name.toLowerCase(), name, score });
    }
    let tracker = await gateway.advanceGameSpaceInitiative(spaceId);
    expect(tracker.entries.map((entry) => [entry.name, entry.position, entry.current])).toEqual([
      ["Oki", 0, false],
      ["Tamber", 1, true],
      ["Wick", 2, false],
    ]);
    tracker = await gateway.addGameSpaceInitiativeEntry(spaceId, { ownerUserId: "lune", name: "Lune", score: 20 });
    expect(tracker.entries.find((entry) => entry.current)?.name).toBe("Oki");
    for (let i = 0; i < 3; i++) tracker = await gateway.advanceGameSpaceInitiative(spaceId);
    expect(tracker).toMatchObject({ currentPosition: 0, roundNumber: 2 });
  });
});

describe("the demo tabletop", () => {
  const op = (
    fields: Partial<TabletopOperation> & Pick<TabletopOperation, "kind" | "nonce" | "expectedRevision">,
  ): TabletopOperation => ({
    sceneId: "scene-1",
    ...fields,
  });

  it("applies changes once per nonce, refuses stale revisions and a thirteenth scene", async () => {
    const { gateway } = await demoHarness();
    const town = DEMO_TOWN_ID;
    let board = await gateway.changeTabletop(
      town,
      "t",
      op({ kind: "create_scene", nonce: "n1", expectedRevision: 0, value: { name: "Keep" } }),
    );
    expect(board.scenes).toMatchObject([{ id: "scene-1", name: "Keep", width: 1600, grid: 50 }]);
    await gateway.changeTabletop(
      town,
      "t",
      op({ kind: "token", id: "tok", nonce: "n2", expectedRevision: 1, value: { x: 300 } }),
    );
    await gateway.changeTabletop(
      town,
      "t",
      op({ kind: "token", id: "b", nonce: "n3", expectedRevision: 2, value: {} }),
    );
    board = await gateway.changeTabletop(
      town,
      "t",
      op({ kind: "token", id: "tok", nonce: "n4", expectedRevision: 3, value: { status: "prone" } }),
    );
    expect(board.scenes[0].tokens.map((token) => [token.id, token.name, token.x, token.status])).toEqual([
      ["b", "Token", 100, ""],
      ["tok", "Token", 300, "prone"],
    ]);
    const replay = await gateway.changeTabletop(
      town,
      "t",
      op({ kind: "token", id: "tok", nonce: "n2", expectedRevision: 1, value: { x: 300 } }),
    );
    expect(replay.revision).toBe(4);
    await expect(
      gateway.changeTabletop(
        town,
        "t",
        op({ kind: "token", id: "tok", nonce: "n2", expectedRevision: 1, value: { x: 9 } }),
      ),
    ).rejects.toThrow(tabletopSentences.retryKeyUsed);
    await expect(
      gateway.changeTabletop(town, "t", op({ kind: "activate", nonce: "n5", expectedRevision: 3 })),
    ).rejects.toThrow(tabletopSentences.boardChanged);
    await expect(
      gateway.changeTabletop(town, "t", op({ kind: "activate", sceneId: "x", nonce: "n6", expectedRevision: 4 })),
    ).rejects.toThrow(tabletopSentences.sceneNotFound);
    for (let i = 2; i <= 12; i++) {
      board = await gateway.changeTabletop(
        town,
        "t",
        op({ kind: "create_scene", sceneId: `s${i}`, nonce: `c${i}`, expectedRevision: board.revision }),
      );
    }
    await expect(
      gateway.changeTabletop(
        town,
        "t",
        op({ kind: "create_scene", sceneId: "s13", nonce: "c13", expectedRevision: board.revision }),
      ),
    ).rejects.toThrow(tabletopSentences.sceneLimit);
    // Each persona plays on a board of its own.
    await gateway.switchRole("friend");
    expect((await gateway.getTabletop(town, "t")).revision).toBe(0);
  });

  it("types its refusals as conflicts or validation failures, so they are never kept for a retry", async () => {
    const { gateway } = await demoHarness();
    const town = DEMO_TOWN_ID;
    await gateway.changeTabletop(town, "t", op({ kind: "create_scene", nonce: "n1", expectedRevision: 0 }));
    const refusals: [TabletopOperation, string, number][] = [
      [op({ kind: "activate", nonce: "n2", expectedRevision: 0 }), tabletopSentences.boardChanged, 409],
      [op({ kind: "activate", nonce: "n1", expectedRevision: 1 }), tabletopSentences.retryKeyUsed, 409],
      [
        op({ kind: "activate", sceneId: "gone", nonce: "n3", expectedRevision: 1 }),
        tabletopSentences.sceneNotFound,
        422,
      ],
      [op({ kind: "explode", nonce: "n4", expectedRevision: 1 }), tabletopSentences.unsupportedChange, 422],
    ];
    for (const [operation, message, status] of refusals) {
      const failure = await gateway.changeTabletop(town, "t", operation).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(CommunityRequestError);
      expect(failure).toMatchObject({ message, status, kind: "validation" });
    }
    expect((await gateway.getTabletop(town, "t")).revision).toBe(1);
  });

  it("images: type and size checked, an image in use kept, the export carries board and images", async () => {
    const { gateway } = await demoHarness();
    const town = DEMO_TOWN_ID;
    await expect(
      gateway.uploadTabletopImage(town, "t", new File(["x"], "a.gif", { type: "image/gif" })),
    ).rejects.toThrow(tabletopSentences.imageType);
    const big = new File([new Uint8Array(8 * 1024 * 1024 + 1)], "big.png", { type: "image/png" });
    await expect(gateway.uploadTabletopImage(town, "t", big)).rejects.toThrow(tabletopSentences.imageType);
    const asset = await gateway.uploadTabletopImage(town, "t", new File(["png"], "map.png", { type: "image/png" }));
    expect(asset).toMatchObject({ width: 640, height: 480, sizeBytes: 3 });
    await gateway.changeTabletop(
      town,
      "t",
      op({ kind: "create_scene", nonce: "a", expectedRevision: 0, value: { mapAssetId: asset.id } }),
    );
    expect(await gateway.listTabletopImages(town, "t")).toMatchObject([{ id: asset.id, inUse: true }]);
    await expect(gateway.removeTabletopImage(town, "t", asset.id)).rejects.toThrow(tabletopSentences.imageInUse);
    await expect(gateway.loadTabletopImage(town, "other", asset.id)).rejects.toThrow(
      tabletopSentences.imageUnavailable,
    );
    const exported = JSON.parse(await (await gateway.exportTabletop(town, "t")).text());
    expect(exported).toMatchObject({
      format: "quillora-tabletop-demo",
      version: 1,
      board: { revision: 1 },
      assets: [{ id: asset.id, dataUrl: `data:image/png;base64,${btoa("png")}` }],
    });
  });
});
