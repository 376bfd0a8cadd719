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
import { DemoCore } from "../core";
import { toDemoCrossroadsEvent } from "../../local/seed";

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

/** The family's own helpers: installed with it, not operations. */
class RoadsHelpers extends DemoCore {
  /** Commits a change of one Road, then fails when there was no such Road (the commit still happened). */
  protected async changeHighway(
    highwayId: string,
    change: (highway: Highway, draft: GatewayState) => void,
  ): Promise<Highway> {
    let changed: Highway | undefined;
    await this.commit((draft) => {
      const highway = draft.highways.find((entry) => entry.id === highwayId);
      if (!highway) return;
      change(highway, draft);
      changed = cloneState(highway);
    });
    if (!changed) throw new Error(roadSentences.highwayNotFound);
    return changed;
  }

  protected requireCity(cityId: string): City {
    const city = this.state.cities.find((entry) => entry.id === cityId);
    if (!city) throw new Error(roadSentences.cityNotFound);
    return cloneState(city);
  }
}

export class RoadsOperations extends RoadsHelpers implements RoadsGateway {
  async refreshRoads(): Promise<{ highways: Highway[]; cities: City[] }> {
    return { highways: cloneState(this.state.highways), cities: cloneState(this.state.cities) };
  }

  async loadRoadsOverview(): Promise<RoadsOverview> {
    const state = this.state;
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
      sharedEvents: upcoming(town.events, this.now()).map((event) => toDemoCrossroadsEvent(event, town.id)),
      places,
      cities: cloneState(state.cities),
      pendingActions: state.highways
        .filter((highway) => highway.state === "proposed")
        .map((highway) => ({ kind: "highway", title: "Highway approval", detail: otherEnd(highway, town.id).name })),
    };
  }

  async listHighwayInvites(): Promise<HighwayInvite[]> {
    return [...this.memory.highwayInvites.values()].map((invite) => cloneState(invite));
  }

  async createHighwayInvite(expiresInHours = 168): Promise<HighwayInvite> {
    if (!this.can("manage_highways")) throw new Error(roadSentences.invitePermission);
    const id = this.demoId("road-invite");
    const invite: HighwayInvite = {
      id,
      sourceTownId: this.state.town.id,
      sourceTownName: this.state.town.name,
      tokenPrefix: id.slice(0, 8),
      expiresAt: this.iso(expiresInHours * HOUR_MS),
      inviteUrl: `quillora://roads/invite/${id}`,
    };
    this.memory.highwayInvites.set(id, invite);
    return cloneState(invite);
  }

  async revokeHighwayInvite(inviteId: string): Promise<void> {
    const invite = this.memory.highwayInvites.get(inviteId);
    if (invite) invite.revokedAt = this.iso();
  }

  async redeemHighwayInvite(_code: string, townId: string): Promise<Highway> {
    return this.proposeHighway(townId);
  }

  async loadVisitorPlace(townId: string): Promise<VisitorPlace> {
    const place = (await this.loadRoadsOverview()).places.find((entry) => entry.townId === townId);
    if (!place) throw new Error(roadSentences.lobbyUnavailable);
    return place;
  }

  async joinRoadVoice(townId: string, townName: string, roomId: string, roomName: string): Promise<void> {
    await this.commit((draft) => {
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
  }

  async proposeHighway(townId: string): Promise<Highway> {
    const target = this.state.townDirectory.find((entry) => entry.id === townId);
    if (!target) throw new Error(roadSentences.notInNetwork);
    const now = this.iso();
    const town = this.state.town;
    const highway: Highway = {
      id: this.demoId("highway"),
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
    await this.commit((draft) => {
      draft.highways.unshift(cloneState(highway));
    });
    return highway;
  }

  approveHighway(highwayId: string): Promise<Highway> {
    const now = this.iso();
    return this.changeHighway(highwayId, (highway, draft) => {
      if (!highway.approvalTownIds.includes(draft.town.id)) highway.approvalTownIds.push(draft.town.id);
      highway.state = "active";
      highway.activatedAt = now;
    });
  }

  setHighwayState(highwayId: string, action: "pause" | "reopen" | "revoke" | string): Promise<Highway> {
    const now = this.iso();
    return this.changeHighway(highwayId, (highway) => {
      highway.state = action === "reopen" ? "active" : action === "pause" ? "paused" : "revoked";
      highway.updatedAt = now;
    });
  }

  updateHighwayPolicy(highwayId: string, destinationTownId: string, policy: HighwayPolicyInput): Promise<Highway> {
    const entry: HighwayPolicy = { ...cloneState(policy), destinationTownId, updatedAt: this.iso() };
    return this.changeHighway(highwayId, (highway) => {
      highway.policies = [
        ...highway.policies.filter((existing) => existing.destinationTownId !== destinationTownId),
        entry,
      ];
    });
  }

  async createCity(name: string, charter: string): Promise<City> {
    if (this.state.highways.filter((highway) => highway.state === "active").length < CITY_MIN_ACTIVE_ROADS) {
      throw new Error(roadSentences.cityNeedsRoads);
    }
    const now = this.iso();
    const city: City = {
      id: this.demoId("city"),
      name,
      state: "forming",
      tier: "forming",
      charter: { version: 1, body: charter, ratificationDeadline: this.iso(7 * 24 * HOUR_MS), ratifiedAt: null },
      towns: [{ town: townRef(this.state.town), state: "candidate", ratifiedAt: now, joinedAt: null }],
      council: [],
      offices: [],
      graphRepairDeadline: null,
      provisionalUntil: null,
      createdAt: now,
      updatedAt: now,
    };
    await this.commit((draft) => {
      draft.cities.unshift(cloneState(city));
    });
    return city;
  }

  async ratifyCity(cityId: string): Promise<City> {
    return this.requireCity(cityId);
  }

  async leaveCity(cityId: string): Promise<City> {
    return this.requireCity(cityId);
  }

  async appointCityRepresentative(cityId: string, userId: string): Promise<City> {
    this.requireCity(cityId);
    await this.commit((draft) => {
      const city = draft.cities.find((entry) => entry.id === cityId);
      if (!city) return;
      const seat = city.council.find((entry) => entry.townId === draft.town.id);
      if (seat) seat.representativeUserId = userId;
      else city.council.push({ townId: draft.town.id, representativeUserId: userId });
    });
    return this.requireCity(cityId);
  }

  async listCityProposals(_cityId: string): Promise<CityProposal[]> {
    return [];
  }

  async createCityProposal(cityId: string, input: CityProposalInput): Promise<CityProposal> {
    const now = this.iso();
    return {
      id: this.demoId("proposal"),
      cityId,
      kind: input.kind,
      title: input.title,
      body: input.body,
      creatorTownId: this.state.town.id,
      creatorUserId: this.state.currentProfileId,
      subjectTownId: input.subjectTownId ?? null,
      payload: cloneState(input.payload ?? {}),
      state: "open",
      opensAt: now,
      closesAt: this.iso((input.votingHours ?? 168) * HOUR_MS),
      resolvedAt: null,
      tally: { eligibleTowns: 5, votesCast: 0, yes: 0, no: 0, abstain: 0, quorumRequired: 3, yesRequired: 3 },
    };
  }

  async voteCityProposal(_cityId: string, _proposalId: string, _choice: string): Promise<CityProposal> {
    throw new Error(roadSentences.voting);
  }

  async resolveCityProposal(_cityId: string, _proposalId: string): Promise<CityProposal> {
    throw new Error(roadSentences.resolution);
  }
}
