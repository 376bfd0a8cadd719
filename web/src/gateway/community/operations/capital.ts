// The signed-in gateway's Capital: its overview and open tables.

import { apiPath } from "../../../community/api";
import {
  mapCapitalOverview,
  mapOpenTable,
  mapOpenTableJoinResult,
  toWireEventDestination,
  type CapitalOverview,
  type Wire,
} from "../../../community/records";
import type { OpenTableInput, CapitalGateway } from "../../interface";
import { query, send, type OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

export const FALLBACK_TIME_ZONE = "America/Chicago";

function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || FALLBACK_TIME_ZONE;
  } catch {
    return FALLBACK_TIME_ZONE;
  }
}

/** The Capital's overview in the given (else this system's) time zone; nothing when the Capital is switched off. */
export async function loadCapitalOverview(
  gw: CommunityContext,
  timezone?: string,
): Promise<CapitalOverview | undefined> {
  try {
    const answer = await send<Wire>(
      gw,
      "GET",
      `/capital/overview${query([["timezone", timezone ?? systemTimeZone()]])}`,
    );
    return mapCapitalOverview(answer);
  } catch (error) {
    if (error instanceof Error && error.message.includes("not enabled")) return undefined;
    throw error;
  }
}

export async function createCapitalOpenTable(gw: CommunityContext, input: OpenTableInput) {
  const answer = await send<Wire>(gw, "POST", "/capital/open-tables", {
    title: input.title,
    description: input.description,
    duration_minutes: input.durationMinutes,
    capacity: input.capacity,
    source_town_id: input.sourceTownId,
    game_id: input.gameId,
    destination: toWireEventDestination(input.destination),
  });
  return mapOpenTable(answer);
}

export async function joinCapitalOpenTable(gw: CommunityContext, tableId: string) {
  return mapOpenTableJoinResult(await send<Wire>(gw, "POST", apiPath`/capital/open-tables/${tableId}/join`));
}

export async function endCapitalOpenTable(gw: CommunityContext, tableId: string): Promise<void> {
  await send(gw, "POST", apiPath`/capital/open-tables/${tableId}/end`);
}

/** The family as the gateway installs it. */
export const capitalOperations = {
  loadCapitalOverview,
  createCapitalOpenTable,
  joinCapitalOpenTable,
  endCapitalOpenTable,
} satisfies OperationsOf<CapitalGateway>;
