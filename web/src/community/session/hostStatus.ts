// Whether the service answers (the host status probe) and what it offers (its capabilities).

import { communityApiBase } from "../../config";
import { isOk } from "./http";

export interface HostCapabilities {
  email_delivery?: boolean;
  account_email_ready?: boolean | null;
  live_voice?: boolean;
  passkeys?: boolean;
  public_registration?: boolean;
  minimum_age?: number;
  turnstile_site_key?: string;
  consent_versions?: Record<string, unknown>;
}

export function emailDeliveryReady(capabilities: HostCapabilities | null | undefined): boolean {
  if (!capabilities) return false;
  if (capabilities.account_email_ready !== undefined && capabilities.account_email_ready !== null) {
    return capabilities.account_email_ready === true;
  }
  return capabilities.email_delivery === true;
}

export type HostStatus = "checking" | "online" | "offline";

export const PROBE_ATTEMPT_TIMEOUT_MS = 7_000;
export const PROBE_RETRY_DELAYS_MS = [750, 2_000] as const;

/**
 * Probes GET /health up to three times and reports "checking", then "online" or "offline".
 * The returned function stops the probe at once: the request in flight is aborted and nothing more is reported.
 */
export function startHostProbe(report: (status: HostStatus) => void): () => void {
  let stopped = false;
  let current: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const attempt = async (): Promise<boolean> => {
    const controller = new AbortController();
    current = controller;
    const abortTimer = setTimeout(() => controller.abort(), PROBE_ATTEMPT_TIMEOUT_MS);
    try {
      const response = await fetch(`${communityApiBase()}/health`, { cache: "no-store", signal: controller.signal });
      return isOk(response.status);
    } catch {
      return false;
    } finally {
      clearTimeout(abortTimer);
      if (current === controller) current = null;
    }
  };

  const delay = (ms: number) =>
    new Promise<void>((resolve) => {
      timer = setTimeout(() => {
        timer = null;
        resolve();
      }, ms);
    });

  report("checking");
  void (async () => {
    for (let index = 0; index < 3; index++) {
      if (index > 0) {
        await delay(PROBE_RETRY_DELAYS_MS[index - 1]);
        if (stopped) return;
      }
      const online = await attempt();
      if (stopped) return;
      if (online) {
        report("online");
        return;
      }
    }
    if (!stopped) report("offline");
  })();

  return () => {
    stopped = true;
    current?.abort();
    if (timer !== null) clearTimeout(timer);
  };
}

/**
 * GET /auth/capabilities, bypassing caches. A refusal gives null; a network failure or an unreadable
 * body rejects.
 */
export async function loadHostCapabilities(signal?: AbortSignal): Promise<HostCapabilities | null> {
  const response = await fetch(`${communityApiBase()}/auth/capabilities`, { cache: "no-store", signal });
  if (!isOk(response.status)) return null;
  return (await response.json()) as HostCapabilities;
}
