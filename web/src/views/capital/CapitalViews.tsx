// The Capital views: the home concourse, the live gallery of streams shared to the Capital and the
// Town gates.
import { Landmark, MonitorPlay, Radio, Sparkles } from "lucide-react";
import type { CSSProperties } from "react";
import { countOf } from "../../kit";
import type { ViewProps } from "../shared/types";
import { art, CapitalEmptyState } from "./CapitalParts";
import { townInitials } from "./rules";
import "./capital.css";

export { CapitalHomeView } from "./CapitalHomeView";
export { OVERVIEW_REFRESH_MS, useCapitalOverview } from "./useCapitalHome";

export function CapitalLiveView({ state, gateway }: ViewProps) {
  const streams = state.voice.streams.filter((stream) => stream.audience === "capital");
  return (
    <div className="capital-view capital-live">
      <header className="capital-hero compact">
        <div className="capital-hero-copy">
          <span className="eyebrow">SHARED TO CAPITAL · NEVER PUBLIC</span>
          <h2 className="view-title">The network’s live room.</h2>
          <p>Choose a stream and Quillora opens the edge-to-edge Watch space without moving your voice session.</p>
        </div>
      </header>
      {streams.length ? (
        <div className="capital-live-gallery">
          {streams.map((stream) => (
            <button
              key={stream.id}
              type="button"
              className="capital-live-tile"
              onClick={() => void gateway.openStreamViewer(stream.id)}
            >
              <span className="capital-live-art" style={art("--district-art", "live")}>
                <Radio size={14} aria-hidden="true" /> LIVE
              </span>
              <strong>{stream.publisherName}</strong>
              <span>{stream.roomName}</span>
              <small>SOURCE TOWN · {stream.townName.toUpperCase()}</small>
            </button>
          ))}
        </div>
      ) : (
        <CapitalEmptyState
          icon={MonitorPlay}
          title="No Capital streams right now"
          detail="Town-private streams do not appear here unless someone with permission shares them."
        />
      )}
    </div>
  );
}

export function CapitalDirectoryView({ state, gateway }: ViewProps) {
  return (
    <div className="capital-view capital-directory">
      <header className="capital-hero compact">
        <div className="capital-hero-copy">
          <span className="eyebrow">CONNECTED, NOT DISCOVERABLE</span>
          <h2 className="view-title">Your private network.</h2>
          <p>These are communities you already belong to. Capital never turns Quillora into a public server list.</p>
        </div>
      </header>
      <div className="capital-directory-grid">
        {state.townDirectory.map((town) => {
          const here = town.id === state.town.id;
          return (
            <article
              key={town.id}
              className="capital-town-card"
              style={{ "--node-accent": town.accent } as CSSProperties}
            >
              <span className="capital-town-crest">
                {town.isCapital ? <Landmark size={20} aria-label="Capital" /> : townInitials(town.name)}
              </span>
              <small>{town.isCapital ? "NETWORK HUB" : town.role === "owner" ? "HOME TOWN" : "MEMBER TOWN"}</small>
              <h3>{town.name}</h3>
              <p>{town.tagline}</p>
              <small>
                {town.memberLimit.toLocaleString("en-US")} member capacity · {countOf(town.voiceLimit, "voice seat")}
              </small>
              <button
                type="button"
                className={here ? "secondary-button" : "primary-button"}
                disabled={here}
                onClick={() => void gateway.switchTown(town.id)}
              >
                {here ? "You are here" : town.isCapital ? "Enter Capital" : "Visit Town"}
              </button>
            </article>
          );
        })}
      </div>
      <section className="capital-privacy card">
        <Sparkles size={18} aria-hidden="true" />
        <div>
          <strong>No public discovery.</strong>
          <p>Directory access comes from membership and explicit bridges—not rankings, followers, or ads.</p>
        </div>
      </section>
    </div>
  );
}
