// The signed-in gateway's Roads: Highways between Towns, Road invitations, visiting across a Road, Cities
// and their proposals. Changes to Highways and Cities re-read the Town's two lists before answering.

import { apiPath } from "../../../community/api";
import {
  mapCity,
  mapCityProposal,
  mapHighway,
  mapHighwayInvite,
  mapRoadsOverview,
  mapVisitorPlace,
  type City,
  type Highway,
  type Wire,
} from "../../../community/records";
import type { CityProposalInput, HighwayPolicyInput, RoadsGateway } from "../../interface";
import { currentTown, send, townChange, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";
import { joinVoiceDestination, markUnavailable, type VoiceContext } from "./voice";

export const DEFAULT_ROAD_INVITE_HOURS = 168;
export const CITY_PROPOSAL_WINDOW_HOURS = 168;
export const DEFAULT_VOTING_HOURS = 168;

/**
 * Re-reads the current Town's Highways and Cities together and stores both, or nothing when either fails.
 * An answer that arrives after a Town switch is still answered but not stored: it belongs to the old Town.
 */
export async function refreshRoads(gw: CommunityContext): Promise<{ highways: Highway[]; cities: City[] }> {
  const town = currentTown(gw, "Open a Town before loading its roads");
  const epoch = gw.contextEpoch;
  const [highwayList, cityList] = await Promise.all([
    send<Wire[]>(gw, "GET", apiPath`/towns/${town}/highways`),
    send<Wire[]>(gw, "GET", apiPath`/towns/${town}/cities`),
  ]);
  const highways = highwayList.map(mapHighway);
  const cities = cityList.map(mapCity);
  if (gw.townId === town && gw.contextEpoch === epoch) {
    gw.mutate((draft) => {
      draft.highways = highways;
      draft.cities = cities;
    });
  }
  return { highways, cities };
}

/** A change on behalf of the current Town, mapped at once and answered after the Roads were re-read. */
async function roadChange<T>(
  gw: CommunityContext,
  needsTown: string,
  request: (town: string) => Promise<Wire>,
  map: (wire: Wire) => T,
): Promise<T> {
  const answer = map(await request(currentTown(gw, needsTown)));
  await refreshRoads(gw);
  return answer;
}

/** A change the current Town makes by a POST that names it in the body. */
function townPost<T>(gw: CommunityContext, needsTown: string, path: string, map: (wire: Wire) => T): Promise<T> {
  return roadChange(gw, needsTown, (from) => send<Wire>(gw, "POST", path, { town_id: from }), map);
}

export async function loadRoadsOverview(gw: CommunityContext) {
  const town = currentTown(gw, "Open a Town before loading its Roads");
  return mapRoadsOverview(await send<Wire>(gw, "GET", apiPath`/towns/${town}/roads/overview`));
}

export async function listHighwayInvites(gw: CommunityContext) {
  const town = currentTown(gw, "Open a Town before loading Road invitations");
  return (await send<Wire[]>(gw, "GET", apiPath`/towns/${town}/roads/invites`)).map(mapHighwayInvite);
}

export async function createHighwayInvite(gw: CommunityContext, expiresInHours = DEFAULT_ROAD_INVITE_HOURS) {
  const town = currentTown(gw, "Open a Town before creating a Road invitation");
  const answer = await send<Wire>(gw, "POST", apiPath`/towns/${town}/roads/invites`, {
    expires_in_hours: expiresInHours,
  });
  return mapHighwayInvite(answer);
}

export async function revokeHighwayInvite(gw: CommunityContext, inviteId: string): Promise<void> {
  await townChange(gw, "DELETE", (town) => apiPath`/towns/${town}/roads/invites/${inviteId}`, undefined, "none");
}

/** No check of its own: without a Town it fails at the re-read, after the service made the change. */
export async function redeemHighwayInvite(gw: CommunityContext, token: string, destinationTownId: string) {
  const answer = mapHighway(
    await send<Wire>(gw, "POST", "/roads/invites/redeem", { token, destination_town_id: destinationTownId }),
  );
  await refreshRoads(gw);
  return answer;
}

export async function loadVisitorPlace(gw: CommunityContext, townId: string) {
  const town = currentTown(gw, "Open a Town before visiting across a Road");
  return mapVisitorPlace(await send<Wire>(gw, "GET", apiPath`/towns/${town}/roads/visit/${townId}`));
}

export async function proposeHighway(gw: CommunityContext, destinationTownId: string) {
  return roadChange(
    gw,
    "Open your Town before proposing a Highway",
    (from) => send<Wire>(gw, "POST", apiPath`/towns/${from}/highways`, { destination_town_id: destinationTownId }),
    mapHighway,
  );
}

export async function approveHighway(gw: CommunityContext, highwayId: string) {
  return townPost(gw, "Open your Town before approving a Highway", apiPath`/highways/${highwayId}/approve`, mapHighway);
}

/** The Highway's path names no Town; the body says on whose behalf the change is made. */
export async function setHighwayState(gw: CommunityContext, highwayId: string, action: string) {
  return roadChange(
    gw,
    "Open your Town before changing a Highway",
    (from) => send<Wire>(gw, "PATCH", apiPath`/highways/${highwayId}/state`, { town_id: from, action }),
    mapHighway,
  );
}

/** No check of its own: without a Town it fails at the re-read, after the service made the change. */
export async function updateHighwayPolicy(
  gw: CommunityContext,
  highwayId: string,
  townId: string,
  policy: HighwayPolicyInput,
) {
  const answer = mapHighway(
    await send<Wire>(gw, "PATCH", apiPath`/highways/${highwayId}/policies/${townId}`, {
      allow_shared_posts: policy.allowSharedPosts,
      allow_events: policy.allowEvents,
      allow_voice: policy.allowVoice,
      allow_streams: policy.allowStreams,
      allow_games: policy.allowGames,
      allow_directory: policy.allowDirectory,
      voice_room_ids: policy.voiceRoomIds,
      game_instance_ids: policy.gameInstanceIds,
    }),
  );
  await refreshRoads(gw);
  return answer;
}

export async function createCity(gw: CommunityContext, name: string, charter: string) {
  return roadChange(
    gw,
    "Open your Town before forming a City",
    (from) =>
      send<Wire>(gw, "POST", apiPath`/towns/${from}/cities`, {
        name,
        charter,
        proposal_window_hours: CITY_PROPOSAL_WINDOW_HOURS,
      }),
    mapCity,
  );
}

export async function ratifyCity(gw: CommunityContext, cityId: string) {
  return townPost(gw, "Open your Town before ratifying a charter", apiPath`/cities/${cityId}/ratifications`, mapCity);
}

export async function leaveCity(gw: CommunityContext, cityId: string) {
  return townPost(gw, "Open your Town before leaving a City", apiPath`/cities/${cityId}/leave`, mapCity);
}

/** The current Town goes in the path, the representative in the body. */
export async function appointCityRepresentative(gw: CommunityContext, cityId: string, userId: string) {
  return roadChange(
    gw,
    "Open your Town before appointing a representative",
    (from) => send<Wire>(gw, "PUT", apiPath`/cities/${cityId}/council/${from}`, { representative_user_id: userId }),
    mapCity,
  );
}

export async function listCityProposals(gw: CommunityContext, cityId: string) {
  return (await send<Wire[]>(gw, "GET", apiPath`/cities/${cityId}/proposals`)).map(mapCityProposal);
}

export async function createCityProposal(gw: CommunityContext, cityId: string, proposal: CityProposalInput) {
  const town = currentTown(gw, "Open your Town before creating a City proposal");
  const answer = await send<Wire>(gw, "POST", apiPath`/cities/${cityId}/proposals`, {
    creator_town_id: town,
    kind: proposal.kind,
    title: proposal.title,
    body: proposal.body,
    subject_town_id: proposal.subjectTownId,
    payload: proposal.payload ?? {},
    voting_hours: proposal.votingHours ?? DEFAULT_VOTING_HOURS,
  });
  return mapCityProposal(answer);
}

export async function voteCityProposal(gw: CommunityContext, cityId: string, proposalId: string, choice: string) {
  const town = currentTown(gw, "Open your Town before voting");
  const answer = await send<Wire>(gw, "PUT", apiPath`/cities/${cityId}/proposals/${proposalId}/vote`, {
    town_id: town,
    choice,
  });
  return mapCityProposal(answer);
}

export async function resolveCityProposal(gw: CommunityContext, cityId: string, proposalId: string) {
  return mapCityProposal(await send<Wire>(gw, "POST", apiPath`/cities/${cityId}/proposals/${proposalId}/resolve`));
}

/** A room of another Town across a Road; without live voice it resolves without joining. */
export async function joinRoadVoice(
  gw: VoiceContext,
  townId: string,
  townName: string,
  roomId: string,
  roomName: string,
): Promise<void> {
  if (!gw.state || !gw.liveVoiceEnabled) {
    markUnavailable(gw);
    return;
  }
  return joinVoiceDestination(gw, townId, townName, roomId, roomName);
}

/** The family as the gateway installs it. */
export const roadsOperations = {
  refreshRoads,
  loadRoadsOverview,
  listHighwayInvites,
  createHighwayInvite,
  revokeHighwayInvite,
  redeemHighwayInvite,
  loadVisitorPlace,
  joinRoadVoice,
  proposeHighway,
  approveHighway,
  setHighwayState,
  updateHighwayPolicy,
  createCity,
  ratifyCity,
  leaveCity,
  appointCityRepresentative,
  listCityProposals,
  createCityProposal,
  voteCityProposal,
  resolveCityProposal,
} satisfies OperationsOf<RoadsGateway>;
