// The member's Steam screens: the Settings card (account link, per-Town activity sharing, the local
// library) and the server view's games card with the readiness of the Town's Steam target.
import { Eye, EyeOff, HardDrive, RefreshCw, ShieldCheck, UserRound } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Toggle } from "../../../kit";
import { useSteamActivityConsent } from "../../../steam/activity";
import { errorText, steamTargetReadiness } from "../../../steam/join";
import {
  beginSteamLink,
  loadSteamAccountStatus,
  openSteamLink,
  refreshSteamProfile,
  steamAvatarUrl,
  steamProfileUrl,
  unlinkSteamAccount,
  type SteamAccountStatus,
  type SteamIdentity,
  type SteamLocalInventory,
} from "../../../steam/steamClient";
import {
  describeSteamInventory,
  formatLinkCountdown,
  formatProfileRefreshed,
  gameInitials,
  steamVisibilityLabel,
} from "./format";
import { SteamInlineState, SteamLibraryList, type InlineKind, type SteamTarget } from "./SteamLibraryList";
import { useSteamInventory } from "./useSteamInventory";
import "./steam.css";

export const PENDING_STEAM_LINK_KEY = "quillora-pending-steam-link-v1";
const STEAM_LINKED_EVENT = "quillora:steam-linked";

export interface SteamSettingsCardProps {
  townId: string;
  townName: string;
  currentActivity?: { appId: number; name: string } | null;
  activityMode?: "community" | "local";
  target?: SteamTarget | null;
  notice: (message: string) => void;
}

type Notice = { kind: InlineKind; title: string; detail: string };

const START_STATUS: SteamAccountStatus = {
  availability: "available",
  linked: false,
  profileRefreshAvailable: false,
  identity: null,
};
const EXPIRED: Notice = {
  kind: "error",
  title: "Steam verification expired",
  detail: "Start a new link and complete the newest Steam browser window.",
};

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

export function SteamMark({ identity }: { identity: SteamIdentity | null }) {
  const avatar = steamAvatarUrl(identity?.avatarUrl);
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [avatar]);
  if (avatar && !failed) {
    return (
      <img
        className="steam-mark"
        src={avatar}
        alt=""
        loading="lazy"
        decoding="async"
        referrerPolicy="no-referrer"
        onError={() => setFailed(true)}
      />
    );
  }
  return (
    <span className="steam-mark" aria-hidden="true">
      {identity?.personaName ? gameInitials(identity.personaName) : <UserRound size={20} />}
    </span>
  );
}

export function SteamAccountState({
  availability,
  linked,
  loading,
  pending,
}: {
  availability: string;
  linked: boolean;
  loading: boolean;
  pending: boolean;
}) {
  let text: string;
  let modifier = "";
  if (loading) text = "Checking";
  else if (linked) [text, modifier] = ["Linked", "is-linked"];
  else if (pending) [text, modifier] = ["Waiting", "is-pending"];
  else if (availability === "available") text = "Optional";
  else if (availability === "requires_account") text = "Sign in needed";
  else if (availability === "unavailable") text = "Host update needed";
  else [text, modifier] = ["Unavailable", "is-error"];
  return <span className={`steam-account-state ${modifier}`.trim()}>{text}</span>;
}

export function SteamReadinessBanner({ target, inventory }: { target: SteamTarget; inventory: SteamLocalInventory }) {
  const readiness = steamTargetReadiness(target, inventory);
  const title =
    readiness.kind === "ready"
      ? `${target.serverName} has a ready local match`
      : readiness.kind === "update_required"
        ? "Finish the Steam update first"
        : readiness.kind === "invalid_target"
          ? "Town launch details need host attention"
          : "Town game is not ready on this PC";
  return (
    <div className={`steam-target-readiness is-${readiness.kind}`}>
      <ShieldCheck size={20} aria-hidden="true" />
      <div>
        <strong>{title}</strong>
        <p>
          {readiness.message} This does not infer ownership; Steam and the game still decide whether the configured
          adapter succeeds.
        </p>
      </div>
      {readiness.kind === "ready" ? (
        <span className="status-chip status-safe">LOCAL READY</span>
      ) : (
        <span className="status-chip">{readiness.kind.replace(/_/g, " ").toUpperCase()}</span>
      )}
    </div>
  );
}

export function SteamSettingsCard({
  townId,
  townName,
  currentActivity,
  activityMode = "local",
  target,
  notice,
}: SteamSettingsCardProps) {
  const [status, setStatus] = useState<SteamAccountStatus>(START_STATUS);
  const [statusLoading, setStatusLoading] = useState(true);
  const library = useSteamInventory({ notice });
  const [libraryOpen, setLibraryOpen] = useState(false);
  const [busyAction, setBusyAction] = useState<string | null>(null);
  const [actionError, setActionError] = useState("");
  const [pendingExpiry, setPendingExpiry] = useState<string | null>(() => readPending());
  const [now, setNow] = useState(() => Date.now());
  const [linkNotice, setLinkNotice] = useState<Notice | null>(null);
  const consent = useSteamActivityConsent(townId, activityMode);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const clearPendingSteamLink = useCallback(() => {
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
      if (next.linked) clearPendingSteamLink();
      setStatusLoading(false);
    }
    return next;
  }, [clearPendingSteamLink]);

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
      clearPendingSteamLink();
      if (result === "success") {
        setLinkNotice({
          kind: "private",
          title: "Steam identity verified",
          detail: "Quillora is refreshing the linked profile now.",
        });
        void readStatus();
      } else if (result === "cancelled") {
        setLinkNotice({
          kind: "private",
          title: "Steam linking cancelled",
          detail: "Nothing changed. Link Steam whenever you are ready.",
        });
      } else {
        setLinkNotice({
          kind: "error",
          title: "Steam could not verify this attempt",
          detail:
            "The sign-in may have expired or been replaced. Start one fresh attempt and complete that browser window.",
        });
      }
    };
    window.addEventListener(STEAM_LINKED_EVENT, onLinked);
    return () => window.removeEventListener(STEAM_LINKED_EVENT, onLinked);
  }, [clearPendingSteamLink, readStatus]);

  const pendingAt = pendingExpiry === null ? Number.NaN : Date.parse(pendingExpiry);
  const waiting = !Number.isNaN(pendingAt) && pendingAt > now && !status.linked;
  const identity = status.identity;
  const profileLink = steamProfileUrl(identity?.profileUrl);
  const needsLink = activityMode === "community" && consent.availability !== "unavailable" && !status.linked;
  const playingGame =
    consent.enabled && currentActivity
      ? (library.inventory.games.find((game) => game.appId === currentActivity.appId) ?? null)
      : null;
  const actionsLocked = busyAction !== null;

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
      clearPendingSteamLink();
      await readStatus();
      notice("Steam profile unlinked");
    });
  };
  const openProfile = () => {
    if (!profileLink) return;
    openSteamLink(profileLink).catch((reason: unknown) =>
      notice(errorText(reason, "Steam profile could not be opened")),
    );
  };

  const title = statusLoading
    ? "Checking Steam profile…"
    : waiting
      ? "Waiting for Steam verification"
      : identity?.personaName ||
        (identity ? "Steam identity verified" : status.linked ? "Steam profile linked" : "No Steam profile linked");
  const detail = statusLoading
    ? "Reading only Quillora’s linked-account status"
    : waiting
      ? `Complete the open Steam browser window, then return here. ${formatLinkCountdown(pendingExpiry, now)} remaining.`
      : identity
        ? `${status.profileRefreshAvailable ? steamVisibilityLabel(identity.visibilityState) : "Public profile details are not enabled on this host"} · verified SteamID ${identity.steamId}${identity.profileRefreshedAt ? ` · refreshed ${formatProfileRefreshed(identity.profileRefreshedAt)}` : ""}`
        : status.message ||
          (status.linked
            ? "Steam has not exposed public profile fields to this host."
            : "Linking never grants Quillora access to your Steam password or purchases.");

  const statusNotice: Notice | null =
    !statusLoading && status.availability !== "available"
      ? {
          kind: status.availability === "error" ? "error" : "private",
          title:
            status.availability === "requires_account"
              ? "Quillora sign-in required"
              : status.availability === "unavailable"
                ? "Host update needed for Steam linking"
                : "Steam account status unavailable",
          detail: status.message || "Local library controls below remain independent from account linking.",
        }
      : null;

  const sharing = consent.enabled;
  const privacyDetail = consent.loading
    ? "Checking this membership’s private consent record…"
    : needsLink
      ? "Link a verified Steam profile before sharing one matched game with this Town."
      : sharing && playingGame
        ? `${playingGame.name} is the one matched game currently visible to members of this Town.`
        : sharing
          ? "Quillora will share one matched installed game only while it is running. No process list or library is published."
          : consent.error
            ? consent.unsaved
              ? `${consent.error} Sharing stopped on this PC, but your choice was not saved.`
              : `${consent.error} Sharing remains off.`
            : consent.availability === "unavailable"
              ? "This older host saves the choice on this PC only. No library or process list is published."
              : "Off by default for every Town. Members here receive no Steam playing activity.";
  const switchDisabled =
    consent.loading ||
    (!sharing && (needsLink || !library.inventory.supported || !library.inventory.installationDetected));

  async function changeSharing(next: boolean) {
    const result = await consent.setEnabled(next);
    notice(
      result ? `Steam playing activity is now shared in ${townName}` : `Steam playing activity is off in ${townName}`,
    );
  }

  return (
    <section id="steam-integration" className="settings-section steam-settings-card">
      <header className="settings-section-head">
        <div>
          <span className="eyebrow">STEAM LINK</span>
          <h3>Steam profile, activity and local games</h3>
        </div>
        <SteamAccountState
          availability={status.availability}
          linked={status.linked}
          loading={statusLoading}
          pending={waiting}
        />
      </header>

      <div className="steam-account-panel">
        <SteamMark identity={identity} />
        <div className="steam-account-copy">
          <strong>{title}</strong>
          <p>{detail}</p>
        </div>
        <div className="steam-account-actions">
          {status.availability === "available" && !status.linked && !waiting ? (
            <button
              type="button"
              className="primary-button"
              disabled={actionsLocked || statusLoading}
              onClick={() => void link()}
            >
              {busyAction === "link" ? "Opening Steam…" : "Link Steam"}
            </button>
          ) : null}
          {waiting ? (
            <>
              <button type="button" className="secondary-button" disabled={actionsLocked} onClick={() => void check()}>
                Check status
              </button>
              <button
                type="button"
                className="secondary-button"
                disabled={actionsLocked}
                onClick={() => {
                  clearPendingSteamLink();
                  setLinkNotice({
                    kind: "private",
                    title: "Waiting cancelled",
                    detail: "The old browser window will no longer be used by this portal.",
                  });
                }}
              >
                Cancel waiting
              </button>
            </>
          ) : null}
          {status.linked ? (
            <>
              {profileLink ? (
                <button type="button" className="secondary-button" disabled={actionsLocked} onClick={openProfile}>
                  Profile
                </button>
              ) : null}
              {status.profileRefreshAvailable ? (
                <button
                  type="button"
                  className="secondary-button"
                  title="Refresh Steam’s public profile fields"
                  disabled={actionsLocked}
                  onClick={() => void refresh()}
                >
                  <RefreshCw size={14} aria-hidden="true" /> Refresh profile
                </button>
              ) : (
                <span className="status-chip" title="The host needs a Steam Web API key to show public profile fields">
                  ID verified · details unavailable
                </span>
              )}
              <button type="button" className="secondary-button" disabled={actionsLocked} onClick={unlink}>
                Unlink
              </button>
            </>
          ) : null}
          {status.availability === "error" && !statusLoading ? (
            <button
              type="button"
              className="secondary-button"
              disabled={actionsLocked}
              onClick={() => void readStatus()}
            >
              Retry status
            </button>
          ) : null}
        </div>
      </div>
      {actionError ? <SteamInlineState kind="error" title="Steam action did not finish" detail={actionError} /> : null}
      {linkNotice ? <SteamInlineState {...linkNotice} /> : null}
      {statusNotice ? <SteamInlineState {...statusNotice} /> : null}

      <div className="steam-privacy-panel">
        <span className="steam-privacy-icon" aria-hidden="true">
          {sharing ? <Eye size={18} /> : <EyeOff size={18} />}
        </span>
        <div>
          <strong>
            {sharing ? `Steam activity allowed in ${townName}` : `Steam activity is private in ${townName}`}
          </strong>
          <p>{privacyDetail}</p>
        </div>
        {playingGame ? <span className="steam-playing-badge">PLAYING {playingGame.name}</span> : null}
        <Toggle
          checked={sharing}
          disabled={switchDisabled}
          label={`Share Steam playing activity in ${townName}`}
          onChange={(next) => void changeSharing(next)}
        />
      </div>

      <details
        className="steam-library-disclosure"
        open={libraryOpen}
        onToggle={(event) => setLibraryOpen((event.target as HTMLDetailsElement).open)}
      >
        <summary>
          <HardDrive size={18} aria-hidden="true" />
          <span>
            <strong>Local Steam library</strong>
            <small>
              {library.loading ? "Checking registered Steam libraries…" : describeSteamInventory(library.inventory)}
            </small>
          </span>
          <em>View installed games</em>
        </summary>
        {libraryOpen ? (
          <div className="steam-library-body">
            <div className="steam-library-head">
              <div>
                <strong>Installed on this Linux PC</strong>
                <p>Nothing in this list is uploaded to Quillora.</p>
              </div>
              <button
                type="button"
                className="secondary-button"
                disabled={library.loading}
                onClick={() => void library.read(true)}
              >
                <RefreshCw size={14} aria-hidden="true" /> Scan again
              </button>
            </div>
            <SteamLibraryList
              inventory={library.inventory}
              loading={library.loading}
              error={library.error}
              notice={notice}
              limit={8}
              activityName={playingGame?.name ?? null}
              target={target ?? null}
              onRetry={() => void library.read(true)}
            />
          </div>
        ) : null}
      </details>
    </section>
  );
}

export function SteamGamesCard({ notice, target }: { notice: (message: string) => void; target?: SteamTarget | null }) {
  const library = useSteamInventory({ notice });
  return (
    <section className="steam-games-card card">
      <header className="steam-games-head">
        <div>
          <span className="eyebrow">YOUR PC · STEAM</span>
          <h3>Play or join without hunting for launch options</h3>
          <p>
            Quillora reads only registered local manifests. Launch stays local; server joining uses a validated Steam or
            Source adapter.
          </p>
        </div>
        <button
          type="button"
          className="secondary-button"
          disabled={library.loading}
          onClick={() => void library.read(true)}
        >
          <RefreshCw size={14} aria-hidden="true" /> Refresh
        </button>
      </header>
      {!library.loading && !library.error && target ? (
        <SteamReadinessBanner target={target} inventory={library.inventory} />
      ) : null}
      <SteamLibraryList
        inventory={library.inventory}
        loading={library.loading}
        error={library.error}
        notice={notice}
        limit={12}
        target={target ?? null}
        onRetry={() => void library.read(true)}
      />
    </section>
  );
}
