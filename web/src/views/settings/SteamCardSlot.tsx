// The Steam settings card in Settings, with its inputs computed from the gateway state.
import type { GatewayState } from "../../gateway";
import { SteamSettingsCard } from "./steam/SteamSettingsCard";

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

export function SteamCardSlot(props: SteamCardProps) {
  return <SteamSettingsCard {...props} />;
}
