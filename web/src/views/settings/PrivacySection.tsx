// What Quillora promises about privacy, and the member's blocks.
import { ShieldCheck } from "lucide-react";
import { SectionHead, useNoticeRunner, type SectionProps } from "./parts";

export function PrivacySection({ state, gateway, notice }: SectionProps) {
  const run = useNoticeRunner(notice);
  const blocked = state.blockedProfileIds
    .map((id) => state.town.profiles.find((profile) => profile.id === id))
    .filter((profile) => profile !== undefined);
  return (
    <section id="privacy-promise" className="settings-section card">
      <SectionHead eyebrow="PRIVACY PROMISE" title="Private by design, legible by default" icon={ShieldCheck} />
      <div className="settings-tiles">
        <div>
          <strong>Invite-only Town</strong>
          <small>No discovery or recommendation feeds</small>
        </div>
        <div>
          <strong>E2EE voice direction</strong>
          <small>No recording by default</small>
        </div>
        <div>
          <strong>No data advertising</strong>
          <small>No public follower graph or engagement profile</small>
        </div>
      </div>
      <div className="settings-blocks">
        <strong>Blocked people</strong>
        <small>
          Blocked members cannot share your feed or voice room. Blocking is private and never kicks them from the Town.
        </small>
        {blocked.map((profile) => (
          <div key={profile.id} className="settings-device">
            <span>
              <strong>{profile.displayName}</strong>
              <small>@{profile.handle}</small>
            </span>
            <button
              type="button"
              className="secondary-button"
              onClick={() =>
                void run(
                  async () =>
                    (await gateway.unblockProfile(profile.id))
                      ? `${profile.displayName} unblocked`
                      : "Could not remove that block",
                  "Could not remove that block",
                )
              }
            >
              Unblock
            </button>
          </div>
        ))}
        {blocked.length === 0 ? <p className="settings-note">No one is blocked in this Town.</p> : null}
      </div>
    </section>
  );
}
