// The user's Road network: the Capital in the middle, the user's Towns around it, active Highways as
// solid lines (or dashed previews before the first) and up to two City badges.
import { Landmark } from "lucide-react";
import type { CSSProperties } from "react";
import type { GatewayState, ViewGateway } from "../../gateway";
import { countOf } from "../../kit";
import { mapPoint, townInitials } from "./rules";

export function RoadNetworkMap({ state, gateway }: { state: GatewayState; gateway: ViewGateway }) {
  const towns = state.townDirectory.filter((town) => !town.isCapital);
  const places = new Map(towns.map((town, a) => [town.id, mapPoint(a, towns.length)]));
  const active = state.highways.filter(
    (road) => road.state === "active" && places.has(road.townA.id) && places.has(road.townB.id),
  );
  const anyActive = state.highways.some((road) => road.state === "active");
  const activeCount = state.highways.filter((road) => road.state === "active").length;
  const cities = state.cities.filter((city) => city.state !== "archived").slice(0, 2);
  return (
    <section className="road-network card" aria-label="Your Quillora road network">
      <header>
        <div>
          <span className="eyebrow">YOUR ROAD NETWORK</span>
          <h3>{activeCount ? countOf(activeCount, "trusted Highway") : "Your first Town cluster"}</h3>
          <p>Solid roads are active. Dashed roads are honest previews of what your network can become.</p>
        </div>
        <button type="button" className="secondary-button" onClick={() => void gateway.navigate("roads")}>
          Across the Roads
        </button>
      </header>
      <div className="road-network-canvas">
        <svg viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden="true">
          {anyActive
            ? active.map((road) => {
                const a = places.get(road.townA.id)!;
                const b = places.get(road.townB.id)!;
                return <line key={road.id} className="road-active" x1={a.x} y1={a.y} x2={b.x} y2={b.y} />;
              })
            : towns.map((town) => {
                const p = places.get(town.id)!;
                return <line key={town.id} className="road-preview" x1={50} y1={50} x2={p.x} y2={p.y} />;
              })}
        </svg>
        <div className="road-node capital-node" style={{ left: "50%", top: "50%" }} aria-label="Quillora Capital">
          <Landmark size={18} aria-hidden="true" />
          <strong>Capital</strong>
          <small>Network hub</small>
        </div>
        {towns.map((town) => {
          const p = places.get(town.id)!;
          return (
            <button
              key={town.id}
              type="button"
              className="road-node"
              style={{ left: `${p.x}%`, top: `${p.y}%`, "--node-accent": town.accent } as CSSProperties}
              onClick={() => void gateway.switchTown(town.id)}
            >
              <b>{townInitials(town.name)}</b>
              <strong>{town.name}</strong>
              <small>{town.role === "owner" ? "Home Town" : "Member Town"}</small>
            </button>
          );
        })}
        {cities.map((city, i) => (
          <span key={city.id} className="city-badge" style={{ right: "8%", top: `${i === 0 ? 8 : 28}%` }}>
            {city.name} · {city.tier}
          </span>
        ))}
      </div>
    </section>
  );
}
