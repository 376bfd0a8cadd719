// What every Roads panel shares: one Road action at a time, copying an invitation link and a place's accent.
import type { CSSProperties } from "react";
import { useAction } from "../../kit";
import { copyText } from "../../platform/clipboard";

export type Notice = (message: string) => void;
/** Runs a Road operation under a key; says `success`, or the failure. */
export type Act = (key: string, operation: () => Promise<unknown>, success: string) => Promise<void>;

/** One Road action at a time: `working` holds its key until it ends, whatever the outcome. */
export function useRoadAction(notice: Notice, refresh?: () => Promise<unknown>): { working: string; act: Act } {
  const action = useAction(notice);
  const act: Act = async (key, operation, success) => {
    await action.run(
      async () => {
        await operation();
        notice(success);
        if (refresh) await refresh();
      },
      { key, fallback: "The Road could not be changed" },
    );
  };
  return { working: action.working, act };
}

/** Copies an invitation link and says whether it reached the clipboard. */
export async function copyInvite(link: string | undefined, copied: string, notice: Notice): Promise<void> {
  if (!link) return;
  notice((await copyText(link)) ? copied : "The Road invitation link could not be copied to the clipboard");
}

export const accentStyle = (accent: string | undefined): CSSProperties | undefined =>
  accent ? ({ "--place-accent": accent } as CSSProperties) : undefined;
