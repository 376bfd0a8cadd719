// The Voice view's game-stream controls: the Town's live streams, starting a stream with a sender
// profile, the own stream's audience and stop, its statistics, and recovery when a stream needs attention.
import { Radio } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { SCREEN_SHARE_DEFAULTS, type GatewayState } from "../../gateway";
import { SYSTEM_NAME } from "../../platform/system";
import { platformWords } from "../../platform/words";
import { defaultSenderProfile, streamSenderProfiles } from "../../voice/senderProfiles";
import type { StreamDiagnostics } from "../../voice/types";
import type { VoiceViewGateway } from "./types";

export interface GameStreamPanelProps {
  state: GatewayState;
  gateway: VoiceViewGateway;
  mediaConnected: boolean;
}

type Recovery = "retry" | "reset" | "rejoin";

const grouped = (value: number) => value.toLocaleString();
const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "");

export function GameStreamPanel({ state, gateway, mediaConnected }: GameStreamPanelProps) {
  const voice = state.voice;
  const share = { ...SCREEN_SHARE_DEFAULTS, ...voice.screenShare };
  const sharedProfile =
    typeof share.senderProfile === "string" && streamSenderProfiles[share.senderProfile]
      ? share.senderProfile
      : undefined;
  const [includeAudio, setIncludeAudio] = useState(true);
  const [profileId, setProfileId] = useState<string>(sharedProfile ?? defaultSenderProfile);
  const [recovery, setRecovery] = useState<Recovery | null>(null);
  const recoveryRunning = useRef(false);
  const [recoveryError, setRecoveryError] = useState("");
  const [dismissedError, setDismissedError] = useState("");

  useEffect(() => {
    if (share.local && sharedProfile !== undefined) setProfileId(sharedProfile);
  }, [share.local, sharedProfile]);

  const liveLocally = share.local && (share.status === "live" || share.status === "paused");
  const starting = share.status === "starting";
  const mayPublish = state.clientCapabilities.canPublishStream === true;
  const connected = voice.connection === "connected";
  const mayStart = mayPublish && mediaConnected && connected && !liveLocally && !starting;
  const ownStream = voice.streams.find((stream) => stream.local);
  const mayShareToCapital = state.currentPermissions.includes("broadcast_to_capital");
  const shareError = share.error && share.error !== dismissedError ? share.error : "";
  const shownError = recoveryError || shareError;
  const profile = streamSenderProfiles[profileId] ?? streamSenderProfiles[defaultSenderProfile];
  const diagnostics = share.diagnostics as StreamDiagnostics | undefined;
  const shareProfile = sharedProfile ? streamSenderProfiles[sharedProfile] : undefined;
  const captureRate = shareProfile?.capture.framesPerSecond ?? 0;
  const measuredRate = diagnostics?.framesPerSecond ?? 0;
  const highRateShortfall = share.local && captureRate > 60 && measuredRate > 0 && measuredRate < captureRate * 0.85;
  const townName = state.town.name;

  const status = starting
    ? "Opening picker"
    : liveLocally
      ? "You are live"
      : voice.streams.length > 0
        ? "Town is live"
        : "Private by default";
  const statusClass = liveLocally ? "status-live" : `status-${share.status}`;

  const recover = async (kind: Recovery) => {
    if (recoveryRunning.current) return;
    recoveryRunning.current = true;
    setRecovery(kind);
    const roomId = voice.roomId;
    const visible = share.error ?? "";
    setRecoveryError("");
    setDismissedError("");
    try {
      await gateway.stopScreenShare();
      if (kind === "retry") {
        await gateway.startScreenShare(includeAudio, profileId);
      } else if (kind === "rejoin") {
        if (!roomId) throw new Error("Join a voice room before reconnecting the game stream.");
        await gateway.leaveVoice();
        await gateway.joinVoice(roomId);
      } else {
        setDismissedError(visible);
      }
    } catch (failure) {
      setRecoveryError(messageOf(failure) || "Quillora could not recover the game stream.");
    } finally {
      recoveryRunning.current = false;
      setRecovery(null);
    }
  };

  return (
    <section className="game-stream game-stream-control card" aria-label="Game stream controls">
      <header className="game-stream-header">
        <span className="game-stream-mark" aria-hidden="true">
          <Radio size={17} />
        </span>
        <div className="game-stream-title">
          <span className="eyebrow">WATCH + BROADCAST</span>
          <strong>
            {voice.streams.length > 0
              ? `${voice.streams.length} live in ${townName}`
              : "Share the game, keep the room talking"}
          </strong>
        </div>
        <span className={`stream-status ${statusClass}`}>{status}</span>
      </header>

      {voice.streams.length > 0 ? (
        <div className={ownStream ? "stream-control-shelf is-local" : "stream-control-shelf"}>
          {voice.streams.map((stream) => (
            <button
              key={stream.id}
              type="button"
              aria-label={`Watch ${stream.local ? "your" : `${stream.publisherName}'s`} stream`}
              onClick={() => void gateway.openStreamViewer(stream.id)}
            >
              <span className="eyebrow">LIVE</span>
              <strong>{stream.local ? "Your stream" : stream.publisherName}</strong>
              <small>
                {stream.roomName} · {stream.townName}
              </small>
              <span>Open Watch</span>
            </button>
          ))}
        </div>
      ) : null}

      {!liveLocally && mayPublish ? (
        <details className="stream-start-details" open>
          <summary>Start a stream</summary>
          <fieldset className="stream-sender-quality" disabled={starting}>
            <legend>SENDER QUALITY</legend>
            <div className="stream-sender-options">
              {Object.entries(streamSenderProfiles).map(([id, option]) => (
                <button
                  key={id}
                  type="button"
                  className={id === profileId ? "active" : undefined}
                  aria-pressed={id === profileId}
                  aria-label={`${option.label} ${option.target}, ${option.bandwidth}`}
                  onClick={() => setProfileId(id)}
                >
                  <strong>{option.label}</strong> <span>{option.target}</span> <small>{option.bandwidth}</small>
                </button>
              ))}
            </div>
          </fieldset>
          <p className="stream-sender-detail">
            {profile.detail} {SYSTEM_NAME}, the web view, the encoder, or congestion control may deliver less; this is a
            capture target, not a delivery guarantee.
          </p>
          <label className="stream-audio-choice">
            <input
              type="checkbox"
              checked={includeAudio}
              onChange={(event) => setIncludeAudio(event.currentTarget.checked)}
            />
            <span>Include game audio</span>
            <small>Camera stays off</small>
          </label>
          <button
            type="button"
            className="stream-start primary-button"
            disabled={!mayStart}
            onClick={() => void gateway.startScreenShare(includeAudio, profileId).catch(() => undefined)}
          >
            {starting
              ? `Opening ${SYSTEM_NAME} picker…`
              : !connected
                ? "Join voice to stream"
                : `Stream ${profile.label}`}
          </button>
        </details>
      ) : null}

      {!liveLocally && !mayPublish ? (
        <p className="stream-companion-note">
          <strong>Watch-only on this device</strong> You can watch Town streams here. Start a broadcast from{" "}
          {platformWords.desktopApp}.
        </p>
      ) : null}

      {liveLocally && ownStream ? (
        <div className="stream-control-actions">
          <button
            type="button"
            className="secondary-button"
            onClick={() => void gateway.openStreamViewer(ownStream.id)}
          >
            Open Watch
          </button>
          {mayShareToCapital ? (
            <button
              type="button"
              className={ownStream.audience === "capital" ? "secondary-button active" : "secondary-button"}
              aria-pressed={ownStream.audience === "capital"}
              onClick={() =>
                void gateway
                  .setStreamAudience(ownStream.id, ownStream.audience === "capital" ? "town" : "capital")
                  .catch((failure: unknown) =>
                    setRecoveryError(messageOf(failure) || "Quillora could not recover the game stream."),
                  )
              }
            >
              {ownStream.audience === "capital" ? "Shared to Capital" : "Share to Capital"}
            </button>
          ) : null}
          <button
            type="button"
            className="stream-stop secondary-button"
            onClick={() => void gateway.stopScreenShare().catch(() => undefined)}
          >
            Stop stream
          </button>
        </div>
      ) : null}

      {liveLocally ? (
        <details className="stream-stats-details">
          <summary>Stream stats</summary>
          <dl className="stream-diagnostics" aria-label="Stream diagnostics">
            <div>
              <dt>DELIVERED</dt>
              <dd>{diagnostics?.width ? `${diagnostics.width} × ${diagnostics.height ?? 0}` : "Measuring"}</dd>
            </div>
            <div>
              <dt>FRAME RATE</dt>
              <dd>{diagnostics?.framesPerSecond ? `${diagnostics.framesPerSecond} fps` : "Measuring"}</dd>
            </div>
            <div>
              <dt>VIDEO RATE</dt>
              <dd>{diagnostics?.bitrateKbps ? `${grouped(diagnostics.bitrateKbps)} kbps` : "Measuring"}</dd>
            </div>
            <div>
              <dt>CODEC</dt>
              <dd>{diagnostics?.codec || "Negotiating"}</dd>
            </div>
            <div>
              <dt>DROPPED</dt>
              <dd>{diagnostics?.droppedFrames !== undefined ? grouped(diagnostics.droppedFrames) : "Measuring"}</dd>
            </div>
            <div>
              <dt>SEND MODE</dt>
              <dd>{shareProfile ? `${shareProfile.label} · ${shareProfile.target}` : "Adaptive"}</dd>
            </div>
          </dl>
          {diagnostics?.qualityLimitationReason ? (
            <p className="stream-health-note">
              Encoder limited by {diagnostics.qualityLimitationReason}. Voice remains prioritized.
            </p>
          ) : null}
          {highRateShortfall ? (
            <p className="stream-health-note">
              120 fps was requested; {SYSTEM_NAME} is currently delivering {measuredRate} fps.
            </p>
          ) : null}
        </details>
      ) : null}

      {shownError ? (
        <div className="stream-inline-error" role="alert">
          <strong>{share.securityBlocked ? "Unencrypted stream blocked" : "Game stream needs attention"}</strong>
          <p className="stream-error-copy">{shownError}</p>
          <div className="stream-error-actions">
            <button
              type="button"
              className="secondary-button"
              disabled={recovery !== null || !mayStart}
              onClick={() => void recover("retry")}
            >
              {recovery === "retry" ? "Reacquiring…" : "Reacquire & retry"}
            </button>
            <button
              type="button"
              className="secondary-button"
              disabled={recovery !== null}
              onClick={() => void recover("reset")}
            >
              {recovery === "reset" ? "Resetting…" : "Reset stream"}
            </button>
            {voice.roomId ? (
              <button
                type="button"
                className="secondary-button"
                disabled={recovery !== null}
                onClick={() => void recover("rejoin")}
              >
                {recovery === "rejoin" ? "Rejoining…" : "Leave & rejoin voice"}
              </button>
            ) : null}
          </div>
        </div>
      ) : null}
    </section>
  );
}
