// Quick rallies: start and end.

/** Operations of this family whose demo forms come with later work. */
export const ralliesPendingOperations = [
  "createRally", "endRally",
] as const;
