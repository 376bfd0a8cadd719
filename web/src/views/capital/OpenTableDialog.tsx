// The Open Table dialog: a temporary, joinable table in a Capital voice room.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import type { CapitalOverview } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { ErrorLine } from "../../kit";
import { Options } from "../shared/options";
import { clampSeats } from "./rules";

const LENGTHS: Array<[number, string]> = [
  [30, "30 minutes"],
  [60, "1 hour"],
  [120, "2 hours"],
  [180, "3 hours"],
  [240, "4 hours"],
];

export function OpenTableDialog({
  state,
  overview,
  gateway,
  close,
  created,
}: {
  state: GatewayState;
  overview: CapitalOverview | null;
  gateway: ViewGateway;
  close: () => void;
  created: () => void;
}) {
  const rooms = overview?.voiceRooms.length ? overview.voiceRooms : state.town.voiceRooms;
  const towns = state.townDirectory.filter((town) => !town.isCapital);
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [roomId, setRoomId] = useState(rooms[0]?.id ?? "");
  const [sourceTownId, setSourceTownId] = useState(towns[0]?.id ?? "");
  const [duration, setDuration] = useState(120);
  const [seats, setSeats] = useState(8);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const room = rooms.find((entry) => entry.id === roomId);
  const ready = !saving && title.trim().length >= 2 && Boolean(room);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close]);

  const submit = async () => {
    if (!ready || !room) return;
    setSaving(true);
    setError("");
    try {
      await gateway.createCapitalOpenTable({
        title: title.trim(),
        description: description.trim(),
        durationMinutes: duration,
        capacity: seats,
        sourceTownId,
        destination: { kind: "voice_room", destinationId: room.id, label: room.name },
      });
      created();
    } catch (failure) {
      setError(failureText(failure, "The table could not be opened"));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="open-table-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <section className="open-table-dialog" role="dialog" aria-modal="true" aria-label="What are we playing?">
        <header>
          <div>
            <span className="eyebrow">CAPITAL OPEN TABLE</span>
            <h2>What are we playing?</h2>
            <p>A temporary, joinable rally—not another permanent channel.</p>
          </div>
          <button type="button" className="icon-button" aria-label="Close" onClick={close}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <label className="span-2">
            Table name
            <input
              autoFocus
              maxLength={100}
              placeholder="Quick co-op run"
              value={title}
              onChange={(e) => setTitle(e.target.value)}
            />
          </label>
          <label className="span-2">
            What should people know?
            <textarea
              maxLength={1200}
              placeholder="New players welcome. We’ll meet in Capital voice first."
              value={description}
              onChange={(e) => setDescription(e.target.value)}
            />
          </label>
          <label>
            Capital room
            <select value={roomId} onChange={(e) => setRoomId(e.target.value)}>
              {rooms.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Source Town
            <select value={sourceTownId} onChange={(e) => setSourceTownId(e.target.value)}>
              {towns.map((town) => (
                <option key={town.id} value={town.id}>
                  {town.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Length
            <select value={duration} onChange={(e) => setDuration(Number(e.target.value))}>
              <Options list={LENGTHS} />
            </select>
          </label>
          <label>
            Seats
            <input
              type="number"
              min={2}
              max={32}
              value={seats}
              onChange={(e) => setSeats(clampSeats(e.target.value))}
            />
          </label>
          <ErrorLine error={error} className="open-table-error span-2" />
          <div className="open-table-actions span-2">
            <button type="button" className="secondary-button" onClick={close}>
              Cancel
            </button>
            <button type="submit" className="primary-button" disabled={!ready}>
              {saving ? "Opening…" : "Open Table"}
            </button>
          </div>
        </form>
      </section>
    </div>
  );
}
