// Operations of the signed-in gateway that later work builds (one file per family under operations/).
// Until then each one fails with a sentence that says so: never a silent success. The list is the demo's
// pending list; the stand-ins go only where the gateway has no operation of that name, and the operations
// of the shared interface are built here already.

import { DEMO_OPERATIONS_NOT_YET_AVAILABLE } from "../demo/gateway";
import type { CommunityOnlyOperations, GatewayOperations } from "../interface";

type PendingName = Exclude<(typeof DEMO_OPERATIONS_NOT_YET_AVAILABLE)[number], keyof GatewayOperations | keyof CommunityOnlyOperations>;

export const COMMUNITY_OPERATIONS_NOT_YET_AVAILABLE: readonly string[] = DEMO_OPERATIONS_NOT_YET_AVAILABLE;

export type PendingCommunityOperation = (...args: unknown[]) => Promise<never>;

export type PendingCommunityOperations = Record<PendingName, PendingCommunityOperation>;

export const COMMUNITY_OPERATION_PENDING = "This part of Quillora is not available in this build yet.";

/** The error of a signed-in operation that is not built yet. */
export class CommunityOperationUnavailableError extends Error {
  readonly operation: string;
  constructor(operation: string) {
    super(COMMUNITY_OPERATION_PENDING);
    this.name = "CommunityOperationUnavailableError";
    this.operation = operation;
  }
}

/** Gives the prototype a failing stand-in for every listed operation it does not define itself. */
export function installPendingOperations(prototype: object): void {
  for (const operation of COMMUNITY_OPERATIONS_NOT_YET_AVAILABLE) {
    if (Object.prototype.hasOwnProperty.call(prototype, operation)) continue;
    Object.defineProperty(prototype, operation, {
      configurable: true,
      writable: true,
      value: function pendingCommunityOperation(): Promise<never> {
        return Promise.reject(new CommunityOperationUnavailableError(operation));
      },
    });
  }
}
