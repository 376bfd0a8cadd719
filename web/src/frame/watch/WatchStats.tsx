// Watch's live statistics panel for the selected stream.
import { X } from "lucide-react";
import type { GameStream } from "../../community/records";
import { streamHealthLabel } from "../../voice/streamOptions";
import type { StreamDiagnostics } from "../../voice/types";

export function WatchStats({
  stream,
  expected,
  onClose,
}: {
  stream: GameStream;
  expected: number;
  onClose: () => void;
}) {
  const d = stream.diagnostics as StreamDiagnostics | undefined;
  const measuring = "Measuring";
  const rows: Array<[string, string]> = [
    ["Delivered", d?.width ? `${d.width} × ${d.height ?? 0}` : measuring],
    ["Frame rate", d ? `${d.framesPerSecond ?? 0} / ${expected} fps` : measuring],
    ["Codec", d?.codec || "Adaptive"],
    ["Bitrate", d?.bitrateKbps ? `${(d.bitrateKbps / 1000).toFixed(1)} Mbps` : measuring],
    ["Health", streamHealthLabel(d, expected)],
    ["Dropped frames", String(d?.droppedFrames ?? 0)],
    ["Jitter", d?.jitterMs !== undefined ? `${d.jitterMs} ms` : measuring],
    ["Packet loss", d?.packetLossPercent !== undefined ? `${d.packetLossPercent}%` : measuring],
  ];
  return (
    <section className="watch-stats" aria-label="Stream stats">
      <header>
        <strong>Stream stats</strong>
        <button type="button" aria-label="Close stream stats" onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <dl>
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <p>
        {"E2EE "}
        {stream.encrypted ? "verified" : "checking"}
        {" · "}
        {stream.local ? "Sender" : "Receiver"}
        {" measurements update every two seconds."}
      </p>
    </section>
  );
}
