// The page's Steam client: connect-request checks, address parsing and the hand-off to Steam.

export * from "./validate";
export * from "./launch";
