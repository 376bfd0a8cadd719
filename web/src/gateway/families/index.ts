// The operation families: one contract per file here, and one file of the same name in each gateway
// (`community/operations/`, `demo/operations/`) and in the fake service (`tests/fake-service/operations/`).

import type { AccountGateway } from "./account";
import type { AdminGateway } from "./admin";
import type { CapitalGateway } from "./capital";
import type { EventsGateway } from "./events";
import type { FeedGateway } from "./feed";
import type { MessagesGateway } from "./messages";
import type { MomentsGateway } from "./moments";
import type { ConnectedSessionsGateway, RalliesGateway } from "./rallies";
import type { RoadsGateway } from "./roads";
import type { ServerActionGateway, ServerGateway } from "./server";
import type { StreamsGateway } from "./streams";
import type { TablesGateway } from "./tables";
import type { VoiceGateway } from "./voice";

export type * from "./account";
export type * from "./admin";
export type * from "./capital";
export type * from "./events";
export type * from "./feed";
export type * from "./messages";
export type * from "./moments";
export type * from "./rallies";
export type * from "./roads";
export type * from "./server";
export type * from "./streams";
export type * from "./tables";
export type * from "./voice";

/** Each family's contract by the family's name: what both gateways offer. */
export interface GatewayFamilies {
  feed: FeedGateway;
  admin: AdminGateway;
  account: AccountGateway;
  messages: MessagesGateway;
  capital: CapitalGateway;
  events: EventsGateway;
  tables: TablesGateway;
  server: ServerGateway;
  rallies: RalliesGateway;
  roads: RoadsGateway;
  voice: VoiceGateway;
  streams: StreamsGateway;
  moments: MomentsGateway;
}

/** What only the signed-in gateway offers, by family: connected sessions and the generic server action. */
export interface CommunityOnlyFamilies {
  rallies: ConnectedSessionsGateway;
  server: ServerActionGateway;
}

export type FamilyName = keyof GatewayFamilies;

type Intersection<U> = (U extends unknown ? (value: U) => void : never) extends (value: infer I) => void ? I : never;

/** Every family's operations. */
export type GatewayOperations = Intersection<GatewayFamilies[FamilyName]>;

/** What only the signed-in gateway offers. */
export type CommunityOnlyOperations = Intersection<CommunityOnlyFamilies[keyof CommunityOnlyFamilies]>;
