// The fake service's answers to the roads family: Roads, Highways and Cities.

import { type Json, type RouteKit, body, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function roadsRoutes(kit: RouteKit): Route[] {
  const { ops, now, data, inTown, findHighway, findCity, townRef, city, proposal, roadInvite } = kit;
  return [
    [
      "GET",
      "/towns/:townId/roads/overview",
      inTown(() => ok({ routes: [], nearby_now: [], shared_events: [], places: [], cities: [], pending_actions: [] })),
    ],
    ["GET", "/towns/:townId/roads/invites", inTown((_c, town) => ok(ops.roadInvites.get(town.id) ?? []))],
    [
      "POST",
      "/towns/:townId/roads/invites",
      inTown(({ request }, town) => {
        const invite = roadInvite(town, body(request).expires_in_hours);
        ops.roadInvites.set(town.id, [...(ops.roadInvites.get(town.id) ?? []), invite]);
        return ok(invite, 201);
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/roads/invites/:inviteId",
      inTown(({ params }, town) => {
        const invite = (ops.roadInvites.get(town.id) ?? []).find((entry) => entry.id === params.inviteId);
        if (!invite) return missing("Invitation not found");
        invite.revoked_at = now();
        return none();
      }),
    ],
    [
      "POST",
      "/roads/invites/redeem",
      ({ request }) => {
        const sent = body(request);
        const destination = data.towns.find((town) => town.id === sent.destination_town_id);
        return destination ? ok(data.towns[1].highways[0] ?? {}) : missing("Town not found");
      },
    ],
    [
      "GET",
      "/towns/:townId/roads/visit/:visitedId",
      inTown(({ params }) => {
        const visited = data.towns.find((town) => town.id === params.visitedId);
        if (!visited) return missing("Town not found");
        return ok({
          highway_id: "highway-ember-lantern",
          town_id: visited.id,
          town_name: visited.name,
          accent: visited.accent,
          allow_directory: true,
          allowed_room_ids: [],
          allowed_game_ids: [],
          allow_streams: false,
        });
      }),
    ],
    [
      "POST",
      "/towns/:townId/highways",
      inTown(({ request }, town) => {
        const destination = data.towns.find((entry) => entry.id === body(request).destination_town_id);
        if (!destination) return missing("Town not found");
        const highway = {
          id: ops.id("highway"),
          town_a: townRef(town),
          town_b: townRef(destination),
          state: "proposed",
          proposed_by_town_id: town.id,
          approval_round: 1,
          approvals: [{ town_id: town.id }],
          policies: [],
          activated_at: null,
          paused_at: null,
          revoked_at: null,
          created_at: now(),
          updated_at: now(),
        };
        town.highways.push(highway);
        destination.highways.push(highway);
        return ok(highway, 201);
      }),
    ],
    [
      "POST",
      "/highways/:highwayId/approve",
      ({ request, params }) => {
        const highway = findHighway(params.highwayId);
        if (!highway) return missing("Highway not found");
        highway.approvals.push({ town_id: body(request).town_id });
        Object.assign(highway, { state: "active", activated_at: now() });
        return ok(highway);
      },
    ],
    [
      "PATCH",
      "/highways/:highwayId/state",
      ({ request, params }) => {
        const highway = findHighway(params.highwayId);
        if (!highway) return missing("Highway not found");
        const action = body(request).action;
        highway.state = action === "pause" ? "paused" : action === "revoke" ? "revoked" : "active";
        return ok(highway);
      },
    ],
    [
      "PATCH",
      "/highways/:highwayId/policies/:policyTownId",
      ({ request, params }) => {
        const highway = findHighway(params.highwayId);
        if (!highway) return missing("Highway not found");
        highway.policies = [
          ...highway.policies.filter((entry: Json) => entry.destination_town_id !== params.policyTownId),
          { destination_town_id: params.policyTownId, updated_at: now(), ...body(request) },
        ];
        return ok(highway);
      },
    ],
    [
      "POST",
      "/towns/:townId/cities",
      inTown(({ request }, town) => {
        const sent = body(request);
        const created = city(town, sent.name, sent.charter);
        town.cities.push(created);
        return ok(created, 201);
      }),
    ],
    [
      "POST",
      "/cities/:cityId/ratifications",
      ({ request, params }) => {
        const found = findCity(params.cityId);
        if (!found) return missing("City not found");
        found.towns.push({
          town: { id: body(request).town_id },
          state: "ratified",
          ratified_at: now(),
          joined_at: now(),
        });
        return ok(found);
      },
    ],
    [
      "POST",
      "/cities/:cityId/leave",
      ({ request, params }) => {
        const found = findCity(params.cityId);
        if (!found) return missing("City not found");
        found.towns = found.towns.filter((entry: Json) => entry.town.id !== body(request).town_id);
        return ok(found);
      },
    ],
    [
      "PUT",
      "/cities/:cityId/council/:councilTownId",
      ({ request, params }) => {
        const found = findCity(params.cityId);
        if (!found) return missing("City not found");
        found.council = [
          ...found.council.filter((entry: Json) => entry.town_id !== params.councilTownId),
          { town_id: params.councilTownId, representative_user_id: body(request).representative_user_id },
        ];
        return ok(found);
      },
    ],
    [
      "GET",
      "/cities/:cityId/proposals",
      ({ params }) =>
        findCity(params.cityId) ? ok(ops.proposals.get(params.cityId) ?? []) : missing("City not found"),
    ],
    [
      "POST",
      "/cities/:cityId/proposals",
      ({ request, params }) => {
        if (!findCity(params.cityId)) return missing("City not found");
        const created = proposal(params.cityId, body(request));
        ops.proposals.set(params.cityId, [...(ops.proposals.get(params.cityId) ?? []), created]);
        return ok(created, 201);
      },
    ],
    [
      "PUT",
      "/cities/:cityId/proposals/:proposalId/vote",
      ({ request, params }) => {
        const found = (ops.proposals.get(params.cityId) ?? []).find((entry) => entry.id === params.proposalId);
        if (!found) return missing("Proposal not found");
        const choice = body(request).choice as "yes" | "no" | "abstain";
        found.tally[choice] += 1;
        found.tally.votes_cast += 1;
        return ok(found);
      },
    ],
    [
      "POST",
      "/cities/:cityId/proposals/:proposalId/resolve",
      ({ params }) => {
        const found = (ops.proposals.get(params.cityId) ?? []).find((entry) => entry.id === params.proposalId);
        if (!found) return missing("Proposal not found");
        Object.assign(found, {
          state: found.tally.yes >= found.tally.yes_required ? "passed" : "failed",
          resolved_at: now(),
        });
        return ok(found);
      },
    ],
  ];
}
