// Short relative times ("now", "in 5m", "3h ago", "2d ago") and the fixed en-US date form.

const MINUTE_MS = 60_000;

// Whole minutes, halves rounded towards zero on both sides, so a time 30 s ahead or behind is "now"
// under a frozen clock and ±59.5 min stay below the hour.
function wholeMinutes(deltaMs: number): number {
  const minutes = Math.abs(deltaMs) / MINUTE_MS;
  const floor = Math.floor(minutes);
  const whole = minutes - floor > 0.5 ? floor + 1 : floor;
  return deltaMs < 0 ? -whole : whole;
}

// Hours and days from whole minutes: halves rounded away from zero (90 min -> 2h, 36 h -> 2d).
function nearest(value: number): number {
  return Math.floor(value + 0.5);
}

/** "" for a time that cannot be read. */
export function relativeTime(iso: string, now: number = Date.now()): string {
  const at = new Date(iso).getTime();
  if (Number.isNaN(at)) return "";
  const m = wholeMinutes(at - now);
  const a = Math.abs(m);
  if (a < 1) return "now";
  if (m > 0) {
    if (m < 60) return `in ${m}m`;
    if (m < 1440) return `in ${nearest(m / 60)}h`;
    return `in ${nearest(m / 1440)}d`;
  }
  if (a < 60) return `${a}m ago`;
  if (a < 1440) return `${nearest(a / 60)}h ago`;
  return `${nearest(a / 1440)}d ago`;
}

// Formatters are made on first use, never while a module loads: the first one of the page costs the engine
// its locale data, which would hold up the start.
let dateTimeFormat: Intl.DateTimeFormat | null = null;

export function formatDateTime(iso: string): string {
  dateTimeFormat ??= new Intl.DateTimeFormat("en-US", {
    weekday: "short",
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : dateTimeFormat.format(date);
}

const localFormats = new Map<string, Intl.DateTimeFormat>();

/**
 * `date` in the user's locale as `toLocaleDateString`, `toLocaleTimeString` or `toLocaleString` give it
 * with the same options, where the options name the fields to show. One formatter per set of options is
 * kept: those calls build a new one each time, which costs far more than formatting.
 */
export function localDateText(date: Date, options: Intl.DateTimeFormatOptions): string {
  if (Number.isNaN(date.getTime())) return "Invalid Date";
  const key = JSON.stringify(options);
  let format = localFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(undefined, options);
    localFormats.set(key, format);
  }
  return format.format(date);
}
