// What a member sees of the Town's server under the hero.
import type { GatewayState } from "../../gateway";
import { worldSafetyVerdict } from "./gameSafety";

export function MemberServerSummary({
  state,
  join,
  copyPassword,
}: {
  state: GatewayState;
  join: React.ReactNode;
  copyPassword: React.ReactNode;
}) {
  const server = state.town.server;
  const verdict = worldSafetyVerdict(server);
  return (
    <section className="member-server-summary">
      <span className="eyebrow">READY FOR THE TOWN</span>
      <h3>{server.playersOnline > 0 ? `${server.playersOnline} already playing` : "The world is waiting"}</h3>
      <p>
        {verdict.title}. {verdict.detail}
      </p>
      <div className="server-actions">
        {join}
        {copyPassword}
      </div>
    </section>
  );
}
