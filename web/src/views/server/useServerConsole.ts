// The game console's output while the owner's console tab is open: read at once (a failure is told),
// then polled quietly; the last 1,000 lines are kept, and an answer that arrives after the tab closed
// or the gateway changed is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import type { GameConsoleLine } from "../../community/records";
import type { ViewGateway } from "../../gateway";
import { errorText } from "../../steam/join";

export const CONSOLE_LINES = 1000;
export const CONSOLE_POLL_MS = 2500;

export function useServerConsole(gateway: ViewGateway, notice: (message: string) => void, live: boolean) {
  const [lines, setLines] = useState<GameConsoleLine[]>([]);
  const generation = useRef(0);
  const noticeRef = useRef(notice);
  noticeRef.current = notice;

  const load = useCallback(
    async (report: boolean) => {
      const run = generation.current;
      try {
        const answer = await gateway.loadGameConsole();
        if (run === generation.current) setLines((answer ?? []).slice(-CONSOLE_LINES));
      } catch (reason) {
        if (report && run === generation.current) noticeRef.current(errorText(reason, "Console could not be loaded"));
      }
    },
    [gateway],
  );

  useEffect(() => {
    if (!live) return;
    const runs = generation;
    void load(true);
    const timer = window.setInterval(() => void load(false), CONSOLE_POLL_MS);
    return () => {
      runs.current++;
      window.clearInterval(timer);
    };
  }, [live, load]);

  const reload = useCallback(() => void load(false), [load]);
  return { lines, reload };
}
