import { Check, Copy, Mic, MicOff, Volume2, VolumeX, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { copyText } from "../platform/clipboard";
import { useMounted } from "./mounted";
import type { KitVoiceGateway, KitVoiceState } from "./types";

export interface ToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
}

export function Toggle({ checked, onChange, label, disabled = false }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      className={checked ? "toggle on" : "toggle"}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <i />
    </button>
  );
}

export interface VoiceButtonsProps {
  state: KitVoiceState;
  gateway: KitVoiceGateway;
  compact?: boolean;
  disabled?: boolean;
  /** No microphone in the call: Mute is not offered. */
  listenOnly?: boolean;
}

const LOCKED_TITLE = "Audio controls unlock when encrypted media is connected";

export function VoiceButtons({
  state,
  gateway,
  compact = false,
  disabled = false,
  listenOnly = false,
}: VoiceButtonsProps) {
  const { muted, deafened } = state.voice;
  const muteLabel = disabled ? "Mute unavailable: audio is not connected" : muted ? "Unmute" : "Mute";
  const deafenLabel = disabled ? "Deafen unavailable: audio is not connected" : deafened ? "Undeafen" : "Deafen";
  return (
    <div className={compact ? "voice-buttons compact" : "voice-buttons"}>
      {listenOnly ? null : (
        <button
          type="button"
          className={muted ? "active-danger" : undefined}
          aria-label={muteLabel}
          title={disabled ? LOCKED_TITLE : undefined}
          disabled={disabled}
          // Failures go to the page-wide handler of unhandled rejections.
          onClick={() => void gateway.setMuted(!muted)}
        >
          {muted ? <MicOff size={17} /> : <Mic size={17} />}
          {/* The visible text is the start of the accessible name, disabled or not. */}
          {compact ? null : <span>{muted && !disabled ? "Unmute" : "Mute"}</span>}
        </button>
      )}
      <button
        type="button"
        className={deafened ? "active-danger" : undefined}
        aria-label={deafenLabel}
        title={disabled ? LOCKED_TITLE : undefined}
        disabled={disabled}
        onClick={() => void gateway.setDeafened(!deafened)}
      >
        {deafened ? <VolumeX size={17} /> : <Volume2 size={17} />}
        {compact ? null : <span>{deafened && !disabled ? "Undeafen" : "Deafen"}</span>}
      </button>
    </div>
  );
}

export const COPY_FEEDBACK_MS = 1500;

type CopyOutcome = "copied" | "failed" | null;

export function CopyButton({ value, label = "Copy" }: { value: string; label?: string }) {
  const [outcome, setOutcome] = useState<CopyOutcome>(null);
  const timer = useRef<number | undefined>(undefined);
  const mounted = useMounted();

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const copy = async () => {
    const ok = await copyText(value);
    if (!mounted.current) return;
    setOutcome(ok ? "copied" : "failed");
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setOutcome(null), COPY_FEEDBACK_MS);
  };

  return (
    <button type="button" className="secondary-button" onClick={() => void copy()}>
      {outcome === "copied" ? <Check size={15} /> : outcome === "failed" ? <X size={15} /> : <Copy size={15} />}
      <span role={outcome ? "status" : undefined}>
        {outcome === "copied" ? "Copied" : outcome === "failed" ? "Copy failed" : label}
      </span>
    </button>
  );
}
