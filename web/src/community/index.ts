// Entry points of the page's community-service client.
//
//   communitySession            the stored sign-in and the account requests (also as named exports)
//   CommunityApi                the HTTP client of the signed-in gateway; apiPath builds encoded paths
//   CommunityRequestError       a failed service request: kind, status and a sentence for the user
//   hasPermission               the one Town-permission test
//   map*                        the wire record mappers (records/, one file per record family)
//   RealtimeTracker             judges realtime envelopes
//   rallyStartTime, rallyTitle  the quick-rally helpers

export * from "./api";
export * from "./errors";
export * from "./permissions";
export * from "./realtime";
export * from "./records";
export * from "./rally";
export * from "./session";
export { mobileSession } from "./mobileSession";
