import { describe, expect, it } from "vitest";
import { NOW, demoHarness } from "../testHarness";

describe("rallies", () => {
  it("a rally now brings the seed from 2 to 4 players and makes the Town live", async () => {
    const { gateway, state } = await demoHarness();
    expect((await state()).town.server.playersOnline).toBe(2);
    const id = await gateway.createRally("now");
    const now = await state();
    expect(now.town.events[0]).toMatchObject({
      id,
      title: "Jump in now",
      status: "live",
      kind: "rally",
      startsAt: new Date(NOW).toISOString(),
      description: "Corin Ashdown is rallying the Town for Sunday Survivors 7DTD.",
    });
    expect(now.town.server.playersOnline).toBe(4);
    expect(now.demoMoment).toBe("live");
    expect(now.town.profiles.find((profile) => profile.id === "corin")).toMatchObject({
      status: "playing",
      game: "7 Days to Die",
    });
    expect(now.town.feed[0]).toMatchObject({ body: "Jump in now — who’s in?", eventId: id });
    expect(now.notifications[0]).toMatchObject({
      title: "Corin Ashdown started a Town rally",
      body: "The world and Lounge are ready now.",
    });
    expect(now.town.activity[0].text).toBe("Corin Ashdown started “Jump in now”");
  });

  it.each([
    [10, 42],
    [90, 90],
  ])("ending a rally started %i minutes ago records %i minutes, posted by its creator", async (minutes, recorded) => {
    const { gateway, state, tick } = await demoHarness();
    await gateway.switchRole("friend");
    const id = await gateway.createRally("now");
    tick(minutes * 60_000);
    await gateway.switchRole("host");
    expect(await gateway.endRally(id)).toBe(true);
    const now = await state();
    expect(now.town.recaps[0]).toMatchObject({ eventId: id, durationMinutes: recorded, participantIds: ["wick"] });
    expect(now.town.feed[0]).toMatchObject({
      authorId: "wick",
      kind: "recap",
      body: "Jump in now wrapped up · 1 friend · world saved safely.",
    });
    expect(now).toMatchObject({ demoMoment: "recap" });
    expect(now.town.server.playersOnline).toBe(0);
    expect(await gateway.endRally(id)).toBe(false);
  });

  it("only the host or the rally's creator may end it; a later rally is upcoming", async () => {
    const { gateway } = await demoHarness();
    const id = await gateway.createRally("tonight");
    await gateway.switchRole("friend");
    expect(await gateway.endRally(id)).toBe(false);
    expect(await gateway.endRally("event-sunday")).toBe(false);
  });
});
