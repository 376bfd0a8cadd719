// The local Steam library both Steam cards share: search, Play, Join Town and a manual connection.
import { AlertTriangle, Download, Gamepad2, Loader2, Play, RefreshCw, Search, X } from "lucide-react";
import { useMemo, useState } from "react";
import {
  connectSteamGame,
  errorText,
  joinSteamTarget,
  launchSteamGame,
  validateSteamTarget,
} from "../../../steam/join";
import { openSteamLink, steamStorePage, type SteamLocalInventory } from "../../../steam/steamClient";
import { SYSTEM_NAME } from "../../../platform/system";
import { countOf } from "../../../kit";
import {
  formatGameSize,
  formatUpdatedDate,
  gameInitials,
  inventoryWarningText,
  orderSteamGames,
  searchSteamGames,
} from "./format";

export interface SteamTarget {
  appId: number;
  connectStrategy: string;
  address: string;
  serverName: string;
}

export type InlineKind = "error" | "private" | "success";

export function SteamInlineState({ kind, title, detail }: { kind: InlineKind; title: string; detail: string }) {
  return (
    <div className={`steam-inline-state is-${kind}`} role={kind === "error" ? "alert" : "status"} aria-atomic="true">
      <strong>{title}</strong>
      <span>{detail}</span>
    </div>
  );
}

export interface SteamLibraryListProps {
  inventory: SteamLocalInventory;
  loading: boolean;
  error: string;
  notice: (message: string) => void;
  limit: number;
  activityName?: string | null;
  target?: SteamTarget | null;
  onRetry: () => void;
}

type Busy = { kind: "launch" | "join"; appId: number } | null;

function EmptyLibrary({ title, detail, action }: { title: string; detail: string; action?: React.ReactNode }) {
  return (
    <div className="steam-library-empty">
      <Gamepad2 size={20} aria-hidden="true" />
      <strong>{title}</strong>
      <span>{detail}</span>
      {action}
    </div>
  );
}

export function SteamLibraryList({
  inventory,
  loading,
  error,
  notice,
  limit,
  activityName,
  target,
  onRetry,
}: SteamLibraryListProps) {
  const [search, setSearch] = useState("");
  const [showAll, setShowAll] = useState(false);
  const [busy, setBusy] = useState<Busy>(null);
  const [actionError, setActionError] = useState("");
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [manualGame, setManualGame] = useState<number | null>(null);
  const [manualHost, setManualHost] = useState("");
  const [manualPort, setManualPort] = useState("27015");
  const [manualAdapter, setManualAdapter] = useState("steam_connect");

  const games = inventory.games;
  const ordered = useMemo(
    () => orderSteamGames(games, target ? target.appId : null, activityName ?? null),
    [games, target, activityName],
  );
  const matches = useMemo(() => searchSteamGames(ordered, search), [ordered, search]);
  const searching = search.trim() !== "";
  const shown = searching || showAll ? matches : matches.slice(0, limit);
  const installed = ordered.filter((game) => game.fullyInstalled);
  const manualRequest = useMemo(() => {
    try {
      if (manualGame === null) return null;
      return validateSteamTarget({
        appId: manualGame,
        host: manualHost,
        port: Number(manualPort),
        strategy: manualAdapter,
      });
    } catch {
      return null;
    }
  }, [manualGame, manualHost, manualPort, manualAdapter]);

  const fail = (reason: unknown, fallback: string) => {
    const text = errorText(reason, fallback);
    setActionError(text);
    notice(text);
  };

  async function play(appId: number, name: string) {
    if (busy) return;
    setBusy({ kind: "launch", appId });
    setActionError("");
    try {
      await launchSteamGame(appId);
      notice(`Launch request sent to Steam for ${name}`);
    } catch (reason) {
      fail(reason, "Steam could not launch that game");
    } finally {
      setBusy(null);
    }
  }

  async function joinTown(appId: number) {
    if (busy || !target) return;
    setBusy({ kind: "join", appId });
    setActionError("");
    try {
      await joinSteamTarget(target);
      notice(`Steam handoff requested for ${target.serverName}`);
    } catch (reason) {
      fail(reason, "Steam could not open the Town game");
    } finally {
      setBusy(null);
    }
  }

  function toggleAdvanced() {
    setActionError("");
    if (!advancedOpen && manualGame === null) {
      const first = matches.find((game) => game.fullyInstalled);
      if (first) setManualGame(first.appId);
    }
    setAdvancedOpen(!advancedOpen);
  }

  async function requestHandoff(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (!manualRequest) {
      setActionError("Enter a valid server host and port before requesting a handoff");
      return;
    }
    const name = games.find((game) => game.appId === manualRequest.appId)?.name ?? `AppID ${manualRequest.appId}`;
    setBusy({ kind: "join", appId: manualRequest.appId });
    setActionError("");
    try {
      await connectSteamGame(manualRequest);
      notice(`Steam handoff requested for ${name}`);
      setAdvancedOpen(false);
    } catch (reason) {
      fail(reason, "Steam could not join that server");
    } finally {
      setBusy(null);
    }
  }

  if (loading && games.length === 0) {
    return (
      <EmptyLibrary title="Reading the local Steam library" detail="Only registered library manifests are inspected." />
    );
  }
  if (error && games.length === 0) {
    return (
      <EmptyLibrary
        title="Local library could not be read"
        detail={error}
        action={
          <button type="button" className="secondary-button" onClick={onRetry}>
            Try again
          </button>
        }
      />
    );
  }
  if (!inventory.supported) {
    return (
      <EmptyLibrary
        title={`Local Steam tools need the ${SYSTEM_NAME} portal`}
        detail="The browser preview cannot inspect or launch games on this PC."
      />
    );
  }
  if (!inventory.installationDetected) {
    const getSteam = () =>
      openSteamLink(steamStorePage).catch((reason: unknown) =>
        notice(errorText(reason, "Steam download could not be opened")),
      );
    return (
      <EmptyLibrary
        title="Steam is not installed yet"
        detail="Install the official Linux client, sign in there, then scan again."
        action={
          <button type="button" className="secondary-button" onClick={() => void getSteam()}>
            <Download size={15} aria-hidden="true" /> Get Steam
          </button>
        }
      />
    );
  }
  if (games.length === 0) {
    return (
      <EmptyLibrary
        title="No installed games found"
        detail="Steam is present, but its registered libraries contain no valid installed-game manifests."
        action={
          <button type="button" className="secondary-button" onClick={onRetry}>
            Scan again
          </button>
        }
      />
    );
  }

  return (
    <div className="steam-library">
      {games.length > 5 ? (
        <div className="steam-library-tools">
          <label className="steam-library-search">
            <Search size={15} aria-hidden="true" />
            <input
              type="search"
              value={search}
              placeholder="Find a local game or AppID"
              aria-label="Find a local game or AppID"
              onChange={(event) => setSearch(event.target.value)}
            />
          </label>
          <span className="steam-library-count">
            {matches.length} of {games.length}
          </span>
        </div>
      ) : null}
      {error ? (
        <SteamInlineState
          kind="error"
          title="Showing the last successful scan"
          detail={`${error}. Scan again before relying on this list.`}
        />
      ) : null}
      {actionError ? <SteamInlineState kind="error" title="Steam action did not finish" detail={actionError} /> : null}
      {shown.length === 0 ? (
        <EmptyLibrary title="No local match" detail="Try a game name or numeric Steam AppID." />
      ) : (
        <ul className="steam-library-rows">
          {shown.map((game) => {
            const isTarget = target ? game.appId === target.appId : false;
            const isPlaying =
              !!activityName && game.name.localeCompare(activityName, undefined, { sensitivity: "accent" }) === 0;
            const state = game.fullyInstalled
              ? game.lastUpdatedEpochSeconds
                ? `updated ${formatUpdatedDate(game.lastUpdatedEpochSeconds)}`
                : "ready on this PC"
              : "Steam update required";
            const isBusy = busy?.appId === game.appId;
            const title = !game.fullyInstalled
              ? "Finish the Steam update first"
              : isTarget
                ? `Open ${target?.serverName} through the approved Town route`
                : "Launch through the installed Steam client";
            return (
              <li key={game.appId} className="steam-library-row">
                <span className="steam-game-badge" aria-hidden="true">
                  {gameInitials(game.name)}
                </span>
                <div className="steam-library-copy">
                  <strong>
                    {game.name}
                    {isTarget ? <em className="steam-game-tag">TOWN GAME</em> : null}
                    {isPlaying ? <em className="steam-game-tag is-running">RUNNING</em> : null}
                  </strong>
                  <span>
                    {formatGameSize(game.sizeOnDiskBytes)} · {state} · AppID {game.appId}
                  </span>
                </div>
                <div className="steam-library-actions">
                  <button
                    type="button"
                    className={isTarget ? "primary-button" : "secondary-button"}
                    title={title}
                    disabled={!game.fullyInstalled || busy !== null}
                    onClick={() => void (isTarget ? joinTown(game.appId) : play(game.appId, game.name))}
                  >
                    {isBusy ? <Loader2 size={15} aria-hidden="true" /> : <Play size={15} aria-hidden="true" />}
                    {isBusy ? "Opening…" : isTarget ? "Join Town" : "Play"}
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {!searching && matches.length > limit ? (
        <button type="button" className="steam-library-more" onClick={() => setShowAll(!showAll)}>
          {showAll ? "Show a shorter list" : `Show all ${countOf(matches.length, "installed game")}`}
        </button>
      ) : null}
      <button type="button" className="steam-advanced-toggle" aria-expanded={advancedOpen} onClick={toggleAdvanced}>
        <strong>Advanced manual connection</strong>
        <span>{advancedOpen ? "Hide" : "For unsupported community servers"}</span>
      </button>
      {advancedOpen ? (
        <form className="steam-join-panel" onSubmit={(event) => void requestHandoff(event)}>
          <div className="steam-join-copy">
            <span className="eyebrow">ADVANCED · UNTRUSTED ROUTE</span>
            <strong>Try an address supplied by a server host</strong>
            <p>
              This bypasses the Town’s approved destination. Compatibility is unknown, and a handoff does not guarantee
              the game connected.
            </p>
          </div>
          <label>
            SERVER HOST
            <input
              value={manualHost}
              placeholder="play.example.net"
              onChange={(event) => setManualHost(event.target.value)}
            />
          </label>
          <label>
            GAME
            <select
              value={manualGame ?? ""}
              onChange={(event) => setManualGame(event.target.value ? Number(event.target.value) : null)}
            >
              {installed.map((game) => (
                <option key={game.appId} value={game.appId}>
                  {game.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            ADAPTER
            <select value={manualAdapter} onChange={(event) => setManualAdapter(event.target.value)}>
              <option value="steam_connect">Steam server connect</option>
              <option value="source">Source -connect</option>
            </select>
          </label>
          <label className="steam-join-port">
            PORT
            <input
              value={manualPort}
              inputMode="numeric"
              maxLength={5}
              onChange={(event) => setManualPort(event.target.value.replace(/\D/g, "").slice(0, 5))}
            />
          </label>
          <button type="submit" className="primary-button" disabled={!manualRequest || busy !== null}>
            <RefreshCw size={15} aria-hidden="true" /> Request handoff
          </button>
          <button
            type="button"
            className="steam-join-close"
            aria-label="Close manual connection"
            disabled={busy !== null}
            onClick={() => setAdvancedOpen(false)}
          >
            <X size={15} aria-hidden="true" />
          </button>
        </form>
      ) : null}
      {inventory.warnings.length ? (
        <p className="steam-inventory-warning">
          <AlertTriangle size={14} aria-hidden="true" /> {inventoryWarningText(inventory.warnings)}
        </p>
      ) : null}
    </div>
  );
}
