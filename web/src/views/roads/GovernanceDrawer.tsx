// The governance drawer: private invitations, the Highways and the Cities (or the charter form).
import { Copy, X } from "lucide-react";
import { useRef } from "react";
import type { HighwayInvite } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { localDateText } from "../../kit";
import { useModalFocus } from "../../kit/Modal";
import { CityCharterCard } from "./CityCharterCard";
import { CityPanel } from "./CityPanel";
import { HighwayCard } from "./HighwayCard";
import { copyInvite, useRoadAction, type Notice } from "./roadAction";

export function GovernanceDrawer({
  state,
  gateway,
  invites,
  close,
  notice,
  refresh,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  invites: HighwayInvite[];
  close: () => void;
  notice: Notice;
  refresh: () => Promise<unknown>;
}) {
  const { working, act } = useRoadAction(notice, refresh);
  const drawerRef = useRef<HTMLElement>(null);
  useModalFocus(drawerRef, close);
  const create = async () => {
    try {
      const invite = await gateway.createHighwayInvite(168);
      if (invite.inviteUrl) await copyInvite(invite.inviteUrl, "Invitation copied", notice);
      else notice("Invitation created");
      await refresh();
    } catch (failure) {
      notice(failureText(failure, "Road invitation could not be created"));
    }
  };
  const active = invites.filter((invite) => !invite.revokedAt && !invite.redeemedAt);
  return (
    <div className="road-drawer-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <aside
        ref={drawerRef}
        className="road-drawer"
        role="dialog"
        aria-modal="true"
        aria-label="Road and City governance"
        tabIndex={-1}
      >
        <header>
          <div>
            <span className="eyebrow">GOVERNANCE</span>
            <h2>Agreements, Cities, and safety.</h2>
          </div>
          <button type="button" aria-label="Close governance" onClick={close}>
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        <section>
          <header>
            <h3>Private invitations</h3>
            <button type="button" onClick={() => void create()}>
              Create
            </button>
          </header>
          {active.length ? (
            active.map((invite) => (
              <div key={invite.id} className="road-row">
                <span>
                  <strong>{invite.sourceTownName}</strong>
                  <br />
                  <small>Expires {localDateText(new Date(invite.expiresAt), { dateStyle: "medium" })}</small>
                </span>
                <div>
                  {invite.inviteUrl ? (
                    <button
                      type="button"
                      aria-label="Copy invitation"
                      onClick={() => void copyInvite(invite.inviteUrl, "Invitation copied", notice)}
                    >
                      <Copy size={16} aria-hidden="true" />
                    </button>
                  ) : null}
                  <button
                    type="button"
                    disabled={working !== ""}
                    onClick={() =>
                      void act(
                        `invite-${invite.id}`,
                        () => gateway.revokeHighwayInvite(invite.id),
                        "Invitation revoked",
                      )
                    }
                  >
                    Revoke invitation
                  </button>
                </div>
              </div>
            ))
          ) : (
            <p className="road-shelf-empty">No active Road invitations.</p>
          )}
        </section>
        <section>
          <h3>Highways</h3>
          {state.highways.map((road) => (
            <HighwayCard key={road.id} road={road} state={state} working={working} act={act} gateway={gateway} />
          ))}
        </section>
        <section>
          <h3>Cities</h3>
          {state.cities.length ? (
            state.cities.map((city) => (
              <CityPanel
                key={city.id}
                city={city}
                state={state}
                gateway={gateway}
                notice={notice}
                refresh={refresh}
                act={act}
              />
            ))
          ) : (
            <CityCharterCard state={state} gateway={gateway} notice={notice} refresh={refresh} />
          )}
        </section>
        <footer>Travel grants visitor access only. It never grants membership or Town administration.</footer>
      </aside>
    </div>
  );
}
