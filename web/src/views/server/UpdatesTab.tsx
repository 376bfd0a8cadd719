// The owner's game versions and updates, behind the world-safety locks.
import { controlLockReason, disruptiveLockReason } from "./gameSafety";
import { catalogEntryOf, type TabProps } from "./tabs";

export function GameUpdatesTab({ server, gateway, busy, act }: TabProps) {
  const entry = catalogEntryOf(server);
  const control = controlLockReason(server);
  const disruptive = disruptiveLockReason(server);
  const catalog = server.catalog ?? [];
  const available = catalog.filter((item) => item.available).length;
  const tag = (tier: unknown) =>
    tier === "installed"
      ? "INSTALLED"
      : tier === "deployable"
        ? "DEPLOYABLE"
        : tier === "canary"
          ? "CANARY"
          : tier === "gated"
            ? "GATED"
            : "PREPARED";
  return (
    <div className="game-updates">
      {entry?.capabilities?.updates === false ? null : (
        <section className="game-update-card">
          <span className="eyebrow">STABLE CHANNEL</span>
          <strong>{server.version}</strong>
          <p>
            {server.availableVersion
              ? `${server.availableVersion} is available`
              : "No newer stable build has been reported."}
          </p>
          <div className="server-actions">
            <button
              type="button"
              className="secondary-button"
              title={control}
              disabled={busy || !!control}
              onClick={() => void act(() => gateway.checkGameUpdate(), "Stable update check queued")}
            >
              Check now
            </button>
            <button
              type="button"
              className="primary-button"
              title={disruptive}
              disabled={busy || !!disruptive || !server.availableVersion}
              onClick={() => void act(() => gateway.applyGameUpdate(), "Snapshot-first update queued")}
            >
              Snapshot and update
            </button>
          </div>
        </section>
      )}
      <section className="game-catalog">
        <span className="eyebrow">GAME CATALOG</span>
        <strong>
          {available} deployable · {catalog.length - available} being prepared
        </strong>
        <p>
          Only games with a fixed node adapter and completed join/recovery gate can be ordered. Prepared entries are
          real hosting work, not purchase buttons.
        </p>
        <ul>
          {catalog.map((item) => (
            <li key={item.slug}>
              <span className="game-catalog-mark">{item.displayName.slice(0, 2).toUpperCase()}</span>
              <div>
                <strong>{item.displayName}</strong>
                <span>
                  {item.slug === server.templateSlug
                    ? "Installed on this Town"
                    : item.available
                      ? "Validated for operator-approved deployment"
                      : typeof item.capabilities?.availability_reason === "string"
                        ? item.capabilities.availability_reason
                        : "Node setup and validation pending"}
                </span>
              </div>
              <em>{tag(item.capabilities?.support_tier)}</em>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
