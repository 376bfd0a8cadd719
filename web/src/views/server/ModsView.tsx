// The server's mod set with a staged update that must pass its checks before it reaches the live world.
// A 7 Days to Die server shows a locked notice instead.
import { CheckCircle2, History, Loader2, Lock, Search, ShieldCheck, TriangleAlert, XCircle } from "lucide-react";
import { useState } from "react";
import type { TownMod } from "../../community/records";
import type { ChangeStep, GatewayState, ViewGateway } from "../../gateway";
import { countOf, Modal } from "../../kit";
import type { ViewProps } from "../shared/types";
import "./server.css";

const COMPATIBILITY: Record<string, string> = {
  current: "Compatible",
  abandoned: "Unsupported",
  update: "Safe update",
};

export function ModRow({
  mod,
  selected,
  toggle,
  onDetails,
}: {
  mod: TownMod;
  selected: boolean;
  toggle: () => void;
  onDetails: () => void;
}) {
  return (
    <div className={`mod-row status-${mod.status}`}>
      <div className="mod-name">
        <span className="mod-icon" aria-hidden="true">
          {mod.icon}
        </span>
        <div>
          <strong>{mod.name}</strong>
          <small>{mod.description}</small>
        </div>
      </div>
      <div className="mod-version">
        {mod.installedVersion}
        {mod.availableVersion ? <small>→ {mod.availableVersion}</small> : null}
      </div>
      <div className="mod-compat">
        <strong>{COMPATIBILITY[mod.status] ?? mod.status}</strong>
        <small>
          {mod.gameVersion} · {mod.loader}
        </small>
      </div>
      <div className="mod-change">
        {mod.status === "update" ? (
          <button
            type="button"
            className={selected ? "primary-button" : "secondary-button"}
            aria-pressed={selected}
            onClick={toggle}
          >
            {selected ? "Selected" : "Select"}
          </button>
        ) : mod.status === "abandoned" ? (
          <button type="button" className="secondary-button" aria-label={`Details for ${mod.name}`} onClick={onDetails}>
            Details
          </button>
        ) : (
          <span>Current</span>
        )}
      </div>
    </div>
  );
}

export function ModCompatibilityDialog({
  mod,
  serverVersion,
  onClose,
}: {
  mod: TownMod;
  serverVersion: string;
  onClose: () => void;
}) {
  return (
    <Modal title={mod.name} eyebrow="COMPATIBILITY REVIEW" onClose={onClose}>
      <div className="mod-compat-dialog">
        <p>Installed {mod.installedVersion}</p>
        <p>
          {mod.downloads} downloads · {mod.loader}
        </p>
        <p>{mod.description}</p>
        <ul>
          <li>Built for Minecraft {mod.gameVersion}</li>
          <li>Your Town uses Minecraft {serverVersion}</li>
          <li>{mod.dependencies.length ? `Requires ${mod.dependencies.join(", ")}` : "No additional dependencies"}</li>
        </ul>
        <div className="server-protected">
          <strong>Kept out of safe publishes</strong>
          <span>
            Quillora will leave this package disabled. Remove it or find a maintained replacement before the next live
            update.
          </span>
        </div>
        <button type="button" className="primary-button" onClick={onClose}>
          Got it
        </button>
      </div>
    </Modal>
  );
}

export function ModCheckRow({ check, number }: { check: ChangeStep; number: number }) {
  const icon =
    check.state === "running" ? (
      <Loader2 size={16} aria-hidden="true" />
    ) : check.state === "passed" ? (
      <CheckCircle2 size={16} aria-hidden="true" />
    ) : check.state === "failed" ? (
      <XCircle size={16} aria-hidden="true" />
    ) : (
      <span>{number}</span>
    );
  return (
    <li className={`mod-check is-${check.state}`}>
      <span className="mod-check-mark">{icon}</span>
      <div>
        <strong>{check.label}</strong>
        <small>{check.detail}</small>
      </div>
      <em>{check.state}</em>
    </li>
  );
}

export function ModChangeDialog({ state, gateway }: { state: GatewayState; gateway: ViewGateway }) {
  const change = state.activeChange;
  if (!change) return null;
  const running = change.stage !== "idle" && change.stage !== "complete";
  const failed = change.stage === "complete" && change.checks.some((check) => check.state === "failed");
  const idle = change.stage === "idle";
  const title = idle
    ? "Review safe update"
    : failed
      ? "Your live world stayed safe"
      : change.stage === "complete"
        ? "Update published safely"
        : "Testing away from players";
  const text = idle
    ? "Players can keep using the current server while Quillora validates a separate copy."
    : failed
      ? "The restore point remains available, but no restore was needed because the update never reached production."
      : change.stage === "complete"
        ? "A locked restore point is ready if you change your mind later."
        : "This prototype simulates the same transaction boundary the production worker will use.";
  return (
    <Modal
      title={title}
      eyebrow="BETTER ADVENTURES 3.0.0"
      wide
      onClose={() => {
        if (!running) void gateway.dismissModChange();
      }}
    >
      <div className="mod-change-view">
        <div className="mod-change-copy">
          <span className="mod-shield" aria-hidden="true">
            <ShieldCheck size={34} />
          </span>
          <strong>
            {idle
              ? "Nothing touches the live world until every check passes."
              : change.outcome || "Quillora is working through the safety plan."}
          </strong>
          <p>{text}</p>
          {!idle ? (
            <div
              className="mod-progress"
              role="progressbar"
              aria-valuenow={change.progress}
              aria-valuemin={0}
              aria-valuemax={100}
            >
              <i style={{ width: `${Math.max(0, Math.min(100, change.progress))}%` }} />
              <span>{change.progress}%</span>
            </div>
          ) : null}
        </div>
        <ol className="mod-checks">
          {change.checks.map((check, index) => (
            <ModCheckRow key={check.id} check={check} number={index + 1} />
          ))}
        </ol>
      </div>
      <footer className="mod-change-foot">
        <span>Estimated live downtime: under 60 seconds</span>
        {idle ? (
          <button type="button" className="primary-button" onClick={() => void gateway.runModChange()}>
            Create safe copy and test
          </button>
        ) : change.stage === "complete" ? (
          <button type="button" className="primary-button" onClick={() => void gateway.dismissModChange()}>
            Done
          </button>
        ) : (
          <button type="button" className="primary-button" disabled>
            Running checks
          </button>
        )}
      </footer>
    </Modal>
  );
}

export default function ModsView({ state, gateway }: ViewProps) {
  const server = state.town.server;
  const mods = state.town.mods;
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<string[]>(() =>
    mods.filter((mod) => mod.status === "update").map((mod) => mod.id),
  );
  const [details, setDetails] = useState<TownMod | null>(null);

  if (server.templateSlug === "7-days-to-die") {
    return (
      <section className="mods-locked">
        <Lock size={26} aria-hidden="true" />
        <span className="eyebrow">7DTD CLOSED BETA · INTENTIONALLY LOCKED</span>
        <h2>Mod management comes after the world-control beta.</h2>
        <p>
          Quillora 0.3.3 supports the installed vanilla 7DTD server, protected settings, updates, and recovery. It will
          not present Minecraft packages or untested 7DTD mods as usable controls.
        </p>
        <button type="button" className="secondary-button" onClick={() => void gateway.navigate("server")}>
          Open Game Server
        </button>
      </section>
    );
  }

  const needle = search.trim().toLowerCase();
  const shown = needle ? mods.filter((mod) => mod.name.toLowerCase().includes(needle)) : mods;
  const abandoned = mods.find((mod) => mod.status === "abandoned");
  // Only mods that still have an update count: a finished update leaves nothing stale selected.
  const chosen = selected.filter((id) => mods.some((mod) => mod.id === id && mod.status === "update"));
  const toggle = (id: string) =>
    setSelected((current) => (current.includes(id) ? current.filter((entry) => entry !== id) : [...current, id]));

  return (
    <div className="mods-page">
      <ModChangeDialog state={state} gateway={gateway} />
      {details ? (
        <ModCompatibilityDialog mod={details} serverVersion={server.version} onClose={() => setDetails(null)} />
      ) : null}
      <header className="mods-hero">
        <div>
          <span className="eyebrow">FEARLESS CHANGES</span>
          <h2>
            Try the new stuff.
            <br />
            Keep the old world safe.
          </h2>
          <p>
            Every update gets a restore point, compatibility scan, sandbox boot, and world health check before players
            ever touch it.
          </p>
          <div className="server-actions">
            <button
              type="button"
              className="primary-button"
              disabled={chosen.length === 0}
              onClick={() => void gateway.beginModChange(chosen)}
            >
              Review {countOf(chosen.length, "update")}
            </button>
            <button type="button" className="secondary-button" onClick={() => void gateway.navigate("timeline")}>
              <History size={15} aria-hidden="true" /> Time Machine
            </button>
          </div>
        </div>
        <div className="mods-protected">
          <ShieldCheck size={26} aria-hidden="true" />
          <strong>World protected</strong>
          <span>Last verified 11h ago</span>
        </div>
      </header>
      <section className="mods-summary">
        <div>
          <span>INSTALLED</span>
          <strong>{mods.length}</strong>
        </div>
        <div>
          <span>SAFE UPDATES</span>
          <strong>{mods.filter((mod) => mod.status === "update").length}</strong>
        </div>
        <div>
          <span>NEEDS REVIEW</span>
          <strong>{abandoned ? 1 : 0}</strong>
        </div>
        <div>
          <span>ENVIRONMENT</span>
          <strong>{server.version} · Fabric</strong>
        </div>
      </section>
      {abandoned ? (
        <div className="mods-warning" role="status">
          <TriangleAlert size={18} aria-hidden="true" />
          <div>
            <strong>
              {abandoned.name} no longer supports Minecraft {server.version}.
            </strong>
            <span>It is currently disabled. Quillora will keep it out of the next safe copy.</span>
          </div>
          <button type="button" className="secondary-button" onClick={() => setDetails(abandoned)}>
            Review
          </button>
        </div>
      ) : null}
      <section className="mod-set card">
        <header>
          <div>
            <span className="eyebrow">YOUR MOD SET</span>
            <strong>
              Minecraft {server.version} · {server.loader}
            </strong>
          </div>
          <label className="mod-search">
            <Search size={14} aria-hidden="true" />
            <input
              value={search}
              placeholder="Find an installed mod…"
              aria-label="Find an installed mod…"
              onChange={(event) => setSearch(event.target.value)}
            />
          </label>
        </header>
        <div className="mod-row mod-head" aria-hidden="true">
          <span>MOD</span>
          <span>INSTALLED</span>
          <span>COMPATIBILITY</span>
          <span>CHANGE</span>
        </div>
        {shown.map((mod) => (
          <ModRow
            key={mod.id}
            mod={mod}
            selected={chosen.includes(mod.id)}
            toggle={() => toggle(mod.id)}
            onDetails={() => setDetails(mod)}
          />
        ))}
      </section>
    </div>
  );
}
