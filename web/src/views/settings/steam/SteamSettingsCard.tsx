// The member's Steam card in Settings: the account link, per-Town activity sharing and the local library.
import { Eye, EyeOff, HardDrive, RefreshCw } from "lucide-react";
import { useState } from "react";
import { Toggle } from "../../../kit";
import { useSteamActivityConsent } from "../../../steam/activity";
import { describeSteamInventory } from "./format";
import { sharingDetail, statusNotice } from "./rules";
import { SteamAccountPanel, SteamAccountState } from "./SteamAccountPanel";
import { SteamInlineState, SteamLibraryList, type SteamTarget } from "./SteamLibraryList";
import { useSteamInventory } from "./useSteamInventory";
import { useSteamLink } from "./useSteamLink";
import "./steam.css";
import { SYSTEM_NAME } from "../../../platform/system";

export { PENDING_STEAM_LINK_KEY } from "./useSteamLink";

export interface SteamSettingsCardProps {
  townId: string;
  townName: string;
  currentActivity?: { appId: number; name: string } | null;
  activityMode?: "community" | "local";
  target?: SteamTarget | null;
  notice: (message: string) => void;
}

export function SteamSettingsCard({
  townId,
  townName,
  currentActivity,
  activityMode = "local",
  target,
  notice,
}: SteamSettingsCardProps) {
  const link = useSteamLink(notice);
  const library = useSteamInventory({ notice });
  const [libraryOpen, setLibraryOpen] = useState(false);
  const consent = useSteamActivityConsent(townId, activityMode);
  const { status } = link;
  const needsLink = activityMode === "community" && consent.availability !== "unavailable" && !status.linked;
  const playingGame =
    consent.enabled && currentActivity
      ? (library.inventory.games.find((game) => game.appId === currentActivity.appId) ?? null)
      : null;
  const linkStatusNotice = statusNotice(status, link.statusLoading);
  const sharing = consent.enabled;
  const privacyDetail = sharingDetail(consent, needsLink, playingGame?.name ?? null);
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
          availability={link.status.availability}
          linked={link.status.linked}
          loading={link.statusLoading}
          pending={link.waiting}
        />
      </header>

      <SteamAccountPanel link={link} />
      {link.actionError ? (
        <SteamInlineState kind="error" title="Steam action did not finish" detail={link.actionError} />
      ) : null}
      {link.linkNotice ? <SteamInlineState {...link.linkNotice} /> : null}
      {linkStatusNotice ? <SteamInlineState {...linkStatusNotice} /> : null}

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
                <strong>Installed on this {SYSTEM_NAME} PC</strong>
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
