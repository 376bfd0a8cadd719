// One Highway: its route and state, the actions its state allows, and the visitor policy editor.
import { Route, Settings2 } from "lucide-react";
import { useState } from "react";
import type { Highway } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { accentStyle, type Act } from "./roadAction";
import { highwayActions, initials, otherEnd, visitorPolicy } from "./rules";

const POLICY_TOGGLES: Array<[keyof ReturnType<typeof visitorPolicy>, string]> = [
  ["allowSharedPosts", "Shared posts"],
  ["allowEvents", "Events"],
  ["allowDirectory", "Directory"],
  ["allowStreams", "Town streams"],
  ["allowVoice", "Voice rooms"],
  ["allowGames", "Shared game"],
];

export function HighwayCard({
  road,
  state,
  working,
  act,
  gateway,
}: {
  road: Highway;
  state: GatewayState;
  working: string;
  act: Act;
  gateway: ViewGateway;
}) {
  const townId = state.town.id;
  const other = otherEnd(road, townId);
  const can = highwayActions(road, townId);
  const [editing, setEditing] = useState(false);
  const [policy, setPolicy] = useState(() => visitorPolicy(road, townId));
  const [rotating, setRotating] = useState(false);
  const [revoking, setRevoking] = useState(false);
  const busy = working !== "";
  const stateActions: Array<["approve" | "pause" | "reopen", string, string, () => Promise<unknown>]> = [
    ["approve", "Approve", "opened", () => gateway.approveHighway(road.id)],
    ["pause", "Pause", "paused", () => gateway.setHighwayState(road.id, "pause")],
    ["reopen", "Reopen", "reopened", () => gateway.setHighwayState(road.id, "reopen")],
  ];
  const server = state.town.server;
  const toggleRoom = (id: string, on: boolean) =>
    setPolicy((current) => ({
      ...current,
      voiceRoomIds: on ? [...current.voiceRoomIds, id] : current.voiceRoomIds.filter((entry) => entry !== id),
    }));
  return (
    <article className="highway-card">
      <div className="highway-summary">
        <span className="highway-route" style={accentStyle(other.accent)}>
          <b>{initials(other.name)}</b>
          <i />
          <Route size={14} aria-hidden="true" />
          <i />
          YOU
        </span>
        <span>
          <small>{road.state.toUpperCase()}</small>
          <br />
          <strong>{other.name}</strong>
        </span>
        <div className="highway-actions">
          {stateActions.map(([key, label, done, run]) =>
            can[key] ? (
              <button
                key={key}
                type="button"
                disabled={busy}
                onClick={() => void act(`${key}-${road.id}`, run, `Highway to ${other.name} ${done}`)}
              >
                {label}
              </button>
            ) : null,
          )}
          <button
            type="button"
            aria-label={`Manage Highway to ${other.name}`}
            aria-expanded={editing}
            onClick={() => setEditing((open) => !open)}
          >
            <Settings2 size={16} aria-hidden="true" />
          </button>
        </div>
      </div>
      {editing ? (
        <div className="highway-policy">
          <strong>Visitors from {other.name}</strong>
          <p>Choose exactly what they can use in {state.town.name}.</p>
          <div className="policy-toggles">
            {POLICY_TOGGLES.map(([key, label]) => (
              <label key={key}>
                <input
                  type="checkbox"
                  checked={policy[key] as boolean}
                  onChange={(e) => setPolicy((current) => ({ ...current, [key]: e.target.checked }))}
                />
                {label}
              </label>
            ))}
          </div>
          {policy.allowVoice ? (
            <div className="policy-list">
              <span>VISITOR VOICE ROOMS</span>
              {state.town.voiceRooms.map((room) => (
                <label key={room.id}>
                  <input
                    type="checkbox"
                    checked={policy.voiceRoomIds.includes(room.id)}
                    onChange={(e) => toggleRoom(room.id, e.target.checked)}
                  />
                  {room.name}
                </label>
              ))}
            </div>
          ) : null}
          {policy.allowGames ? (
            <div className="policy-list">
              <span>SHARED GAME INSTANCES</span>
              <label>
                <input
                  type="checkbox"
                  checked={policy.gameInstanceIds.includes(server.id)}
                  onChange={(e) =>
                    setPolicy((current) => ({ ...current, gameInstanceIds: e.target.checked ? [server.id] : [] }))
                  }
                />
                {server.name}
              </label>
            </div>
          ) : null}
          <div className="road-form-actions">
            <button
              type="button"
              className="primary-button"
              disabled={busy}
              onClick={() =>
                void act(
                  `policy-${road.id}`,
                  () => gateway.updateHighwayPolicy(road.id, townId, policy),
                  "Highway visitor policy saved",
                )
              }
            >
              Save access
            </button>
            {policy.allowGames ? (
              <button type="button" onClick={() => setRotating((open) => !open)}>
                Emergency credential rotation
              </button>
            ) : null}
            {can.revoke ? (
              <button type="button" className="quiet-danger" onClick={() => setRevoking((open) => !open)}>
                Revoke Road
              </button>
            ) : null}
          </div>
          {policy.allowGames && rotating ? (
            <div className="road-form-actions">
              <small className="policy-warning">Players will need the new credential.</small>
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  void act(
                    `rotate-${road.id}`,
                    () => gateway.rotateGamePassword(null),
                    "Shared-game credential rotation queued",
                  )
                }
              >
                Rotate now
              </button>
            </div>
          ) : null}
          {can.revoke && revoking ? (
            <div className="road-form-actions">
              <small className="policy-warning">
                Revoking removes visitor access immediately and preserves the audit history.
              </small>
              <button
                type="button"
                className="quiet-danger"
                disabled={busy}
                onClick={() =>
                  void act(
                    `revoke-${road.id}`,
                    () => gateway.setHighwayState(road.id, "revoke"),
                    `Highway to ${other.name} revoked`,
                  )
                }
              >
                Revoke Road
              </button>
            </div>
          ) : null}
        </div>
      ) : null}
    </article>
  );
}
