// The operation families the signed-in gateway installs, one table per file under operations/.

import type {
  AccountGateway,
  AdminGateway,
  CapitalGateway,
  CommunityOnlyOperations,
  EventsGateway,
  FeedGateway,
  Gateway,
  MessagesGateway,
  RalliesGateway,
  RoadsGateway,
  ServerGateway,
  StreamsGateway,
  TablesGateway,
  VoiceGateway,
} from "../interface";
import { accountOperations } from "./operations/account";
import { adminOperations } from "./operations/admin";
import { capitalOperations } from "./operations/capital";
import { eventsOperations } from "./operations/events";
import { feedOperations } from "./operations/feed";
import { messagesOperations } from "./operations/messages";
import { connectedSessionOperations, ralliesOperations } from "./operations/rallies";
import { roadsOperations } from "./operations/roads";
import { serverActionOperations, serverOperations } from "./operations/server";
import { tablesOperations } from "./operations/tables";
import { streamsOperations } from "./operations/streams";
import { voiceOperations } from "./operations/voice";

export const COMMUNITY_FAMILIES = [
  feedOperations,
  adminOperations,
  accountOperations,
  messagesOperations,
  capitalOperations,
  eventsOperations,
  tablesOperations,
  serverOperations,
  serverActionOperations,
  ralliesOperations,
  connectedSessionOperations,
  roadsOperations,
  voiceOperations,
  streamsOperations,
] as const;

/**
 * What the families build, by family: the shared families (the stream clips with the feed, the voice
 * rooms and the scene mood with Town administration; presence and the Road voice join are the voice
 * work's), and what only
 * this gateway offers.
 */
export type FeedFamily = FeedGateway & Pick<StreamsGateway, "requestStreamClip" | "decideStreamClip" | "finalizeStreamClip">;
export type AdminFamily = AdminGateway & Pick<VoiceGateway, "createVoiceRoom" | "renameVoiceRoom"> & Pick<Gateway, "setDemoMoment">;
export type AccountFamily = Omit<AccountGateway, "setPresence"> & Pick<Gateway, "acceptInvite">;
export type RoadsFamily = Omit<RoadsGateway, "joinRoadVoice">;
export type VoiceFamily = Omit<VoiceGateway, "createVoiceRoom" | "renameVoiceRoom"> &
  Pick<AccountGateway, "setPresence"> &
  Pick<RoadsGateway, "joinRoadVoice">;

export type StreamsFamily = Omit<StreamsGateway, "requestStreamClip" | "decideStreamClip" | "finalizeStreamClip">;

export type CommunityFamilies = FeedFamily &
  AdminFamily &
  AccountFamily &
  MessagesGateway &
  CapitalGateway &
  EventsGateway &
  TablesGateway &
  ServerGateway &
  RalliesGateway &
  RoadsFamily &
  VoiceFamily &
  StreamsFamily &
  CommunityOnlyOperations;


