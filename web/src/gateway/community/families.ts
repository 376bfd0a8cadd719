// The operation families the signed-in gateway installs, one table per file under operations/, by the
// family's name; the rallies and server tables also carry what only this gateway offers.

import type { FamilyName } from "../interface";
import { accountOperations } from "./operations/account";
import { adminOperations } from "./operations/admin";
import { capitalOperations } from "./operations/capital";
import { eventsOperations } from "./operations/events";
import { feedOperations } from "./operations/feed";
import { messagesOperations } from "./operations/messages";
import { momentsOperations } from "./operations/moments";
import { connectedSessionOperations, ralliesOperations } from "./operations/rallies";
import { roadsOperations } from "./operations/roads";
import { serverActionOperations, serverOperations } from "./operations/server";
import { streamsOperations } from "./operations/streams";
import { tablesOperations } from "./operations/tables";
import { voiceOperations } from "./operations/voice";

export const COMMUNITY_FAMILIES = {
  feed: feedOperations,
  admin: adminOperations,
  account: accountOperations,
  messages: messagesOperations,
  capital: capitalOperations,
  events: eventsOperations,
  tables: tablesOperations,
  server: { ...serverOperations, ...serverActionOperations },
  rallies: { ...ralliesOperations, ...connectedSessionOperations },
  roads: roadsOperations,
  voice: voiceOperations,
  streams: streamsOperations,
  moments: momentsOperations,
} satisfies Record<FamilyName, object>;
