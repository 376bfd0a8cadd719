// The moderation centre: open reports, active bans and the first 20 audit entries, each shown to whoever
// holds its permission.
import { FileWarning, Shield, Undo2 } from "lucide-react";
import type { ReactNode } from "react";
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
          <ModerationColumn
            icon={<FileWarning size={15} aria-hidden />}
            title="Needs a human"
            items={openReports}
            empty="No reports need attention."
          >
            {(report) => (
              <>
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
              </>
            )}
          </ModerationColumn>
        ) : null}
        {can("ban_members") ? (
          <ModerationColumn
            icon={<Shield size={15} aria-hidden />}
            title="Doors currently closed"
            items={activeBans}
            empty="No one is banned from this Town."
          >
            {(entry) => (
              <>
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
              </>
            )}
          </ModerationColumn>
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

// One column of the centre: its icon and title, then one block per item or a line saying there are none.
function ModerationColumn<T extends { id: string }>({
  icon,
  title,
  items,
  empty,
  children,
}: {
  icon: ReactNode;
  title: string;
  items: T[];
  empty: string;
  children: (item: T) => ReactNode;
}) {
  return (
    <div>
      <h4>
        {icon} {title}
      </h4>
      {items.length ? (
        items.map((item) => (
          <div className="moderation-item" key={item.id}>
            {children(item)}
          </div>
        ))
      ) : (
        <p className="muted">{empty}</p>
      )}
    </div>
  );
}
