// Roads, Highways and Cities against the fake service: the operation table, then the re-read of the two lists.
import { describe, expect, it, vi } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import {
  runOperationTable,
  type ExpectedRequest,
  type OperationRow,
  type RowContext,
} from "../../../../tests/gateway/operationTable";
import type { City, Highway } from "../../../community/records";

const T = TOWNS.ember;
const H = "highway-ember-lantern";
const reread: ExpectedRequest[] = [
  { method: "GET", path: () => `/towns/${T}/highways` },
  { method: "GET", path: () => `/towns/${T}/cities` },
];
const openYour = (sentence: string) => ({ fails: `Open your Town before ${sentence}` });
const policy = {
  allowSharedPosts: true,
  allowEvents: true,
  allowVoice: false,
  allowStreams: false,
  allowGames: true,
  allowDirectory: true,
  voiceRoomIds: [],
  gameInstanceIds: ["game-1"],
};

let cityId = "";
let proposalId = "";
let inviteId = "";
const withCity = async ({ gw }: RowContext) => {
  cityId = (await gw.createCity("Ashford", "We share the roads.")).id;
};
const withProposal = async (context: RowContext) => {
  await withCity(context);
  proposalId = (
    await context.gw.createCityProposal(cityId, { kind: "routine", title: "Market day", body: "Saturdays" })
  ).id;
};

const rows: OperationRow[] = [
  {
    name: "refreshRoads",
    setup: ({ gw }) =>
      gw.mutate((draft) => {
        draft.highways = [];
      }),
    call: (gw) => gw.refreshRoads(),
    request: reread,
    noTown: { fails: "Open a Town before loading its roads" },
    after: "state",
    check: (answer, state) => {
      expect((answer as { highways: Highway[] }).highways.map((entry) => entry.id)).toEqual([H]);
      expect(state.highways.map((entry) => entry.id)).toEqual([H]);
    },
  },
  {
    name: "loadRoadsOverview",
    call: (gw) => gw.loadRoadsOverview(),
    request: { method: "GET", path: () => `/towns/${T}/roads/overview` },
    noTown: { fails: "Open a Town before loading its Roads" },
    after: "none",
  },
  {
    name: "listHighwayInvites",
    call: (gw) => gw.listHighwayInvites(),
    request: { method: "GET", path: () => `/towns/${T}/roads/invites` },
    noTown: { fails: "Open a Town before loading Road invitations" },
    after: "none",
  },
  {
    name: "createHighwayInvite with the default lifetime",
    call: (gw) => gw.createHighwayInvite(),
    request: { method: "POST", path: () => `/towns/${T}/roads/invites`, body: { expires_in_hours: 168 } },
    noTown: { fails: "Open a Town before creating a Road invitation" },
    after: "none",
    check: (invite) => {
      expect(invite).toMatchObject({ sourceTownId: T, inviteUrl: "https://quillora.test/roads/ROAD" });
      expect(invite).not.toHaveProperty("redeemedAt");
      expect(invite).not.toHaveProperty("revokedAt");
    },
  },
  {
    name: "revokeHighwayInvite",
    setup: async ({ gw }) => {
      inviteId = (await gw.createHighwayInvite(24)).id;
    },
    call: (gw, id) => gw.revokeHighwayInvite(id(inviteId)),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/roads/invites/${seg(inviteId)}` },
    noTown: { answers: undefined },
    after: "none",
  },
  {
    name: "redeemHighwayInvite, then the Roads again",
    call: (gw) => gw.redeemHighwayInvite("ROAD-TOKEN", T),
    request: [
      { method: "POST", path: () => "/roads/invites/redeem", body: { token: "ROAD-TOKEN", destination_town_id: T } },
      ...reread,
    ],
    noTown: { failsAfterRequest: "Open a Town before loading its roads" },
    after: "state",
  },
  {
    name: "loadVisitorPlace",
    call: (gw, id) => gw.loadVisitorPlace(id(TOWNS.lantern)),
    request: { method: "GET", path: (seg) => `/towns/${T}/roads/visit/${seg(TOWNS.lantern)}` },
    noTown: { fails: "Open a Town before visiting across a Road" },
    after: "none",
    check: (place) => expect(place).toMatchObject({ townId: TOWNS.lantern, townName: "Lantern Reach" }),
  },
  {
    name: "proposeHighway",
    call: (gw) => gw.proposeHighway(TOWNS.capital),
    request: [
      { method: "POST", path: () => `/towns/${T}/highways`, body: { destination_town_id: TOWNS.capital } },
      ...reread,
    ],
    noTown: openYour("proposing a Highway"),
    after: "state",
    check: (highway, state) => {
      expect(highway).toMatchObject({ state: "proposed", approvalTownIds: [T] });
      expect(state.highways).toHaveLength(2);
    },
  },
  {
    name: "approveHighway",
    call: (gw, id) => gw.approveHighway(id(H)),
    request: [{ method: "POST", path: (seg) => `/highways/${seg(H)}/approve`, body: { town_id: T } }, ...reread],
    noTown: openYour("approving a Highway"),
    after: "state",
  },
  {
    name: "setHighwayState",
    call: (gw, id) => gw.setHighwayState(id(H), "pause"),
    request: [
      { method: "PATCH", path: (seg) => `/highways/${seg(H)}/state`, body: { town_id: T, action: "pause" } },
      ...reread,
    ],
    noTown: openYour("changing a Highway"),
    after: "state",
    check: (_a, state) => expect(state.highways[0].state).toBe("paused"),
  },
  {
    name: "updateHighwayPolicy",
    call: (gw, id) => gw.updateHighwayPolicy(id(H), id(TOWNS.lantern), policy),
    request: [
      {
        method: "PATCH",
        path: (seg) => `/highways/${seg(H)}/policies/${seg(TOWNS.lantern)}`,
        body: {
          allow_shared_posts: true,
          allow_events: true,
          allow_voice: false,
          allow_streams: false,
          allow_games: true,
          allow_directory: true,
          voice_room_ids: [],
          game_instance_ids: ["game-1"],
        },
      },
      ...reread,
    ],
    noTown: { failsAfterRequest: "Open a Town before loading its roads" },
    after: "state",
    check: (highway) =>
      expect((highway as Highway).policies).toMatchObject([{ destinationTownId: TOWNS.lantern, allowGames: true }]),
  },
  {
    name: "createCity",
    call: (gw) => gw.createCity("Ashford", "We share the roads."),
    request: [
      {
        method: "POST",
        path: () => `/towns/${T}/cities`,
        body: { name: "Ashford", charter: "We share the roads.", proposal_window_hours: 168 },
      },
      ...reread,
    ],
    noTown: openYour("forming a City"),
    after: "state",
    check: (city, state) => {
      expect((city as City).charter).toMatchObject({ version: 1, body: "We share the roads." });
      expect(state.cities.map((entry) => entry.name)).toEqual(["Ashford"]);
    },
  },
  {
    name: "ratifyCity",
    setup: withCity,
    call: (gw, id) => gw.ratifyCity(id(cityId)),
    request: [
      { method: "POST", path: (seg) => `/cities/${seg(cityId)}/ratifications`, body: { town_id: T } },
      ...reread,
    ],
    noTown: openYour("ratifying a charter"),
    after: "state",
  },
  {
    name: "leaveCity",
    setup: withCity,
    call: (gw, id) => gw.leaveCity(id(cityId)),
    request: [{ method: "POST", path: (seg) => `/cities/${seg(cityId)}/leave`, body: { town_id: T } }, ...reread],
    noTown: openYour("leaving a City"),
    after: "state",
  },
  {
    name: "appointCityRepresentative names the Town in the path",
    setup: withCity,
    call: (gw, id) => gw.appointCityRepresentative(id(cityId), "u-moderator"),
    request: [
      {
        method: "PUT",
        path: (seg) => `/cities/${seg(cityId)}/council/${T}`,
        body: { representative_user_id: "u-moderator" },
      },
      ...reread,
    ],
    noTown: openYour("appointing a representative"),
    after: "state",
    check: (city) => expect((city as City).council).toEqual([{ townId: T, representativeUserId: "u-moderator" }]),
  },
  {
    name: "listCityProposals needs no Town",
    setup: withProposal,
    call: (gw, id) => gw.listCityProposals(id(cityId)),
    request: { method: "GET", path: (seg) => `/cities/${seg(cityId)}/proposals` },
    noTown: "sends",
    after: "none",
  },
  {
    name: "createCityProposal with the defaults",
    setup: withCity,
    call: (gw, id) => gw.createCityProposal(id(cityId), { kind: "routine", title: "Market day", body: "Saturdays" }),
    request: {
      method: "POST",
      path: (seg) => `/cities/${seg(cityId)}/proposals`,
      body: {
        creator_town_id: T,
        kind: "routine",
        title: "Market day",
        body: "Saturdays",
        payload: {},
        voting_hours: 168,
      },
    },
    noTown: openYour("creating a City proposal"),
    after: "none",
  },
  {
    name: "voteCityProposal",
    setup: withProposal,
    call: (gw, id) => gw.voteCityProposal(id(cityId), id(proposalId), "yes"),
    request: {
      method: "PUT",
      path: (seg) => `/cities/${seg(cityId)}/proposals/${seg(proposalId)}/vote`,
      body: { town_id: T, choice: "yes" },
    },
    noTown: openYour("voting"),
    after: "none",
    check: (proposal) => expect(proposal).toMatchObject({ tally: { yes: 1, votesCast: 1 } }),
  },
  {
    name: "resolveCityProposal needs no Town",
    setup: withProposal,
    call: (gw, id) => gw.resolveCityProposal(id(cityId), id(proposalId)),
    request: { method: "POST", path: (seg) => `/cities/${seg(cityId)}/proposals/${seg(proposalId)}/resolve` },
    noTown: "sends",
    after: "none",
  },
];

describe("Road operations", () => {
  runOperationTable(rows);
});

describe("refreshRoads", () => {
  const fake = useFakeService();

  it("stores both lists or nothing: one failed request leaves the state as it was", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const before = structuredClone(gateway.state!);
    fake.service.on("GET", `/towns/${T}/cities`, { status: 500, body: { detail: "Cities are resting" } });
    await expect(gateway.refreshRoads()).rejects.toThrow("Cities are resting");
    expect(gateway.state!.highways).toEqual(before.highways);
    expect(gateway.state!.cities).toEqual(before.cities);
  });

  it("an answer that arrives after a Town switch is answered but not stored", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    let release: (() => void) | null = null;
    fake.service.on(
      "GET",
      `/towns/${T}/highways`,
      () =>
        new Promise((resolve) => {
          release = () => resolve({ body: [{ ...fake.world.town(T).highways[0], id: "highway-from-ember" }] });
        }),
    );
    const read = gateway.refreshRoads();
    await vi.waitFor(() => expect(release).not.toBeNull());
    expect(await gateway.switchTown(TOWNS.lantern)).toBe(true);
    const afterSwitch = structuredClone(gateway.state!);
    release!();
    const answer = (await read) as { highways: Highway[] };
    expect(answer.highways.map((entry) => entry.id)).toEqual(["highway-from-ember"]);
    expect(gateway.state!.highways).toEqual(afterSwitch.highways);
    expect(gateway.state!.town.id).toBe(TOWNS.lantern);
  });
});
