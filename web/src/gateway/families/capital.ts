// The capital family's contract: the Capital: its overview and Open Tables. Both gateways implement it.

import type { CapitalOverview, EventDestination, OpenTable, OpenTableJoinResult } from "../../community/records";

export interface OpenTableInput {
  title: string;
  description: string;
  durationMinutes?: number;
  capacity?: number;
  sourceTownId?: string;
  gameId?: string;
  destination?: EventDestination;
}

export interface CapitalGateway {
  /** Nothing when the service has the Capital switched off. */
  loadCapitalOverview(timezone?: string): Promise<CapitalOverview | undefined>;
  createCapitalOpenTable(input: OpenTableInput): Promise<OpenTable>;
  joinCapitalOpenTable(tableId: string): Promise<OpenTableJoinResult>;
  endCapitalOpenTable(tableId: string): Promise<void>;
}
