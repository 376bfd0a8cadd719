// The Steam account panel: the linked identity, the link's state and its actions.
import { RefreshCw, UserRound } from "lucide-react";
import { useEffect, useState } from "react";
import { steamAvatarUrl, type SteamIdentity } from "../../../steam/steamClient";
import { gameInitials } from "./format";
import { accountText } from "./rules";
import type { SteamLink } from "./useSteamLink";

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

export function SteamAccountPanel({ link }: { link: SteamLink }) {
  const { status, statusLoading, busyAction, waiting, profileLink } = link;
  const actionsLocked = busyAction !== null;
  const [title, detail] = accountText({
    status,
    loading: statusLoading,
    waiting,
    pendingExpiry: link.pendingExpiry,
    now: link.now,
  });
  return (
    <div className="steam-account-panel">
      <SteamMark identity={status.identity} />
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
            onClick={() => void link.link()}
          >
            {busyAction === "link" ? "Opening Steam…" : "Link Steam"}
          </button>
        ) : null}
        {waiting ? (
          <>
            <button
              type="button"
              className="secondary-button"
              disabled={actionsLocked}
              onClick={() => void link.check()}
            >
              Check status
            </button>
            <button type="button" className="secondary-button" disabled={actionsLocked} onClick={link.cancelWaiting}>
              Cancel waiting
            </button>
          </>
        ) : null}
        {status.linked ? (
          <>
            {profileLink ? (
              <button type="button" className="secondary-button" disabled={actionsLocked} onClick={link.openProfile}>
                Profile
              </button>
            ) : null}
            {status.profileRefreshAvailable ? (
              <button
                type="button"
                className="secondary-button"
                title="Refresh Steam’s public profile fields"
                disabled={actionsLocked}
                onClick={() => void link.refresh()}
              >
                <RefreshCw size={14} aria-hidden="true" /> Refresh profile
              </button>
            ) : (
              <span className="status-chip" title="The host needs a Steam Web API key to show public profile fields">
                ID verified · details unavailable
              </span>
            )}
            <button type="button" className="secondary-button" disabled={actionsLocked} onClick={link.unlink}>
              Unlink
            </button>
          </>
        ) : null}
        {status.availability === "error" && !statusLoading ? (
          <button
            type="button"
            className="secondary-button"
            disabled={actionsLocked}
            onClick={() => void link.readStatus()}
          >
            Retry status
          </button>
        ) : null}
      </div>
    </div>
  );
}
