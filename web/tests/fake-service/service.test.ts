// The fake service answers the signed-in path as the real one does: what a member sends shows up where
// the page reads it next.
import { describe, expect, it } from "vitest";
import { eventually, signedInGateway, useFakeService } from "../gateway/harness";
import { CommunityWorld, TOWNS } from "./world";

const fake = useFakeService();
const SPACE = "space-ember-table";
const DM = "dm-owner-friend";

async function ownerInEmber() {
  const { gateway } = signedInGateway("owner", { hidden: true });
  await gateway.load();
  expect(gateway.state?.town.id).toBe(TOWNS.ember);
  return gateway;
}

describe("the fake community service", () => {
  it("puts a sent direct message in both sides' conversation previews", async () => {
    const owner = await ownerInEmber();
    const { gateway: friend } = signedInGateway("friend", { hidden: true });
    await friend.load();
    await friend.sendDirectMessage(DM, "Torches packed", []);
    const [mine] = (await owner.listDirectConversations()).filter((entry) => entry.id === DM);
    expect(mine.lastMessage).toMatchObject({ body: "Torches packed", conversationId: DM });
    expect(mine.unreadCount).toBe(3);
    const [theirs] = await friend.listDirectConversations();
    expect(theirs.lastMessage?.body).toBe("Torches packed");
  });

  it("applies every kind of tabletop change, and refuses a stale or reused one", async () => {
    const gateway = await ownerInEmber();
    let revision = 0;
    let nonce = 0;
    const change = async (operation: Record<string, unknown>) => {
      const board = await gateway.changeTabletop(TOWNS.ember, SPACE, {
        sceneId: "scene-1",
        nonce: `n${++nonce}`,
        expectedRevision: revision,
        ...operation,
      } as never);
      revision = board.revision;
      return board;
    };
    await change({ kind: "create_scene", value: { name: "Crypt" } });
    await change({ kind: "activate" });
    await change({ kind: "token", id: "tok-1", value: { name: "Wick", x: 250 } });
    await change({ kind: "token", id: "tok-2", value: { name: "Ghoul" } });
    await change({ kind: "token", id: "tok-1", value: { status: "Poisoned" } });
    await change({ kind: "mark", id: "fog-1", value: { id: "fog-1", kind: "fog", x: 0, y: 0, width: 10, height: 10 } });
    await change({ kind: "scene", value: { grid: 70 } });
    let board = await change({ kind: "remove_token", id: "tok-2" });
    expect(board.activeSceneId).toBe("scene-1");
    expect(board.scenes[0]).toMatchObject({ name: "Crypt", grid: 70, marks: [{ id: "fog-1", kind: "fog" }] });
    // A changed token moves to the end with its earlier fields kept; new tokens start from the defaults.
    expect(board.scenes[0].tokens).toEqual([
      expect.objectContaining({ id: "tok-1", name: "Wick", x: 250, y: 100, size: 48, status: "Poisoned" }),
    ]);
    board = await change({ kind: "remove_mark", id: "fog-1" });
    expect(board.scenes[0].marks).toEqual([]);
    // The board read afresh holds the same.
    expect(await gateway.getTabletop(TOWNS.ember, SPACE)).toEqual(board);
    const stale = { kind: "activate", sceneId: "scene-1", nonce: "n-stale", expectedRevision: revision - 1 };
    await expect(gateway.changeTabletop(TOWNS.ember, SPACE, stale)).rejects.toThrow("Board changed. Review and retry.");
    const missing = { kind: "activate", sceneId: "nowhere", nonce: "n-missing", expectedRevision: revision };
    await expect(gateway.changeTabletop(TOWNS.ember, SPACE, missing)).rejects.toThrow("Scene not found");
    // The same change sent again lands once; the same key for another change is refused.
    const retried = { kind: "delete_scene", sceneId: "scene-1", nonce: "n-delete", expectedRevision: revision };
    const gone = await gateway.changeTabletop(TOWNS.ember, SPACE, retried);
    expect(gone).toMatchObject({ scenes: [], activeSceneId: null });
    expect(await gateway.changeTabletop(TOWNS.ember, SPACE, retried)).toEqual(gone);
    await expect(
      gateway.changeTabletop(TOWNS.ember, SPACE, { ...retried, kind: "activate", expectedRevision: gone.revision }),
    ).rejects.toThrow("Retry key already used");
  });

  it("gives the Town owner every table permission, so Roll is offered", async () => {
    const gateway = await ownerInEmber();
    const table = await gateway.getCampaignTable(SPACE);
    expect(table.permissions).toEqual(
      expect.arrayContaining([
        "manage_space",
        "manage_sessions",
        "manage_party",
        "write_log",
        "manage_handouts",
        "manage_rolls",
        "manage_initiative",
        "invite_guests",
        "publish_to_town",
      ]),
    );
    const roll = await gateway.rollGameSpaceDice(SPACE, "1d20");
    expect(roll.kind).toBe("roll");
  });

  it("lists created events on the calendar within the asked window, in start order", async () => {
    const gateway = await ownerInEmber();
    const inDays = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString();
    await gateway.createCrossroadsEvent({ title: "Late raid", startsAt: inDays(3), durationMinutes: 90 });
    await gateway.createCrossroadsEvent({ title: "Early raid", startsAt: inDays(1), category: "social" });
    await gateway.createCrossroadsEvent({ title: "Next month", startsAt: inDays(40) });
    const page = await gateway.loadCalendar(inDays(-1), inDays(14));
    expect(page.items.map((event) => event.title)).toEqual(["Horde night", "Early raid", "Late raid"]);
    expect(page.items[1]).toMatchObject({ category: "social", townId: TOWNS.ember });
    expect(page.items[2]).toMatchObject({ durationMinutes: 90 });
    expect(fake.service.log.some((request) => request.path.endsWith("/calendar"))).toBe(true);
  });
});

describe("a second member's changes reach an open page", () => {
  async function watching() {
    // This world tells the Town's members of each write, as the service does.
    fake.world = new CommunityWorld(fake.service);
    const events = new EventTarget();
    const { gateway } = signedInGateway("owner", { events });
    await gateway.load();
    await eventually(() => expect(gateway.state?.communityConnection).toBe("connected"));
    return { gateway, events };
  }

  it("a direct message and a read mark made elsewhere change the unread count the Chats view reloads on", async () => {
    const { gateway } = await watching();
    expect(gateway.state?.directUnreadCount).toBe(3);
    const { gateway: friend } = signedInGateway("friend", { hidden: true });
    await friend.load();
    await friend.sendDirectMessage(DM, "Running late", []);
    await eventually(() => expect(gateway.state?.directUnreadCount).toBe(4));
    // The same member reads the conversation on another device.
    const { gateway: laptop } = signedInGateway("owner", { hidden: true });
    await laptop.load();
    await laptop.markDirectConversationRead(DM);
    await eventually(() => expect(gateway.state?.directUnreadCount).toBe(1));
  });

  it.each([
    ["a calendar event", "crossroads"],
    ["a Town event", "town"],
  ])("an answer to %s tells the open Events view to read its range again", async (_case, which) => {
    const { gateway, events } = await watching();
    let told = 0;
    events.addEventListener("quillora:sessions-changed", () => told++);
    const { gateway: friend } = signedInGateway("friend", { hidden: true });
    await friend.load();
    if (which === "crossroads") {
      const [created] = await gateway.createCrossroadsEvent({
        title: "Crafting hour",
        startsAt: new Date().toISOString(),
      });
      await eventually(() => expect(told).toBeGreaterThan(0));
      told = 0;
      await friend.rsvpCrossroadsEvent(created.id, "going", TOWNS.ember);
    } else {
      await friend.rsvp("event-ember-horde", "maybe");
    }
    await eventually(() => expect(told).toBeGreaterThan(0));
    const page = await gateway.loadCalendar(
      new Date(Date.now() - 86_400_000).toISOString(),
      new Date(Date.now() + 86_400_000 * 7).toISOString(),
    );
    const answered = page.items.find(
      (entry) => entry.title === (which === "crossroads" ? "Crafting hour" : "Horde night"),
    );
    expect([...(answered?.going ?? []), ...(answered?.maybe ?? [])]).toContain("u-friend");
  });
});
