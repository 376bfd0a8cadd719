// The owner's trusted Steam target: game, AppID and address members join with.
import { useEffect, useState } from "react";
import { StatusChip, Surface } from "../../kit";
import { errorText, sevenDaysAppId } from "../../steam/join";
import { steamTargetDraft, validateSteamTargetDraft, type SteamTargetForm, type SteamTargetInitial } from "./rules";
import { useSteamInventory } from "../settings/steam/useSteamInventory";
import { SYSTEM_NAME } from "../../platform/system";

const CLEAR_ARM_MS = 8_000;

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
                ? `Installed-game suggestions require the ${SYSTEM_NAME} portal and a local Steam installation. You can still enter a verified AppID manually.`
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
