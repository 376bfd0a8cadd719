// The operations the app frame and the views call: the core `Gateway`, and what only the signed-in gateway
// offers (declared once, by family, in `families/`), as optional methods every caller tests for.

import type { CommunityOnlyOperations, Gateway } from "./interface";

export interface ViewGateway extends Gateway, Partial<CommunityOnlyOperations> {}

/** The text of a failure for the user, or `fallback` when it has none. */
export { failureText } from "../kit/failure";
