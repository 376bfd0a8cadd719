// Private, revocable invitations to the Town: create one, share its link or code, revoke old ones.
import { ShieldCheck, Users } from "lucide-react";
import { useState } from "react";
import type { TownInvite } from "../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../gateway";
import { CopyButton, countOf, ErrorLine, Modal, relativeTime } from "../kit";

export function isInviteActive(invite: TownInvite, now: number): boolean {
  const expires = Date.parse(invite.expiresAt);
  return !invite.revoked && Number.isFinite(expires) && expires > now && invite.uses < invite.maxUses;
}

/** "<n> active invite" or "<n> active invites". */
export function activeInviteLine(invites: TownInvite[], now: number): string {
  const count = invites.filter((invite) => isInviteActive(invite, now)).length;
  return countOf(count, "active invite");
}

const AUDIENCES = [
  { uses: 1, title: "One tester", detail: "Single use" },
  { uses: 8, title: "Test group", detail: "Up to 8 uses" },
] as const;

const EXPIRIES = [
  { hours: 24, label: "In 24 hours" },
  { hours: 168, label: "In 7 days" },
  { hours: 720, label: "In 30 days" },
] as const;

export function InvitePanel({
  state,
  gateway,
  now = Date.now,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  now?: () => number;
}) {
  const town = state.town;
  const [maxUses, setMaxUses] = useState<number>(1);
  const [expiresHours, setExpiresHours] = useState<number>(168);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const at = now();
  const invites = town.invites ?? [];
  const first = invites[0];
  const sharing = Boolean(town.inviteCode) && first !== undefined && !first.revoked;
  const link = `quillora://invite/${town.inviteCode}`;

  const create = async () => {
    if (busy) return;
    setBusy(true);
    setError("");
    try {
      await gateway.createInvite({ expiresHours, maxUses });
    } catch (failure) {
      setError(failureText(failure, "The invite could not be created"));
    } finally {
      setBusy(false);
    }
  };

  const revoke = async (inviteId: string) => {
    setError("");
    try {
      await gateway.revokeInvite(inviteId);
    } catch (failure) {
      setError(failureText(failure, "The invite could not be revoked"));
    }
  };

  return (
    <Modal
      title={`Invite trusted testers to ${town.name}`}
      eyebrow="FRIENDS JOIN FREE"
      wide
      onClose={() => void gateway.openInviteModal(false).catch(() => {})}
    >
      <div className="invite-panel">
        <p className="invite-intro">
          <Users size={18} aria-hidden="true" />
          Create a private, revocable pass. Testers receive the Town feed, events, encrypted voice, and live community
          presence—never host controls.
        </p>
        <div className="invite-options">
          <div className="invite-audience" role="group" aria-label="Invite audience">
            {AUDIENCES.map((audience) => (
              <button
                key={audience.uses}
                type="button"
                aria-pressed={maxUses === audience.uses}
                className={maxUses === audience.uses ? "active" : undefined}
                onClick={() => setMaxUses(audience.uses)}
              >
                <strong>{audience.title}</strong>
                <small>{audience.detail}</small>
              </button>
            ))}
          </div>
          <label className="invite-expiry">
            <span className="field-label">EXPIRES</span>
            <select value={expiresHours} onChange={(event) => setExpiresHours(Number(event.target.value))}>
              {EXPIRIES.map((expiry) => (
                <option key={expiry.hours} value={expiry.hours}>
                  {expiry.label}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="primary-button" disabled={busy} onClick={() => void create()}>
            {busy ? "Creating securely…" : "Create private invite"}
          </button>
        </div>
        <ErrorLine error={error} className="sw-error" />
        {sharing ? (
          <section className="invite-share" aria-label="Ready to share">
            <strong>Ready to share</strong>
            <p>The link opens an installed portal. The code can be pasted during account creation.</p>
            <span className="field-label">INVITE LINK</span>
            <div className="invite-code-box">
              <code>{link}</code>
              <CopyButton value={link} label="Copy link" />
            </div>
            <span className="field-label">INVITE CODE</span>
            <div className="invite-code-box">
              <code>{town.inviteCode}</code>
              <CopyButton value={town.inviteCode} label="Copy code" />
            </div>
          </section>
        ) : null}
        <section className="invite-inventory">
          <p>
            <strong>{activeInviteLine(invites, at)}</strong> Expiry, use limits, and revocation are enforced by the
            community host.
          </p>
          {invites.slice(0, 5).map((invite, index) => {
            const active = isInviteActive(invite, at);
            const label =
              index === 0 && sharing ? "Just created" : invite.revoked ? "Revoked" : active ? "Active pass" : "Expired";
            return (
              <div key={invite.id} className={active ? "invite-row" : "invite-row inactive"}>
                <span>
                  <strong>{label}</strong>
                  <small>
                    {invite.uses}/{invite.maxUses} uses · expires {relativeTime(invite.expiresAt, at)}
                  </small>
                </span>
                {active ? (
                  <button type="button" className="secondary-button" onClick={() => void revoke(invite.id)}>
                    Revoke
                  </button>
                ) : null}
              </div>
            );
          })}
        </section>
        <p className="invite-note">
          <ShieldCheck size={16} aria-hidden="true" />
          Invite-only · 18+ closed test
        </p>
      </div>
    </Modal>
  );
}
