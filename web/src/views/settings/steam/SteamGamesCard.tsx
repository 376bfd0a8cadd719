// The server view's Steam card: the local library with the readiness of the Town's Steam target.
import { RefreshCw, ShieldCheck } from "lucide-react";
import { steamTargetReadiness } from "../../../steam/join";
import type { SteamLocalInventory } from "../../../steam/steamClient";
import { SteamLibraryList, type SteamTarget } from "./SteamLibraryList";
import { useSteamInventory } from "./useSteamInventory";
import "./steam.css";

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
