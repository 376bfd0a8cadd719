// The Time Machine: the world's recovery points, a manual recovery point, and restoring one point behind
// the world-safety locks.
import { CheckCircle2, History, RotateCcw, ShieldCheck, TriangleAlert } from "lucide-react";
import { useState } from "react";
import type { WorldSnapshot } from "../../community/records";
import { Modal, relativeTime, useAction } from "../../kit";
import { errorText } from "../../steam/join";
import { controlLockReason, disruptiveLockReason, worldSafetyVerdict } from "./gameSafety";
import type { ViewProps } from "../shared/types";
import "./server.css";

export const RESTORE_UNVALIDATED = "Restore stays locked until a disposable validation restore succeeds.";

const FACTS: Record<string, [string, string, string]> = {
  immutable: ["7 days local", "30 days immutable off-site", "SHA-256 verified"],
  mirrored: ["Local recovery verified", "Second recovery copy verified", "Immutable retention pending"],
  local: ["Local recovery available", "Second copy pending", "Restore validation pending"],
};
const DEFAULT_FACTS: [string, string, string] = [
  "Recovery inventory pending",
  "Off-host copy pending",
  "Restore validation pending",
];

const REASONS: Record<string, string> = { "pre-change": "BEFORE A CHANGE", automatic: "AUTOMATIC" };

/** The lock of each timeline control; restoring stays locked until a validation restore succeeded. */
export function timelineLocks(
  server: Parameters<typeof controlLockReason>[0] & { restoreValidated?: boolean },
  now = Date.now(),
) {
  return {
    create: controlLockReason(server, now),
    restore: server.restoreValidated === true ? disruptiveLockReason(server, now) : RESTORE_UNVALIDATED,
  };
}

function RestoreDialog({
  snapshot,
  restore,
  onClose,
}: {
  snapshot: WorldSnapshot;
  restore: () => Promise<void>;
  onClose: () => void;
}) {
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState("");
  async function confirm() {
    if (running) return;
    setRunning(true);
    setFailure("");
    try {
      await restore();
    } catch (reason) {
      // Shown here, in the dialog that stays open, with the service's own sentence when it has one.
      setFailure(errorText(reason, "The restore could not be queued. Nothing was changed; try again."));
    } finally {
      setRunning(false);
    }
  }
  return (
    <Modal title="Return to this moment?" eyebrow="REVERSIBLE RESTORE" onClose={onClose}>
      <div className="restore-dialog">
        <strong>{snapshot.label}</strong>
        <p>
          Quillora first snapshots the current world, performs a save-aware stop, restores this recovery point, and
          validates health before reopening play.
        </p>
        <ul>
          <li>
            <CheckCircle2 size={14} aria-hidden="true" /> Current world receives its own recovery point
          </li>
          <li>
            <CheckCircle2 size={14} aria-hidden="true" /> Estimated downtime: 2–4 minutes
          </li>
          <li>
            <CheckCircle2 size={14} aria-hidden="true" /> Automatic rollback if health validation fails
          </li>
        </ul>
        {failure ? (
          <p className="restore-failure" role="alert">
            {failure}
          </p>
        ) : null}
        <button type="button" className="primary-button" disabled={running} onClick={() => void confirm()}>
          <RotateCcw size={15} aria-hidden="true" /> Create safety copy and restore
        </button>
      </div>
    </Modal>
  );
}

export default function TimelineView({ state, gateway, notice = () => {} }: ViewProps) {
  const server = state.town.server;
  const snapshots = state.town.snapshots;
  const [chosen, setChosen] = useState<WorldSnapshot | null>(null);
  const queue = useAction(notice);
  const verdict = worldSafetyVerdict(server);
  const locks = timelineLocks(server);
  const facts = FACTS[verdict.level] ?? DEFAULT_FACTS;

  const queuing = queue.busy;
  async function createPoint() {
    if (locks.create) return;
    await queue.run(() => gateway.createGameSnapshot("Manual owner recovery point"), {
      success: "Manual recovery point queued",
      fallback: "The recovery point could not be queued",
    });
  }

  return (
    <div className="timeline-page">
      {chosen && !locks.restore ? (
        <RestoreDialog
          snapshot={chosen}
          onClose={() => setChosen(null)}
          restore={async () => {
            await gateway.restoreSnapshot(chosen.id);
            notice(`Restore queued for ${chosen.label}`);
            setChosen(null);
          }}
        />
      ) : null}
      <header className="timeline-hero">
        <div>
          <span className="eyebrow">TIME MACHINE</span>
          <h2>Every brave change gets an undo button.</h2>
          <p>Recovery points include the live 7DTD world and its validated Town settings.</p>
        </div>
        <button
          type="button"
          className="primary-button"
          title={locks.create}
          disabled={queuing || !!locks.create}
          onClick={() => void createPoint()}
        >
          <History size={15} aria-hidden="true" /> {queuing ? "Queuing…" : "Create restore point"}
        </button>
      </header>
      <section className={`timeline-safety card tone-${verdict.tone}`}>
        {verdict.worldSafe ? (
          <ShieldCheck size={22} aria-hidden="true" />
        ) : (
          <TriangleAlert size={22} aria-hidden="true" />
        )}
        <div>
          <strong>{verdict.title}</strong>
          <p>
            {verdict.detail} · 7 Days to Die {server.version} · {server.worldName || "world pending"}
          </p>
        </div>
        <ul>
          {facts.map((fact) => (
            <li key={fact}>{fact}</li>
          ))}
        </ul>
      </section>
      {!server.restoreValidated ? (
        <div className="server-protected" role="status">
          <strong>Restore validation pending</strong>
          <span>
            Recovery points stay visible, but live restore remains locked until a disposable validation boot succeeds.
          </span>
        </div>
      ) : locks.restore ? (
        <div className="server-protected" role="status">
          <strong>Disruptive recovery controls protected</strong>
          <span>{locks.restore}</span>
        </div>
      ) : null}
      <ol className="timeline">
        {snapshots.map((snapshot, index) => (
          <li key={snapshot.id} className="timeline-point">
            <span
              className={`timeline-node ${snapshot.health === "healthy" ? "is-healthy" : "is-warning"}`}
              aria-hidden="true"
            >
              {snapshot.health === "healthy" ? <CheckCircle2 size={16} /> : <TriangleAlert size={16} />}
            </span>
            <article className="timeline-card">
              <header>
                <span className="eyebrow">
                  {REASONS[snapshot.reason] ?? "MANUAL"}
                  {index === 0 ? " · LATEST" : ""}
                  {snapshot.locked ? " · PROTECTED" : ""}
                </span>
                <strong>{snapshot.label}</strong>
                <small>{relativeTime(snapshot.createdAt)}</small>
              </header>
              <p className="timeline-facts">
                7DTD {snapshot.gameVersion} · Settings + world · {snapshot.sizeGb} GB · {snapshot.health}
              </p>
              {snapshot.changes.length ? (
                <ul>
                  {snapshot.changes.map((change) => (
                    <li key={change}>{change}</li>
                  ))}
                </ul>
              ) : null}
              <button
                type="button"
                className="secondary-button"
                title={locks.restore}
                disabled={!!locks.restore}
                onClick={() => {
                  if (!locks.restore) setChosen(snapshot);
                }}
              >
                <RotateCcw size={14} aria-hidden="true" /> Restore this moment
              </button>
              {locks.restore ? <small className="timeline-lock">{locks.restore}</small> : null}
            </article>
          </li>
        ))}
      </ol>
    </div>
  );
}
