// The Town's game server: members join and copy the password; the owner runs power, recovery, settings,
// players, the console and updates behind the world-safety locks, or publishes a trusted Steam target
// while no managed server is connected.
import { Copy, KeyRound, Play, ShieldAlert, ShieldCheck } from "lucide-react";

import { copyText } from "../../platform/clipboard";
import { disruptiveLockReason, worldSafetyVerdict } from "./gameSafety";

import { GamePlayersTab } from "./PlayersTab";

import { GameSettingsTab } from "./SettingsTab";

import { GameUpdatesTab } from "./UpdatesTab";

import { ServerConsole } from "./ServerConsole";

import { ServerOverviewTab } from "./OverviewTab";

import { MemberServerSummary } from "./MemberServerSummary";

import { SevenDaysJoinGuide } from "./SevenDaysJoinGuide";

import { UnconfiguredServer } from "./UnconfiguredServer";

import { SteamGamesCard } from "../settings/steam/SteamGamesCard";

import type { ViewProps } from "../shared/types";

import { gameDisplayName, gameMark, SERVER_TAB_LABELS, SEVEN_DAYS } from "./rules";

import { useServer } from "./useServer";

import "./server.css";

export default function ServerView({ state, gateway, notice = () => {} }: ViewProps) {
  const server = state.town.server;
  const owner = state.role === "host";
  const view = useServer(server, gateway, notice);
  const { busy, act, password, openTab } = view;
  if (server.integration === "unconfigured")
    return <UnconfiguredServer state={state} gateway={gateway} notice={notice} />;

  const verdict = worldSafetyVerdict(server);
  const disruptive = disruptiveLockReason(server);
  const running = server.state === "running";
  const seven = server.templateSlug === SEVEN_DAYS;
  const beam = server.templateSlug === "beammp";

  const joinButton = (
    <button type="button" className="primary-button" disabled={!running || busy} onClick={() => void view.join()}>
      <Play size={15} aria-hidden="true" /> {seven ? "Open 7DTD & copy address" : "Join game"}
    </button>
  );
  const passwordButton = server.accessConfigured ? (
    <button
      type="button"
      className="secondary-button"
      disabled={password.copying}
      onClick={() => void password.copyPassword()}
    >
      <KeyRound size={15} aria-hidden="true" /> Copy password
    </button>
  ) : null;
  const tabProps = { server, gateway, notice, busy, act };
  const steamTarget =
    server.game === "steam" && server.steamTarget && !seven
      ? { ...server.steamTarget, address: server.address, serverName: server.name }
      : null;

  return (
    <div className="server-page">
      {view.guideOpen ? (
        <SevenDaysJoinGuide
          address={server.address}
          copyPassword={password.copyPassword}
          copying={password.copying}
          notice={notice}
          onClose={view.closeGuide}
        />
      ) : null}
      {server.integration === "demo" ? (
        <div className="server-demo-banner" role="note">
          <strong>Demonstration server</strong>
          <span>Metrics and operations on this page are local fixture data.</span>
        </div>
      ) : null}
      <header className="server-hero">
        <span className="server-game-mark" aria-hidden="true">
          {gameMark(server)}
        </span>
        <div className="server-hero-copy">
          <span className="eyebrow">
            {gameDisplayName(server).toUpperCase()} ·{" "}
            {server.nodeHealth ? server.nodeHealth.toUpperCase() : "LOCAL DEMO"}
          </span>
          <h2>{server.name}</h2>
          <span className={running ? "server-state is-running" : "server-state"}>
            <i aria-hidden="true" /> {server.state}
          </span>
          <span className="server-address">
            <span title={server.address}>{server.address}</span>
            <button
              type="button"
              className="icon-button"
              aria-label="Copy server endpoint"
              onClick={() =>
                void copyText(server.address).then((ok) =>
                  notice(ok ? "Server endpoint copied" : "The server endpoint could not be copied"),
                )
              }
            >
              <Copy size={14} aria-hidden="true" />
            </button>
          </span>
        </div>
        <div className={`world-safe-badge tone-${verdict.tone}`}>
          {verdict.worldSafe ? (
            <ShieldCheck size={18} aria-hidden="true" />
          ) : (
            <ShieldAlert size={18} aria-hidden="true" />
          )}
          <div>
            <strong>{verdict.title}</strong>
            <small>{verdict.detail}</small>
          </div>
        </div>
        <div className="server-hero-actions">
          {joinButton}
          {passwordButton}
        </div>
      </header>
      {owner && disruptive ? (
        <div className="server-protected" role="status">
          <strong>Live controls protected</strong>
          <span>{disruptive}</span>
        </div>
      ) : null}
      <section className="server-join-card">
        {beam ? (
          <>
            <strong>Private BeamMP connection</strong>
            <p>
              Quillora copies <b>{server.address}</b>. Open the BeamMP Launcher, choose <b>Direct Connect</b>, and paste
              the endpoint. BeamNG.drive and the BeamMP client are both required.
            </p>
          </>
        ) : (
          <>
            <strong>Private 7DTD connection</strong>
            <p>
              Quillora opens 7 Days to Die and copies <b>{server.address}</b>. In game choose{" "}
              <b>Join A Game → Connect to IP</b>, paste the endpoint, then paste the Town password separately.
            </p>
          </>
        )}
      </section>
      {owner ? (
        <section className="server-admin">
          <div className="game-admin-tabs" role="tablist">
            {view.tabs.map((id) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={openTab === id}
                className={openTab === id ? "active" : ""}
                onClick={() => view.setTab(id)}
              >
                {SERVER_TAB_LABELS[id]}
              </button>
            ))}
          </div>
          <div className="game-admin-panel" role="tabpanel">
            {openTab === "overview" ? <ServerOverviewTab {...tabProps} /> : null}
            {openTab === "settings" ? (
              <GameSettingsTab
                {...tabProps}
                townName={state.town.name}
                edited={view.edited}
                setEdited={view.setEdited}
              />
            ) : null}
            {openTab === "players" ? <GamePlayersTab {...tabProps} /> : null}
            {openTab === "console" ? <ServerConsole {...tabProps} owner={owner} /> : null}
            {openTab === "updates" ? <GameUpdatesTab {...tabProps} /> : null}
          </div>
        </section>
      ) : (
        <MemberServerSummary state={state} join={joinButton} copyPassword={passwordButton} />
      )}
      {server.game === "steam" && !beam ? <SteamGamesCard notice={notice} target={steamTarget} /> : null}
    </div>
  );
}
