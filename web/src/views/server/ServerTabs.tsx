// The owner's tabs of the server view: overview, curated settings, players, the game console and updates.
import { Send } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { GameConsoleLine, GameServer } from "../../community/records";
import type { ViewGateway } from "../../gateway";
import { errorText } from "../../steam/join";
import { controlLockReason, disruptiveLockReason } from "./gameSafety";
import { formatUptime, isDisruptiveCommand } from "./rules";

export type OwnerAction = (run: () => Promise<unknown>, success: string) => Promise<void>;

export interface TabProps {
  server: GameServer;
  gateway: ViewGateway;
  notice: (message: string) => void;
  busy: boolean;
  act: OwnerAction;
}

const clamp = (value: number) => Math.max(0, Math.min(100, Number.isFinite(value) ? value : 0));
const ratio = (value: number, limit: number) => (limit > 0 ? clamp((value / limit) * 100) : 0);

/** "world reset" → "World reset": sentence case, as every heading of the page. */
const sentenceCase = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function ServerMetric({
  label,
  value,
  detail,
  percent,
}: {
  label: string;
  value: string;
  detail: string;
  percent: number;
}) {
  return (
    <div className="server-metric">
      <span>{label}</span>
      <strong>{value}</strong>
      <small>{detail}</small>
      <i>
        <b style={{ width: `${clamp(percent)}%` }} />
      </i>
    </div>
  );
}

export function catalogEntryOf(server: GameServer) {
  return server.catalog?.find((entry) => entry.slug === server.templateSlug) ?? null;
}

export function ServerOverviewTab({ server, busy, act, gateway }: TabProps) {
  const control = controlLockReason(server);
  const disruptive = disruptiveLockReason(server);
  const running = server.state === "running";
  const beam = server.templateSlug === "beammp";
  const operation = server.activeOperation;
  const button = (
    label: string,
    lock: string | undefined,
    enabled: boolean,
    run: () => Promise<unknown>,
    success: string,
  ) => (
    <button
      type="button"
      className="secondary-button"
      title={lock}
      disabled={busy || !!lock || !enabled}
      onClick={() => void act(run, success)}
    >
      {label}
    </button>
  );
  return (
    <div className="server-overview">
      <div className="server-metrics">
        <ServerMetric label="CPU" value={`${server.cpuPercent} %`} detail="Node workload" percent={server.cpuPercent} />
        <ServerMetric
          label="MEMORY"
          value={`${server.memoryGb} GB`}
          detail={`of ${server.memoryLimitGb} GB`}
          percent={ratio(server.memoryGb, server.memoryLimitGb)}
        />
        <ServerMetric
          label={beam ? "RESOURCE DATA" : "WORLD DATA"}
          value={`${server.diskGb} GB`}
          detail={server.worldName || (beam ? "Awaiting map report" : "Awaiting world report")}
          percent={ratio(server.diskGb, server.diskLimitGb)}
        />
        <ServerMetric
          label="PLAYERS"
          value={`${server.playersOnline} / ${server.maxPlayers}`}
          detail="Closed-beta cap"
          percent={ratio(server.playersOnline, server.maxPlayers)}
        />
      </div>
      <div className="server-operation-line">
        {operation ? (
          <>
            <strong>{sentenceCase(String(operation.action ?? "").replace(/_/g, " "))}</strong>
            <span>
              {operation.state} · {operation.progress}%
            </span>
          </>
        ) : (
          <>
            <strong>No operation running</strong>
            <span>
              Version {server.version} · {formatUptime(server.uptimeSeconds)}
            </span>
          </>
        )}
      </div>
      <div className="server-actions">
        {button("Start", control, !running, () => gateway.powerServer("start"), "Start queued")}
        {button("Restart", disruptive, running, () => gateway.powerServer("restart"), "Safe restart queued")}
        {button("Stop", disruptive, running, () => gateway.powerServer("stop"), "Graceful stop queued")}
        {button(
          "Snapshot",
          control,
          true,
          () => gateway.createGameSnapshot("Manual owner recovery point"),
          "Snapshot queued",
        )}
      </div>
    </div>
  );
}

interface SchemaField {
  label?: string;
  kind?: string;
  choices?: unknown[];
  minimum?: number;
  maximum?: number;
  default?: unknown;
  impact?: string;
}

export function GameSettingField({
  name,
  field,
  value,
  onChange,
}: {
  name: string;
  field: SchemaField;
  value: unknown;
  onChange: (value: unknown) => void;
}) {
  const shown = value === undefined ? field.default : value;
  const text = shown === undefined || shown === null ? "" : String(shown);
  let control;
  if (field.kind === "choice") {
    const choices = Array.isArray(field.choices) ? field.choices : [];
    control = (
      <select
        value={text}
        onChange={(event) => {
          const chosen = choices.find((choice) => String(choice) === event.target.value);
          onChange(chosen === undefined ? event.target.value : chosen);
        }}
      >
        {choices.map((choice) => (
          <option key={String(choice)} value={String(choice)}>
            {String(choice)}
          </option>
        ))}
      </select>
    );
  } else if (field.kind === "integer") {
    control = (
      <input
        type="number"
        value={text}
        min={field.minimum}
        max={field.maximum}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    );
  } else {
    control = <input value={text} onChange={(event) => onChange(event.target.value)} />;
  }
  return (
    <label className="game-setting-field">
      <span>
        {field.label ?? name}
        {field.impact === "reset" ? <em>WORLD RESET</em> : null}
      </span>
      {control}
      <small>{name}</small>
    </label>
  );
}

export function GameSettingsTab({
  server,
  gateway,
  notice,
  busy,
  act,
  townName,
  edited,
  setEdited,
}: TabProps & {
  townName: string;
  edited: Record<string, unknown>;
  setEdited: (values: Record<string, unknown>) => void;
}) {
  const schema = (
    server.settingsSchema && typeof server.settingsSchema === "object" ? server.settingsSchema : {}
  ) as Record<string, SchemaField>;
  const entries = Object.entries(schema);
  const entry = catalogEntryOf(server);
  const lock = disruptiveLockReason(server);
  const [confirmation, setConfirmation] = useState("");
  const resetOffered = entry?.capabilities?.world_reset === true || server.templateSlug === "7-days-to-die";

  async function publish() {
    await act(async () => {
      const plan = await gateway.planGameSettings(edited);
      if (plan.impact === "reset") throw new Error("World fields changed. Use the protected Reset world action below.");
      if (
        !window.confirm(`Create a snapshot and restart? Estimated downtime ${plan.estimatedDowntimeSeconds} seconds.`)
      )
        return null;
      await gateway.applyGameSettings(plan.values as Record<string, unknown>);
      notice("Settings revision queued");
      return null;
    }, "");
  }

  if (!entries.length && !resetOffered) {
    return (
      <div className="server-empty-tab">
        <strong>Settings schema is awaiting the node catalog.</strong>
        <p>Quillora will not expose raw XML or guessed controls.</p>
      </div>
    );
  }
  return (
    <div className="game-settings">
      {entries.length ? (
        <>
          <header>
            <span className="eyebrow">CURATED {(entry?.displayName ?? "GAME").toUpperCase()} SETTINGS</span>
            <strong>Safe choices, validated before the server is touched.</strong>
            <span>Revision {server.settingsRevision ?? "—"}</span>
          </header>
          <div className="game-settings-grid">
            {entries.map(([name, field]) => (
              <GameSettingField
                key={name}
                name={name}
                field={field}
                value={edited[name]}
                onChange={(value) => setEdited({ ...edited, [name]: value })}
              />
            ))}
          </div>
          <footer>
            <p>Publishing creates a verified snapshot and rolls back failed health checks.{lock ? ` ${lock}` : ""}</p>
            <button
              type="button"
              className="primary-button"
              title={lock}
              disabled={busy || !!lock}
              onClick={() => void publish()}
            >
              Review and publish
            </button>
          </footer>
        </>
      ) : (
        <div className="server-empty-tab">
          <strong>Settings schema is awaiting the node catalog.</strong>
          <p>Quillora will not expose raw XML or guessed controls.</p>
        </div>
      )}
      {resetOffered ? (
        <div className="world-reset">
          <label>
            Type {townName} to reset this world. A protected snapshot is created first.
            <input value={confirmation} onChange={(event) => setConfirmation(event.target.value)} />
          </label>
          <button
            type="button"
            className="danger-button"
            title={lock}
            disabled={busy || !!lock || confirmation !== townName}
            onClick={() => {
              if (confirmation !== townName) return;
              void act(() => gateway.resetGameWorld(confirmation, edited), "Protected world reset queued");
            }}
          >
            Reset world…
          </button>
        </div>
      ) : null}
    </div>
  );
}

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

const CONSOLE_LINES = 1000;
const CONSOLE_POLL_MS = 2500;

export function ServerConsole({ server, gateway, notice, busy, act, owner }: TabProps & { owner: boolean }) {
  const [lines, setLines] = useState<GameConsoleLine[]>([]);
  const [input, setInput] = useState("");
  const generation = useRef(0);
  const connected = server.integration === "connected";

  const load = async (report: boolean) => {
    const run = generation.current;
    try {
      const answer = await gateway.loadGameConsole();
      if (run === generation.current) setLines((answer ?? []).slice(-CONSOLE_LINES));
    } catch (reason) {
      if (report && run === generation.current) notice(errorText(reason, "Console could not be loaded"));
    }
  };

  useEffect(() => {
    if (!owner || !connected) return;
    void load(true);
    const timer = window.setInterval(() => void load(false), CONSOLE_POLL_MS);
    return () => {
      generation.current++;
      window.clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [owner, connected, gateway]);

  const command = input.trim();
  const disruptive = isDisruptiveCommand(command);
  const lock = disruptive ? disruptiveLockReason(server) : controlLockReason(server);

  async function send() {
    if (!command) return;
    if (lock) {
      notice(lock);
      return;
    }
    if (disruptive && !window.confirm(`Send destructive game command “${command}”?`)) return;
    await act(async () => {
      await gateway.sendGameConsole(command, disruptive);
      setInput("");
      if (connected) void load(false);
    }, "Game command queued and audited");
  }

  return (
    <div className="server-console">
      <div className="server-console-lines" role="log">
        {lines.length === 0 ? (
          <p>Console output appears only while this owner view is open.</p>
        ) : (
          lines.map((line) => (
            <div key={line.id} className="console-line">
              <time>{new Date(line.createdAt).toLocaleTimeString()}</time>
              <span className={`log-${line.level}`}>{line.source}</span>
              <span>{line.message}</span>
            </div>
          ))
        )}
      </div>
      <form
        className="server-console-input"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <span aria-hidden="true">/</span>
        <input
          value={input}
          maxLength={512}
          placeholder="Game command — never a shell command"
          aria-label="Game command — never a shell command"
          onChange={(event) => setInput(event.target.value)}
        />
        <button type="submit" className="primary-button" disabled={busy || !!lock || !command}>
          <Send size={14} aria-hidden="true" /> Send
        </button>
      </form>
      {lock && command ? <p className="server-lock-note">{lock}</p> : null}
    </div>
  );
}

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
