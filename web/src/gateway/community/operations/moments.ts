// The signed-in gateway's moments: the mood of the shell's scene art, kept in the page only.

import type { MomentsGateway } from "../../interface";
import type { OperationsOf } from "../conventions";
import type { CommunityContext } from "../context";

/** The mood of the shell's scene art; not persisted. */
export async function setDemoMoment(gw: CommunityContext, moment: string): Promise<void> {
  gw.mutate((draft) => {
    draft.demoMoment = moment;
  });
}

/** The family as the gateway installs it. */
export const momentsOperations = {
  setDemoMoment,
} satisfies OperationsOf<MomentsGateway>;
