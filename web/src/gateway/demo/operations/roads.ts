// Roads and Cities: highways, invitations, visitor places, Cities and their proposals. Roads are proposed
// to Towns of the user's own directory, invitation links are made locally and live in memory, and City
// proposals can be drafted but not voted on or resolved.

import type {
  City,
  CityProposal,
  Highway,
  HighwayInvite,
  HighwayPolicy,
  RoadsOverview,
  TownEvent,
  TownRef,
  VisitorPlace,
} from "../../../community/records";
import type { CityProposalInput, HighwayPolicyInput, RoadsGateway } from "../../interface";
import { cloneState, type GatewayState } from "../../state";
import { type DemoContext } from "../core";
import { toDemoCrossroadsEvent } from "../../local/seed";
import type { FamilyTable } from "../../install";

export const roadSentences = {
  invitePermission: "You do not have permission to invite another Town",
  lobbyUnavailable: "That visitor lobby is not available",
  notInNetwork: "That Town is not in your private network",
  highwayNotFound: "Highway not found",
  cityNotFound: "City not found",
  cityNeedsRoads: "A City needs five connected Towns: connect at least four active Roads first",
  voting: "Prototype City voting needs a connected community host",
  resolution: "Prototype City resolution needs a connected community host",
} as const;

const CITY_MIN_ACTIVE_ROADS = 4;
const HOUR_MS = 60 * 60_000;

const townRef = (town: { id: string; name: string; accent: string }): TownRef => ({
  id: town.id,
  name: town.name,
  accent: town.accent,
});

/** The Town at the other end of a Road from `townId`. */
const otherEnd = (highway: Highway, townId: string): TownRef =>
  highway.townA.id === townId ? highway.townB : highway.townA;

/** The events that have not ended yet, soonest first. */
const upcoming = (events: TownEvent[], now: number): TownEvent[] =>
  events
    .filter((event) => event.status !== "ended" && Date.parse(event.startsAt) + event.durationMinutes * 60_000 > now)
    .sort((a, b) => Date.parse(a.startsAt) - Date.parse(b.startsAt));

// ---- the family's own helpers ----------------------------------------------------------------------------------
/** Commits a change of one Road, then fails when there was no such Road (the commit still happened). */
async function changeHighway(
  gw: DemoContext,
  highwayId: string,
  change: (highway: Highway, draft: GatewayState) => void,
): Promise<Highway> {
  let changed: Highway | undefined;
  await gw.commit((draft) => {
    const highway = draft.highways.find((entry) => entry.id === highwayId);
    if (!highway) return;
    change(highway, draft);
    changed = cloneState(highway);
  });
  if (!changed) throw new Error(roadSentences.highwayNotFound);
  return changed;
}

function requireCity(gw: DemoContext, cityId: string): City {
  const city = gw.state.cities.find((entry) => entry.id === cityId);
  if (!city) throw new Error(roadSentences.cityNotFound);
  return cloneState(city);
}

/** The family as the demo installs it. */
export const roadsOperations = {
  async refreshRoads(gw: DemoContext): Promise<{ highways: Highway[]; cities: City[] }> {
    return { highways: cloneState(gw.state.highways), cities: cloneState(gw.state.cities) };
  },
  async loadRoadsOverview(gw: DemoContext): Promise<RoadsOverview> {
    const state = gw.state;
    const town = state.town;
    const routes = state.highways.filter((highway) => highway.state === "active");
    const places: VisitorPlace[] = routes.map((route) => {
      const other = otherEnd(route, town.id);
      const policy = route.policies.find((entry) => entry.destinationTownId === town.id);
      return {
        highwayId: route.id,
        townId: other.id,
        townName: other.name,
        accent: other.accent,
        allowDirectory: policy?.allowDirectory ?? true,
        allowedRoomIds: [...(policy?.voiceRoomIds ?? [])],
        allowedGameIds: [...(policy?.gameInstanceIds ?? [])],
        allowStreams: policy?.allowStreams ?? false,
      };
    });
    const nearbyNow = places.flatMap((place) =>
      (place.allowedRoomIds.length ? place.allowedRoomIds : ["lounge"]).map((roomId) => ({
        townId: place.townId,
        townName: place.townName,
        roomId,
        roomName: roomId === "lounge" ? "Lounge" : "Visitor room",
        memberIds: [],
        streamIds: [],
      })),
    );
    return {
      routes: cloneState(routes),
      nearbyNow,
      sharedEvents: upcoming(town.events, gw.now()).map((event) => toDemoCrossroadsEvent(event, town.id)),
      places,
      cities: cloneState(state.cities),
      pendingActions: state.highways
        .filter((highway) => highway.state === "proposed")
        .map((highway) => ({ kind: "highway", title: "Highway approval", detail: otherEnd(highway, town.id).name })),
    };
  },
  async listHighwayInvites(gw: DemoContext): Promise<HighwayInvite[]> {
    return [...gw.memory.highwayInvites.values()].map((invite) => cloneState(invite));
  },
  async createHighwayInvite(gw: DemoContext, expiresInHours = 168): Promise<HighwayInvite> {
    if (!gw.can("manage_highways")) throw new Error(roadSentences.invitePermission);
    const id = gw.demoId("road-invite");
    const invite: HighwayInvite = {
      id,
      sourceTownId: gw.state.town.id,
      sourceTownName: gw.state.town.name,
      tokenPrefix: id.slice(0, 8),
      expiresAt: gw.iso(expiresInHours * HOUR_MS),
      inviteUrl: `quillora://roads/invite/${id}`,
    };
    gw.memory.highwayInvites.set(id, invite);
    return cloneState(invite);
  },
  async revokeHighwayInvite(gw: DemoContext, inviteId: string): Promise<void> {
    const invite = gw.memory.highwayInvites.get(inviteId);
    if (invite) invite.revokedAt = gw.iso();
  },
  async redeemHighwayInvite(gw: DemoContext, _code: string, townId: string): Promise<Highway> {
    return gw.proposeHighway(townId);
  },
  async loadVisitorPlace(gw: DemoContext, townId: string): Promise<VisitorPlace> {
    const place = (await gw.loadRoadsOverview()).places.find((entry) => entry.townId === townId);
    if (!place) throw new Error(roadSentences.lobbyUnavailable);
    return place;
  },
  async joinRoadVoice(
    gw: DemoContext,
    townId: string,
    townName: string,
    roomId: string,
    roomName: string,
  ): Promise<void> {
    await gw.commit((draft) => {
      Object.assign(draft.voice, {
        townId,
        townName,
        roomId,
        roomName,
        connection: "connected",
        mediaStatus: "connected",
        encrypted: true,
      });
    });
  },
  async proposeHighway(gw: DemoContext, townId: string): Promise<Highway> {
    const target = gw.state.townDirectory.find((entry) => entry.id === townId);
    if (!target) throw new Error(roadSentences.notInNetwork);
    const now = gw.iso();
    const town = gw.state.town;
    const highway: Highway = {
      id: gw.demoId("highway"),
      townA: townRef(town),
      townB: townRef(target),
      state: "proposed",
      proposedByTownId: town.id,
      approvalRound: 1,
      approvalTownIds: [town.id],
      policies: [],
      activatedAt: null,
      pausedAt: null,
      revokedAt: null,
      createdAt: now,
      updatedAt: now,
    };
    await gw.commit((draft) => {
      draft.highways.unshift(cloneState(highway));
    });
    return highway;
  },
  approveHighway(gw: DemoContext, highwayId: string): Promise<Highway> {
    const now = gw.iso();
    return changeHighway(gw, highwayId, (highway, draft) => {
      if (!highway.approvalTownIds.includes(draft.town.id)) highway.approvalTownIds.push(draft.town.id);
      highway.state = "active";
      highway.activatedAt = now;
    });
  },
  setHighwayState(
    gw: DemoContext,
    highwayId: string,
    action: "pause" | "reopen" | "revoke" | string,
  ): Promise<Highway> {
    const now = gw.iso();
    return changeHighway(gw, highwayId, (highway) => {
      highway.state = action === "reopen" ? "active" : action === "pause" ? "paused" : "revoked";
      highway.updatedAt = now;
    });
  },
  updateHighwayPolicy(
    gw: DemoContext,
    highwayId: string,
    destinationTownId: string,
    policy: HighwayPolicyInput,
  ): Promise<Highway> {
    const entry: HighwayPolicy = { ...cloneState(policy), destinationTownId, updatedAt: gw.iso() };
    return changeHighway(gw, highwayId, (highway) => {
      highway.policies = [
        ...highway.policies.filter((existing) => existing.destinationTownId !== destinationTownId),
        entry,
      ];
    });
  },
  async createCity(gw: DemoContext, name: string, charter: string): Promise<City> {
    if (gw.state.highways.filter((highway) => highway.state === "active").length < CITY_MIN_ACTIVE_ROADS) {
      throw new Error(roadSentences.cityNeedsRoads);
    }
    const now = gw.iso();
    const city: City = {
      id: gw.demoId("city"),
      name,
      state: "forming",
      tier: "forming",
      charter: { version: 1, body: charter, ratificationDeadline: gw.iso(7 * 24 * HOUR_MS), ratifiedAt: null },
      towns: [{ town: townRef(gw.state.town), state: "candidate", ratifiedAt: now, joinedAt: null }],
      council: [],
      offices: [],
      graphRepairDeadline: null,
      provisionalUntil: null,
      createdAt: now,
      updatedAt: now,
    };
    await gw.commit((draft) => {
      draft.cities.unshift(cloneState(city));
    });
    return city;
  },
  async ratifyCity(gw: DemoContext, cityId: string): Promise<City> {
    return requireCity(gw, cityId);
  },
  async leaveCity(gw: DemoContext, cityId: string): Promise<City> {
    return requireCity(gw, cityId);
  },
  async appointCityRepresentative(gw: DemoContext, cityId: string, userId: string): Promise<City> {
    requireCity(gw, cityId);
    await gw.commit((draft) => {
      const city = draft.cities.find((entry) => entry.id === cityId);
      if (!city) return;
      const seat = city.council.find((entry) => entry.townId === draft.town.id);
      if (seat) seat.representativeUserId = userId;
      else city.council.push({ townId: draft.town.id, representativeUserId: userId });
    });
    return requireCity(gw, cityId);
  },
  async listCityProposals(_gw: DemoContext, _cityId: string): Promise<CityProposal[]> {
    return [];
  },
  async createCityProposal(gw: DemoContext, cityId: string, input: CityProposalInput): Promise<CityProposal> {
    const now = gw.iso();
    return {
      id: gw.demoId("proposal"),
      cityId,
      kind: input.kind,
      title: input.title,
      body: input.body,
      creatorTownId: gw.state.town.id,
      creatorUserId: gw.state.currentProfileId,
      subjectTownId: input.subjectTownId ?? null,
      payload: cloneState(input.payload ?? {}),
      state: "open",
      opensAt: now,
      closesAt: gw.iso((input.votingHours ?? 168) * HOUR_MS),
      resolvedAt: null,
      tally: { eligibleTowns: 5, votesCast: 0, yes: 0, no: 0, abstain: 0, quorumRequired: 3, yesRequired: 3 },
    };
  },
  async voteCityProposal(
    _gw: DemoContext,
    _cityId: string,
    _proposalId: string,
    _choice: string,
  ): Promise<CityProposal> {
    throw new Error(roadSentences.voting);
  },
  async resolveCityProposal(_gw: DemoContext, _cityId: string, _proposalId: string): Promise<CityProposal> {
    throw new Error(roadSentences.resolution);
  },
} satisfies FamilyTable<RoadsGateway, DemoContext>;
