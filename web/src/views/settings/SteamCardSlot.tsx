// The place of the Steam settings card. The card itself comes with the Steam page work; until then this
// slot says so. Its inputs are computed here already, as the card will receive them.
import { Gamepad2 } from "lucide-react";
import type { GatewayState } from "../../gateway";

export interface SteamCardProps {
  townId: string;
  townName: string;
  currentActivity: { appId: number; name: string } | null;
  activityMode: "community" | "local";
  target: { appId: number; connectStrategy: string; address: string; serverName: string } | null;
  notice: (message: string) => void;
}

export function steamCardProps(state: GatewayState, notice: (message: string) => void): SteamCardProps {
  const me = state.town.profiles.find((profile) => profile.id === state.currentProfileId);
  const playing = me?.status === "playing" && me.activitySource === "steam" && typeof me.steamAppId === "number";
  const server = state.town.server;
  const target =
    server?.game === "steam" && server.steamTarget
      ? { ...server.steamTarget, address: server.address, serverName: server.name }
      : null;
  return {
    townId: state.town.id,
    townName: state.town.name,
    currentActivity: playing ? { appId: me.steamAppId as number, name: me.game || "Steam game" } : null,
    activityMode: state.experienceMode === "community" ? "community" : "local",
    target,
    notice,
  };
}

export function SteamCardSlot(_props: SteamCardProps) {
  return (
    <section id="steam-integration" className="settings-section card steam-card-slot">
      <header className="settings-section-head">
        <div>
          <span className="eyebrow">STEAM LINK</span>
          <h3>Steam settings are not part of this build yet</h3>
        </div>
        <Gamepad2 size={20} aria-hidden="true" />
      </header>
      <p className="settings-note">
        Linking a Steam account, sharing what you play and launching your Town's game come with a later release.
      </p>
    </section>
  );
}
