// The Town's game server: members join and copy the password; the owner runs power, recovery, settings,
// players, the console and updates behind the world-safety locks, or publishes a trusted Steam target
// while no managed server is connected.
import { Copy, Gamepad2, KeyRound, Play, ShieldAlert, ShieldCheck } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { GameServer } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Modal, StatusChip, Surface, useAction } from "../../kit";
import { copyText, readClipboardText } from "../../platform/clipboard";
import { errorText, joinGuidance, sevenDaysAppId } from "../../steam/join";
import { disruptiveLockReason, worldSafetyVerdict } from "./gameSafety";
import {
  currentSteamTarget,
  splitServerAddress,
  steamTargetDraft,
  validateSteamTargetDraft,
  type SteamTargetForm,
  type SteamTargetInitial,
} from "./rules";
import {
  catalogEntryOf,
  GamePlayersTab,
  GameSettingsTab,
  GameUpdatesTab,
  ServerConsole,
  ServerOverviewTab,
  type OwnerAction,
} from "./ServerTabs";
import { SteamGamesCard } from "../settings/steam/SteamGamesCard";
import { useSteamInventory } from "../settings/steam/useSteamInventory";
import type { ViewProps } from "../shared/types";
import "./server.css";

const PASSWORD_CLEAR_MS = 60_000;
const CLEAR_ARM_MS = 8_000;
const SEVEN_DAYS = "7-days-to-die";

/** Copies the Town password and clears it 60 s later when the clipboard still holds exactly it. */
function usePasswordCopy(gateway: ViewGateway, notice: (message: string) => void) {
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const action = useAction(notice);
  const copyPassword = () =>
    action.run(
      async () => {
        const password = await gateway.revealGamePassword();
        if (!(await copyText(password))) throw new Error("The Town password could not be copied");
        notice("Town password copied. Quillora will clear it in 60 seconds when clipboard access allows.");
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => {
          void readClipboardText().then((held) => {
            if (held === password) void copyText("");
          });
        }, PASSWORD_CLEAR_MS);
      },
      { fallback: "The Town password could not be copied" },
    );
  return { copyPassword, copying: action.busy };
}

function gameDisplayName(server: GameServer): string {
  return catalogEntryOf(server)?.displayName ?? (server.templateSlug === SEVEN_DAYS ? "7 Days to Die" : server.name);
}

function gameMark(server: GameServer): string {
  if (server.templateSlug === "beammp") return "BM";
  if (server.templateSlug === SEVEN_DAYS) return "7D";
  return gameDisplayName(server).slice(0, 2).toUpperCase();
}

export function SevenDaysJoinGuide({
  address,
  copyPassword,
  copying,
  notice,
  onClose,
}: {
  address: string;
  copyPassword: () => Promise<void>;
  copying: boolean;
  notice: (message: string) => void;
  onClose: () => void;
}) {
  const { host, port } = splitServerAddress(address);
  const steps: Array<[string, string]> = [
    ["Choose Join A Game", "From the 7 Days to Die main menu."],
    ["Choose Connect to IP", "It appears near the bottom of the server browser."],
    ["Enter the Town server", `IP ${host}${port ? ` · Port ${port}` : ""}`],
    ["Paste the Town password", "Quillora keeps it separate from Steam and launch arguments."],
  ];
  return (
    <Modal title="Connect to your Town world" eyebrow="7 DAYS TO DIE IS OPEN" onClose={onClose}>
      <div className="join-guide">
        <strong>The game launched successfully.</strong>
        <p>7DTD does not reliably accept a private server handoff, so finish the connection in game.</p>
        <ol>
          {steps.map(([title, detail], index) => (
            <li key={title}>
              <span>{index + 1}</span>
              <div>
                <strong>{title}</strong>
                <small>{detail}</small>
              </div>
            </li>
          ))}
        </ol>
        <div className="join-guide-actions">
          <button
            type="button"
            className="secondary-button"
            onClick={() =>
              void copyText(address).then((ok) =>
                notice(ok ? "7DTD server address copied" : "The server address could not be copied"),
              )
            }
          >
            <Copy size={14} aria-hidden="true" /> Copy address
          </button>
          <button type="button" className="primary-button" disabled={copying} onClick={() => void copyPassword()}>
            <KeyRound size={14} aria-hidden="true" /> {copying ? "Copying…" : "Copy password"}
          </button>
        </div>
        <p className="join-guide-foot">Keep this panel open over the game if you need the steps again.</p>
      </div>
    </Modal>
  );
}

export function SteamTownTargetCard({
  initial,
  saving,
  onSave,
  onClear,
  notice,
}: {
  initial: SteamTargetInitial | null;
  saving: boolean;
  onSave: (values: ReturnType<typeof validateSteamTargetDraft>) => Promise<void>;
  onClear: () => Promise<void>;
  notice: (message: string) => void;
}) {
  const [form, setForm] = useState<SteamTargetForm>(() => steamTargetDraft(initial));
  const [message, setMessage] = useState("");
  const [armed, setArmed] = useState(false);
  const initialKey = JSON.stringify(initial);
  useEffect(() => {
    setForm(steamTargetDraft(initial));
    setMessage("");
    setArmed(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initialKey]);
  useEffect(() => {
    if (!armed) return;
    const timer = window.setTimeout(() => setArmed(false), CLEAR_ARM_MS);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setArmed(false);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("keydown", onKey);
    };
  }, [armed]);
  const library = useSteamInventory({ fallback: "Quillora could not inspect the local Steam library" });
  const games = library.inventory.games;
  const unsupported = !library.inventory.supported || !library.inventory.installationDetected;
  const seven = Number(form.appId) === sevenDaysAppId;
  const set = (key: keyof SteamTargetForm) => (event: React.ChangeEvent<HTMLInputElement>) =>
    setForm({ ...form, [key]: event.target.value });

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    setMessage("");
    try {
      const values = validateSteamTargetDraft(form);
      await onSave(values);
      notice(`${values.gameName} is now the Town's trusted Steam target`);
    } catch (reason) {
      setMessage(errorText(reason, "The Steam target could not be saved"));
    }
  }

  async function clear() {
    if (!armed) {
      setArmed(true);
      return;
    }
    setArmed(false);
    try {
      await onClear();
      notice("Trusted Steam target cleared");
    } catch (reason) {
      setMessage(errorText(reason, "The Steam target could not be cleared"));
    }
  }

  return (
    <Surface tone="raised" className="steam-town-target-card">
      <header>
        <div>
          <span className="eyebrow">OWNER-APPROVED PLAY ROUTE</span>
          <h3>Trusted Steam target</h3>
          <p>Choose the game and destination used by the Town's one-click Join action.</p>
        </div>
        {initial ? <StatusChip tone="safe">Configured</StatusChip> : <StatusChip>Not configured</StatusChip>}
      </header>
      <div className="steam-target-trust">
        <strong>Trusted metadata, approved by the Town owner</strong>
        <p>
          Quillora validates the AppID and address before handoff. This does not claim live server health, player count,
          ownership, or Steam query status.
        </p>
      </div>
      <form className="steam-target-form" onSubmit={(event) => void submit(event)}>
        <label className="steam-target-suggest">
          Installed game
          <select
            disabled={saving || library.loading || games.length === 0}
            value=""
            onChange={(event) => {
              const game = games.find((entry) => String(entry.appId) === event.target.value);
              if (game) setForm({ ...form, appId: String(game.appId), gameName: game.name });
            }}
          >
            <option value="">
              {library.loading
                ? "Checking this PC…"
                : games.length
                  ? "Choose an installed game"
                  : "No local suggestions available"}
            </option>
            {games.map((game) => (
              <option key={game.appId} value={game.appId}>
                {game.name} · AppID {game.appId}
                {game.fullyInstalled ? "" : " · update pending"}
              </option>
            ))}
          </select>
          <small>
            {library.error
              ? games.length
                ? `Showing the last successful local suggestions. ${library.error}`
                : library.error
              : unsupported && !library.loading
                ? "Installed-game suggestions require the Linux portal and a local Steam installation. You can still enter a verified AppID manually."
                : ""}
          </small>
          <button
            type="button"
            className="secondary-button"
            disabled={saving || library.loading}
            onClick={() => void library.read(true)}
          >
            Refresh
          </button>
        </label>
        <label>
          Game name
          <input value={form.gameName} maxLength={160} disabled={saving} onChange={set("gameName")} />
        </label>
        <label>
          Steam AppID
          <input value={form.appId} inputMode="numeric" disabled={saving} onChange={set("appId")} />
        </label>
        <label>
          Server host
          <input value={form.host} disabled={saving} onChange={set("host")} />
          <small>DNS name, IPv4, or IPv6 address.</small>
        </label>
        <label>
          Port
          <input value={form.port} inputMode="numeric" disabled={saving} onChange={set("port")} />
          <small>1–65535.</small>
        </label>
        <div className="steam-target-adapter">
          {seven ? (
            <>
              <strong>Verified 7 Days to Die launch</strong>
              <p>
                Quillora recognizes AppID 251570, starts the verified game client, and copies the trusted endpoint. In
                7DTD, use Join A Game → Connect to IP; Quillora does not claim an unsupported direct connection.
              </p>
            </>
          ) : (
            <>
              <strong>Steam server connect</strong>
              <p>
                Locked to the validated <code>steam_connect</code> route. Quillora never accepts custom executable
                arguments from a host.
              </p>
            </>
          )}
        </div>
        {message ? (
          <p className="steam-target-message" role="alert">
            {message}
          </p>
        ) : null}
        <footer>
          <p>
            {initial
              ? "Saving updates changes the trusted Join route for every Town member."
              : "No Join route is published until you save."}
          </p>
          {initial ? (
            <button type="button" className="secondary-button" disabled={saving} onClick={() => void clear()}>
              {armed ? "Confirm clear" : "Clear target"}
            </button>
          ) : null}
          <button type="submit" className="primary-button" disabled={saving}>
            {saving ? "Saving…" : initial ? "Save changes" : "Publish target"}
          </button>
        </footer>
      </form>
    </Surface>
  );
}

function UnconfiguredServer({
  state,
  gateway,
  notice,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: (message: string) => void;
}) {
  const server = state.town.server;
  const [saving, setSaving] = useState(false);
  if (state.town.isCapital) {
    const others = state.townDirectory.filter((town) => town.id !== state.town.id);
    return (
      <section className="server-unconfigured">
        <span className="eyebrow">QUILLORA CAPITAL · COMMUNITY HIGHWAYS</span>
        <h2>Every connected Town will become a road to a game.</h2>
        <p>
          This is the network game directory. Town server travel stays honest: only adopted, healthy nodes appear as
          playable.
        </p>
        <ul className="server-directory">
          {others.map((town) => (
            <li key={town.id}>
              <span className="game-catalog-mark">{town.name.slice(0, 2).toUpperCase()}</span>
              <div>
                <strong>{town.name}</strong>
                <span>{town.role === "owner" ? "Your home Town" : "Member Town"}</span>
              </div>
              <button type="button" className="secondary-button" onClick={() => void gateway.switchTown(town.id)}>
                Enter Town
              </button>
            </li>
          ))}
        </ul>
      </section>
    );
  }
  const save = async (values: ReturnType<typeof validateSteamTargetDraft>) => {
    setSaving(true);
    try {
      await gateway.setSteamGameTarget(values);
    } finally {
      setSaving(false);
    }
  };
  const clear = async () => {
    setSaving(true);
    try {
      await gateway.clearSteamGameTarget();
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="server-page">
      <section className="server-unconfigured">
        <span className="server-unconfigured-mark" aria-hidden="true">
          <Gamepad2 size={28} />
        </span>
        <span className="eyebrow">COMMUNITY CONNECTED · NODE NOT PAIRED</span>
        <h2>Your Town is live. Its game server is not connected yet.</h2>
        <p>
          Community features stay available, but Quillora will not invent game health, players, backups, or controls
          while a node is missing.
        </p>
        <button type="button" className="secondary-button" onClick={() => void gateway.navigate("tonight")}>
          Back to Tonight
        </button>
      </section>
      {state.role === "host" ? (
        <SteamTownTargetCard
          initial={currentSteamTarget(server)}
          saving={saving}
          onSave={save}
          onClear={clear}
          notice={notice}
        />
      ) : null}
    </div>
  );
}

const TAB_LABELS = {
  overview: "Overview",
  settings: "Settings",
  players: "Players",
  console: "Console",
  updates: "Updates",
} as const;
type Tab = keyof typeof TAB_LABELS;

function settingsKey(server: GameServer) {
  return `${server.id}|${server.settingsRevision ?? ""}|${JSON.stringify(server.settings ?? {})}`;
}

export default function ServerView({ state, gateway, notice = () => {} }: ViewProps) {
  const server = state.town.server;
  const owner = state.role === "host";
  const [tab, setTab] = useState<Tab>("overview");
  const action = useAction(notice);
  const busy = action.busy;
  const [guideOpen, setGuideOpen] = useState(false);
  const [edited, setEdited] = useState<Record<string, unknown>>(() => ({
    ...((server.settings as Record<string, unknown>) ?? {}),
  }));
  const key = settingsKey(server);
  useEffect(() => {
    setEdited({ ...((server.settings as Record<string, unknown>) ?? {}) });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const password = usePasswordCopy(gateway, notice);

  const entry = catalogEntryOf(server);
  const tabs = (Object.keys(TAB_LABELS) as Tab[]).filter(
    (id) =>
      !(id === "players" && entry?.capabilities?.players === false) &&
      !(id === "console" && entry?.capabilities?.console === false),
  );
  const openTab = tabs.includes(tab) ? tab : "overview";

  if (server.integration === "unconfigured")
    return <UnconfiguredServer state={state} gateway={gateway} notice={notice} />;

  const act: OwnerAction = async (run, success) => {
    await action.run(run, { success, fallback: "The server action could not be completed" });
  };

  const verdict = worldSafetyVerdict(server);
  const disruptive = disruptiveLockReason(server);
  const running = server.state === "running";
  const seven = server.templateSlug === SEVEN_DAYS;
  const beam = server.templateSlug === "beammp";

  const join = () =>
    action.run(
      async () => {
        const outcome = await gateway.joinGame();
        if (beam && outcome === "copied") {
          notice(`Copied ${server.address}. Open the BeamMP Launcher, choose Direct Connect, and paste the endpoint.`);
        } else {
          notice(joinGuidance(outcome, server.game, server.name, server.address));
        }
        if (outcome === "opened_manual" && seven) setGuideOpen(true);
      },
      { fallback: "The game handoff could not be completed" },
    );

  const joinButton = (
    <button type="button" className="primary-button" disabled={!running || busy} onClick={() => void join()}>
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
      {guideOpen ? (
        <SevenDaysJoinGuide
          address={server.address}
          copyPassword={password.copyPassword}
          copying={password.copying}
          notice={notice}
          onClose={() => setGuideOpen(false)}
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
            {tabs.map((id) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={openTab === id}
                className={openTab === id ? "active" : ""}
                onClick={() => setTab(id)}
              >
                {TAB_LABELS[id]}
              </button>
            ))}
          </div>
          <div className="game-admin-panel" role="tabpanel">
            {openTab === "overview" ? <ServerOverviewTab {...tabProps} /> : null}
            {openTab === "settings" ? (
              <GameSettingsTab {...tabProps} townName={state.town.name} edited={edited} setEdited={setEdited} />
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
