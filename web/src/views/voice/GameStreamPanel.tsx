// The game-stream controls' place in the Voice view. Publishing and watching game streams come with
// later work; until then the panel says so and offers nothing.
import { Radio } from "lucide-react";
import type { GatewayState } from "../../gateway";
import type { VoiceViewGateway } from "./types";

export interface GameStreamPanelProps {
  state: GatewayState;
  gateway: VoiceViewGateway;
  mediaConnected: boolean;
}

export function GameStreamPanel(_props: GameStreamPanelProps) {
  return (
    <section className="game-stream game-stream-control card" aria-label="Game stream controls">
      <header className="game-stream-header">
        <span className="game-stream-mark" aria-hidden="true">
          <Radio size={17} />
        </span>
        <div className="game-stream-title">
          <span className="eyebrow">WATCH + BROADCAST</span>
          <strong>Game streams are not part of this build yet</strong>
        </div>
      </header>
    </section>
  );
}
