// The offline demo gateway: the same operations as the signed-in gateway, on local data. The core
// (state, `commit`, clock) is in `core.ts`; each operation family is in `operations/<family>.ts`, named as
// in the signed-in gateway, and is installed on `PrototypeGateway` here. Every change goes
// through `commit` (copy, replace, wait for the save, then hand each listener its own copy).

import { allTownPermissions } from "../../community/permissions";
import { initialsOf } from "../../community/records";
import type { FamilyName } from "../interface";
import { installFamily, installMethods } from "../install";
import { cloneState } from "../state";
import { arrivalView } from "../views";
import { DemoCore, demoViewRule, dropLocalStreams, idleScreenShare, membershipPermissions } from "./core";
import { AccountOperations } from "./operations/account";
import { AdminOperations } from "./operations/admin";
import { CapitalOperations } from "./operations/capital";
import { EventsOperations } from "./operations/events";
import { FeedOperations } from "./operations/feed";
import { MessagesOperations } from "./operations/messages";
import { MomentsOperations } from "./operations/moments";
import { RalliesOperations } from "./operations/rallies";
import { RoadsOperations } from "./operations/roads";
import { ServerOperations } from "./operations/server";
import { StreamsOperations } from "./operations/streams";
import { TablesOperations } from "./operations/tables";
import { VoiceOperations } from "./operations/voice";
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
  feed: FeedOperations,
  admin: AdminOperations,
  account: AccountOperations,
  messages: MessagesOperations,
  capital: CapitalOperations,
  events: EventsOperations,
  tables: TablesOperations,
  server: ServerOperations,
  rallies: RalliesOperations,
  roads: RoadsOperations,
  voice: VoiceOperations,
  streams: StreamsOperations,
  moments: MomentsOperations,
} satisfies Record<FamilyName, typeof DemoCore>;

type Intersection<U> = (U extends unknown ? (value: U) => void : never) extends (value: infer I) => void ? I : never;
type FamilyOperations = Intersection<InstanceType<(typeof FAMILIES)[FamilyName]>>;

// eslint-disable-next-line @typescript-eslint/no-empty-object-type, @typescript-eslint/no-unsafe-declaration-merging
export interface PrototypeGateway extends FamilyOperations {}

// eslint-disable-next-line @typescript-eslint/no-unsafe-declaration-merging
export class PrototypeGateway extends DemoCore {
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

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Method = (...args: any[]) => unknown;

/** The methods a class declares itself. */
function ownMethods(prototype: object): Record<string, Method> {
  return Object.fromEntries(
    Object.entries(Object.getOwnPropertyDescriptors(prototype))
      .filter(([name, descriptor]) => name !== "constructor" && typeof descriptor.value === "function")
      .map(([name, descriptor]) => [name, descriptor.value as Method]),
  );
}

// Whatever an operation changed beside the state record is kept shortly after it ends.
function keeping(operation: Method): Method {
  return function (this: PrototypeGateway, ...args: unknown[]) {
    const result = operation.apply(this, args);
    if (result instanceof Promise)
      result.then(
        () => this.keepSoon(),
        () => this.keepSoon(),
      );
    else this.keepSoon();
    return result;
  };
}

// Each family's operations join the gateway's prototype, and so do its helpers (the classes between the
// family and the core); no two may share a name.
for (const [family, operations] of Object.entries(FAMILIES) as Array<[FamilyName, typeof DemoCore]>) {
  installFamily(PrototypeGateway.prototype, family, ownMethods(operations.prototype), keeping);
  for (
    let helpers = Object.getPrototypeOf(operations.prototype);
    helpers !== DemoCore.prototype;
    helpers = Object.getPrototypeOf(helpers)
  ) {
    installMethods(PrototypeGateway.prototype, ownMethods(helpers), keeping);
  }
}
