// Starts a connected rally: a name, an optional voice room and game server, and how long it runs.
import { useState, type FormEvent } from "react";
import { failureText, type GatewayState, type SessionRally, type ViewGateway } from "../../gateway";
import { countOf, ErrorLine, Modal } from "../../kit";

const DURATIONS = [15, 30, 60, 120, 180, 240];

interface ServerSlot {
  slotNumber?: number;
  state?: string;
  instanceId?: string | null;
  displayName?: string;
}

/** The Town's hosted game-server slots that have an instance. */
function serverSlots(state: GatewayState): ServerSlot[] {
  const upgrade = (state.town as { upgrade?: { slots?: ServerSlot[] } }).upgrade;
  return (upgrade?.slots ?? []).filter((slot) => Boolean(slot.instanceId));
}

export function RallyDialog({
  state,
  gateway,
  onClose,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  onClose: () => void;
}) {
  const [title, setTitle] = useState("Who's playing?");
  const [room, setRoom] = useState("");
  const [server, setServer] = useState("");
  const [duration, setDuration] = useState(120);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError("");
    try {
      if (!gateway.createSessionRally) throw new Error("Rally could not start");
      const rally: SessionRally = { title, duration_minutes: duration };
      if (room) rally.voice_room_id = room;
      if (server) rally.game_instance_id = server;
      await gateway.createSessionRally(rally);
      onClose();
    } catch (failure) {
      setError(failureText(failure, "Rally could not start"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal title="Start a Town rally" eyebrow="ONE SESSION · YOUR PEOPLE" onClose={onClose}>
      <form className="connected-rally-form" onSubmit={(event) => void submit(event)}>
        <label>
          <span className="field-label">Session name</span>
          <input required maxLength={100} value={title} onChange={(event) => setTitle(event.target.value)} />
        </label>
        <label>
          <span className="field-label">Voice room</span>
          <select value={room} onChange={(event) => setRoom(event.target.value)}>
            <option value="">No linked room</option>
            {state.town.voiceRooms.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span className="field-label">Game server</span>
          <select value={server} onChange={(event) => setServer(event.target.value)}>
            <option value="">No linked server</option>
            {serverSlots(state).map((slot) => (
              <option key={slot.instanceId as string} value={slot.instanceId as string}>
                {slot.displayName ?? slot.instanceId}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span className="field-label">Duration</span>
          <select value={duration} onChange={(event) => setDuration(Number(event.target.value))}>
            {DURATIONS.map((minutes) => (
              <option key={minutes} value={minutes}>
                {countOf(minutes, "minute")}
              </option>
            ))}
          </select>
        </label>
        <ErrorLine error={error} className="sw-error" />
        <button type="submit" className="primary-button" disabled={busy}>
          {busy ? "Starting…" : "Start rally"}
        </button>
      </form>
    </Modal>
  );
}
