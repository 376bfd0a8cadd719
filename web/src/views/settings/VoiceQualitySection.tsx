// The voice quality the member asks for, source processing and the room arrival sounds.
import { MicVocal } from "lucide-react";
import { Toggle } from "../../kit";
import { playVoiceCue } from "../../voice/cues";
import { SectionHead, useNoticeRunner, type SectionProps } from "./parts";
import { PROCESSING, QUALITIES } from "./rules";

export function VoiceQualitySection({ state, gateway, notice }: SectionProps) {
  const run = useNoticeRunner(notice);
  const { voice } = state;
  const on = voice.eventSoundsEnabled;
  const percent = Math.round((voice.eventSoundsVolume ?? 0.45) * 100);
  const fallback = "Voice settings could not be changed";
  return (
    <section id="voice-quality" className="settings-section card">
      <SectionHead
        eyebrow="VOICE QUALITY CONTRACT"
        title="High-end audio, with honest negotiated limits"
        icon={MicVocal}
      />
      <p className="settings-note">
        Choose the source quality Quillora requests. The Voice page exposes the actual codec, bitrate, latency, jitter,
        packet loss, and E2EE state negotiated for the current room.
      </p>
      <div className="settings-quality">
        {QUALITIES.map(([id, label, detail]) => (
          <button
            key={id}
            type="button"
            aria-pressed={voice.qualityProfile === id}
            className={voice.qualityProfile === id ? "recommended" : undefined}
            onClick={() =>
              void run(
                async () => void (await gateway.setVoiceQuality(id, voice.dspProfile || "conversation")),
                fallback,
              )
            }
          >
            <strong>{label}</strong>
            <small>{detail}</small>
          </button>
        ))}
      </div>
      <label className="settings-processing">
        <span className="field-label">SOURCE PROCESSING</span>
        <select
          value={voice.dspProfile || "conversation"}
          onChange={(event) => {
            const dsp = event.target.value;
            void run(async () => void (await gateway.setVoiceQuality(voice.qualityProfile || "clear", dsp)), fallback);
          }}
        >
          {PROCESSING.map(([id, label]) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <div className="settings-sounds">
        <span className="setting-item-copy">
          <strong>Room arrival sounds</strong>
          <small>A local cue when a member enters or leaves, with up to 200% boost. It is never sent into voice.</small>
        </span>
        <button
          type="button"
          className="secondary-button"
          disabled={!on}
          onClick={() => playVoiceCue("join", voice.eventSoundsVolume ?? 0.45, voice.outputDevice)}
        >
          Preview
        </button>
        <label className="settings-slider">
          <span className="field-label">
            VOLUME <b>{percent}%</b>
          </span>
          <input
            type="range"
            min={0}
            max={200}
            aria-label="Voice room sound volume"
            aria-valuetext={`${percent}%`}
            disabled={!on}
            value={percent}
            onChange={(event) => {
              const value = Number(event.target.value) / 100;
              void run(async () => void (await gateway.setVoiceEventSounds(on, value)), fallback);
            }}
          />
        </label>
        <Toggle
          label="Room arrival sounds"
          checked={on}
          onChange={(value) =>
            void run(async () => void (await gateway.setVoiceEventSounds(value, voice.eventSoundsVolume)), fallback)
          }
        />
      </div>
      <p className="settings-note">
        A 1,024 kbps network allowance can leave headroom for encryption and recovery, but Opus itself tops out at 510
        kbps. True 48 kHz/24-bit stereo PCM is roughly 2.3 Mbps before overhead.
      </p>
    </section>
  );
}
