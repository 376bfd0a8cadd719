// The offline demo: seed, persistence and the demo gateway.
export * from "./seed";
export * from "./persistence";
export * from "./gateway";
