// The offline demo gateway, with the local base it starts from (the seed and the store, in ../local).
export * from "../local/seed";
export * from "../local/persistence";
export * from "./gateway";
