// The private playtest that one Town runs: its panel shows in that Town only.
export const playtest = {
  townId: "town-lanternworks-playtest",
  gameTitle: "Ember Hollow",
  shortTitle: "Hollow",
  communityName: "Lanternworks",
  launcherUrl: "https://play.lanternworks.example/ember-hollow",
} as const;

export type PlaytestSettings = typeof playtest;
