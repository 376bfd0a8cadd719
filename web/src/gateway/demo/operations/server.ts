// The Town's game server: power, settings, updates, snapshots, mods, console, players, Steam target.
// Nothing reaches a server: operations answer a game operation that has already succeeded, and the
// restart, the restore and the staged mod change show their stages with simulated waits.

import type {
  GameCatalogEntry,
  GameConsoleLine,
  GameOperation,
  GameSettingsPlan,
  WorldSnapshot,
} from "../../../community/records";
import { serverJoinTarget, sevenDaysAppId } from "../../../steam/join";
import type { GameJoinOutcome, ServerGateway, SteamGameTargetInput } from "../../interface";
import { cloneState, type GatewayState, type StagedModChange } from "../../state";
import { type DemoContext } from "../core";
import { DEMO_SERVER_PASSWORD, demoChangeSteps } from "../../local/seed";
import type { FamilyTable } from "../../install";

export const SERVER_DELAYS_MS = { restart: 650, restore: 850, check: 480, rollback: 620 } as const;

const WORLD_SETTINGS = new Set(["GameWorld", "GameName", "WorldGenSeed"]);
const CHANGE_STEP_IDS = ["snapshot", "scan", "sandbox", "health", "publish"] as const;

/** The check that fails in each scenario, and what the user is told. */
const FAILURES: Record<string, { step: string; outcome: string }> = {
  dependency: { step: "scan", outcome: "Dependency conflict found before the server was touched." },
  failed_boot: { step: "sandbox", outcome: "The safe copy crashed during startup." },
  corrupt_world: { step: "health", outcome: "World integrity warning detected in the safe copy." },
};
const ROLLBACK_SUFFIX = " Your live world stayed on the previous healthy version.";
const SUCCESS_OUTCOME = "All checks passed. Better Adventures 3.0.0 is live and the restore point is locked.";

// ---- the family's own helpers ----------------------------------------------------------------------------------
function snapshotRecord(
  gw: DemoContext,
  draft: GatewayState,
  fields: Pick<WorldSnapshot, "label" | "reason" | "changes" | "locked">,
): WorldSnapshot {
  return {
    id: gw.demoId("snap"),
    createdAt: gw.iso(),
    sizeGb: 8.5,
    gameVersion: draft.town.server.version,
    modCount: draft.town.mods.length,
    health: "healthy",
    ...fields,
  };
}

/** The family as the demo installs it. */
export const serverOperations = {
  async powerServer(gw: DemoContext, action: "start" | "restart" | "stop" | string): Promise<void> {
    if (!gw.isHost()) return;
    await gw.commit((draft) => {
      draft.town.server.state = action === "stop" ? "stopped" : "restarting";
    });
    if (action === "stop") return;
    await gw.delay(SERVER_DELAYS_MS.restart);
    await gw.commit((draft) => {
      draft.town.server.state = "running";
    });
  },
  async refreshGameServer(_gw: DemoContext): Promise<void> {},
  async loadGameCatalog(gw: DemoContext): Promise<GameCatalogEntry[]> {
    return cloneState(gw.state.town.server.catalog ?? []);
  },
  async requestAdditionalGame(
    gw: DemoContext,
    slotNumber: number,
    templateSlug: string,
    displayName: string,
  ): Promise<void> {
    gw.requireOwner();
    const name = (displayName ?? "").trim() || templateSlug;
    const line = {
      id: gw.demoId("activity"),
      icon: "mod",
      text: `${name} was requested for game slot ${slotNumber}`,
      createdAt: gw.iso(),
    };
    await gw.commit((draft) => {
      draft.town.activity.unshift(line);
    });
  },
  async planGameSettings(_gw: DemoContext, values: Record<string, unknown>): Promise<GameSettingsPlan> {
    const reset = Object.keys(values ?? {}).some((key) => WORLD_SETTINGS.has(key));
    return {
      values: cloneState(values),
      impact: reset ? "reset" : "restart",
      snapshotRequired: true,
      estimatedDowntimeSeconds: 60,
    };
  },
  async applyGameSettings(gw: DemoContext, values: Record<string, unknown>): Promise<GameOperation> {
    gw.requireOwner();
    await gw.commit((draft) => {
      draft.town.server.settings = cloneState(values);
    });
    return gw.succeededOperation("apply_settings");
  },
  async createGameSnapshot(gw: DemoContext, label: string): Promise<GameOperation> {
    gw.requireOwner();
    await gw.commit((draft) => {
      draft.town.snapshots.unshift(
        snapshotRecord(gw, draft, { label, reason: "manual", changes: ["Manual recovery point"], locked: false }),
      );
    });
    return gw.succeededOperation("create_snapshot");
  },
  async checkGameUpdate(gw: DemoContext): Promise<GameOperation> {
    return gw.succeededOperation("check_update");
  },
  async applyGameUpdate(gw: DemoContext): Promise<GameOperation> {
    gw.requireOwner();
    return gw.succeededOperation("apply_update");
  },
  async resetGameWorld(
    gw: DemoContext,
    _confirmation: string,
    values: Record<string, unknown>,
  ): Promise<GameOperation> {
    gw.requireOwner();
    await gw.commit((draft) => {
      draft.town.server.settings = cloneState(values);
    });
    return gw.succeededOperation("reset_world");
  },
  async revealGamePassword(_gw: DemoContext): Promise<string> {
    return DEMO_SERVER_PASSWORD;
  },
  async rotateGamePassword(gw: DemoContext, _password?: string | null): Promise<GameOperation> {
    gw.requireOwner();
    return gw.succeededOperation("rotate_access");
  },
  async loadGameConsole(_gw: DemoContext): Promise<GameConsoleLine[]> {
    return [];
  },
  async sendGameConsole(gw: DemoContext, command: string, _confirmed = false): Promise<GameOperation> {
    gw.requireOwner();
    return gw.succeededOperation(`console:${command}`);
  },
  async gamePlayerAction(
    gw: DemoContext,
    action: string,
    _externalId: string,
    _reason: string,
  ): Promise<GameOperation> {
    gw.requireOwner();
    return gw.succeededOperation(`${action}_player`);
  },
  async joinGame(gw: DemoContext): Promise<GameJoinOutcome> {
    const server = gw.state.town.server;
    if (server.templateSlug === "7-days-to-die") {
      await gw.copyText(server.address);
      await gw.steam.launchSteamGame(server.steamTarget?.appId ?? sevenDaysAppId);
      return "opened_manual";
    }
    if (server.templateSlug === "beammp") {
      await gw.copyText(server.address);
      return "copied";
    }
    if (server.game === "steam" && server.steamTarget) {
      const result = await gw.steam.joinSteamTarget({
        appId: server.steamTarget.appId,
        address: server.address,
        connectStrategy: server.steamTarget.connectStrategy,
      });
      return result.strategy === "source" || result.strategy === "seven_days_invite" ? "opened_direct" : "opened";
    }
    await gw.copyText(serverJoinTarget(server.game, server.address).address);
    return "copied";
  },
  async setSteamGameTarget(gw: DemoContext, target: SteamGameTargetInput): Promise<void> {
    if (!gw.isHost()) return;
    const host = String(target.host ?? "");
    const address = host.includes(":") ? `[${host}]:${target.port}` : `${host}:${target.port}`;
    await gw.commit((draft) => {
      Object.assign(draft.town.server, {
        name: target.gameName,
        game: "steam",
        address,
        steamTarget: { appId: target.appId, connectStrategy: "steam_connect" },
      });
    });
  },
  async clearSteamGameTarget(gw: DemoContext): Promise<void> {
    if (!gw.isHost()) return;
    await gw.commit((draft) => {
      draft.town.server.game = "minecraft";
      delete draft.town.server.steamTarget;
    });
  },
  async beginModChange(gw: DemoContext, modIds: string[]): Promise<void> {
    if (!gw.isHost()) return;
    const change: StagedModChange = {
      id: gw.demoId("change"),
      title: "Better Adventures update",
      modIds: [...(modIds ?? [])],
      scenario: gw.state.changeScenario,
      stage: "idle",
      progress: 0,
      checks: demoChangeSteps(gw.state.changeScenario),
    };
    await gw.commit((draft) => {
      draft.activeChange = change;
    });
  },
  async runModChange(gw: DemoContext): Promise<void> {
    const staged = gw.state.activeChange;
    if (!gw.isHost() || !staged) return;
    // The run belongs to the change it started with: once that change is dismissed or replaced, the
    // remaining steps change nothing (the waits still run).
    const changeId = staged.id;
    const failure = FAILURES[staged.scenario];
    const step = (recipe: (change: StagedModChange, draft: GatewayState) => void) =>
      gw.commit((draft) => {
        const change = draft.activeChange;
        if (change && change.id === changeId) recipe(change, draft);
      });
    const check = (change: StagedModChange, id: string) => change.checks.find((entry) => entry.id === id);

    for (const [n, id] of CHANGE_STEP_IDS.entries()) {
      await step((change) => {
        change.stage = id;
        change.progress = 20 * n + 8;
        const running = check(change, id);
        if (running) running.state = "running";
      });
      await gw.delay(SERVER_DELAYS_MS.check);
      if (failure?.step === id) {
        await step((change) => {
          const failed = check(change, id);
          if (failed) failed.state = "failed";
          Object.assign(change, { stage: "rollback", progress: 78, outcome: failure.outcome });
        });
        await gw.delay(SERVER_DELAYS_MS.rollback);
        await step((change) => {
          Object.assign(change, { stage: "complete", progress: 100, outcome: failure.outcome + ROLLBACK_SUFFIX });
        });
        return;
      }
      await step((change) => {
        const passed = check(change, id);
        if (passed) passed.state = "passed";
        change.progress = 20 * (n + 1);
      });
    }
    await step((change, draft) => {
      Object.assign(change, { stage: "complete", outcome: SUCCESS_OUTCOME });
      for (const mod of draft.town.mods) {
        if (!change.modIds.includes(mod.id) || !mod.availableVersion) continue;
        mod.installedVersion = mod.availableVersion;
        delete mod.availableVersion;
        mod.status = "current";
      }
      draft.town.snapshots.unshift(
        snapshotRecord(gw, draft, {
          label: "Before Better Adventures 3.0.0",
          reason: "pre-change",
          changes: ["Updated Better Adventures+", "Updated Fabric API", "Sandbox and world health checks passed"],
          locked: true,
        }),
      );
    });
  },
  async dismissModChange(gw: DemoContext): Promise<void> {
    if (!gw.isHost()) return;
    await gw.commit((draft) => {
      draft.activeChange = null;
    });
  },
  async restoreSnapshot(gw: DemoContext, snapshotId: string): Promise<void> {
    const snapshot = gw.state.town.snapshots.find((entry) => entry.id === snapshotId);
    if (!gw.isHost() || !snapshot) return;
    const activity = (text: string, icon = "save") => ({
      id: gw.demoId("activity"),
      icon,
      text,
      createdAt: gw.iso(),
    });
    await gw.commit((draft) => {
      draft.town.server.state = "restarting";
      draft.town.activity.unshift(activity(`Restoring “${snapshot.label}”`));
    });
    await gw.delay(SERVER_DELAYS_MS.restore);
    await gw.commit((draft) => {
      draft.town.server.state = "running";
      draft.town.activity.unshift(activity(`Restored “${snapshot.label}” successfully`));
    });
  },
} satisfies FamilyTable<ServerGateway, DemoContext>;
