// The Town's game server: power, settings, updates, snapshots, mods, console, players, Steam target.

/** Operations of this family whose demo forms come with later work. */
export const serverPendingOperations = [
  "applyGameSettings", "applyGameUpdate", "beginModChange", "checkGameUpdate", "clearSteamGameTarget",
  "createGameSnapshot", "dismissModChange", "gamePlayerAction", "joinGame", "loadGameCatalog", "loadGameConsole",
  "planGameSettings", "powerServer", "refreshGameServer", "requestAdditionalGame", "resetGameWorld",
  "restoreSnapshot", "revealGamePassword", "rotateGamePassword", "runModChange", "sendGameConsole",
  "setSteamGameTarget",
] as const;
