// Campaign tables and game spaces: sessions, tabletop, logs, resources, initiative, canary runs, memory.

/** Operations of this family whose demo forms come with later work. */
export const tablesPendingOperations = [
  "addGameSpaceInitiativeEntry", "addGameSpaceResource", "advanceGameSpaceInitiative", "archiveGameSpace",
  "changeTabletop", "createCampaignTable", "createGameSpaceSession", "deleteGameSpaceResource", "exportTabletop",
  "getCampaignTable", "getTabletop", "joinGameSpace", "listGameSpaces", "listTabletopImages", "loadGameSpaceLog",
  "loadGameSpaceSessionMemory", "loadTabletopImage", "postGameSpaceLog", "publishGameSpaceSessionMemory",
  "recordGameSpaceCanarySession", "removeTabletopImage", "rollGameSpaceDice", "rsvpGameSpaceSession",
  "runGameSpaceCommand", "setGameSpaceRead", "startGameSpaceCanary", "startGameSpaceInitiative",
  "startGameSpaceSession", "updateCampaignTable", "updateGameSpaceMember", "updateGameSpaceSessionMemory",
  "uploadTabletopImage", "voteGameSpaceSessionDate", "wrapGameSpaceSession",
] as const;
