// Operations of the signed-in gateway that later work builds (one file per family under operations/).
// Until then each one fails with a sentence that says so: never a silent success. Every operation of the
// shared interface that no family table (families.ts) builds gets a stand-in.

import { GATEWAY_OPERATION_NAMES, type GatewayOperationName } from "../interface";
import { BUILT_OPERATION_NAMES, type BuiltOperationName } from "./families";

type PendingName = Exclude<GatewayOperationName, BuiltOperationName>;

export const COMMUNITY_OPERATIONS_NOT_YET_AVAILABLE = GATEWAY_OPERATION_NAMES.filter(
  (name) => !BUILT_OPERATION_NAMES.has(name),
) as PendingName[];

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
