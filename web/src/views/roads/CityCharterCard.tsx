// The City charter form, shown while the Town belongs to no City.
import { Landmark } from "lucide-react";
import { useState } from "react";
import { hasPermission } from "../../community/permissions";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { countOf } from "../../kit";
import type { Notice } from "./roadAction";
import { charterReady } from "./rules";

export function CityCharterCard({
  state,
  gateway,
  notice,
  refresh,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
  refresh: () => Promise<unknown>;
}) {
  const canRepresent = hasPermission(state, "manage_city_representation");
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const [charter, setCharter] = useState("");
  const [saving, setSaving] = useState(false);
  const active = state.highways.filter((road) => road.state === "active").length;
  const submit = async () => {
    if (saving) return;
    setSaving(true);
    try {
      await gateway.createCity(name.trim(), charter.trim());
      await refresh();
      notice(`${name.trim()} charter opened for ratification`);
      setOpen(false);
      setName("");
      setCharter("");
    } catch (failure) {
      notice(failureText(failure, "The City charter could not be created"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <article className="city-charter-card">
      <p>
        <Landmark size={16} aria-hidden="true" /> A City begins when five Towns of one connected Road graph ratify a
        shared charter.
      </p>
      {canRepresent && !open ? (
        <button type="button" onClick={() => setOpen(true)}>
          Draft a City charter
        </button>
      ) : null}
      {open ? (
        <div className="road-form">
          <small>{countOf(active, "active Road")} from this Town. Formation is validated across the full graph.</small>
          <label>
            City name
            <input maxLength={80} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label>
            City charter
            <textarea
              maxLength={10_000}
              placeholder="Write the rights, responsibilities, and limits every Town will ratify…"
              value={charter}
              onChange={(e) => setCharter(e.target.value)}
            />
          </label>
          <div className="road-form-actions">
            <button type="button" onClick={() => setOpen(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="primary-button"
              disabled={saving || !charterReady(name, charter)}
              onClick={() => void submit()}
            >
              Open ratification
            </button>
          </div>
        </div>
      ) : null}
    </article>
  );
}
