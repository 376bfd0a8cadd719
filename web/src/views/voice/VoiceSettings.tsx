// The Voice view's three setting cards: devices and the microphone test, voice behaviour, and privacy and
// fidelity with the evidence report.
import { Headphones, ShieldCheck, SlidersHorizontal } from "lucide-react";
import type { GatewayState } from "../../gateway";
import { CopyButton, Toggle, VoiceButtons } from "../../kit";
import { SYSTEM_NAME } from "../../platform/system";
import type { VoiceDerived } from "./derived";
import { mediaEvidenceText } from "./evidence";
import type { VoiceViewGateway } from "./types";

interface CardProps {
  state: GatewayState;
  gateway: VoiceViewGateway;
  derived: VoiceDerived;
}

const SENSITIVITIES = [
  ["soft", "Soft · ignore more room noise"],
  ["balanced", "Balanced · recommended"],
  ["strong", "Strong · catch quieter voices"],
] as const;

const QUALITY_PROFILES = [
  ["clear", "Clear", "64–96 kbps · mono"],
  ["hifi", "HiFi", "160–256 kbps · stereo"],
  ["studio", "Studio", "Up to 510 kbps · stereo"],
] as const;

/** A device choice over its list, or over the one chosen device when the list is empty. */
function DeviceSelect({
  label,
  devices,
  chosen,
  onChoose,
}: {
  label: string;
  devices: GatewayState["voice"]["inputDevices"];
  chosen: string;
  onChoose: (id: string) => void;
}) {
  const list = devices.length > 0 ? devices : [{ id: chosen, label: chosen }];
  return (
    <label className="setting-row">
      <span className="field-label">{label}</span>
      <select value={chosen} onChange={(event) => onChoose(event.target.value)}>
        {list.map((device) => (
          <option key={device.id} value={device.id}>
            {device.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function VoiceSettings(props: CardProps) {
  return (
    <div className="voice-settings-grid">
      <DeviceCard {...props} />
      <ControlCard {...props} />
      <PrivacyCard {...props} />
    </div>
  );
}

function DeviceCard({ state, gateway, derived }: CardProps) {
  const voice = state.voice;
  const testing = voice.microphoneTestActive;
  const listening = testing && voice.microphoneListenback;
  const subtitle = derived.mediaConnected
    ? `Live ${SYSTEM_NAME} devices`
    : derived.mediaAvailable
      ? "Ready for your room"
      : "Encrypted media unavailable";
  return (
    <section className="card device-card">
      <header>
        <Headphones size={18} aria-hidden="true" />
        <div>
          <span className="eyebrow">VOICE DEVICES</span>
          <strong>{subtitle}</strong>
        </div>
      </header>
      <fieldset disabled={!derived.mediaAvailable}>
        <DeviceSelect
          label="INPUT"
          devices={voice.inputDevices}
          chosen={voice.inputDevice}
          onChoose={(id) => void gateway.setDevices(id, voice.outputDevice)}
        />
        <DeviceSelect
          label="OUTPUT"
          devices={voice.outputDevices}
          chosen={voice.outputDevice}
          onChoose={(id) => void gateway.setDevices(voice.inputDevice, id)}
        />
        <label className="setting-row">
          <span className="field-label">INPUT SENSITIVITY</span>
          <select
            value={voice.inputSensitivity || "balanced"}
            onChange={(event) => void gateway.setVoiceInputSensitivity(event.target.value)}
          >
            {SENSITIVITIES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <div className={derived.mediaAvailable ? "mic-meter" : "mic-meter is-disabled"}>
          <span className="field-label">{testing ? "LIVE INPUT LEVEL" : "MICROPHONE TEST"}</span>
          <div className="mic-meter-track">
            <i style={{ width: `${Math.round(100 * (voice.microphoneTestLevel || 0))}%` }} />
          </div>
        </div>
        <div className="mic-test-actions">
          <button
            type="button"
            className="secondary-button"
            onClick={() => void (testing ? gateway.stopMicrophoneTest() : gateway.startMicrophoneTest(false))}
          >
            {testing ? "Stop test" : "Test microphone"}
          </button>
          <button
            type="button"
            className="secondary-button"
            onClick={() => void (listening ? gateway.stopMicrophoneTest() : gateway.startMicrophoneTest(true))}
          >
            {listening ? "Stop listenback" : "Listen to myself"}
          </button>
        </div>
      </fieldset>
    </section>
  );
}

function ControlCard({ state, gateway, derived }: CardProps) {
  const voice = state.voice;
  const diagnostics = voice.diagnostics;
  return (
    <section className="card control-card">
      <header>
        <SlidersHorizontal size={18} aria-hidden="true" />
        <div>
          <span className="eyebrow">VOICE BEHAVIOR</span>
          <strong>{derived.mediaAvailable ? "How you want to talk" : "Available after media setup"}</strong>
        </div>
      </header>
      <div className="setting-row">
        <div>
          <strong>Push to talk</strong>
          <small>Hold Left Alt while Quillora is running</small>
        </div>
        <Toggle
          checked={voice.pushToTalk}
          label="Push to talk"
          disabled={!derived.mediaAvailable}
          onChange={(enabled) => void gateway.setPushToTalk(enabled)}
        />
      </div>
      <VoiceButtons
        state={state}
        gateway={gateway}
        disabled={!derived.mediaConnected}
        listenOnly={derived.listenOnly}
      />
      <div className="voice-quality">
        {derived.mediaConnected ? (
          <>
            <span>{diagnostics?.codec || "Opus"} transport</span>
            <strong>
              {diagnostics?.bitrateKbps ?? 0} kbps · {diagnostics?.roundTripMs ?? 0} ms
            </strong>
          </>
        ) : (
          <>
            <span>Media status</span>
            <strong>{derived.mediaStatus}</strong>
          </>
        )}
      </div>
      {derived.mediaConnected && diagnostics ? (
        <div className="voice-diagnostics">
          <span>Jitter {diagnostics.jitterMs ?? 0} ms</span>
          <span>Loss {diagnostics.packetLossPercent ?? 0}%</span>
          <span>E2EE {voice.encrypted ? "On" : "Checking"}</span>
        </div>
      ) : null}
    </section>
  );
}

function PrivacyCard({ state, gateway, derived }: CardProps) {
  const voice = state.voice;
  const quality = voice.qualityProfile || "clear";
  const dsp = voice.dspProfile || "conversation";
  return (
    <section className="card privacy-card">
      <header>
        <ShieldCheck size={18} aria-hidden="true" />
        <div>
          <span className="eyebrow">VOICE PRIVACY + FIDELITY</span>
          <strong>{voice.encrypted ? "This room is sealed end to end." : "The clubhouse, not the billboard."}</strong>
        </div>
      </header>
      <p>
        Rooms are invite-only. Voice is not recorded by default, and the quality ladder is visible: Clear 64–96 kbps
        mono, HiFi 160–256 kbps stereo, and Studio up to the Opus ceiling of 510 kbps stereo.
      </p>
      <fieldset disabled={!derived.mediaAvailable}>
        <div className="voice-profile-picker">
          {QUALITY_PROFILES.map(([id, label, detail]) => (
            <button
              key={id}
              type="button"
              className={id === quality ? "active" : undefined}
              aria-pressed={id === quality}
              onClick={() => void gateway.setVoiceQuality(id, dsp)}
            >
              <strong>{label}</strong>
              <small>{detail}</small>
            </button>
          ))}
        </div>
        <div className="voice-dsp-picker">
          <span>48 kHz audio · adaptive fallback</span>
          <select
            aria-label="Voice processing"
            value={dsp}
            onChange={(event) => void gateway.setVoiceQuality(quality, event.target.value)}
          >
            <option value="conversation">Conversation processing</option>
            <option value="music">Music / raw signal</option>
          </select>
        </div>
        <div className="media-evidence-export">
          <div>
            <strong>Closed-test evidence</strong>
            <small>Copies transport and delivery diagnostics—never names, devices, addresses, or media.</small>
          </div>
          <CopyButton label="Copy test report" value={mediaEvidenceText(state)} />
        </div>
      </fieldset>
    </section>
  );
}
