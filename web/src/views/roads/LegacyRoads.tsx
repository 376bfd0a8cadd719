// The plain page of Highways, for a service without the Roads overview.
import { Route, Users } from "lucide-react";
import { useState } from "react";
import type { GatewayState, ViewGateway } from "../../gateway";
import { EmptyState, PageHero } from "../../kit";
import { HighwayCard } from "./HighwayCard";
import { useRoadAction, type Notice } from "./roadAction";
import { otherEnd } from "./rules";

export function LegacyRoads({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
  const { working, act } = useRoadAction(notice);
  const [choice, setChoice] = useState("");
  const joined = new Set(
    state.highways.filter((road) => road.state !== "revoked").map((road) => otherEnd(road, state.town.id).id),
  );
  const towns = state.townDirectory.filter(
    (town) => !town.isCapital && town.id !== state.town.id && !joined.has(town.id),
  );
  return (
    <div className="roads-view view-stack">
      <PageHero
        eyebrow="ACROSS THE ROADS"
        title="Your Town can travel without becoming public."
        copy="Highways connect trusted Towns with destination-controlled visitor access."
        icon={Route}
      />
      <section className="roads-create card">
        <select aria-label="Connected Town" value={choice} onChange={(e) => setChoice(e.target.value)}>
          <option value="">Choose a connected Town…</option>
          {towns.map((town) => (
            <option key={town.id} value={town.id}>
              {town.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="primary-button"
          disabled={!choice || working !== ""}
          onClick={() => void act("propose", () => gateway.proposeHighway(choice), "Highway proposal sent")}
        >
          Propose
        </button>
      </section>
      <section className="roads-section">
        <h3>
          <Users size={16} aria-hidden="true" /> Your trusted routes
        </h3>
        {state.highways.length ? (
          state.highways.map((road) => (
            <HighwayCard key={road.id} road={road} state={state} working={working} act={act} gateway={gateway} />
          ))
        ) : (
          <EmptyState
            icon={Route}
            title="No private Highways yet."
            copy="Start with one Town your people already know and trust."
          />
        )}
      </section>
    </div>
  );
}
