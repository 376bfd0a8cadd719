// The server view while no managed server is connected: the Capital's directory, or the Steam target.
import { Gamepad2 } from "lucide-react";
import { useState } from "react";
import type { GatewayState, ViewGateway } from "../../gateway";
import { currentSteamTarget, validateSteamTargetDraft } from "./rules";
import { SteamTownTargetCard } from "./SteamTownTargetCard";

export function UnconfiguredServer({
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
