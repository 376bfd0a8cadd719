// The owner's overview: the server's load, its last operation, power and recovery.
import { controlLockReason, disruptiveLockReason } from "./gameSafety";
import { formatUptime } from "./rules";
import type { TabProps } from "./tabs";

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
