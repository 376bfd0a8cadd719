// The roads family's contract: Roads: Highways between Towns, visitor places, Cities and their proposals.
// Both gateways implement it.

import type {
  City,
  CityProposal,
  Highway,
  HighwayInvite,
  HighwayPolicy,
  RoadsOverview,
  VisitorPlace,
} from "../../community/records";

export type HighwayPolicyInput = Omit<HighwayPolicy, "destinationTownId" | "updatedAt">;

export interface CityProposalInput {
  kind: string;
  title: string;
  body: string;
  subjectTownId?: string | null;
  payload?: unknown;
  votingHours?: number;
}

export interface RoadsGateway {
  refreshRoads(): Promise<unknown>;
  loadRoadsOverview(): Promise<RoadsOverview>;
  listHighwayInvites(): Promise<HighwayInvite[]>;
  createHighwayInvite(expiresInHours?: number): Promise<HighwayInvite>;
  revokeHighwayInvite(inviteId: string): Promise<void>;
  redeemHighwayInvite(code: string, townId: string): Promise<Highway>;
  loadVisitorPlace(townId: string): Promise<VisitorPlace>;
  joinRoadVoice(townId: string, townName: string, roomId: string, roomName: string): Promise<void>;
  proposeHighway(townId: string): Promise<Highway>;
  approveHighway(highwayId: string): Promise<Highway>;
  setHighwayState(highwayId: string, action: "pause" | "reopen" | "revoke" | string): Promise<Highway>;
  updateHighwayPolicy(highwayId: string, destinationTownId: string, policy: HighwayPolicyInput): Promise<Highway>;
  createCity(name: string, charter: string): Promise<City>;
  ratifyCity(cityId: string): Promise<City>;
  leaveCity(cityId: string): Promise<City>;
  appointCityRepresentative(cityId: string, userId: string): Promise<City>;
  listCityProposals(cityId: string): Promise<CityProposal[]>;
  createCityProposal(cityId: string, input: CityProposalInput): Promise<CityProposal>;
  voteCityProposal(cityId: string, proposalId: string, choice: string): Promise<CityProposal>;
  resolveCityProposal(cityId: string, proposalId: string): Promise<CityProposal>;
}
