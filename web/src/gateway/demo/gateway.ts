// The offline demo gateway: the same operations as the signed-in gateway, on local data. The core
// (state, `commit`, clock) is in `core.ts`; each operation family is a table of functions of the demo
// (`DemoContext`) in `operations/<family>.ts`, named as in the signed-in gateway, and is installed here
// through `install.ts` as the signed-in gateway installs its own. Every change goes through `commit`
// (copy, replace, wait for the save, then hand each listener its own copy).

import { allTownPermissions } from "../../community/permissions";
import { initialsOf } from "../../community/records";
import type { FamilyName, GatewayFamilies } from "../interface";
import { installFamily, type FamilyTable } from "../install";
import { cloneState } from "../state";
import { arrivalView } from "../views";
import {
  DemoCore,
  demoViewRule,
  type DemoContext,
  dropLocalStreams,
  idleScreenShare,
  membershipPermissions,
} from "./core";
import { accountOperations } from "./operations/account";
import { adminOperations } from "./operations/admin";
import { capitalOperations } from "./operations/capital";
import { eventsOperations } from "./operations/events";
import { feedOperations } from "./operations/feed";
import { messagesOperations } from "./operations/messages";
import { momentsOperations } from "./operations/moments";
import { ralliesOperations } from "./operations/rallies";
import { roadsOperations } from "./operations/roads";
import { serverOperations } from "./operations/server";
import { streamsOperations } from "./operations/streams";
import { tablesOperations } from "./operations/tables";
import { voiceOperations } from "./operations/voice";
import { FRIEND_PERSONA, HOST_PERSONA, createPrototypeState } from "../local/seed";

export {
  activeVoiceTown,
  demoSentences,
  demoViewRule,
  type DemoClipboard,
  type DemoSteam,
  type PrototypeGatewayOptions,
} from "./core";
export type { DemoMoment } from "./operations/moments";

const FAMILIES = {
  feed: feedOperations,
  admin: adminOperations,
  account: accountOperations,
  messages: messagesOperations,
  capital: capitalOperations,
  events: eventsOperations,
  tables: tablesOperations,
  server: serverOperations,
  rallies: ralliesOperations,
  roads: roadsOperations,
  voice: voiceOperations,
  streams: streamsOperations,
  moments: momentsOperations,
} satisfies { [F in FamilyName]: FamilyTable<GatewayFamilies[F], DemoContext> };

class DemoGateway extends DemoCore {
  async retryCommunityConnection(): Promise<boolean> {
    return true;
  }

  async setScenario(scenario: string): Promise<void> {
    await this.commit((draft) => {
      draft.changeScenario = scenario;
    });
  }

  async completeOnboarding(displayName: string, townName: string): Promise<void> {
    const name = (displayName ?? "").trim();
    const town = (townName ?? "").trim();
    await this.commit((draft) => {
      const host = draft.town.profiles.find((profile) => profile.id === HOST_PERSONA);
      if (host) {
        if (name) host.displayName = name;
        host.initials = initialsOf(host.displayName);
      }
      if (town) {
        draft.town.name = town;
        draft.town.server.name = town;
      }
      const summary = draft.townDirectory.find((entry) => entry.id === draft.town.id);
      if (summary) summary.name = draft.town.name;
      draft.townCache[draft.town.id] = cloneState(draft.town);
      const capital = Object.values(draft.townCache).find((cached) => cached.isCapital);
      const capitalHost = capital?.profiles.find((profile) => profile.id === HOST_PERSONA);
      if (capitalHost && host) {
        capitalHost.displayName = host.displayName;
        capitalHost.initials = host.initials;
      }
      draft.onboardingComplete = true;
      draft.currentView = "tonight";
    });
  }

  async resetPrototype(): Promise<void> {
    await this.persistence.clear();
    this.state = createPrototypeState(this.now());
    this.loaded = true;
    this.emit();
  }

  async switchTown(townId: string): Promise<boolean> {
    if (!this.state.townDirectory.some((entry) => entry.id === townId)) return false;
    await this.commit((draft) => {
      const target = draft.townCache[townId];
      if (!target) return;
      draft.townCache[draft.town.id] = cloneState(draft.town);
      draft.town = cloneState(target);
      const membership = draft.town.memberships.find((entry) => entry.profileId === draft.currentProfileId);
      draft.role = !draft.town.isCapital && membership?.role === "owner" ? "host" : "friend";
      draft.currentPermissions =
        draft.role === "host" ? [...allTownPermissions] : [...(membership?.effectivePermissions ?? [])];
      draft.currentView = demoViewRule(draft, arrivalView(draft.town.isCapital, String(draft.currentView)));
    });
    return this.state.town.id === townId;
  }

  async switchRole(role: "host" | "friend"): Promise<void> {
    await this.commit((draft) => {
      if (draft.voice.connection !== "disconnected") this.leaveRooms(draft);
      draft.role = draft.town.isCapital ? "friend" : role;
      draft.currentProfileId = role === "host" ? HOST_PERSONA : FRIEND_PERSONA;
      draft.currentPermissions =
        draft.role === "host" ? [...allTownPermissions] : membershipPermissions(draft.town, draft.currentProfileId);
      if (draft.role === "friend" && (draft.currentView === "mods" || draft.currentView === "timeline")) {
        draft.currentView = "tonight";
      }
      const voice = draft.voice;
      Object.assign(voice, { roomId: null, townId: null, townName: "", roomName: "", connection: "disconnected" });
      voice.screenShare = idleScreenShare(voice.screenShare, voice.screenShare?.quality ?? "balanced");
      // The persona's streams end with its call.
      dropLocalStreams(voice);
    });
  }
}

type Operation = (gw: DemoContext, ...args: never[]) => unknown;

// Whatever an operation changed beside the state record is kept shortly after it ends.
function keeping(operation: Operation) {
  const run = operation as (gw: DemoContext, ...args: unknown[]) => unknown;
  return function keeping(this: PrototypeGateway, ...args: unknown[]) {
    const result = run(this, ...args);
    if (result instanceof Promise)
      result.then(
        () => this.keepSoon(),
        () => this.keepSoon(),
      );
    else this.keepSoon();
    return result;
  };
}

for (const [family, table] of Object.entries(FAMILIES)) {
  installFamily(DemoGateway.prototype, family as FamilyName, table, keeping);
}

type Intersection<U> = (U extends unknown ? (value: U) => void : never) extends (value: infer I) => void ? I : never;
type Methods<T> = {
  [K in keyof T]: T[K] extends (gw: DemoContext, ...args: infer A) => infer R ? (...args: A) => R : never;
};

/** The offline demo: its core and every family's operations as its tables type them, installed above. */
export type PrototypeGateway = DemoGateway & Intersection<Methods<(typeof FAMILIES)[FamilyName]>>;
export const PrototypeGateway = DemoGateway as new (
  ...args: ConstructorParameters<typeof DemoGateway>
) => PrototypeGateway;
