// Roads and Cities: highways, invitations, visitor places, Cities and their proposals.

/** Operations of this family whose demo forms come with later work. */
export const roadsPendingOperations = [
  "appointCityRepresentative", "approveHighway", "createCity", "createCityProposal", "createHighwayInvite",
  "leaveCity", "listCityProposals", "listHighwayInvites", "loadRoadsOverview", "loadVisitorPlace",
  "proposeHighway", "ratifyCity", "redeemHighwayInvite", "refreshRoads", "resolveCityProposal",
  "revokeHighwayInvite", "setHighwayState", "updateHighwayPolicy", "voteCityProposal",
] as const;
