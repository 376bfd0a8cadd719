// The offline demo gateway: the same operations as the signed-in gateway, on local data. The core
// (state, `commit`, clock) is in `core.ts`; each operation family is in `operations/<family>.ts`, named as
// in the signed-in gateway, and its methods are copied onto `PrototypeGateway` here. Every change goes
// through `commit` (copy, replace, wait for the save, then hand each listener its own copy).

import { allTownPermissions } from "../../community/permissions";
import { initialsOf, type Town } from "../../community/records";
import { cloneState, type GatewayState } from "../state";
import { DemoCore, demoSentences, demoViewRule, leaveCall, membershipPermissions } from "./core";
import { MomentOperations } from "./moments";
import { AccountOperations, accountPendingOperations } from "./operations/account";
import { AdminOperations, adminPendingOperations } from "./operations/admin";
import { CapitalOperations, capitalPendingOperations } from "./operations/capital";
import { eventsPendingOperations } from "./operations/events";
import { feedPendingOperations } from "./operations/feed";
import { MessagesOperations, messagesPendingOperations } from "./operations/messages";
import { ralliesPendingOperations } from "./operations/rallies";
import { roadsPendingOperations } from "./operations/roads";
import { serverPendingOperations } from "./operations/server";
import { streamsPendingOperations } from "./operations/streams";
import { tablesPendingOperations } from "./operations/tables";
import { VoiceOperations, voicePendingOperations } from "./operations/voice";
import { FRIEND_PERSONA, HOST_PERSONA, createPrototypeState } from "./seed";

export { activeVoiceTown, demoSentences, demoViewRule, type PrototypeGatewayOptions } from "./core";
export type { DemoMoment } from "./moments";

/** Operations of the signed-in gateway whose demo forms come with later work; each fails with a sentence. */
export const DEMO_OPERATIONS_NOT_YET_AVAILABLE = [
  ...feedPendingOperations,
  ...adminPendingOperations,
  ...accountPendingOperations,
  ...messagesPendingOperations,
  ...capitalPendingOperations,
  ...eventsPendingOperations,
  ...tablesPendingOperations,
  ...serverPendingOperations,
  ...ralliesPendingOperations,
  ...roadsPendingOperations,
  ...voicePendingOperations,
  ...streamsPendingOperations,
] as const;

export type PendingDemoOperation = (...args: unknown[]) => Promise<never>;

/** The error of a demo operation that is not built yet; never a silent success. */
export class DemoOperationUnavailableError extends Error {
  readonly operation: string;
  constructor(operation: string) {
    super(demoSentences.notYetInDemo);
    this.name = "DemoOperationUnavailableError";
    this.operation = operation;
  }
}

const FAMILIES = [AdminOperations, AccountOperations, MessagesOperations, CapitalOperations, VoiceOperations, MomentOperations] as const;

export interface PrototypeGateway
  extends AdminOperations,
    AccountOperations,
    MessagesOperations,
    CapitalOperations,
    VoiceOperations,
    MomentOperations,
    Record<(typeof DEMO_OPERATIONS_NOT_YET_AVAILABLE)[number], PendingDemoOperation> {}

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
      if (draft.town.isCapital) draft.currentView = "capital-home";
      else if (String(draft.currentView).startsWith("capital-")) draft.currentView = "tonight";
      draft.currentView = demoViewRule(draft, draft.currentView);
    });
    return this.state.town.id === townId;
  }

  async switchRole(role: "host" | "friend"): Promise<void> {
    await this.commit((draft) => {
      // The old persona leaves the call first.
      leaveCall(draft);
      draft.role = draft.town.isCapital ? "friend" : role;
      draft.currentProfileId = role === "host" ? HOST_PERSONA : FRIEND_PERSONA;
      draft.currentPermissions =
        draft.role === "host" ? [...allTownPermissions] : membershipPermissions(draft.town, draft.currentProfileId);
      if (draft.role === "friend" && (draft.currentView === "mods" || draft.currentView === "timeline")) {
        draft.currentView = "tonight";
      }
    });
  }

}

// Each family's methods (its own helpers included) join the gateway's prototype; no two may share a name.
for (const family of FAMILIES) {
  for (const [name, descriptor] of Object.entries(Object.getOwnPropertyDescriptors(family.prototype))) {
    if (name === "constructor") continue;
    if (Object.prototype.hasOwnProperty.call(PrototypeGateway.prototype, name)) {
      throw new Error(`Demo operation ${name} is defined twice`);
    }
    Object.defineProperty(PrototypeGateway.prototype, name, descriptor);
  }
}

for (const operation of DEMO_OPERATIONS_NOT_YET_AVAILABLE) {
  if (operation in PrototypeGateway.prototype) throw new Error(`Demo operation ${operation} is defined twice`);
  Object.defineProperty(PrototypeGateway.prototype, operation, {
    configurable: true,
    writable: true,
    value: function pendingDemoOperation(): Promise<never> {
      return Promise.reject(new DemoOperationUnavailableError(operation));
    },
  });
}
