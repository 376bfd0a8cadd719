// Steam activity sharing: the per-Town consent (kept by the service, or on this PC for an older host and
// for the offline demo), the presence report, and the publisher that reports the one running game.

import { useCallback, useEffect, useRef, useState } from "react";
import { readSession } from "../community/session/store";
import { errorText, checkSteamAppId } from "./join";
import { getRunningSteamGame, responseDetail, steamAccountRequest, type SteamRunningGame } from "./steamClient";

export type ConsentAvailability = "available" | "requires_account" | "unavailable" | "error";

export interface SteamActivityConsent {
  availability: ConsentAvailability;
  townId: string;
  enabled: boolean;
  updatedAt: string | null;
  message?: string;
}

export interface SteamPresence {
  status: string;
  source: string;
  appId: number | null;
  activity: string | null;
  lastSeenAt: string | null;
}

export const steamActivityIntervalMs = 15_000;
export const steamActivityDuplicateMs = 25_000;
export const LEGACY_ACTIVITY_KEY = "quillora.steam.activity-sharing.v1";
export const ACTIVITY_PREFERENCE_EVENT = "quillora:steam-activity-preference";

export const legacyActivityKey = (townId: string) => `quillora.steam.activity-sharing.v2.${encodeURIComponent(townId)}`;
export const activityConsentKey = (userId: string, townId: string) =>
  `quillora.steam.activity-sharing.v3.${encodeURIComponent(userId)}.${encodeURIComponent(townId)}`;

const sentences = {
  loadSignIn: "Quillora sign-in is required to save Steam activity consent.",
  saveSignIn: "Quillora sign-in is required to change Steam activity consent.",
  localOnly: "This host uses local-only Steam activity preferences until it is updated.",
  loadDown: "Steam activity consent is temporarily unavailable",
  saveFailed: "Steam activity consent could not be saved",
  unavailable: "Steam activity consent is unavailable",
  publishFailed: "Steam activity could not be published",
} as const;

// ---- service -------------------------------------------------------------------------------------------------

const consentPath = (townId: string) => `/activity-consent/${encodeURIComponent(townId)}`;

const consentRecord = (availability: ConsentAvailability, townId: string, message?: string): SteamActivityConsent => ({
  availability,
  townId,
  enabled: false,
  updatedAt: null,
  ...(message ? { message } : {}),
});

function mapConsent(townId: string, wire: Record<string, unknown>): SteamActivityConsent {
  return {
    availability: "available",
    townId: typeof wire.town_id === "string" ? wire.town_id : townId,
    enabled: wire.enabled === true,
    updatedAt: typeof wire.updated_at === "string" ? wire.updated_at : null,
  };
}

/** 405 and 501, and a 404 whose detail is exactly "Not Found", mean an older host without consent paths. */
export async function isLocalOnlyConsentHost(response: Response): Promise<boolean> {
  if (response.status === 405 || response.status === 501) return true;
  if (response.status !== 404) return false;
  try {
    const body = (await response.clone().json()) as { detail?: unknown };
    return body?.detail === "Not Found";
  } catch {
    return false;
  }
}

/** Never throws. */
export async function loadSteamActivityConsent(townId: string): Promise<SteamActivityConsent> {
  if (!readSession()) return consentRecord("requires_account", townId, sentences.loadSignIn);
  try {
    const response = await steamAccountRequest(consentPath(townId));
    if (await isLocalOnlyConsentHost(response)) return consentRecord("unavailable", townId, sentences.localOnly);
    if (response.ok) return mapConsent(townId, (await response.json()) as Record<string, unknown>);
    return consentRecord(
      "error",
      townId,
      await responseDetail(response, `Steam activity consent failed (${response.status})`),
    );
  } catch (error) {
    return consentRecord("error", townId, errorText(error, sentences.loadDown));
  }
}

export async function saveSteamActivityConsent(townId: string, enabled: boolean): Promise<SteamActivityConsent> {
  if (!readSession()) return consentRecord("requires_account", townId, sentences.saveSignIn);
  const response = await steamAccountRequest(consentPath(townId), { method: "PUT", body: JSON.stringify({ enabled }) });
  if (await isLocalOnlyConsentHost(response)) return consentRecord("unavailable", townId, sentences.localOnly);
  if (!response.ok) throw new Error(await responseDetail(response, sentences.saveFailed));
  return mapConsent(townId, (await response.json()) as Record<string, unknown>);
}

/** Reports the running game to the Town; null clears it. */
export async function publishSteamPresence(townId: string, game: SteamRunningGame | null): Promise<SteamPresence> {
  const response = await steamAccountRequest("/presence", {
    method: "POST",
    body: JSON.stringify({
      town_id: townId,
      app_id: game ? checkSteamAppId(game.appId) : null,
      game_name: game ? game.name : null,
    }),
  });
  if (!response.ok) throw new Error(await responseDetail(response, sentences.publishFailed));
  const wire = (await response.json()) as Record<string, unknown>;
  return {
    status: String(wire.status ?? ""),
    source: String(wire.source ?? ""),
    appId: typeof wire.app_id === "number" ? wire.app_id : null,
    activity: typeof wire.activity === "string" ? wire.activity : null,
    lastSeenAt: typeof wire.last_seen_at === "string" ? wire.last_seen_at : null,
  };
}

// ---- local storage --------------------------------------------------------------------------------------------

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // storage refused: the choice lives only in memory
  }
}

/** The demo's choice for a Town; moves the one legacy choice to the first Town that reads it. */
export function readLegacyActivityPreference(townId: string | null | undefined): boolean {
  if (!townId) return false;
  const own = read(legacyActivityKey(townId));
  if (own !== null) {
    write(LEGACY_ACTIVITY_KEY, null);
    return own === "true";
  }
  const legacy = read(LEGACY_ACTIVITY_KEY);
  if (legacy === null) return false;
  const enabled = legacy === "true";
  write(LEGACY_ACTIVITY_KEY, null);
  write(legacyActivityKey(townId), String(enabled));
  return enabled;
}

export function writeLegacyActivityPreference(townId: string, enabled: boolean): void {
  write(LEGACY_ACTIVITY_KEY, null);
  write(legacyActivityKey(townId), String(enabled));
  window.dispatchEvent(new CustomEvent(ACTIVITY_PREFERENCE_EVENT, { detail: { townId, enabled } }));
}

export function readLocalActivityConsent(townId: string): boolean {
  const userId = readSession()?.user?.id;
  if (!userId) return false;
  return read(activityConsentKey(userId, townId)) === "true";
}

export function writeLocalActivityConsent(townId: string, enabled: boolean): void {
  const userId = readSession()?.user?.id;
  if (!userId) return;
  write(activityConsentKey(userId, townId), String(enabled));
}

// ---- consent hook ---------------------------------------------------------------------------------------------

/**
 * A settled change of a signed-in consent, told to every consent hook of that Town, so the publisher's own
 * instance follows a change made in Settings at once. Without `availability` the receiver keeps its own.
 */
interface ConsentChange {
  townId: string;
  enabled: boolean;
  availability?: ConsentAvailability;
}

const consentListeners = new Set<(change: ConsentChange) => void>();

function announceConsent(change: ConsentChange): void {
  for (const listener of [...consentListeners]) listener(change);
}

export type ConsentMode = "local" | "community";

export interface SteamActivityConsentHook {
  enabled: boolean;
  loading: boolean;
  availability: ConsentAvailability | "local";
  error: string;
  /** A turn-off the service did not confirm: sharing stopped on this PC, the stored choice may differ. */
  unsaved: boolean;
  setEnabled(value: boolean): Promise<boolean>;
}

export function useSteamActivityConsent(
  townId: string | null | undefined,
  mode: ConsentMode = "local",
): SteamActivityConsentHook {
  const town = townId || null;
  const [value, setValue] = useState<{ townId: string | null; enabled: boolean }>(() => ({
    townId: town,
    enabled: mode === "local" ? readLegacyActivityPreference(town) : false,
  }));
  const [availability, setAvailability] = useState<ConsentAvailability | "local">(
    mode === "local" ? "local" : "available",
  );
  const [loading, setLoading] = useState(mode === "community");
  const [error, setError] = useState("");
  const [unsaved, setUnsaved] = useState(false);
  const availabilityRef = useRef(availability);
  availabilityRef.current = availability;
  // Bumped by each run and each announced change: a load answer from before either is dropped.
  const generation = useRef(0);

  useEffect(() => {
    let current = true;
    const run = ++generation.current;
    setError("");
    setUnsaved(false);
    if (mode === "local") {
      setAvailability("local");
      setLoading(false);
      setValue({ townId: town, enabled: readLegacyActivityPreference(town) });
    } else if (town) {
      setValue({ townId: town, enabled: false });
      setLoading(true);
      loadSteamActivityConsent(town).then(
        (answer) => {
          if (!current || generation.current !== run) return;
          setAvailability(answer.availability);
          setLoading(false);
          if (answer.availability === "available") setValue({ townId: town, enabled: answer.enabled });
          else if (answer.availability === "unavailable")
            setValue({ townId: town, enabled: readLocalActivityConsent(town) });
          else {
            setValue({ townId: town, enabled: false });
            setError(answer.message || sentences.unavailable);
          }
        },
        (reason: unknown) => {
          if (!current || generation.current !== run) return;
          setAvailability("error");
          setLoading(false);
          setValue({ townId: town, enabled: false });
          setError(errorText(reason, sentences.unavailable));
        },
      );
    } else {
      setAvailability("requires_account");
      setLoading(false);
      setValue({ townId: null, enabled: false });
    }
    if (!town)
      return () => {
        current = false;
      };
    const onPreference = (event: Event) => {
      const detail = (event as CustomEvent<{ townId?: unknown; enabled?: unknown }>).detail;
      if (mode === "local" && detail?.townId === town) setValue({ townId: town, enabled: detail.enabled === true });
    };
    const onStorage = (event: StorageEvent) => {
      if (mode === "local" && event.key === legacyActivityKey(town))
        setValue({ townId: town, enabled: event.newValue === "true" });
    };
    const onConsent = (change: ConsentChange) => {
      if (mode !== "community" || change.townId !== town) return;
      generation.current++;
      setValue({ townId: town, enabled: change.enabled });
      if (change.availability) setAvailability(change.availability);
      setLoading(false);
    };
    window.addEventListener(ACTIVITY_PREFERENCE_EVENT, onPreference);
    window.addEventListener("storage", onStorage);
    consentListeners.add(onConsent);
    return () => {
      current = false;
      window.removeEventListener(ACTIVITY_PREFERENCE_EVENT, onPreference);
      window.removeEventListener("storage", onStorage);
      consentListeners.delete(onConsent);
    };
  }, [town, mode]);

  const setEnabled = useCallback(
    async (next: boolean): Promise<boolean> => {
      if (!town) return false;
      setError("");
      setUnsaved(false);
      if (mode === "local") {
        setValue({ townId: town, enabled: next });
        writeLegacyActivityPreference(town, next);
        return next;
      }
      if (availabilityRef.current === "unavailable") {
        setValue({ townId: town, enabled: next });
        writeLocalActivityConsent(town, next);
        announceConsent({ townId: town, enabled: next, availability: "unavailable" });
        return next;
      }
      if (!next) setValue({ townId: town, enabled: false });
      setLoading(true);
      // A turn-off that is not confirmed still stops reporting everywhere on this page.
      const refused = (message: string) => {
        setValue({ townId: town, enabled: false });
        setError(message);
        if (!next) {
          setUnsaved(true);
          announceConsent({ townId: town, enabled: false });
        }
        return false;
      };
      try {
        const answer = await saveSteamActivityConsent(town, next);
        setAvailability(answer.availability);
        if (answer.availability === "available") {
          setValue({ townId: town, enabled: answer.enabled });
          announceConsent({ townId: town, enabled: answer.enabled, availability: "available" });
          return answer.enabled;
        }
        if (answer.availability === "unavailable") {
          setValue({ townId: town, enabled: next });
          writeLocalActivityConsent(town, next);
          announceConsent({ townId: town, enabled: next, availability: "unavailable" });
          return next;
        }
        return refused(answer.message || "Quillora sign-in is required to change Steam activity consent");
      } catch (reason) {
        return refused(errorText(reason, sentences.saveFailed));
      } finally {
        setLoading(false);
      }
    },
    [town, mode],
  );

  return {
    enabled: value.townId === town && value.enabled,
    loading,
    availability,
    error,
    unsaved,
    setEnabled,
  };
}

// ---- publisher -------------------------------------------------------------------------------------------------

export interface PublisherState {
  experienceMode: string;
  town?: { id?: string } | null;
}

export interface PresenceGateway {
  setPresence?(status: string, activity?: string): Promise<void>;
}

// The last report sent: it outlives every publishing run of the page.
const lastReport = { fingerprint: "", at: Number.NEGATIVE_INFINITY };

/** Test seam: forget the last report. */
export function resetSteamActivityMemory(): void {
  lastReport.fingerprint = "";
  lastReport.at = Number.NEGATIVE_INFINITY;
}

export function useSteamActivityPublisher(
  state: PublisherState | null,
  gateway: PresenceGateway,
): { enabled: boolean } {
  const townId = state?.town?.id ?? null;
  const mode = state?.experienceMode ?? null;
  const consent = useSteamActivityConsent(townId, "community");
  const { availability, enabled, loading } = consent;

  useEffect(() => {
    if (mode !== "community" || !townId) return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const report = async (game: SteamRunningGame | null) => {
      const fingerprint = `${townId}:${availability}:${game?.appId ?? ""}:${game?.name ?? ""}`;
      if (fingerprint === lastReport.fingerprint && Date.now() - lastReport.at < steamActivityDuplicateMs) return;
      if (availability === "available") await publishSteamPresence(townId, game);
      else if (availability === "unavailable" && gateway.setPresence) {
        await (game ? gateway.setPresence("playing", game.name) : gateway.setPresence("online"));
      } else return;
      if (current) {
        lastReport.fingerprint = fingerprint;
        lastReport.at = Date.now();
      }
    };

    const tick = async () => {
      if (!current || loading) return;
      if (!enabled) {
        await report(null).catch(() => undefined);
        return;
      }
      try {
        const game = await getRunningSteamGame();
        if (!current) return;
        await report(game);
      } catch {
        // the next tick tries again
      }
      if (current) timer = setTimeout(() => void tick(), steamActivityIntervalMs);
    };

    void tick();
    return () => {
      current = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [availability, enabled, loading, gateway, mode, townId]);

  return { enabled };
}
