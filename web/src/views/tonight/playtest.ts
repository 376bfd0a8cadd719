// The private playtest that one Town runs: its panel shows in that Town only.
export const playtest = {
  townId: "town-lanternworks-playtest",
  gameTitle: "Cinderfall",
  shortTitle: "Cinderfall",
  communityName: "Lanternworks",
  launcherUrl: "https://play.lanternworks.example/cinderfall",
} as const;

export type PlaytestSettings = typeof playtest;
