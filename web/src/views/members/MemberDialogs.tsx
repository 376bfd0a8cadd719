// The member dialogs: the profile, and the remove and ban confirmations.
import { Shield, UserMinus } from "lucide-react";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Modal } from "../../kit";
import { banReasonOk } from "./rules";
import { MemberProfile } from "./MemberProfile";
import type { Members } from "./useMembers";

export function MemberDialogs({
  state,
  gateway,
  members,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  members: Members;
}) {
  const {
    chosen,
    chosenProfile,
    confirm,
    setConfirm,
    setProfileId,
    placing,
    setPlacing,
    reason,
    setReason,
    moderation,
    remove,
    ban,
  } = members;
  return (
    <>
      {chosen && chosenProfile && confirm === null ? (
        <Modal title={chosenProfile.displayName} eyebrow="MEMBER PROFILE" onClose={() => setProfileId(null)}>
          <MemberProfile
            state={state}
            gateway={gateway}
            membership={chosen}
            placing={placing}
            onPlace={() => setPlacing((open) => !open)}
            onPlaced={() => setPlacing(false)}
            onRemove={() => setConfirm("remove")}
            onBan={() => setConfirm("ban")}
          />
        </Modal>
      ) : null}
      {chosenProfile && confirm === "remove" ? (
        <Modal title={`Remove ${chosenProfile.displayName}?`} eyebrow="TOWN SAFETY" onClose={() => setConfirm(null)}>
          <div className="remove-member-confirm">
            <UserMinus size={36} aria-hidden />
            <p>They lose Town access and leave voice immediately. Shared memories stay with the group.</p>
          </div>
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setConfirm(null)}>
              Keep member
            </button>
            <button type="button" className="danger-button" disabled={moderation.busy} onClick={() => void remove()}>
              Remove member
            </button>
          </div>
        </Modal>
      ) : null}
      {chosenProfile && confirm === "ban" ? (
        <Modal
          title={`Close the door to ${chosenProfile.displayName}?`}
          eyebrow="PRIVATE MODERATION"
          onClose={() => setConfirm(null)}
        >
          <div className="remove-member-confirm">
            <Shield size={36} aria-hidden />
            <p>They lose access and cannot reuse an invite. The private reason remains auditable.</p>
          </div>
          <label className="field-label" htmlFor="ban-reason">
            PRIVATE REASON
          </label>
          <textarea
            id="ban-reason"
            className="modal-input moderation-reason"
            data-modal-initial-focus=""
            value={reason}
            placeholder="Reason visible only to trusted moderators"
            onChange={(event) => setReason(event.target.value)}
          />
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setConfirm(null)}>
              Cancel
            </button>
            <button
              type="button"
              className="danger-button"
              disabled={!banReasonOk(reason) || moderation.busy}
              onClick={() => void ban()}
            >
              Ban access
            </button>
          </div>
        </Modal>
      ) : null}
    </>
  );
}
