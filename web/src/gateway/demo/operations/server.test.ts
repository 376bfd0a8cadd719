import { describe, expect, it } from "vitest";
import type { GatewayState } from "../../state";
import { demoSentences } from "../core";
import { DEMO_SERVER_PASSWORD, createPrototypeState } from "../../local/seed";
import { NOW, demoHarness, flush } from "../testHarness";
import { SERVER_DELAYS_MS } from "./server";

const MODS = ["fabric-api", "better-adventures"];

/** Every state of the staged change the listeners saw, as "stage progress" with the failed check marked. */
function trace(states: GatewayState[]): string[] {
  return states
    .map((state) => state.activeChange)
    .filter((change) => change !== null)
    .map((change) => {
      const failed = change.checks.find((check) => check.state === "failed");
      return `${change.stage} ${change.progress}${failed ? ` failed:${failed.id}` : ""}`;
    });
}

async function stagedChange(scenario: string, holdWaits = false) {
  const harness = await demoHarness({ holdWaits });
  await harness.gateway.setScenario(scenario);
  await harness.gateway.beginModChange(MODS);
  const seen: GatewayState[] = [];
  harness.gateway.subscribe((state) => seen.push(state));
  return { ...harness, seen };
}

describe("the staged mod change", () => {
  it.each([
    [
      "dependency",
      "scan",
      "Dependency conflict found before the server was touched.",
      ["snapshot 8", "snapshot 20", "scan 28", "rollback 78 failed:scan", "complete 100 failed:scan"],
    ],
    [
      "failed_boot",
      "sandbox",
      "The safe copy crashed during startup.",
      [
        "snapshot 8",
        "snapshot 20",
        "scan 28",
        "scan 40",
        "sandbox 48",
        "rollback 78 failed:sandbox",
        "complete 100 failed:sandbox",
      ],
    ],
    [
      "corrupt_world",
      "health",
      "World integrity warning detected in the safe copy.",
      [
        "snapshot 8",
        "snapshot 20",
        "scan 28",
        "scan 40",
        "sandbox 48",
        "sandbox 60",
        "health 68",
        "rollback 78 failed:health",
        "complete 100 failed:health",
      ],
    ],
  ])("%s rolls back at its failing check and leaves the mods alone", async (scenario, step, outcome, expected) => {
    const { gateway, seen, waits, state } = await stagedChange(scenario);
    const before = (await state()).town.mods;
    await gateway.runModChange();
    expect(trace(seen)).toEqual(expected);
    const change = (await state()).activeChange!;
    expect(change.outcome).toBe(`${outcome} Your live world stayed on the previous healthy version.`);
    const after = change.checks.slice(change.checks.findIndex((check) => check.id === step) + 1);
    expect(after.every((check) => check.state === "pending")).toBe(true);
    expect(waits.slice(-2)).toEqual([SERVER_DELAYS_MS.check, SERVER_DELAYS_MS.rollback]);
    expect((await state()).town.mods).toEqual(before);
  });

  it("success updates the chosen mods and locks a restore point first", async () => {
    const { gateway, seen, waits, state } = await stagedChange("success");
    await gateway.runModChange();
    expect(trace(seen).map((entry) => Number(entry.split(" ")[1]))).toEqual([
      8, 20, 28, 40, 48, 60, 68, 80, 88, 100, 100,
    ]);
    expect(waits).toEqual(Array(5).fill(SERVER_DELAYS_MS.check));
    const now = await state();
    expect(now.activeChange).toMatchObject({
      stage: "complete",
      outcome: "All checks passed. Better Adventures 3.0.0 is live and the restore point is locked.",
    });
    const mods = Object.fromEntries(now.town.mods.map((mod) => [mod.id, mod]));
    expect(mods["fabric-api"]).toMatchObject({ installedVersion: "0.116.0", status: "current" });
    expect(mods["better-adventures"]).toMatchObject({ installedVersion: "3.0.0", status: "current" });
    expect(mods["better-adventures"].availableVersion).toBeUndefined();
    expect(mods["voice-chat"]).toMatchObject({ installedVersion: "2.5.27", status: "update" });
    expect(now.town.snapshots[0]).toMatchObject({
      label: "Before Better Adventures 3.0.0",
      reason: "pre-change",
      locked: true,
      modCount: 6,
    });
  });

  it("dismissing mid-run stops every later effect", async () => {
    const { gateway, release, state } = await stagedChange("success", true);
    const running = gateway.runModChange();
    await flush();
    await gateway.dismissModChange();
    await release();
    await running;
    const now = await state();
    expect(now.activeChange).toBeNull();
    expect(now.town.snapshots[0].label).not.toBe("Before Better Adventures 3.0.0");
    expect(now.town.mods.find((mod) => mod.id === "fabric-api")?.installedVersion).toBe("0.115.1");
  });

  it("a run drives only the change it started with, not one staged after it", async () => {
    const { gateway, release, state } = await stagedChange("success", true);
    const running = gateway.runModChange();
    await flush();
    await gateway.beginModChange(["sodium"]);
    const replacement = (await state()).activeChange!;
    await release();
    await running;
    const now = await state();
    expect(now.activeChange).toEqual(replacement);
    expect(replacement).toMatchObject({ stage: "idle", progress: 0 });
    expect(now.town.snapshots[0].label).not.toBe("Before Better Adventures 3.0.0");
  });
});

describe("server guards and delays", () => {
  it("a friend is refused the owner operations, silently ignored on the host-only ones, and may plan and check", async () => {
    const { gateway, store, state } = await demoHarness();
    const snapshotId = (await state()).town.snapshots[0].id;
    await gateway.switchRole("friend");
    for (const refused of [
      () => gateway.applyGameSettings({}),
      () => gateway.createGameSnapshot("x"),
      () => gateway.applyGameUpdate(),
      () => gateway.resetGameWorld("Sunday Survivors", {}),
      () => gateway.rotateGamePassword(),
      () => gateway.sendGameConsole("say hi"),
      () => gateway.gamePlayerAction("kick", "p1", "spam"),
      () => gateway.requestAdditionalGame(2, "valheim", "Valheim"),
    ]) {
      await expect(refused()).rejects.toThrow(demoSentences.ownerRequired);
    }
    const saves = store.saves;
    await gateway.powerServer("restart");
    await gateway.setSteamGameTarget({ appId: 440, gameName: "TF2", host: "::1", port: 27015 });
    await gateway.clearSteamGameTarget();
    await gateway.beginModChange(MODS);
    await gateway.runModChange();
    await gateway.dismissModChange();
    await gateway.restoreSnapshot(snapshotId);
    await gateway.updateTownIdentity("Mine now", "", "#000");
    expect(store.saves).toBe(saves);
    expect(await gateway.planGameSettings({ WorldGenSeed: "x" })).toMatchObject({
      impact: "reset",
      snapshotRequired: true,
      estimatedDowntimeSeconds: 60,
    });
    expect((await gateway.planGameSettings({ MaxPlayers: 8 })).impact).toBe("restart");
    expect(await gateway.checkGameUpdate()).toMatchObject({
      action: "check_update",
      state: "succeeded",
      progress: 100,
    });
    expect(await gateway.revealGamePassword()).toBe(DEMO_SERVER_PASSWORD);
  });

  it("a restart shows restarting for 650 ms; a stop ends at stopped; a restore logs its activity around 850 ms", async () => {
    const { gateway, release, waits, state } = await demoHarness({ holdWaits: true });
    await gateway.powerServer("stop");
    expect((await state()).town.server.state).toBe("stopped");
    const restarting = gateway.powerServer("restart");
    await flush();
    expect((await state()).town.server.state).toBe("restarting");
    await release();
    await restarting;
    expect((await state()).town.server.state).toBe("running");
    const restoring = gateway.restoreSnapshot("snap-adventures");
    await flush();
    expect((await state()).town.activity[0].text).toBe("Restoring “Before difficulty settings revision”");
    await release();
    await restoring;
    const now = await state();
    expect(now.town.server.state).toBe("running");
    expect(now.town.activity[0].text).toBe("Restored “Before difficulty settings revision” successfully");
    expect(waits).toEqual([SERVER_DELAYS_MS.restart, SERVER_DELAYS_MS.restore]);
  });
});

describe("joining the game", () => {
  it("the seed's 7 Days to Die server copies its address and launches AppID 251570", async () => {
    const { gateway, steam, copied, state } = await demoHarness();
    expect(await gateway.joinGame()).toBe("opened_manual");
    expect(copied).toEqual([(await state()).town.server.address]);
    expect(steam.launchSteamGame).toHaveBeenCalledWith(251570);
  });

  it("a failing launch rejects after the copy; a failing clipboard does not stop the launch", async () => {
    const refusing = await demoHarness({
      options: { clipboard: { writeText: () => Promise.reject(new Error("denied")) } },
    });
    expect(await refusing.gateway.joinGame()).toBe("opened_manual");
    const { gateway, steam, copied } = await demoHarness();
    steam.launchSteamGame.mockRejectedValueOnce(new Error("Launching games requires the installed Quillora portal"));
    await expect(gateway.joinGame()).rejects.toThrow("Launching games requires the installed Quillora portal");
    expect(copied).toHaveLength(1);
  });

  /** A demo whose server runs another template than 7 Days to Die. */
  async function otherTemplate(templateSlug: string, game: "steam" | "minecraft") {
    const record = createPrototypeState(NOW);
    record.onboardingComplete = true;
    Object.assign(record.town.server, { templateSlug, game });
    return demoHarness({ record, onboard: false });
  }

  it.each([
    ["seven_days_invite", "opened_direct"],
    ["source", "opened_direct"],
    ["steam_connect", "opened"],
  ])("a Steam target joined with %s answers %s; an IPv6 host is bracketed", async (strategy, outcome) => {
    const { gateway, steam, state } = await otherTemplate("valheim", "steam");
    await gateway.setSteamGameTarget({ appId: 440, gameName: "Team Fortress 2", host: "fd00::a", port: 27015 });
    expect((await state()).town.server).toMatchObject({
      name: "Team Fortress 2",
      game: "steam",
      address: "[fd00::a]:27015",
      steamTarget: { appId: 440, connectStrategy: "steam_connect" },
    });
    steam.joinSteamTarget.mockResolvedValueOnce({ appId: 440, strategy, handoffRequested: true });
    expect(await gateway.joinGame()).toBe(outcome);
    expect(steam.joinSteamTarget).toHaveBeenCalledWith({
      appId: 440,
      address: "[fd00::a]:27015",
      connectStrategy: "steam_connect",
    });
  });

  it("a server without a Steam route, or a BeamMP one, is only copied", async () => {
    for (const [template, game] of [
      ["minecraft", "minecraft"],
      ["beammp", "steam"],
    ] as const) {
      const { gateway, copied, steam, state } = await otherTemplate(template, game);
      await gateway.clearSteamGameTarget();
      expect(await gateway.joinGame()).toBe("copied");
      expect(copied).toEqual([(await state()).town.server.address]);
      expect(steam.launchSteamGame).not.toHaveBeenCalled();
    }
  });
});
