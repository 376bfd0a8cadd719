import { describe, expect, it } from "vitest";
import type { TownSummary } from "../../../community/records";
import { createPrototypeState } from "../../local/seed";
import { NOW, demoHarness } from "../testHarness";
import { roadSentences } from "./roads";

/** The seed with more Towns in the user's directory, to build Roads to. */
async function withNeighbours(count: number) {
  const record = createPrototypeState(NOW);
  record.onboardingComplete = true;
  // From no Road and no City: the demo's own are left out.
  record.highways = [];
  record.cities = [];
  const towns: TownSummary[] = Array.from({ length: count }, (_, i) => ({
    id: `town-${i}`,
    name: `Town ${i}`,
    tagline: "",
    accent: "#abcdef",
    role: "member",
    isCapital: false,
    memberLimit: 32,
    voiceLimit: 20,
  }));
  record.townDirectory.push(...towns);
  return demoHarness({ record, onboard: false });
}

describe("Roads and Cities", () => {
  it("the demo opens with a Road and a City a newcomer can look at", async () => {
    const { gateway } = await demoHarness();
    const overview = await gateway.loadRoadsOverview();
    expect(overview.places.map((place) => place.townName)).toEqual(["Riverside Guild"]);
    expect(overview.cities).toMatchObject([{ name: "Lakeshore" }]);
  });

  it("a Road is proposed to a Town of the directory, approved, and then offers a visitor place", async () => {
    const { gateway, state } = await withNeighbours(1);
    await expect(gateway.proposeHighway("town-elsewhere")).rejects.toThrow(roadSentences.notInNetwork);
    const road = await gateway.proposeHighway("town-0");
    expect(road).toMatchObject({
      state: "proposed",
      townB: { id: "town-0", name: "Town 0" },
      approvalTownIds: [road.townA.id],
    });
    expect((await gateway.loadRoadsOverview()).pendingActions).toEqual([
      { kind: "highway", title: "Highway approval", detail: "Town 0" },
    ]);
    expect((await gateway.approveHighway(road.id)).state).toBe("active");
    const overview = await gateway.loadRoadsOverview();
    expect(overview.places).toEqual([
      {
        highwayId: road.id,
        townId: "town-0",
        townName: "Town 0",
        accent: "#abcdef",
        allowDirectory: true,
        allowedRoomIds: [],
        allowedGameIds: [],
        allowStreams: false,
      },
    ]);
    expect(overview.nearbyNow).toMatchObject([{ townId: "town-0", roomId: "lounge", roomName: "Lounge" }]);
    expect(overview.sharedEvents).toHaveLength(2);
    await gateway.updateHighwayPolicy(road.id, (await state()).town.id, {
      allowSharedPosts: true,
      allowEvents: true,
      allowVoice: true,
      allowStreams: true,
      allowGames: false,
      allowDirectory: false,
      voiceRoomIds: ["den", "porch"],
      gameInstanceIds: [],
    });
    expect((await gateway.loadVisitorPlace("town-0")).allowedRoomIds).toEqual(["den", "porch"]);
    expect((await gateway.loadRoadsOverview()).nearbyNow.map((place) => place.roomName)).toEqual([
      "Visitor room",
      "Visitor room",
    ]);
    await gateway.setHighwayState(road.id, "pause");
    await expect(gateway.loadVisitorPlace("town-0")).rejects.toThrow(roadSentences.lobbyUnavailable);
  });

  it("the shared calendar holds every event that has not ended, soonest first", async () => {
    const record = createPrototypeState(NOW);
    record.onboardingComplete = true;
    const [base] = record.town.events;
    const minutes = (n: number) => new Date(NOW + n * 60_000).toISOString();
    const event = (id: string, start: number, status = "scheduled") => ({
      ...base,
      id,
      title: id,
      startsAt: minutes(start),
      durationMinutes: 60,
      status,
    });
    record.town.events = [
      event("late", 9000),
      event("over", -120),
      event("soon", 30),
      event("ended early", 600, "ended"),
      event("running", -30),
      event("middle", 3000),
      event("next week", 10_000),
    ];
    const { gateway } = await demoHarness({ record, onboard: false });
    const overview = await gateway.loadRoadsOverview();
    expect(overview.sharedEvents.map((entry) => entry.title)).toEqual([
      "running",
      "soon",
      "middle",
      "late",
      "next week",
    ]);
  });

  it("an unknown Road still commits before it fails", async () => {
    const { gateway, store } = await demoHarness();
    const saves = store.saves;
    await expect(gateway.setHighwayState("nope", "reopen")).rejects.toThrow(roadSentences.highwayNotFound);
    expect(store.saves).toBe(saves + 1);
  });

  it("a City needs four active Roads, and forms with a charter deadline a week ahead", async () => {
    const { gateway } = await withNeighbours(4);
    for (let i = 0; i < 4; i++) {
      const road = await gateway.proposeHighway(`town-${i}`);
      if (i < 3) await gateway.approveHighway(road.id);
      else await expect(gateway.createCity("Riverlands", "Be kind.")).rejects.toThrow(roadSentences.cityNeedsRoads);
      if (i === 3) await gateway.approveHighway(road.id);
    }
    const city = await gateway.createCity("Riverlands", "Be kind.");
    expect(city).toMatchObject({ state: "forming", tier: "forming", charter: { version: 1, body: "Be kind." } });
    expect(Date.parse(city.charter.ratificationDeadline) - NOW).toBe(7 * 24 * 60 * 60_000);
    const appointed = await gateway.appointCityRepresentative(city.id, "tamber");
    expect(appointed.council).toEqual([{ townId: city.towns[0].town.id, representativeUserId: "tamber" }]);
    await expect(gateway.voteCityProposal(city.id, "p", "yes")).rejects.toThrow(roadSentences.voting);
    await expect(gateway.ratifyCity("nope")).rejects.toThrow(roadSentences.cityNotFound);
  });

  it("Road invitations are links made in this page; a friend without the permission is refused", async () => {
    const { gateway } = await demoHarness();
    const invite = await gateway.createHighwayInvite(24);
    expect(invite.inviteUrl).toBe(`quillora://roads/invite/${invite.id}`);
    expect(Date.parse(invite.expiresAt) - NOW).toBe(24 * 60 * 60_000);
    await gateway.revokeHighwayInvite(invite.id);
    expect((await gateway.listHighwayInvites())[0].revokedAt).toBeDefined();
    await gateway.switchRole("friend");
    await expect(gateway.createHighwayInvite()).rejects.toThrow(roadSentences.invitePermission);
  });
});
