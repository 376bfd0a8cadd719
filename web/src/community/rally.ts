// The quick-rally helpers shared by both gateways.

export type RallyWhen = "now" | "30m" | "tonight" | string;

/** "30m": now plus 30 minutes; "tonight": 20:00 local today, or tomorrow when that is not later than now. */
export function rallyStartTime(when: RallyWhen, now: Date = new Date()): Date {
  if (when === "30m") return new Date(now.getTime() + 30 * 60_000);
  if (when === "tonight") {
    // Calendar arithmetic, not +24 h, so a day with a daylight-saving change still lands on 20:00.
    const start = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 20, 0, 0, 0);
    if (start.getTime() <= now.getTime()) {
      return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 20, 0, 0, 0);
    }
    return start;
  }
  return new Date(now.getTime());
}

export function rallyTitle(when: RallyWhen): string {
  if (when === "now") return "Jump in now";
  if (when === "30m") return "Playing in 30 minutes";
  return "Play tonight";
}
