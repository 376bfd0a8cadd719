// The post menu's dialogs: sharing a post outward to the Capital, and a private report to the Town owner.
import { Modal } from "../../kit";
import type { PostCard } from "./usePostCard";

export function ShareBridgeDialog({ share, townName }: { share: PostCard["share"]; townName: string }) {
  if (!share.open || !share.capital) return null;
  const capital = share.capital;
  return (
    <Modal title={`Share with ${capital.name}?`} eyebrow="ONE CANONICAL THREAD · EXPLICIT ACCESS" onClose={share.close}>
      <p>
        People in {capital.name} will see this post and join this same conversation. They will not gain access to the
        rest of {townName}.
      </p>
      {share.error ? (
        <p className="attachment-error" role="alert">
          {share.error}
        </p>
      ) : null}
      <div className="modal-actions">
        <button type="button" className="secondary-button" onClick={share.close}>
          Keep private
        </button>
        <button type="button" className="primary-button" onClick={() => void share.publish()}>
          Share with Capital
        </button>
      </div>
    </Modal>
  );
}

export function ReportPostDialog({ report }: { report: PostCard["report"] }) {
  if (!report.open) return null;
  return (
    <Modal title="Report this post?" eyebrow="PRIVATE TO THE TOWN OWNER" onClose={report.close}>
      <p>This does not alert the author.</p>
      <textarea
        className="modal-input moderation-reason"
        autoFocus
        value={report.reason}
        aria-label="Report reason"
        placeholder="Add enough context to review this fairly"
        onChange={(event) => report.setReason(event.target.value)}
      />
      <div className="modal-actions">
        <button type="button" className="secondary-button" onClick={report.close}>
          Cancel
        </button>
        <button
          type="button"
          className="danger-button"
          disabled={report.reason.trim().length < 3}
          onClick={() => void report.send()}
        >
          Send private report
        </button>
      </div>
    </Modal>
  );
}
