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
import { DemoCore } from "../core";
import { DEMO_SERVER_PASSWORD, demoChangeSteps } from "../../local/seed";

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

/** The family's own helpers: installed with it, not operations. */
class ServerHelpers extends DemoCore {
  protected snapshotRecord(
    draft: GatewayState,
    fields: Pick<WorldSnapshot, "label" | "reason" | "changes" | "locked">,
  ): WorldSnapshot {
    return {
      id: this.demoId("snap"),
      createdAt: this.iso(),
      sizeGb: 8.5,
      gameVersion: draft.town.server.version,
      modCount: draft.town.mods.length,
      health: "healthy",
      ...fields,
    };
  }
}

export class ServerOperations extends ServerHelpers implements ServerGateway {
  async powerServer(action: "start" | "restart" | "stop" | string): Promise<void> {
    if (!this.isHost()) return;
    await this.commit((draft) => {
      draft.town.server.state = action === "stop" ? "stopped" : "restarting";
    });
    if (action === "stop") return;
    await this.delay(SERVER_DELAYS_MS.restart);
    await this.commit((draft) => {
      draft.town.server.state = "running";
    });
  }

  async refreshGameServer(): Promise<void> {}

  async loadGameCatalog(): Promise<GameCatalogEntry[]> {
    return cloneState(this.state.town.server.catalog ?? []);
  }

  async requestAdditionalGame(slotNumber: number, templateSlug: string, displayName: string): Promise<void> {
    this.requireOwner();
    const name = (displayName ?? "").trim() || templateSlug;
    const line = {
      id: this.demoId("activity"),
      icon: "mod",
      text: `${name} was requested for game slot ${slotNumber}`,
      createdAt: this.iso(),
    };
    await this.commit((draft) => {
      draft.town.activity.unshift(line);
    });
  }

  async planGameSettings(values: Record<string, unknown>): Promise<GameSettingsPlan> {
    const reset = Object.keys(values ?? {}).some((key) => WORLD_SETTINGS.has(key));
    return {
      values: cloneState(values),
      impact: reset ? "reset" : "restart",
      snapshotRequired: true,
      estimatedDowntimeSeconds: 60,
    };
  }

  async applyGameSettings(values: Record<string, unknown>): Promise<GameOperation> {
    this.requireOwner();
    await this.commit((draft) => {
      draft.town.server.settings = cloneState(values);
    });
    return this.succeededOperation("apply_settings");
  }

  async createGameSnapshot(label: string): Promise<GameOperation> {
    this.requireOwner();
    await this.commit((draft) => {
      draft.town.snapshots.unshift(
        this.snapshotRecord(draft, { label, reason: "manual", changes: ["Manual recovery point"], locked: false }),
      );
    });
    return this.succeededOperation("create_snapshot");
  }

  async checkGameUpdate(): Promise<GameOperation> {
    return this.succeededOperation("check_update");
  }

  async applyGameUpdate(): Promise<GameOperation> {
    this.requireOwner();
    return this.succeededOperation("apply_update");
  }

  async resetGameWorld(_confirmation: string, values: Record<string, unknown>): Promise<GameOperation> {
    this.requireOwner();
    await this.commit((draft) => {
      draft.town.server.settings = cloneState(values);
    });
    return this.succeededOperation("reset_world");
  }

  async revealGamePassword(): Promise<string> {
    return DEMO_SERVER_PASSWORD;
  }

  async rotateGamePassword(_password?: string | null): Promise<GameOperation> {
    this.requireOwner();
    return this.succeededOperation("rotate_access");
  }

  async loadGameConsole(): Promise<GameConsoleLine[]> {
    return [];
  }

  async sendGameConsole(command: string, _confirmed = false): Promise<GameOperation> {
    this.requireOwner();
    return this.succeededOperation(`console:${command}`);
  }

  async gamePlayerAction(action: string, _externalId: string, _reason: string): Promise<GameOperation> {
    this.requireOwner();
    return this.succeededOperation(`${action}_player`);
  }

  async joinGame(): Promise<GameJoinOutcome> {
    const server = this.state.town.server;
    if (server.templateSlug === "7-days-to-die") {
      await this.copyText(server.address);
      await this.steam.launchSteamGame(server.steamTarget?.appId ?? sevenDaysAppId);
      return "opened_manual";
    }
    if (server.templateSlug === "beammp") {
      await this.copyText(server.address);
      return "copied";
    }
    if (server.game === "steam" && server.steamTarget) {
      const result = await this.steam.joinSteamTarget({
        appId: server.steamTarget.appId,
        address: server.address,
        connectStrategy: server.steamTarget.connectStrategy,
      });
      return result.strategy === "source" || result.strategy === "seven_days_invite" ? "opened_direct" : "opened";
    }
    await this.copyText(serverJoinTarget(server.game, server.address).address);
    return "copied";
  }

  async setSteamGameTarget(target: SteamGameTargetInput): Promise<void> {
    if (!this.isHost()) return;
    const host = String(target.host ?? "");
    const address = host.includes(":") ? `[${host}]:${target.port}` : `${host}:${target.port}`;
    await this.commit((draft) => {
      Object.assign(draft.town.server, {
        name: target.gameName,
        game: "steam",
        address,
        steamTarget: { appId: target.appId, connectStrategy: "steam_connect" },
      });
    });
  }

  async clearSteamGameTarget(): Promise<void> {
    if (!this.isHost()) return;
    await this.commit((draft) => {
      draft.town.server.game = "minecraft";
      delete draft.town.server.steamTarget;
    });
  }

  async beginModChange(modIds: string[]): Promise<void> {
    if (!this.isHost()) return;
    const change: StagedModChange = {
      id: this.demoId("change"),
      title: "Better Adventures update",
      modIds: [...(modIds ?? [])],
      scenario: this.state.changeScenario,
      stage: "idle",
      progress: 0,
      checks: demoChangeSteps(this.state.changeScenario),
    };
    await this.commit((draft) => {
      draft.activeChange = change;
    });
  }

  async runModChange(): Promise<void> {
    const staged = this.state.activeChange;
    if (!this.isHost() || !staged) return;
    // The run belongs to the change it started with: once that change is dismissed or replaced, the
    // remaining steps change nothing (the waits still run).
    const changeId = staged.id;
    const failure = FAILURES[staged.scenario];
    const step = (recipe: (change: StagedModChange, draft: GatewayState) => void) =>
      this.commit((draft) => {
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
      await this.delay(SERVER_DELAYS_MS.check);
      if (failure?.step === id) {
        await step((change) => {
          const failed = check(change, id);
          if (failed) failed.state = "failed";
          Object.assign(change, { stage: "rollback", progress: 78, outcome: failure.outcome });
        });
        await this.delay(SERVER_DELAYS_MS.rollback);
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
        this.snapshotRecord(draft, {
          label: "Before Better Adventures 3.0.0",
          reason: "pre-change",
          changes: ["Updated Better Adventures+", "Updated Fabric API", "Sandbox and world health checks passed"],
          locked: true,
        }),
      );
    });
  }

  async dismissModChange(): Promise<void> {
    if (!this.isHost()) return;
    await this.commit((draft) => {
      draft.activeChange = null;
    });
  }

  async restoreSnapshot(snapshotId: string): Promise<void> {
    const snapshot = this.state.town.snapshots.find((entry) => entry.id === snapshotId);
    if (!this.isHost() || !snapshot) return;
    const activity = (text: string, icon = "save") => ({
      id: this.demoId("activity"),
      icon,
      text,
      createdAt: this.iso(),
    });
    await this.commit((draft) => {
      draft.town.server.state = "restarting";
      draft.town.activity.unshift(activity(`Restoring “${snapshot.label}”`));
    });
    await this.delay(SERVER_DELAYS_MS.restore);
    await this.commit((draft) => {
      draft.town.server.state = "running";
      draft.town.activity.unshift(activity(`Restored “${snapshot.label}” successfully`));
    });
  }
}
