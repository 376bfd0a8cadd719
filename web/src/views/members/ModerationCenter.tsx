// The moderation centre: open reports, active bans and the first 20 audit entries, each shown to whoever
// holds its permission.
import { FileWarning, Shield, Undo2 } from "lucide-react";
import { hasPermission } from "../../community/permissions";
import type { GatewayState, ViewGateway } from "../../gateway";
import { countOf, relativeTime, useAction } from "../../kit";
import { auditAction, memberName } from "./rules";

export function ModerationCenter({ state, gateway }: { state: GatewayState; gateway: ViewGateway }) {
  const can = (permission: string) => hasPermission(state, permission);
  const items = useAction();
  const openReports = state.moderationReports.filter((report) => report.status === "open");
  const activeBans = state.townBans.filter((ban) => !ban.revokedAt);
  return (
    <section className="moderation-center card">
      <header>
        <div>
          <p className="eyebrow">KEEP THE PEACE</p>
          <h3>Private moderation without a courtroom vibe.</h3>
        </div>
        {openReports.length ? (
          <span className="status-chip status-warning">{openReports.length} to review</span>
        ) : (
          <span className="status-chip status-safe">Town is calm</span>
        )}
      </header>
      <div className="moderation-columns">
        {can("review_reports") ? (
          <div>
            <h4>
              <FileWarning size={15} aria-hidden /> Needs a human
            </h4>
            {openReports.length ? (
              openReports.map((report) => (
                <div className="moderation-item" key={report.id}>
                  <strong>{memberName(state, report.targetUserId)}</strong>
                  <p>{report.reason}</p>
                  <small>{relativeTime(report.createdAt)} · private</small>
                  {report.postId ? (
                    <button type="button" className="secondary-button" onClick={() => void gateway.navigate("feed")}>
                      Open
                    </button>
                  ) : null}
                  <button
                    type="button"
                    className="primary-button"
                    disabled={items.busy}
                    onClick={() => void items.run(() => gateway.resolveModerationReport(report.id))}
                  >
                    Reviewed
                  </button>
                </div>
              ))
            ) : (
              <p className="muted">No reports need attention.</p>
            )}
          </div>
        ) : null}
        {can("ban_members") ? (
          <div>
            <h4>
              <Shield size={15} aria-hidden /> Doors currently closed
            </h4>
            {activeBans.length ? (
              activeBans.map((entry) => (
                <div className="moderation-item" key={entry.id}>
                  <strong>{memberName(state, entry.userId)}</strong>
                  <p>{entry.reason}</p>
                  <small>{relativeTime(entry.createdAt)}</small>
                  <button
                    type="button"
                    className="secondary-button"
                    disabled={items.busy}
                    onClick={() => void items.run(() => gateway.revokeTownBan(entry.id))}
                  >
                    <Undo2 size={15} aria-hidden /> Restore
                  </button>
                </div>
              ))
            ) : (
              <p className="muted">No one is banned from this Town.</p>
            )}
          </div>
        ) : null}
      </div>
      {can("view_audit") ? (
        <details className="audit-log">
          <summary>Why did that change? · {countOf(state.auditEvents.length, "accountable action")}</summary>
          {state.auditEvents.length ? (
            <ul>
              {state.auditEvents.slice(0, 20).map((event) => (
                <li key={event.id}>
                  <strong>{auditAction(event.action)}</strong>{" "}
                  {typeof event.detail === "string" && event.detail ? event.detail : memberName(state, event.targetId)}{" "}
                  · {relativeTime(event.createdAt)}
                </li>
              ))}
            </ul>
          ) : (
            <p className="muted">Delegated actions will appear here.</p>
          )}
        </details>
      ) : null}
    </section>
  );
}
