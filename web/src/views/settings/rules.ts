// The Settings page's fixed choices and the small texts its sections compute.
import type { TownAppearanceInput } from "../../gateway";

export const COLOURS = ["#70e7b5", "#7dd3fc", "#c4b5fd", "#f6c86b", "#fb7185"] as const;
export const DEFAULT_ACCENT = "#72e6bd";
export const DEFAULT_APPEARANCE: TownAppearanceInput = {
  scene: "gathering",
  focalX: 50,
  focalY: 50,
  overlay: 68,
  blur: 0,
};

export const SCENES = [
  ["gathering", "Gathering"],
  ["quiet", "Quiet"],
  ["live", "Live"],
  ["recap", "Memories"],
  ["neutral", "Clubhouse"],
] as const;

export const QUALITIES = [
  ["clear", "Clear", "64–96 kbps · mono conversation"],
  ["hifi", "HiFi", "160–256 kbps · stereo gaming"],
  ["studio", "Studio", "Up to 510 kbps · Opus stereo ceiling"],
] as const;

export const PROCESSING = [
  ["conversation", "Conversation · echo/noise/gain processing"],
  ["music", "Music · raw stereo signal"],
] as const;

export const IMAGE_TYPES = "image/png,image/jpeg,image/webp,image/gif";
const LOGO_PLACEHOLDER = "QT";
export const NO_DEMO_ACCOUNT = "Sign in to a Quillora community to manage account security.";

/** The logo preview's letters: the first letter of the first two words, upper-case. */
export function townInitials(name: string): string {
  const letters = name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join("");
  return letters || LOGO_PLACEHOLDER;
}
const relativeWords = () => new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
const shortDate = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });

export function lastActiveText(iso: string, now: number): string {
  const at = Date.parse(iso);
  if (!Number.isFinite(at)) return "recently";
  return relativeWords().format(Math.round((at - now) / 60_000), "minute");
}

export function expiryText(iso: string): string {
  const at = Date.parse(iso);
  return Number.isFinite(at) ? shortDate.format(at) : "later";
}
