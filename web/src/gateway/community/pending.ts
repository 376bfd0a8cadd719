// Operations of the signed-in gateway that later work builds (one file per family under operations/).
// Until then each one fails with a sentence that says so: never a silent success. An operation built here
// while the demo's form is still pending goes into BUILT_BEFORE_THE_DEMO; one the demo already offers
// comes off DEMO_ONLY_SO_FAR.

import { DEMO_OPERATIONS_NOT_YET_AVAILABLE } from "../demo/gateway";

/** Operations the offline demo already offers on local data, whose signed-in forms come later. */
const DEMO_ONLY_SO_FAR = [
  "setDemoMoment", "createInvite", "revokeInvite", "revokeAccountSession", "updateProfile", "uploadProfileAvatar",
  "deleteProfileAvatar", "listDirectContacts", "listDirectConversations", "openDirectConversation",
  "loadDirectMessages", "sendDirectMessage", "uploadDirectAttachment", "discardDirectAttachment",
  "getDirectAttachment", "markDirectConversationRead", "loadCapitalOverview", "createCapitalOpenTable",
  "joinCapitalOpenTable", "endCapitalOpenTable", "markNotificationRead", "markAllNotificationsRead",
  "openNotification", "openInviteModal",
] as const;

/** Operations built for the signed-in gateway whose demo forms are still pending. */
const BUILT_BEFORE_THE_DEMO = [] as const;

type PendingName = Exclude<
  (typeof DEMO_OPERATIONS_NOT_YET_AVAILABLE)[number] | (typeof DEMO_ONLY_SO_FAR)[number],
  (typeof BUILT_BEFORE_THE_DEMO)[number]
>;

export const COMMUNITY_OPERATIONS_NOT_YET_AVAILABLE = [...DEMO_OPERATIONS_NOT_YET_AVAILABLE, ...DEMO_ONLY_SO_FAR].filter(
  (name) => !(BUILT_BEFORE_THE_DEMO as readonly string[]).includes(name),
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
