// The per-device preferences inside `GatewayState`: laying stored ones over a base state (the signed-in
// gateway's local base) and making the record that stores them (a fresh base carrying the preferences).
// The base is always passed in: the gateway that owns it decides what it is.

import { LOCAL_PREFERENCE_DEFAULTS, type GatewayState, type LocalPreferences } from "./state";

export { LOCAL_PREFERENCE_DEFAULTS };

const TOP_LEVEL = ["uiScale", "uiDensity", "sidebarPreference", "notificationsEnabled", "runAtStartup"] as const;
const VOICE = Object.keys(LOCAL_PREFERENCE_DEFAULTS.voice) as Array<keyof LocalPreferences["voice"]>;

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const present = (value: unknown) => value !== undefined && value !== null;

/** The seed with a stored record's preferences laid over it (nothing else of the record is taken). */
export function applyLocalPreferences(seed: GatewayState, stored: unknown): GatewayState {
  if (!isObject(stored)) return seed;
  const base = structuredClone(seed) as unknown as Loose & { voice: Loose };
  for (const key of TOP_LEVEL) {
    base[key] = present(stored[key]) ? structuredClone(stored[key]) : LOCAL_PREFERENCE_DEFAULTS[key];
  }
  const voice = isObject(stored.voice) ? stored.voice : {};
  for (const key of VOICE) {
    base.voice[key] = present(voice[key])
      ? structuredClone(voice[key])
      : structuredClone(LOCAL_PREFERENCE_DEFAULTS.voice[key]);
  }
  return base as unknown as GatewayState;
}

/** The record a preference change stores: a fresh base (`seed`) carrying the fifteen preferences of `state`. */
export function localPreferencesRecord(state: GatewayState, seed: GatewayState): GatewayState {
  return applyLocalPreferences(seed, state);
}
