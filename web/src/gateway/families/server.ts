// The server family's contract: the Town's game server: power, settings, snapshots, updates, console,
// players, joining, mods. Both gateways implement it.

import type { GameCatalogEntry, GameConsoleLine, GameOperation, GameSettingsPlan } from "../../community/records";

/** What `joinGame` did: launched and copied, joined directly, opened Steam, or only copied the address. */
export type GameJoinOutcome = "opened_manual" | "opened_direct" | "opened" | "copied";

export interface SteamGameTargetInput {
  appId: number;
  gameName: string;
  host: string;
  port: number;
  adapter?: string;
}

export interface ServerGateway {
  powerServer(action: "start" | "restart" | "stop" | string): Promise<unknown>;
  refreshGameServer(): Promise<void>;
  loadGameCatalog(): Promise<GameCatalogEntry[]>;
  requestAdditionalGame(slotNumber: number, templateSlug: string, displayName: string): Promise<void>;
  planGameSettings(values: Record<string, unknown>): Promise<GameSettingsPlan>;
  applyGameSettings(values: Record<string, unknown>): Promise<GameOperation>;
  createGameSnapshot(label: string): Promise<GameOperation>;
  checkGameUpdate(): Promise<GameOperation>;
  applyGameUpdate(): Promise<GameOperation>;
  resetGameWorld(townConfirmation: string, settings: Record<string, unknown>): Promise<GameOperation>;
  revealGamePassword(): Promise<string>;
  rotateGamePassword(password?: string | null): Promise<GameOperation>;
  loadGameConsole(): Promise<GameConsoleLine[]>;
  sendGameConsole(command: string, confirmed?: boolean): Promise<GameOperation>;
  gamePlayerAction(action: string, externalId: string, reason: string): Promise<GameOperation>;
  joinGame(): Promise<GameJoinOutcome>;
  setSteamGameTarget(target: SteamGameTargetInput): Promise<void>;
  clearSteamGameTarget(): Promise<void>;
  beginModChange(modIds: string[]): Promise<void>;
  runModChange(): Promise<void>;
  dismissModChange(): Promise<void>;
  restoreSnapshot(snapshotId: string): Promise<void>;
}

/** The generic server action: only the signed-in gateway has it. */
export interface ServerActionGateway {
  gameOperation(action: string, payload?: unknown, confirmed?: boolean): Promise<GameOperation>;
}
