// Operations of the signed-in gateway that later work builds (one file per family under operations/).
// Until then each one fails with a sentence that says so: never a silent success. A family operation
// built here goes into BUILT_HERE; one the demo offers outside the families stays in DEMO_ONLY_SO_FAR
// until it is built here.

import { GATEWAY_OPERATION_NAMES } from "../interface";

/** Operations the offline demo already offers on local data, whose signed-in forms come later. */
const DEMO_ONLY_SO_FAR = [
  "setDemoMoment", "createInvite", "revokeInvite", "revokeAccountSession", "updateProfile", "uploadProfileAvatar",
  "deleteProfileAvatar", "listDirectContacts", "listDirectConversations", "openDirectConversation",
  "loadDirectMessages", "sendDirectMessage", "uploadDirectAttachment", "discardDirectAttachment",
  "getDirectAttachment", "markDirectConversationRead", "loadCapitalOverview", "createCapitalOpenTable",
  "joinCapitalOpenTable", "endCapitalOpenTable", "markNotificationRead", "markAllNotificationsRead",
  "openNotification", "openInviteModal",
] as const;

/** Family operations (the shared interface's) already built for the signed-in gateway. */
const BUILT_HERE = [
  "joinVoice", "joinRoadVoice", "leaveVoice", "setMuted", "setDeafened", "setPushToTalk", "setDevices",
  "setParticipantVolume", "setVoiceQuality", "setVoiceEventSounds", "setVoiceInputSensitivity", "startMicrophoneTest",
  "stopMicrophoneTest", "setPresence",
] as const;

type PendingName = Exclude<(typeof GATEWAY_OPERATION_NAMES)[number] | (typeof DEMO_ONLY_SO_FAR)[number], (typeof BUILT_HERE)[number]>;

export const COMMUNITY_OPERATIONS_NOT_YET_AVAILABLE = [...GATEWAY_OPERATION_NAMES, ...DEMO_ONLY_SO_FAR].filter(
  (name) => !(BUILT_HERE as readonly string[]).includes(name),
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
