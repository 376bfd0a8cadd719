// The Steam account link: the service's link status, a link waiting in the Steam browser window (kept in
// session storage, counted down and re-read on focus), the answer the host hands back, and the actions.
import { useCallback, useEffect, useState } from "react";
import { useMounted } from "../../../kit/mounted";
import { errorText } from "../../../steam/join";
import {
  beginSteamLink,
  loadSteamAccountStatus,
  openSteamLink,
  refreshSteamProfile,
  steamProfileUrl,
  unlinkSteamAccount,
  type SteamAccountStatus,
} from "../../../steam/steamClient";
import { EXPIRED, START_STATUS, linkedEventNotice, type LinkNotice } from "./rules";

export const PENDING_STEAM_LINK_KEY = "quillora-pending-steam-link-v1";
const STEAM_LINKED_EVENT = "quillora:steam-linked";

function readPending(): string | null {
  try {
    return sessionStorage.getItem(PENDING_STEAM_LINK_KEY);
  } catch {
    return null;
  }
}

function writePending(value: string | null): void {
  try {
    if (value === null) sessionStorage.removeItem(PENDING_STEAM_LINK_KEY);
    else sessionStorage.setItem(PENDING_STEAM_LINK_KEY, value);
  } catch {
    // session storage refused: the pending link lives in memory only
  }
}

export function useSteamLink(notice: (message: string) => void) {
  const [status, setStatus] = useState<SteamAccountStatus>(START_STATUS);
  const [statusLoading, setStatusLoading] = useState(true);
  const [busyAction, setBusyAction] = useState<string | null>(null);
  const [actionError, setActionError] = useState("");
  const [pendingExpiry, setPendingExpiry] = useState<string | null>(() => readPending());
  const [now, setNow] = useState(() => Date.now());
  const [linkNotice, setLinkNotice] = useState<LinkNotice | null>(null);
  const mounted = useMounted();

  const clearPending = useCallback(() => {
    writePending(null);
    setPendingExpiry(null);
  }, []);

  const readStatus = useCallback(async (): Promise<SteamAccountStatus> => {
    setStatusLoading(true);
    let next: SteamAccountStatus;
    try {
      next = await loadSteamAccountStatus();
    } catch (reason) {
      next = {
        ...START_STATUS,
        availability: "error",
        message: errorText(reason, "Steam account status is temporarily unavailable"),
      };
    }
    if (mounted.current) {
      setStatus(next);
      if (next.linked) clearPending();
      setStatusLoading(false);
    }
    return next;
  }, [clearPending, mounted]);

  useEffect(() => {
    void readStatus();
    // An expiry already past or unreadable at mount ends the link at once.
    const stored = readPending();
    if (stored !== null) {
      const at = Date.parse(stored);
      if (Number.isNaN(at) || at <= Date.now()) {
        writePending(null);
        setPendingExpiry(null);
        setLinkNotice(EXPIRED);
      }
    }
  }, [readStatus]);

  // The countdown and the focus re-read exist only while a link is pending.
  useEffect(() => {
    if (pendingExpiry === null) return;
    const ticker = window.setInterval(() => {
      const at = Date.parse(pendingExpiry);
      setNow(Date.now());
      if (Number.isNaN(at) || Date.now() >= at) {
        writePending(null);
        setPendingExpiry(null);
        setLinkNotice(EXPIRED);
      }
    }, 1000);
    const onFocus = () => {
      if (document.hasFocus()) void readStatus();
    };
    window.addEventListener("focus", onFocus);
    return () => {
      window.clearInterval(ticker);
      window.removeEventListener("focus", onFocus);
    };
  }, [pendingExpiry, readStatus]);

  useEffect(() => {
    const onLinked = (event: Event) => {
      const result = (event as CustomEvent<unknown>).detail;
      clearPending();
      setLinkNotice(linkedEventNotice(result));
      if (result === "success") void readStatus();
    };
    window.addEventListener(STEAM_LINKED_EVENT, onLinked);
    return () => window.removeEventListener(STEAM_LINKED_EVENT, onLinked);
  }, [clearPending, readStatus]);

  const pendingAt = pendingExpiry === null ? Number.NaN : Date.parse(pendingExpiry);
  const waiting = !Number.isNaN(pendingAt) && pendingAt > now && !status.linked;
  const profileLink = steamProfileUrl(status.identity?.profileUrl);

  async function runAction(kind: string, body: () => Promise<void>) {
    if (busyAction) return;
    setBusyAction(kind);
    setActionError("");
    try {
      await body();
    } catch (reason) {
      const text = errorText(reason, "Steam action failed");
      if (mounted.current) setActionError(text);
      notice(text);
    } finally {
      if (mounted.current) setBusyAction(null);
    }
  }

  const link = () =>
    runAction("link", async () => {
      setLinkNotice(null);
      const answer = await beginSteamLink();
      await openSteamLink(answer.url);
      writePending(answer.expiresAt);
      setPendingExpiry(answer.expiresAt);
      setNow(Date.now());
      notice("Finish linking in the Steam browser window");
    });
  const check = () =>
    runAction("check", async () => {
      const next = await readStatus();
      notice(next.linked ? "Steam profile linked" : "Still waiting for the open Steam window");
    });
  const refresh = () =>
    runAction("refresh", async () => {
      const next = await refreshSteamProfile();
      if (mounted.current) setStatus(next);
      notice("Steam profile refreshed");
    });
  const unlink = () => {
    if (!window.confirm("Unlink this Steam profile from Quillora? Your local games will remain available.")) return;
    void runAction("unlink", async () => {
      await unlinkSteamAccount();
      clearPending();
      await readStatus();
      notice("Steam profile unlinked");
    });
  };
  const cancelWaiting = () => {
    clearPending();
    setLinkNotice({
      kind: "private",
      title: "Waiting cancelled",
      detail: "The old browser window will no longer be used by this portal.",
    });
  };
  const openProfile = () => {
    if (!profileLink) return;
    openSteamLink(profileLink).catch((reason: unknown) =>
      notice(errorText(reason, "Steam profile could not be opened")),
    );
  };

  return {
    status,
    statusLoading,
    busyAction,
    actionError,
    linkNotice,
    pendingExpiry,
    now,
    waiting,
    profileLink,
    readStatus,
    link,
    check,
    refresh,
    unlink,
    cancelWaiting,
    openProfile,
  };
}

export type SteamLink = ReturnType<typeof useSteamLink>;
