// The owner's player list with the game's player actions.
import type { TabProps } from "./tabs";

export function GamePlayersTab({ server, gateway, busy, act }: TabProps) {
  const players = server.players ?? [];
  return (
    <div className="game-players">
      <header>
        <span className="eyebrow">PLAYER ADMINISTRATION</span>
        <strong>{server.playersOnline} connected now</strong>
      </header>
      {players.length === 0 ? (
        <div className="server-empty-tab">
          <strong>No players observed yet.</strong>
          <p>Profiles appear after this game adapter reports a session.</p>
        </div>
      ) : (
        <ul>
          {players.map((player) => (
            <li key={player.id} className="game-player-row">
              <i className={player.online ? "dot is-online" : "dot"} aria-hidden="true" />
              <div>
                <strong>{player.displayName}</strong>
                <span>
                  {player.online
                    ? `${player.latencyMs === null || player.latencyMs === undefined ? "—" : player.latencyMs} ms`
                    : `Last seen ${player.lastSeenAt ? new Date(player.lastSeenAt).toLocaleString() : "—"}`}
                  {player.banned ? " · banned" : ""}
                </span>
              </div>
              {player.online ? (
                <button
                  type="button"
                  className="secondary-button"
                  disabled={busy}
                  onClick={() =>
                    void act(
                      () => gateway.gamePlayerAction("kick", player.externalId, "Removed by Town owner"),
                      `${player.displayName} kick queued`,
                    )
                  }
                >
                  Kick
                </button>
              ) : (
                <span />
              )}
              <button
                type="button"
                className="secondary-button"
                disabled={busy}
                onClick={() =>
                  void act(
                    () =>
                      gateway.gamePlayerAction(
                        player.banned ? "unban" : "ban",
                        player.externalId,
                        "Town owner moderation",
                      ),
                    `${player.banned ? "Unban" : "Ban"} queued`,
                  )
                }
              >
                {player.banned ? "Unban" : "Ban"}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
