// The wire record mappers, one file per record family. Every wire record is turned into its client
// record in this folder and only here.
export {
  type Wire,
  bytesToGib,
  clampText,
  initialsOf,
  mapList,
  mappingDiagnostics,
  mibToGib,
  resetMappingDiagnostics,
  resolveAvatarUrl,
  snakeCase,
  TEXT_LIMITS,
  windowed,
} from "./wire";
export * from "./shared";
export * from "./town";
export * from "./members";
export * from "./events";
export * from "./voice";
export * from "./streams";
export * from "./feed";
export * from "./capital";
export * from "./roads";
export * from "./messages";
export * from "./tables";
export * from "./tabletop";
export * from "./server";
export * from "./account";
export * from "./admin";
export * from "./tabletop";
